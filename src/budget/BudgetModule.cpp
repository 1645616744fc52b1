/*
 * Registers two budget callbacks with the storage core and passes the logged-in user's id and
 * number to the budget's data layer.
 */
#include "budget/BudgetModule.h"

#include "budget/BudgetNames.h"
#include "budget/TransactionCache.h"
#include "platform/DaoErrors.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"

namespace kv {

void InitBudgetModule()
{
    InstallCreateDefaultBudgetNames([](std::int32_t userId) {
        try {
            return CreateDefaultBudgetNames(Session().DbPath, userId);
        } catch (const DaoError& error) {
            // The hook's caller gets a database failure as its number, not as an exception.
            return error.number();
        }
    });
    RegisterSectionCacheWipe("budget", &WipeBudgetCache);
}

BudgetUser CurrentBudgetUser()
{
    const CurrentUserValues& user = Session().CurrentUser;
    return {user.Id, user.Number};
}

} // namespace kv
