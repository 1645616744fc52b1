#pragma once
// What the budget's list dialogs share: running a data-layer call whose database errors come as
// DaoError, and telling the user about a failure.
#include "platform/DaoErrors.h"

#include <utility>

namespace kv {

// The call's result, or the number of the database error it raised.
template <class Call> int RunGuarded(Call&& call)
{
    try {
        return std::forward<Call>(call)();
    } catch (const DaoError& error) {
        return error.number();
    }
}

// A message with OK for a failure code: a negative message number, or a database error's
// number ("Error #" with the number and its description).
void ShowListFailure(int code);

} // namespace kv
