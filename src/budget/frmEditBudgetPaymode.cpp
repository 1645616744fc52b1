/*
 * Sets up the payment-mode dialog as modal under a fixed object name; closing and event filtering
 * follow QDialog's own behaviour.
 */
#include "budget/frmEditBudgetPaymode.h"

namespace kv {

frmEditBudgetPaymode::frmEditBudgetPaymode(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditBudgetPaymode"));
    setModal(true);
}

void frmEditBudgetPaymode::reject()
{
    QDialog::reject();
}

bool frmEditBudgetPaymode::eventFilter(QObject* watched, QEvent* event)
{
    return QDialog::eventFilter(watched, event);
}

} // namespace kv
