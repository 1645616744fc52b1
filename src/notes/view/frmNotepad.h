#pragma once
// The memo window: on the left the memos of the category the filter shows, listed by subject
// (private ones only while private records are shown); on the right a read-only pad with the
// selected memo's subject, text, private flag, category and dates. New asks for a subject, then
// the memo dialog (frmEditNotepad) takes the rest; Edit and Delete act on the memo shown; the
// Memo menu deletes all of the user's memos, or those of the filter's category. The window keeps
// the memo it shows in CurrentMemo; rows are read and written through MemoRecord.h.
//
// A new memo is stored only when its dialog is left with OK: "Discard changes?" answered Yes
// stores nothing.
#include "notes/records/MemoRecord.h"
#include "notes/view/MemoTaskWindow.h"
#include "shell/window/SectionModule.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QListView;
class QPlainTextEdit;

namespace kv {

class MemoListModel;

class frmNotepad : public MemoTaskWindow {
public:
    explicit frmNotepad(MemoTaskWindowLinks links = {}, QWidget* parent = nullptr);
    ~frmNotepad() override;

    // --- Public operations.
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdDelete_Click();
    // Reads the list again for the filter; with selectFirst the first entry is then selected.
    void listSelect_Initialize(bool selectFirst);
    // Shows the selected list entry's memo (the first entry's when none is selected).
    void listSelect_Click();
    // Runs an import into the memos (shell/window/SectionModule.h); the window refills its
    // categories and list when the import says.
    void RunImport(const SectionImport& import);
    // Deletes all of the user's memos, or (onlyCategory) those of the filter's category.
    void mnuMemoDeleteAll(bool onlyCategory);
    // Shows the memo of a search hit: the filter on its category, its entry (the first entry
    // when the list lacks it) selected and shown.
    void ShowSearchHit(std::int32_t key, int category);

    void PrivateRecordsSwitched() override;
    void CoverRecords(TextSeal& seal) override;
    void UncoverRecords() override;

    const MemoRecord& CurrentMemo() const { return memo_; }

protected:
    void FilterChanged() override;
    bool CtrlKey(int key) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void FillMemoCategoryCombos();
    // The pad's category list from the filter's entries.
    void FillPadCategoryCombo();
    // Shows the dialog for CurrentMemo; its result. A subject typed into the new memo's prompt
    // counts as a change of the dialog.
    struct DialogOutcome {
        bool Accepted = false;
        bool Changed = false;
    };
    DialogOutcome EditInDialog(bool subjectTyped = false);
    void ShowPad(bool shown);
    void ClearPad();
    // Selects the list entry of the key (the first entry when it is not listed), which shows it.
    void SelectListEntry(std::int32_t key);
    void UpdateButtons(bool shown);

    MemoRecord memo_;

    // What the list takes beside its longest text: frame, padding, scroll bar.
    int ListMargins() const;
    // The list's current row; -1 for none.
    int CurrentRow() const;
    // Makes the row current and the only one selected (-1: none), as a click does.
    void SetCurrentRow(int row);

    QListView* ListSelect_ = nullptr;
    MemoListModel* listRows_ = nullptr;
    // The width the longest list text needs, measured as the list is filled.
    int listTextWidth_ = 0;
    QFrame* padFrame_ = nullptr;
    QWidget* txtMargin_ = nullptr;
    QCheckBox* ctlPrivate_ = nullptr;
    QComboBox* cboCategory_ = nullptr;
    QLineEdit* txtSubject_ = nullptr;
    QPlainTextEdit* txtInput_ = nullptr;
    QLabel* ctlDateCreated_ = nullptr;
    QLabel* ctlLastModified_ = nullptr;
};

} // namespace kv
