/*
 * Keeps one shared record state, built on the first call.
 */
#include "records/RecordState.h"

namespace kv {

RecordStateValues& RecordState()
{
    static RecordStateValues state;
    return state;
}

} // namespace kv
