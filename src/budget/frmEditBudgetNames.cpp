/*
 * Gives the modal dialog its object name and hands rejection and watched events to QDialog's own
 * handling without changing them.
 */
#include "budget/frmEditBudgetNames.h"

namespace kv {

frmEditBudgetNames::frmEditBudgetNames(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditBudgetNames"));
    setModal(true);
}

void frmEditBudgetNames::reject()
{
    QDialog::reject();
}

bool frmEditBudgetNames::eventFilter(QObject* watched, QEvent* event)
{
    return QDialog::eventFilter(watched, event);
}

} // namespace kv
