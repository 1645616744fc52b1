#pragma once
// The budget-names and payment-mode editors as the main window reaches them.
class QWidget;

namespace kv {

// Registers "frmMDI.mnuBudgetPayment_Click" (Budget > Payment Modes) in the main window's
// operations. The program calls it once at start-up.
void InstallBudgetListEditors();

// Budget > Payment Modes: shows the payment-mode editor modally over the main window; after OK
// the budget window's payment filter ctlPayment (when that window is open) is filled again,
// keeps the mode it showed (the first entry when it showed every mode or the mode is gone), and
// the operation "frmBudget.Recalc1" runs.
void mnuBudgetPayment_Click();

} // namespace kv
