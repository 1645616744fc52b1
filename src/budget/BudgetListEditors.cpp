#include "budget/BudgetListEditors.h"

namespace kv {

void InstallBudgetListEditors() {}

} // namespace kv
