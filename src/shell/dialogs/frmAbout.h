#pragma once
// The About box: the program's title, version, description and terms, the maker's support mail
// address, web address and fax number; the two addresses are links.
#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

class frmAbout : public QDialog {
public:
    explicit frmAbout(QWidget* parent = nullptr);

    // The system information tool has no counterpart here: tells the user so (message 204).
    void StartSysInfo();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void cmdOK_Click();
    void cmdSysInfo_Click();
    void MailtoVelmora_Click();
    void URLvelmora_Click();
    void SetUnderlined(QLabel* label, bool underlined);

    QLabel* MailtoVelmora_ = nullptr;
    QLabel* URLvelmora_ = nullptr;
};

} // namespace kv
