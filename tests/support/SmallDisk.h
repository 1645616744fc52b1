#pragma once
// A disk that runs out of space: a tmpfs of a given size mounted on a folder, seen only by a
// child process that runs the work.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <csignal>
#include <functional>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvtest {

// Runs body in a child process that sees a tmpfs of `bytes` mounted on `folder`, so that writes
// there run out of space; body's result is the child's exit code. Nothing when no such disk can be
// made here (mounting needs the right to). The child is killed after a minute.
inline std::optional<int> OnSmallDisk(const QString& folder, qint64 bytes,
                                      const std::function<int()>& body)
{
    constexpr int kNoSmallDisk = 77;
    const QByteArray where = QFile::encodeName(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes);
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", where.constData(), "tmpfs", 0, options.constData()) != 0)
            ::_exit(kNoSmallDisk);
        ::_exit(body());
    }
    int status = 0;
    for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 10) {
        if (waited > 60000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        ::usleep(10000);
    }
    if (!WIFEXITED(status))
        return -1;
    if (WEXITSTATUS(status) == kNoSmallDisk)
        return std::nullopt;
    return WEXITSTATUS(status);
}

} // namespace kvtest
