#include "platform/ProcessGuard.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace kv {

bool DebugAllowed()
{
#if defined(KELVANE_DEBUG_DUMPABLE)
    return true;
#else
    const char* value = std::getenv(kAllowDebugVariable);
    return value && std::strcmp(value, "1") == 0;
#endif
}

ProcessGuardState GuardProcess()
{
    ProcessGuardState state;
    if (DebugAllowed()) {
        state.TurnedOff = true;
        return state;
    }
#if defined(__linux__)
    // Undumpable: the kernel writes no core file of the process, and the files of /proc/PID that
    // show its memory, and ptrace, are closed to every process of the user without the right
    // to trace any process. The limit is for a system that keeps dumps of undumpable processes
    // anyway (fs.suid_dumpable 2).
    state.Undumpable = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && prctl(PR_GET_DUMPABLE) == 0;
    const rlimit none{0, 0};
    state.NoCoreFile = setrlimit(RLIMIT_CORE, &none) == 0;
#endif
    return state;
}

} // namespace kv
