/*
 * Runs the payment mode dialog from the menu and then brings an open budget window up to date by
 * refilling its filter, restoring the earlier choice and running its recalculation. The windows
 * are reached by object name and the operations by string key, so renaming either breaks the link
 * without a compile error.
 */
#include "budget/BudgetListEditors.h"

#include "budget/PaymentCombo.h"
#include "budget/PaymentModes.h"
#include "budget/frmEditBudgetPaymode.h"
#include "shell/DialogState.h"
#include "shell/ListHelpers.h"
#include "shell/MainWindowServices.h"
#include "shell/MainWindowSlots.h"
#include "storage/Session.h"

#include <QComboBox>
#include <QWidget>

namespace kv {
namespace {

// The budget window's payment filter, when the budget window is open in the main window.
QComboBox* BudgetPaymentFilter()
{
    QWidget* main = MainWindowServices().MainWindow;
    if (!main)
        return nullptr;
    QWidget* budget = main->findChild<QWidget*>(QStringLiteral("frmBudget"));
    if (!budget)
        return nullptr;
    return budget->findChild<QComboBox*>(QStringLiteral("ctlPayment"));
}

} // namespace

void mnuBudgetPayment_Click()
{
    if (!Session().DatabaseOpen)
        return;
    // Keeps the entry's data and not its index, since the dialog can change the list and shift
    // positions.
    QComboBox* filter = BudgetPaymentFilter();
    const QVariant remembered =
        filter && filter->currentIndex() >= 0 ? filter->currentData(ItemDataRole) : QVariant();

    {
        frmEditBudgetPaymode dialog(MainWindowServices().MainWindow);
        ShowModalDialog(dialog);
    }
    if (DialogState().DialogCancelled)
        return;

    // The budget window may have gone while the dialog was shown (the idle time-out).
    filter = BudgetPaymentFilter();
    if (filter) {
        {
            // The guard ends with this block, so it covers the refill but not the selection made
            // below.
            ProgrammaticChangeGuard quiet;
            FillPaymentCombo(*filter, true);
        }
        // Without an earlier choice, or with an id not above AllPaymentModesId, the first entry is
        // selected.
        const bool keep = remembered.isValid() && remembered.toInt() > AllPaymentModesId;
        const int index = keep ? ListIndexFromItemData(filter, remembered) : 0;
        filter->setCurrentIndex(index);
    }
    const auto& operations = MainWindowSlots().Operations;
    // A missing or empty operation is skipped, as calling an empty std::function would throw.
    if (auto recalc = operations.find(QStringLiteral("frmBudget.Recalc1"));
        recalc != operations.end() && recalc->second)
        recalc->second(QVariant());
}

void InstallBudgetListEditors()
{
    MainWindowSlots().Operations[QStringLiteral("frmMDI.mnuBudgetPayment_Click")] =
        [](const QVariant&) { mnuBudgetPayment_Click(); };
}

} // namespace kv
