#pragma once
// The system's advisory lock on a whole file (flock): exclusive, taken without waiting, held
// through the open file it was taken on and let go with it, or with the process however it
// ends. The database files and the program's one-instance lock stand on it.
#include <QString>

namespace kv {

enum class LockAnswer {
    Taken,         // the open file holds the lock now
    HeldElsewhere, // another open file holds it: another program, or another open of this one
    Unsupported,   // the file system offers no such lock (a share mounted without locks)
};

// Tries the exclusive lock on the open file fd. With Unsupported, reason (when given) says
// what the system answered, in words.
LockAnswer TryExclusiveLock(int fd, QString* reason = nullptr);

// Lets go of the lock the open file fd holds.
void ReleaseLock(int fd);

// For tests: the call that takes and lets go of locks in place of the system's flock, so that a
// file system without locks can be played; nullptr gives the system's back.
using LockCall = int (*)(int fd, int operation);
void SetLockCallForTests(LockCall call);

} // namespace kv
