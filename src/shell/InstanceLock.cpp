/*
 * Detects a second running instance through a QLockFile, which TryAcquire takes and Release or the
 * destructor gives up. A true result from TryAcquire does not prove that the lock is held; Held()
 * tells.
 */
#include "shell/InstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace kv {

QString DefaultInstanceLockPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QDir(folder).filePath(QStringLiteral("kelvane-instance.lock"));
}

InstanceLock::InstanceLock(const QString& path)
    : path_(path.isEmpty() ? DefaultInstanceLockPath() : path)
{
}

// Defined here because the header only declares QLockFile, and the unique_ptr needs the full type
// to delete it.
InstanceLock::~InstanceLock() = default;

bool InstanceLock::TryAcquire()
{
    if (Held())
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    auto lock = std::make_unique<QLockFile>(path_);
    // Held for the program's whole life, so age says nothing; a dead owner still frees it.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        lock_ = std::move(lock);
        return true;
    }
    return lock->error() != QLockFile::LockFailedError;
}

bool InstanceLock::Held() const
{
    return lock_ && lock_->isLocked();
}

void InstanceLock::Release()
{
    if (lock_)
        lock_->unlock();
    lock_.reset();
}

} // namespace kv
