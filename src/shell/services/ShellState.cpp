/*
 * Keeps one shared state object, built when ShellState is first called.
 */
#include "shell/services/ShellState.h"

namespace kv {

ShellStateValues& ShellState()
{
    static ShellStateValues state;
    return state;
}

} // namespace kv
