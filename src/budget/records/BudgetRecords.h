#pragma once
// The budget's records as the program starts them: InitBudgetRecords, once before a database is
// opened, installs what the storage core calls in the budget (SectionHooks.h: the default
// budget-names row for the conversion of older files) and registers the transactions with the
// record cache, whose wipes at close, lock and idle then reach them.
#include "budget/records/BudgetTypes.h"

namespace kv {

void InitBudgetRecords();

// The logged-in user (Session().CurrentUser) as the budget's records take it.
BudgetUser CurrentBudgetUser();

} // namespace kv
