/*
 * Runs the payment-mode dialog and, after OK, brings the filter up to date before the
 * recalculation. The caller supplies both as callbacks, and either may be empty.
 */
#include "budget/view/BudgetListEditors.h"

#include "budget/records/PaymentModes.h"
#include "budget/view/PaymentCombo.h"
#include "budget/view/frmEditBudgetPaymode.h"
#include "shell/controls/ListHelpers.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "storage/Session.h"

#include <QComboBox>

namespace kv {

void mnuBudgetPayment_Click(QWidget* owner, const std::function<QComboBox*()>& filter,
                            const std::function<void()>& recalc)
{
    if (!Session().DatabaseOpen)
        return;
    QComboBox* shown = filter ? filter() : nullptr;
    // Read before the dialog, since the refill below replaces the entries; with nothing selected
    // it stays an invalid QVariant, which leads to the first entry.
    const QVariant remembered =
        shown && shown->currentIndex() >= 0 ? shown->currentData(ItemDataRole) : QVariant();

    // Declared outside the inner block so that the dialog is destroyed before the filter is
    // touched.
    std::optional<int> result;
    {
        frmEditBudgetPaymode dialog(owner);
        ShowModalDialog(dialog);
        result = dialog.Result();
    }
    if (!result)
        return;

    // The budget window may have gone while the dialog was shown (the idle time-out).
    shown = filter ? filter() : nullptr;
    if (shown) {
        {
            ProgrammaticChangeGuard quiet;
            FillPaymentCombo(*shown, true);
        }
        const bool keep = remembered.isValid() && remembered.toInt() > AllPaymentModesId;
        const int index = keep ? ListIndexFromItemData(shown, remembered) : 0;
        shown->setCurrentIndex(index);
    }
    if (recalc)
        recalc();
}

} // namespace kv
