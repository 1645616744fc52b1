#pragma once
// What the memo, task and confidential edit dialogs share: protected entry while they are in
// front, the dirty flag, and the way out.
//
// - Every change of a field control by the user marks the dialog as changed; code that fills a
//   control does so with the control's signals blocked, so no handler runs for it.
// - Esc (key or button) asks "Discard changes?" when the dialog was changed; No keeps it open,
//   Yes or an unchanged dialog closes it as discarded. Ctrl+Enter, in any box, runs OK. The
//   close control and the idle close discard silently.
// - On close, and only then, RecordStored is written: set when the dialog was changed and left
//   with OK, clear otherwise.
// - The dialogs never touch the database; the caller reads the typed result.
#include <QDialog>

class QKeyEvent;

namespace kv {

class ProtectedEntry;

class NoteEditDialog : public QDialog {
public:
    // Left with OK (false after Esc, the close control or the idle close).
    bool Accepted() const { return accepted_; }
    // Changed by the user before it was left with OK; what RecordStored holds after the close.
    bool Changed() const { return accepted_ && changed_; }

    void cmdEsc_Click();
    virtual void cmdOK_Click() = 0;

    // The close control and the idle close: a silent discard.
    void reject() override;
    void done(int result) override;

    ProtectedEntry* KeyboardGuard() const { return guard_; }

protected:
    NoteEditDialog(const char* formName, QWidget* parent);

    // After the controls exist: the form texts and fonts, the key preview and protected entry.
    void FinishLoad();
    // The change handlers' one action.
    void MarkChanged() { changed_ = true; }
    bool IsChanged() const { return changed_; }
    // OK's way out.
    void Accept();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Run once when the dialog closes, after RecordStored is written.
    virtual void Closing() {}

private:
    bool HandleKey(QKeyEvent* key);

    ProtectedEntry* guard_ = nullptr;
    bool changed_ = false;
    bool accepted_ = false;
    bool closed_ = false;
};

// Places a control at a position and size given in twips, relative to its parent. A label, check
// box or option button is made as wide as its text needs when the design width is too narrow for
// it in this font: to the right, or with growLeft to the left (a label before a control).
void PlaceTwips(QWidget* control, int left, int top, int width, int height, bool growLeft = false);

// A message with an OK button; the focus then goes to the control, when given.
void ShowNoteMessage(int message, QWidget* focus = nullptr);

// Whether a box's text fits a payload text field; otherwise message 16 "Update impossible" with
// the focus in the box.
bool TextFitsPayload(QWidget* box, const QString& text);

} // namespace kv
