/*
 * Holds the one shared set of dialog values, and a guard that can nest because it restores the
 * earlier flag.
 */
#include "shell/services/DialogState.h"

namespace kv {

DialogStateValues& DialogState()
{
    static DialogStateValues state;
    return state;
}

ProgrammaticChangeGuard::ProgrammaticChangeGuard() : previous_(DialogState().ProgrammaticChange)
{
    DialogState().ProgrammaticChange = true;
}

ProgrammaticChangeGuard::~ProgrammaticChangeGuard()
{
    DialogState().ProgrammaticChange = previous_;
}

} // namespace kv
