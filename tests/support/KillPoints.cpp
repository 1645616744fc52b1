#include "support/KillPoints.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvtest {
namespace {

// What the child ends with when it cannot be traced.
constexpr int kCannotTrace = 78;

// The calls that write to a descriptor, sync or truncate it: they count when it is a file.
constexpr long kDescriptorCalls[] = {
    SYS_write,     SYS_pwrite64,  SYS_writev,    SYS_pwritev,
    SYS_pwritev2,  SYS_fsync,     SYS_fdatasync, SYS_sync_file_range,
    SYS_ftruncate, SYS_fallocate, SYS_sendfile,  SYS_copy_file_range,
};
// The calls that change names: they always count.
constexpr long kNameCalls[] = {
    SYS_truncate, SYS_rename,   SYS_renameat, SYS_renameat2, SYS_link,    SYS_linkat,
    SYS_unlink,   SYS_unlinkat, SYS_creat,    SYS_mkdir,     SYS_mkdirat, SYS_rmdir,
};

// The file a descriptor of the traced thread is open on; empty for a pipe, a socket, an event
// descriptor or a standard output.
QString FileOf(pid_t thread, unsigned long long fd)
{
    if (fd <= 2)
        return QString();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(thread), fd);
    char target[PATH_MAX];
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    if (size <= 0 || target[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(target, size));
}

bool Counts(pid_t thread, const __ptrace_syscall_info& info, const CountedWrite& countedWrite)
{
    const long nr = static_cast<long>(info.seccomp.nr);
    const auto* args = info.seccomp.args;
    if (nr == SYS_open)
        return (args[1] & (O_CREAT | O_TRUNC)) != 0;
    if (nr == SYS_openat)
        return (args[2] & (O_CREAT | O_TRUNC)) != 0;
    for (const long name : kNameCalls)
        if (nr == name)
            return true;
    const QString file = FileOf(thread, nr == SYS_copy_file_range ? args[2] : args[0]);
    return !file.isEmpty() && countedWrite(file);
}

// Stops the calling thread and every thread it starts at the calls above, for the tracer; lets
// every other call run without a stop.
bool InstallFilter()
{
    std::vector<long> traced(std::begin(kDescriptorCalls), std::end(kDescriptorCalls));
    traced.insert(traced.end(), std::begin(kNameCalls), std::end(kNameCalls));
    traced.push_back(SYS_open);
    traced.push_back(SYS_openat);
    const auto count = static_cast<unsigned char>(traced.size());
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (unsigned char i = 0; i < count; ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(traced[i]),
                                   static_cast<unsigned char>(count - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Kills the child when the run takes longer than its bound, so that a test fails, never hangs.
class Watchdog {
public:
    Watchdog(pid_t child, int timeoutMs)
        : thread_([this, child, timeoutMs] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return done_; })) {
                  expired_ = true;
                  ::kill(child, SIGKILL);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }
    bool Expired()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return expired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool expired_ = false;
    std::thread thread_;
};

} // namespace

bool EveryWrite(const QString&)
{
    return true;
}

std::optional<KilledRun> RunKilledAtFileCall(int n, const std::function<int()>& work,
                                             const CountedWrite& countedWrite, int timeoutMs)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(kCannotTrace);
        // Stopped until the tracer has set its options: the filter's first stop needs them.
        ::raise(SIGSTOP);
        if (!InstallFilter())
            ::_exit(kCannotTrace);
        ::_exit(work());
    }
    int status = 0;
    if (::waitpid(child, &status, __WALL) != child)
        return std::nullopt;
    if (!WIFSTOPPED(status))
        return std::nullopt; // it could not be traced, and has ended
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                 PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL) != 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, __WALL);
        return std::nullopt;
    }

    KilledRun run;
    bool traced = true;
    {
        Watchdog watchdog(child, timeoutMs);
        ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
        for (;;) {
            const pid_t thread = ::waitpid(-1, &status, __WALL);
            if (thread < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                if (thread != child)
                    continue;
                if (WIFEXITED(status) && !run.Killed)
                    run.ExitCode = WEXITSTATUS(status);
                break;
            }
            if (!WIFSTOPPED(status) || run.Killed)
                continue;
            const int signal = WSTOPSIG(status);
            int deliver = 0;
            if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
                __ptrace_syscall_info info{};
                const long size = ::ptrace(PTRACE_GET_SYSCALL_INFO, thread,
                                           reinterpret_cast<void*>(sizeof info), &info);
                if (size <= 0 || info.op != PTRACE_SYSCALL_INFO_SECCOMP) {
                    traced = false;
                    ::kill(child, SIGKILL);
                    continue;
                }
                if (Counts(thread, info, countedWrite) && ++run.Calls == n) {
                    // Killed where it stands, before the call has done anything.
                    run.Killed = true;
                    ::kill(child, SIGKILL);
                    continue;
                }
            } else if (signal != SIGTRAP && signal != SIGSTOP) {
                // The child's own signals go on to it; the tracing's stops do not.
                deliver = signal;
            }
            ::ptrace(PTRACE_CONT, thread, nullptr, reinterpret_cast<void*>(deliver));
        }
        if (watchdog.Expired()) {
            run.Killed = false;
            run.ExitCode = -1;
        }
    }
    if (!traced)
        return std::nullopt;
    if (!run.Killed && run.ExitCode == kCannotTrace)
        return std::nullopt;
    return run;
}

} // namespace kvtest
