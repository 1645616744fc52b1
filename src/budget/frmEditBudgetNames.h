#pragma once
// The budgets dialog: the current user's budgets with their Show Private and Request PIN flags,
// edited on a copy of the list. New and Edit open an edit panel under the list; OK saves the
// list as it stands, Esc drops every change. Delete removes a budget with the user's
// transactions of it, after two questions, saves at once and closes.
//
// Out (DialogState): DialogCancelled, false after OK and after a deletion, true after Esc.
// Works on Session().CurrentDatabase for the logged-in user.
#include "budget/BudgetNames.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kv {

class frmEditBudgetNames : public QDialog {
public:
    explicit frmEditBudgetNames(QWidget* parent = nullptr);

    // Esc, the cancel button and the window's close control leave without saving.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kv
