/*
 * Tries and releases flock locks through one helper that repeats interrupted calls, and sorts a
 * failed try by errno into held elsewhere or unsupported.
 */
#include "platform/SystemLock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/file.h>

namespace kv {
namespace {

std::atomic<LockCall>& Call()
{
    static std::atomic<LockCall> call{nullptr};
    return call;
}

int Lock(int fd, int operation)
{
    // Read once, so that every retry goes to the same call even if a test swaps it meanwhile.
    const LockCall call = Call().load();
    for (;;) {
        const int rc = call ? call(fd, operation) : ::flock(fd, operation);
        if (rc == 0 || errno != EINTR)
            return rc;
    }
}

} // namespace

LockAnswer TryExclusiveLock(int fd, QString* reason)
{
    if (Lock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockAnswer::Taken;
    // Copied at once, since later calls may change errno.
    const int error = errno;
    if (error == EWOULDBLOCK)
        return LockAnswer::HeldElsewhere;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(error));
    return LockAnswer::Unsupported;
}

void ReleaseLock(int fd)
{
    Lock(fd, LOCK_UN);
}

void SetLockCallForTests(LockCall call)
{
    Call().store(call);
}

} // namespace kv
