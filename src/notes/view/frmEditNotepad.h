#pragma once
// The memo dialog: a memo's subject, text, private flag and category, edited under protected
// entry. The memo window creates it with the memo's values, shows it modally and reads the typed
// result; the dialog stores nothing.
//
// Leaving it: OK accepts (RecordStored set when something was changed, DialogCancelled
// cleared); Esc discards, asking "Discard changes?" first when something was changed. A new memo
// is to be stored only when the dialog was accepted: "Discard changes?" answered Yes never
// stores it. The "..." button opens the category editor; afterwards the memo's category is the
// category created last there (the unfiled entry when none was), the dialog counts as changed,
// and the window refills its category lists through CategoriesEdited.
#include "notes/records/MemoRecord.h"
#include "notes/view/NoteEditDialog.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace kv {

class frmEditNotepad : public NoteEditDialog {
public:
    struct Links {
        // The category editor was closed: refill the window's category lists.
        std::function<void()> CategoriesEdited;
    };
    struct Result {
        bool Accepted = false; // left with OK
        bool Changed = false;  // RecordStored
        MemoEntry Values;
    };

    explicit frmEditNotepad(const MemoEntry& memo, Links links = {}, QWidget* parent = nullptr);

    Result DialogResult() const;
    // The subject was typed into the prompt that opens a new memo: the dialog counts as changed,
    // so that every way out but OK asks "Discard changes?" and the time-out covers it.
    void SubjectTyped() { MarkChanged(); }

    void cmdOK_Click() override;
    QString DiscardedText() const override;
    QString CoveredText() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void Closed() override;

private:
    void BuildControls();

    Links links_;
    QLineEdit* ctlSubject_ = nullptr;
    QPlainTextEdit* ctlNote_ = nullptr;
    QCheckBox* ctlPrivate_ = nullptr;
    QComboBox* ctlCategory_ = nullptr;
};

} // namespace kv
