#pragma once
// One running instance per user and machine: the first instance holds the system's lock on a
// lock file for its whole life; a second one finds it held and ends. The system lets the lock go
// with the process, so an instance that died leaves nothing that keeps the next one out.
#include <QString>

namespace kv {

// The lock file of the user's session: in the runtime folder, else in the program's data folder.
QString DefaultInstanceLockPath();

class InstanceLock {
public:
    enum class Result {
        Held,          // this object holds the lock
        HeldByAnother, // another running instance holds it
        Unlockable,    // no lock can be held there (Problem says why)
    };

    // path: the lock file; the empty text for DefaultInstanceLockPath().
    explicit InstanceLock(const QString& path = QString());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock. Unlockable when the lock file cannot be made (no folder, no permission)
    // or its file system offers no locks: the program can then not tell a second instance.
    Result TryAcquire();
    // Whether this object holds the lock.
    bool Held() const { return fd_ >= 0; }
    // Gives the lock up; nothing when it is not held.
    void Release();

    QString Path() const { return path_; }
    // Why the last TryAcquire found no lock could be held there, in words.
    const QString& Problem() const { return problem_; }

private:
    QString path_;
    QString problem_;
    int fd_ = -1;
};

// What the user is told when the lock cannot be held: the folder and why, and that the program
// starts all the same.
QString InstanceLockProblemText(const InstanceLock& lock);

} // namespace kv
