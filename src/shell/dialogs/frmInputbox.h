#pragma once
// The protected text prompt: a prompt, one line of text shown in clear, OK and Cancel. It holds
// the keyboard guard of ProtectedEntry while it is in front. Closing it by Esc, by the window's
// close control or by the idle time-out counts as Cancel.
#include <QDialog>

class QLabel;
class QLineEdit;

namespace kv {

class ProtectedEntry;

class frmInputbox : public QDialog {
public:
    explicit frmInputbox(QWidget* parent = nullptr);

    void reject() override;
    ProtectedEntry* KeyboardGuard() const { return guard_; }

private:
    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel* lblPrompt_ = nullptr;
    QLineEdit* txtInput_ = nullptr;
    ProtectedEntry* guard_ = nullptr;

    friend QString InputBoxSecure(const QString&, const QString&, const QString&);
};

// Asks for a line of text in frmInputbox: the entry after OK; the empty text after Cancel or OK
// with an empty box.
QString InputBoxSecure(const QString& prompt, const QString& title, const QString& defaultText);

} // namespace kv
