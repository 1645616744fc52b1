#pragma once
// One running instance per user and machine: the first instance holds a lock file for its whole
// life; a second one finds it held and ends. A lock left behind by an instance that died is
// taken over.
#include <QString>
#include <memory>

class QLockFile;

namespace kv {

// The lock file of the user's session: in the runtime folder, else in the program's data folder.
QString DefaultInstanceLockPath();

class InstanceLock {
public:
    // path: the lock file; the empty text for DefaultInstanceLockPath().
    explicit InstanceLock(const QString& path = QString());
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False only when another running instance holds the lock. When the lock file cannot be
    // written at all (no folder, no permission) the program starts anyway, unguarded.
    bool TryAcquire();
    // Whether this object holds the lock.
    bool Held() const;
    // Gives the lock up; nothing when it is not held.
    void Release();

    QString Path() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

} // namespace kv
