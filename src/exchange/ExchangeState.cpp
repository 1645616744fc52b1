/*
 * Hands every caller the same import state.
 */
#include "exchange/ExchangeState.h"

namespace kv {

ExchangeStateValues& ExchangeState()
{
    // Built on the first call, kept until exit.
    static ExchangeStateValues state;
    return state;
}

} // namespace kv
