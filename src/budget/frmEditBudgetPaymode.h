#pragma once
// The payment-mode editor: the current user's modes in their order, with New, Rename, Move up
// and down and Delete. Every change, a deletion included, stays in the dialog until OK, which in
// one transaction saves the list and sets mode 0 in the user's transactions that carried a
// deleted mode; Esc leaves the file as it was.
//
// Out (DialogState): DialogCancelled, false after OK, true after Esc; NewCategoryId, the id of
// the mode created last during this showing, 0 when none. Works on Session().CurrentDatabase for
// the logged-in user.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace kv {

class frmEditBudgetPaymode : public QDialog {
public:
    explicit frmEditBudgetPaymode(QWidget* parent = nullptr);

    // Esc, the cancel button and the window's close control leave without saving.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kv
