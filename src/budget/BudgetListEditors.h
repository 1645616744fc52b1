#pragma once
// The budget-names and payment-mode editors as the main window reaches them.
namespace kv {

// Registers "frmMDI.mnuBudgetPayment_Click" (Budget > Payment Modes) in the main window's
// operations. The program calls it once at start-up.
void InstallBudgetListEditors();

} // namespace kv
