#pragma once
// The protected text prompt: a prompt, one line of text shown in clear, OK and Cancel. It holds
// the keyboard guard of ProtectedEntry while it is in front. It stands on the editor frame, so
// that what was typed into it is kept as in any editor: every way out but OK asks "Discard
// changes?" once something was typed, and the idle time-out covers a prompt that holds typed
// text until the passphrase is given (one that holds none it closes as Cancel). Its question
// names what was typed. The prompt stores nothing itself: what its caller stores of the answer
// is checked by the caller's editor.
#include "shell/guards/EditorFrame.h"

#include <QString>
#include <optional>

class QLabel;
class QLineEdit;

namespace kv {

class ProtectedEntry;

class frmInputbox : public EditorFrame {
public:
    frmInputbox(const QString& prompt, const QString& title, const QString& defaultText,
                QWidget* parent = nullptr);
    ~frmInputbox() override;

    ProtectedEntry* KeyboardGuard() const { return guard_; }
    // The entry taken with OK; nothing while open or after any other way out.
    const std::optional<QString>& Answer() const { return answer_; }

protected:
    void cmdOK_Click() override;
    void Closing(bool accepted) override;
    // What was typed; the prompt's title while the box is empty.
    QString DiscardedText() const override;
    QString CoveredText() const override;

private:
    QLabel* lblPrompt_ = nullptr;
    QLineEdit* txtInput_ = nullptr;
    ProtectedEntry* guard_ = nullptr;
    std::optional<QString> answer_;
};

// Asks for a line of text in frmInputbox: the entry after OK, nothing after any other way out
// (also a prompt destroyed with its owner).
std::optional<QString> AskInPrompt(const QString& prompt, const QString& title,
                                   const QString& defaultText);

// As AskInPrompt, with the outcome also in DialogState (DialogCancelled, DialogResult): the entry
// after OK; the empty text after Cancel or OK with an empty box.
QString InputBoxSecure(const QString& prompt, const QString& title, const QString& defaultText);

} // namespace kv
