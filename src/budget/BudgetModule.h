#pragma once
// The budget manager's start-up: the program calls InitBudgetModule once, before a database is
// opened. It installs what the storage core calls in the budget (SectionHooks.h): the default
// budget-names row for the conversion of older files, and the wipe of the decrypted transactions
// kept in memory.
#include "budget/BudgetTypes.h"

namespace kv {

void InitBudgetModule();

// The logged-in user (Session().CurrentUser) as the budget's data layer takes it.
BudgetUser CurrentBudgetUser();

} // namespace kv
