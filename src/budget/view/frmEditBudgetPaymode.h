#pragma once
// The payment-mode editor: the current user's modes in their order, with New, Rename, Move up
// and down and Delete. Every change, a deletion included, stays in the dialog until OK, which in
// one transaction saves the list and sets mode 0 in the user's transactions that carried a
// deleted mode; Esc leaves the file as it was.
//
// Result: after OK the id of the mode created last during this showing (0 when none); nothing
// after Esc. The program-wide DialogCancelled and NewCategoryId say the same for callers that read
// them. Works on Session().CurrentDatabase for the logged-in user.
#include "budget/records/PaymentModes.h"

#include <QDialog>
#include <optional>

class QListWidget;
class QPushButton;

namespace kv {

class frmEditBudgetPaymode : public QDialog {
public:
    explicit frmEditBudgetPaymode(QWidget* parent = nullptr);

    std::optional<int> Result() const;

    // Esc, the cancel button and the window's close control leave without saving.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void Form_Activate();
    void cmdNew_Click();
    void cmdRename_Click();
    void cmdMove_Click(int index);
    void cmdDelete_Click();
    void cmdOK_Click();
    void cmdEsc_Click();

    // The list shows the editor's modes; the entry at selected (if any) is selected.
    void ShowModes(std::optional<std::size_t> selected);
    std::optional<std::size_t> SelectedIndex() const;

    QListWidget* CatList_ = nullptr;
    QPushButton* cmdNew_ = nullptr;
    PaymentModeEditor editor_{{}};
    // The stored list could not be read: OK must not write the list shown over it.
    int loadError_ = 0;
    bool accepted_ = false;
};

} // namespace kv
