/*
 * Links the budget to storage and session; the installed hook reads the database path when it is
 * called, not when it is installed.
 */
#include "budget/records/BudgetRecords.h"

#include "budget/records/BudgetNames.h"
#include "budget/records/BudgetStore.h"
#include "platform/DaoErrors.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"

namespace kv {

void InitBudgetRecords()
{
    InstallCreateDefaultBudgetNames([](std::int32_t userId) {
        try {
            return CreateDefaultBudgetNames(Session().DbPath, userId);
        } catch (const DaoError& error) {
            // The hook reports a database error as its return value, so no DaoError reaches its
            // caller.
            return error.number();
        }
    });
    BudgetCache();
}

BudgetUser CurrentBudgetUser()
{
    const CurrentUserValues& user = Session().CurrentUser;
    return {user.Id, user.Number};
}

} // namespace kv
