#pragma once
// Shell-wide state that outlives any one window: the lock, the idle clock, the sections entered
// past their PIN step and the calendar view shown. One place for the whole program.
#include <QtGlobal>

namespace kv {

struct ShellStateValues {
    bool AppLocked = false;      // set by the idle lock: the next section choice asks again
    bool IdleResetFlag = false;  // while set, no idle time accumulates (busy, dialogs)
    qint64 LastActivityTick = 0; // monotonic milliseconds of the last mouse or keyboard event
    int PinVerifiedSections = 0; // bit (code - 11) for each section entered past its PIN step
    int CurrentView = 0;         // calendar view: 0 day, 1 workdays, 2 week, 3 month
};

ShellStateValues& ShellState();

} // namespace kv
