#pragma once
// What the program asks of the system for itself before it reads a key or a record: no other
// process of the user may read its memory (a debugger attaching, a reader of /proc/PID/mem),
// and no crash leaves a core file of it behind, which would hold whatever was open in the clear.
// A developer turns this off to debug, by the environment variable or the build option below.
#include <cstdint>

namespace kv {

// The environment variable that, set to 1, leaves the process as the system made it.
inline constexpr const char* kAllowDebugVariable = "KELVANE_ALLOW_DEBUG";

// Whether the guard is off for debugging: the variable above is 1, or the build was configured
// with KELVANE_DEBUG_DUMPABLE.
bool DebugAllowed();

struct ProcessGuardState {
    bool TurnedOff = false;  // off for debugging: nothing was asked
    bool Undumpable = false; // no core file, no attaching, no reading of its memory by others
    bool NoCoreFile = false; // the core file's size limit is 0, soft and hard
};

// For the program's start only, before any secret is in memory: the process becomes
// undumpable and its core file limit 0. What the system refuses stays as it was; the program
// goes on either way. Never for the tests' own processes, which trace and read their children.
ProcessGuardState GuardProcess();

} // namespace kv
