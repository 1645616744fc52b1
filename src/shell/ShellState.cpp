/*
 * Hands out one set of values, made at the first call and shared by all callers.
 */
#include "shell/ShellState.h"

namespace kv {

ShellStateValues& ShellState()
{
    static ShellStateValues state;
    return state;
}

} // namespace kv
