#pragma once
// What the memo, task and confidential edit dialogs share on top of the editor frame
// (shell/guards/EditorFrame.h, which owns the changed state, every way out, the storable check at
// OK and the time-out): protected entry while they are in front, the form texts, and the category
// drop-down.
//
// - Every change of a field control by the user marks the dialog as changed; code that fills a
//   control does so with the control's signals blocked, so no handler runs for it.
// - On close, and only then, RecordStored is written: set when the dialog was changed and left
//   with OK, clear otherwise.
// - The dialogs never touch the database; the caller reads the typed result.
// - A dialog with a category drop-down (UseCategories) fills it with its section's categories;
//   its "..." button opens the category editor, after which the category created last there
//   (the unfiled entry when none was) is chosen, the dialog counts as changed, and the window
//   refills its own category lists.
#include "shell/guards/EditorFrame.h"

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace kv {

class ProtectedEntry;

class NoteEditDialog : public EditorFrame {
public:
    // Changed by the user before it was left with OK; what RecordStored holds after the close.
    bool Changed() const { return Accepted() && IsChanged(); }

    // Esc, as the button: the frame's way out.
    void cmdEsc_Click() { reject(); }
    // "...": the category editor of the section, as the header says.
    void cmdEditCat_Click();

    ProtectedEntry* KeyboardGuard() const { return guard_; }

protected:
    NoteEditDialog(const char* formName, QWidget* parent);

    // After the controls exist: the form texts and fonts, and protected entry.
    void FinishLoad();
    // The dialog's category drop-down, its section, and what refills the window's category
    // lists after the category editor (may be empty).
    void UseCategories(QComboBox* box, int section, std::function<void()> edited);
    // Fills the drop-down and chooses the category, quietly.
    void FillCategories(int selectId);
    // OK, Esc and, when given, "..." run their commands.
    void ConnectButtons(QPushButton* ok, QPushButton* esc, QPushButton* editCategories = nullptr);

    // Writes RecordStored, then runs Closed.
    void Closing(bool accepted) override;
    // Run once when the dialog closes, after RecordStored is written.
    virtual void Closed() {}

private:
    ProtectedEntry* guard_ = nullptr;
    QComboBox* categoryBox_ = nullptr;
    int categorySection_ = 0;
    std::function<void()> categoriesEdited_;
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
