#pragma once
// The payment-mode editor: the current user's modes in their order, with New, Rename, Move up
// and down and Delete. Every change, a deletion included, stays in the dialog until OK, which
// names the characters of the names the file cannot keep, then in one transaction saves the list
// and sets mode 0 in the user's transactions that carried a deleted mode. Every way out but OK
// is the editor frame's (shell/guards/EditorFrame.h): it leaves the file as it was, and asks
// "Discard changes?" after a change.
//
// Result: after OK the id of the mode created last during this showing (0 when none); nothing
// after Esc. The program-wide DialogCancelled and NewCategoryId say the same for callers that read
// them. Works on Session().CurrentDatabase for the logged-in user.
#include "budget/records/PaymentModes.h"
#include "shell/guards/EditorFrame.h"

#include <optional>

class QListWidget;
class QPushButton;

namespace kv {

class frmEditBudgetPaymode : public EditorFrame {
public:
    explicit frmEditBudgetPaymode(QWidget* parent = nullptr);

    std::optional<int> Result() const;

protected:
    void showEvent(QShowEvent* event) override;
    void cmdOK_Click() override;
    // The names of the modes.
    void AddStoredTexts(StorableTextCheck& check) override;
    void Closing(bool accepted) override;

private:
    void Form_Load();
    void Form_Activate();
    void cmdNew_Click();
    void cmdRename_Click();
    void cmdMove_Click(int index);
    void cmdDelete_Click();

    // The list shows the editor's modes; the entry at selected (if any) is selected.
    void ShowModes(std::optional<std::size_t> selected);
    std::optional<std::size_t> SelectedIndex() const;

    QListWidget* CatList_ = nullptr;
    QPushButton* cmdNew_ = nullptr;
    PaymentModeEditor editor_{{}};
    // The stored list could not be read: OK must not write the list shown over it.
    int loadError_ = 0;
};

} // namespace kv
