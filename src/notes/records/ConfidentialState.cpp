/*
 * Holds one program-wide instance, built on the first call and handed out by reference.
 */
#include "notes/records/ConfidentialState.h"

namespace kv {

ConfidentialStateValues& ConfidentialState()
{
    static ConfidentialStateValues values;
    return values;
}

} // namespace kv
