#pragma once
// The pop-up text editor: a small modal window without a title row that covers a control of the
// calling window and edits that control's text, optionally with a one-line subject above it,
// under protected keyboard entry. It is opened only through the shell's ShowTextEditorAt
// (shell/services/FormHelpers.h), which places it; InstallTextEditor lends it to the shell.
//
// In (DialogState): TextEditorTarget (size, font, caret and selection are taken from it),
// TextEditorText, TextEditorSubject, TextEditorHeading (the caption behind the boxes), and
// TextEditorTyped: what was typed into the target to open the editor, put in at its caret as
// the first change (emptied once taken). The text takes a record's text limit, a line break
// counted as two: it is stored with CR LF.
// Out: TextEditorText and TextEditorSubject on OK only; RecordStored set by every key pressed in
// the text and every change of text or subject, cleared by every way out but OK; DialogCancelled
// true after those, false after OK. OK names the characters the stored text cannot keep and lets
// the user go back. Every way out but OK is the editor frame's (shell/guards/EditorFrame.h): after
// a change it asks "Discard changes?" with No, which keeps the editor open, the default. The caller
// stores when RecordStored is set.
#include "shell/guards/EditorFrame.h"

#include <QPoint>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kv {

class ProtectedEntry;

class frmEditText : public EditorFrame {
public:
    explicit frmEditText(QWidget* parent = nullptr);
    ~frmEditText() override;

    // Whether the subject line is shown (ShowTextEditorAt decides it before the editor shows).
    void SetSubjectVisible(bool visible);

    void cmdOK_Click() override;
    void cmdEsc_Click() { reject(); }

    ProtectedEntry* KeyboardGuard() const { return guard_; }
    // The editor shown now, or nullptr.
    static frmEditText* Shown();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The text or the subject differs from what the editor was handed.
    bool ValuesChanged() const override;
    // What the discard question names: the heading and the length of the edited text.
    QString DiscardedText() const override;
    QString CoveredText() const override;
    void TakeHeldTexts(TextSeal& seal) override;
    void Closing(bool accepted) override;

private:
    // Takes heading, text, subject, font, caret and size from the inputs.
    void TakeInputs();
    // Places the controls in the client area.
    void LayOut();

    QLabel* margin_ = nullptr;
    // The day the editor was opened for, as its window wrote it; the margin shows the form of it
    // that fits between the buttons.
    QString heading_;
    QPlainTextEdit* txt_ = nullptr;
    QLineEdit* txtSubject_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdEsc_ = nullptr;
    ProtectedEntry* guard_ = nullptr;
    bool subjectVisible_ = false;
    bool inputsTaken_ = false;
    int band_ = 0; // the subject band's height in pixels
};

// Lends the editor to the shell: ShowTextEditorAt then shows it modally (ShowModalDialog) with
// its top-left corner at the position it computed, as a child window of parent.
void InstallTextEditor(QWidget* parent);

} // namespace kv
