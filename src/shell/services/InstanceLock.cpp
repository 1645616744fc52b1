/*
 * Tells whether another instance runs by trying for an exclusive lock on a file. The descriptor
 * that carries the lock is kept open while it is held, and its value alone decides what Held
 * answers. Failure is split in two, so the caller can tell a second instance from a place that
 * offers no lock.
 */
#include "shell/services/InstanceLock.h"

#include "platform/SystemLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

InstanceLock::~InstanceLock()
{
    Release();
}

InstanceLock::Result InstanceLock::TryAcquire()
{
    // A repeated call must not open the file again, or the descriptor that holds the lock would be
    // overwritten.
    if (Held())
        return Result::Held;
    problem_.clear();
    // The result is not looked at, since a missing folder makes the open below fail with a reason.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    // The file only carries the lock: it stays when the program ends, and a later instance
    // takes the lock on it again.
    const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // errno is read at once, before another call can change it.
        problem_ = QString::fromLocal8Bit(std::strerror(errno));
        return Result::Unlockable;
    }
    switch (TryExclusiveLock(fd, &problem_)) {
    case LockAnswer::Taken:
        // From here the object owns the descriptor; the other outcomes close it.
        fd_ = fd;
        return Result::Held;
    case LockAnswer::HeldElsewhere:
        ::close(fd);
        return Result::HeldByAnother;
    case LockAnswer::Unsupported:
        break;
    }
    ::close(fd);
    return Result::Unlockable;
}

void InstanceLock::Release()
{
    if (fd_ < 0)
        return;
    // The lock is given up while the descriptor is still open.
    ReleaseLock(fd_);
    ::close(fd_);
    // Makes Held false and a second Release, such as the destructor's, do nothing.
    fd_ = -1;
}

QString InstanceLockProblemText(const InstanceLock& lock)
{
    return QStringLiteral("Kelvane cannot tell whether it is already running on this machine: "
                          "the folder\n") +
           QDir::toNativeSeparators(QFileInfo(lock.Path()).absolutePath()) +
           QStringLiteral("\ncannot hold the lock that tells it (") + lock.Problem() +
           QStringLiteral(").\n\nKelvane starts all the same. A database file that another "
                          "Kelvane has open is still refused where the file's own folder can "
                          "hold locks; where it cannot either, the opening says so and asks "
                          "before it opens the file.");
}

} // namespace kv
