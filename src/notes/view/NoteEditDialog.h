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
// - A dialog with a category drop-down (UseCategories) fills it with its section's categories;
//   its "..." button opens the category editor, after which the category created last there
//   (the unfiled entry when none was) is chosen, the dialog counts as changed, and the window
//   refills its own category lists.
#include <QDialog>
#include <functional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;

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
    // "...": the category editor of the section, as the header says.
    void cmdEditCat_Click();

    // The close control and the idle close: a silent discard.
    void reject() override;
    void done(int result) override;

    ProtectedEntry* KeyboardGuard() const { return guard_; }

protected:
    NoteEditDialog(const char* formName, QWidget* parent);

    // After the controls exist: the form texts and fonts, the key preview and protected entry.
    void FinishLoad();
    // The dialog's category drop-down, its section, and what refills the window's category
    // lists after the category editor (may be empty).
    void UseCategories(QComboBox* box, int section, std::function<void()> edited);
    // Fills the drop-down and chooses the category, quietly.
    void FillCategories(int selectId);
    // OK, Esc and, when given, "..." run their commands.
    void ConnectButtons(QPushButton* ok, QPushButton* esc, QPushButton* editCategories = nullptr);
    // The change handlers' one action.
    void MarkChanged() { changed_ = true; }
    bool IsChanged() const { return changed_; }
    // OK's way out.
    void Accept();

    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    // Run once when the dialog closes, after RecordStored is written.
    virtual void Closing() {}
    // What "Discard changes?" names: the record's title as the dialog shows it.
    virtual QString DiscardedText() const = 0;

private:
    bool HandleKey(QKeyEvent* key);

    ProtectedEntry* guard_ = nullptr;
    QComboBox* categoryBox_ = nullptr;
    int categorySection_ = 0;
    std::function<void()> categoriesEdited_;
    bool changed_ = false;
    bool accepted_ = false;
    bool closed_ = false;
};

// The dialogs' labels and buttons, named for the form texts; a button is never a default one.
QLabel* NewNoteLabel(QWidget* parent, const char* name);
QPushButton* NewNoteButton(QWidget* parent, const char* name, const QString& text = QString());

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
