/*
 * Runs a piece of work in a forked child and kills it just before its nth file-changing call, so a
 * test can look at what a crash there leaves behind. A seccomp filter in the child hands the
 * listed calls to the parent, which traces it with ptrace, reads the call's arguments out of the
 * child's memory and through /proc, then refuses, logs or lets run the call. Refusals for one
 * folder are made by the tracer, refusals everywhere by the filter itself. The order matters: the
 * child stops itself, the parent sets its trace options, and only then does the child install the
 * filter.
 */
#include "support/KillPoints.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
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
    // Standard input, output and error are left out even when they are redirected to a file.
    if (fd <= 2)
        return QString();
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(thread), fd);
    char target[PATH_MAX];
    const ssize_t size = ::readlink(link, target, sizeof target - 1);
    // The link of a pipe or socket reads like "pipe:[123]", without a leading slash. A file
    // already unlinked still passes, with " (deleted)" after its path.
    if (size <= 0 || target[0] != '/')
        return QString();
    return QFile::decodeName(QByteArray(target, size));
}

// The path the traced thread passes at address, as it names it.
QString PathAt(pid_t thread, unsigned long long address)
{
    // Reads the string piece by piece from the other process. A null address gives an empty path,
    // and a failed read gives what was read until then.
    QByteArray bytes;
    char chunk[256];
    while (address != 0 && bytes.size() < PATH_MAX) {
        // Never across the end of a page: the next one may not be mapped.
        const unsigned long long room = 4096 - address % 4096;
        // At address 0x1ff0, for example, room is 16, so 16 bytes are read first and the next
        // round starts at 0x2000 with a full 256.
        const std::size_t want = std::min<std::size_t>(sizeof chunk, room);
        iovec local{chunk, want};
        iovec remote{reinterpret_cast<void*>(address), want};
        const ssize_t got = ::process_vm_readv(thread, &local, 1, &remote, 1, 0);
        if (got <= 0)
            break;
        if (const void* end = std::memchr(chunk, 0, static_cast<std::size_t>(got))) {
            bytes.append(chunk, static_cast<const char*>(end) - chunk);
            break;
        }
        bytes.append(chunk, got);
        address += static_cast<unsigned long long>(got);
    }
    return QFile::decodeName(bytes);
}

// The whole path a call of the traced thread names, relative to dirfd (AT_FDCWD: its folder).
QString PathAt(pid_t thread, unsigned long long dirfd, unsigned long long address)
{
    // A relative name is joined as text: "a.txt" in /tmp/x gives /tmp/x/a.txt. Links, "." and ".."
    // are not resolved, which matters to whoever compares these paths.
    const QString path = PathAt(thread, address);
    if (path.startsWith(QLatin1Char('/')))
        return path;
    QString folder;
    // The descriptor is an int in a 64-bit register, whose upper half need not carry the sign, so
    // only the low half is compared with the negative AT_FDCWD.
    if (static_cast<int>(dirfd) == AT_FDCWD) {
        char link[64];
        std::snprintf(link, sizeof link, "/proc/%d/cwd", static_cast<int>(thread));
        char target[PATH_MAX];
        const ssize_t size = ::readlink(link, target, sizeof target - 1);
        if (size > 0)
            folder = QFile::decodeName(QByteArray(target, size));
    } else {
        folder = FileOf(thread, dirfd);
    }
    return folder + QLatin1Char('/') + path;
}

// Pairs a call's number with the name it gets in the log.
struct CallName {
    long Number;
    const char* Name;
};
// Must hold each call that InstallFilter traces: one left out here would be logged with an empty
// name. NameNotSyncedAtOnce compares these spellings.
constexpr CallName kCallNames[] = {
    {SYS_write, "write"},         {SYS_pwrite64, "pwrite64"},
    {SYS_writev, "writev"},       {SYS_pwritev, "pwritev"},
    {SYS_pwritev2, "pwritev2"},   {SYS_fsync, "fsync"},
    {SYS_fdatasync, "fdatasync"}, {SYS_sync_file_range, "sync_file_range"},
    {SYS_ftruncate, "ftruncate"}, {SYS_fallocate, "fallocate"},
    {SYS_sendfile, "sendfile"},   {SYS_copy_file_range, "copy_file_range"},
    {SYS_truncate, "truncate"},   {SYS_rename, "rename"},
    {SYS_renameat, "renameat"},   {SYS_renameat2, "renameat2"},
    {SYS_link, "link"},           {SYS_linkat, "linkat"},
    {SYS_unlink, "unlink"},       {SYS_unlinkat, "unlinkat"},
    {SYS_creat, "creat"},         {SYS_mkdir, "mkdir"},
    {SYS_mkdirat, "mkdirat"},     {SYS_rmdir, "rmdir"},
    {SYS_open, "open"},           {SYS_openat, "openat"},
};

// The call, when it counts: its name and what it changes.
std::optional<FileCall> Counted(pid_t thread, const __ptrace_syscall_info& info,
                                const CountedWrite& countedWrite)
{
    // Name calls and creating opens count wherever they point; countedWrite is asked only about
    // the descriptor calls that fall through the switch.
    const long nr = static_cast<long>(info.seccomp.nr);
    const auto* args = info.seccomp.args;
    QString name;
    for (const CallName& call : kCallNames)
        if (call.Number == nr)
            name = QLatin1String(call.Name);
    switch (nr) {
    case SYS_open:
        // An open that neither creates nor empties a file changes nothing on disk, so it runs
        // uncounted.
        if ((args[1] & (O_CREAT | O_TRUNC)) == 0)
            return std::nullopt;
        return FileCall{name, PathAt(thread, AT_FDCWD, args[0])};
    case SYS_openat:
        if ((args[2] & (O_CREAT | O_TRUNC)) == 0)
            return std::nullopt;
        return FileCall{name, PathAt(thread, args[0], args[1])};
    case SYS_rename:
    case SYS_link:
        // The second path is the new name. The log keeps only that one, not the name the file had
        // before.
        return FileCall{name, PathAt(thread, AT_FDCWD, args[1])};
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_linkat:
        return FileCall{name, PathAt(thread, args[2], args[3])};
    case SYS_unlinkat:
    case SYS_mkdirat:
        return FileCall{name, PathAt(thread, args[0], args[1])};
    case SYS_truncate:
    case SYS_unlink:
    case SYS_creat:
    case SYS_mkdir:
    case SYS_rmdir:
        return FileCall{name, PathAt(thread, AT_FDCWD, args[0])};
    default:
        break;
    }
    // copy_file_range takes its source first and its target third; the other descriptor calls have
    // the descriptor they change first.
    const QString file = FileOf(thread, nr == SYS_copy_file_range ? args[2] : args[0]);
    if (file.isEmpty() || !countedWrite(file))
        return std::nullopt;
    return FileCall{name, file};
}

// The filter's part that fails the calls refused as such a file system fails them; after it
// the accumulator holds the call's number again.
void AddRefusal(std::vector<sock_filter>& program, Refused refused)
{
    // The low 16 bits of the filter's return value carry the errno the caller gets to see.
    constexpr __u32 kRefusedLink = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
    constexpr __u32 kRefusedFlags = SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA);
    if (refused == Refused::Nothing)
        return;
    // Two instructions for each call: on a match the next one returns the error, otherwise the
    // jump of 1 steps over it to the next test.
    for (const long call : {SYS_link, SYS_linkat}) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, kRefusedLink));
    }
    if (refused != Refused::LinksAndNoReplace)
        return;
    // renameat2 with any flag; its flags are an unsigned int, the low half of the fifth
    // argument.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3));
    program.push_back(
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                 static_cast<__u32>(offsetof(seccomp_data, args) + 4 * sizeof(__u64))));
    // Zero flags jump over the refusal, so a plain renameat2 still runs.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, kRefusedFlags));
    // The flags took the number's place in the accumulator; without this reload the tests that
    // follow would compare flags with call numbers.
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
}

// The filter's head: other architectures' calls run; the call's number in the accumulator.
std::vector<sock_filter> FilterHead()
{
    // Call numbers mean different calls on different architectures, so the number is loaded only
    // after the architecture matched; the match jumps over the return that allows the call.
    return {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
}

// Without no_new_privs an unprivileged process may not install a filter. Once installed, the
// filter stays until the process ends and is passed on to the threads the caller starts later.
bool Install(std::vector<sock_filter>& program)
{
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The error a call refused in the folder fails with; nothing for a call that runs.
std::optional<int> RefusedHere(pid_t thread, const __ptrace_syscall_info& info,
                               const RefusedCalls& refused)
{
    // With no folder given, the child's own filter already refuses the calls, so the tracer has
    // nothing to do.
    if (refused.What == Refused::Nothing || refused.Folder.isEmpty())
        return std::nullopt;
    // The slash keeps siblings out: for the folder /t/a, /t/a/x matches and /t/ab does not. The
    // folder must therefore be given without a slash at its end, and spelled as the calls name it.
    const auto inFolder = [&](const QString& path) {
        return path == refused.Folder || path.startsWith(refused.Folder + QLatin1Char('/'));
    };
    const long nr = static_cast<long>(info.seccomp.nr);
    const auto* args = info.seccomp.args;
    switch (nr) {
    case SYS_link:
        return inFolder(PathAt(thread, AT_FDCWD, args[1])) ? std::optional<int>(EPERM)
                                                           : std::nullopt;
    case SYS_linkat:
        return inFolder(PathAt(thread, args[2], args[3])) ? std::optional<int>(EPERM)
                                                          : std::nullopt;
    // Judged by the new name, as the links above, and only when some flag is set; without flags
    // the call goes on to be counted.
    case SYS_renameat2:
        return refused.What == Refused::LinksAndNoReplace && static_cast<unsigned>(args[4]) != 0 &&
                       inFolder(PathAt(thread, args[2], args[3]))
                   ? std::optional<int>(EINVAL)
                   : std::nullopt;
    case SYS_open:
        // O_TMPFILE is several bits, one of them O_DIRECTORY, so the whole mask is compared;
        // testing for any bit would also refuse a plain open of a folder.
        return (args[1] & O_TMPFILE) == O_TMPFILE && inFolder(PathAt(thread, AT_FDCWD, args[0]))
                   ? std::optional<int>(EOPNOTSUPP)
                   : std::nullopt;
    case SYS_openat:
        return (args[2] & O_TMPFILE) == O_TMPFILE && inFolder(PathAt(thread, args[0], args[1]))
                   ? std::optional<int>(EOPNOTSUPP)
                   : std::nullopt;
    default:
        return std::nullopt;
    }
}

// Makes the stopped call fail with error without running it.
bool FailCall(pid_t thread, int error)
{
    // A call number of -1 makes the kernel skip the call and return what rax holds: for EINVAL,
    // 22, that is -22, which the C library turns into errno. The registers are those of x86-64, as
    // in the filter's head.
    user_regs_struct regs{};
    if (::ptrace(PTRACE_GETREGS, thread, nullptr, &regs) != 0)
        return false;
    regs.orig_rax = static_cast<unsigned long long>(-1);
    regs.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
    return ::ptrace(PTRACE_SETREGS, thread, nullptr, &regs) == 0;
}

// Stops the calling thread and every thread it starts at the calls above, for the tracer; lets
// every other call run without a stop, and fails those refused everywhere.
bool InstallFilter(Refused refused)
{
    std::vector<long> traced(std::begin(kDescriptorCalls), std::end(kDescriptorCalls));
    traced.insert(traced.end(), std::begin(kNameCalls), std::end(kNameCalls));
    traced.push_back(SYS_open);
    traced.push_back(SYS_openat);
    // A jump offset in a filter is 8 bits wide, so the list must stay below 256 calls.
    const auto count = static_cast<unsigned char>(traced.size());
    std::vector<sock_filter> program = FilterHead();
    // Ahead of the traced calls, so that a call refused everywhere fails at once, without a stop,
    // and is never counted.
    AddRefusal(program, refused);
    // A match jumps to the last instruction. With 26 calls, the first test jumps 26 ahead, over 25
    // tests and the return that allows; the last test jumps just 1.
    for (unsigned char i = 0; i < count; ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(traced[i]),
                                   static_cast<unsigned char>(count - i), 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    return Install(program);
}

// Kills the child when the run takes longer than its bound, so that a test fails, never hangs.
class Watchdog {
public:
    Watchdog(pid_t child, int timeoutMs)
        : thread_([this, child, timeoutMs] {
              std::unique_lock<std::mutex> lock(mutex_);
              // Waits on done_ rather than on the notification alone, so a run that ends before
              // this thread gets here is noticed too.
              if (!ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [this] { return done_; })) {
                  // Set before the kill and under the lock, so that the tracer, once it has seen
                  // the child die from it, finds Expired() true.
                  expired_ = true;
                  ::kill(child, SIGKILL);
              }
          })
    {
    }
    // Ends the wait early and joins, so the thread never outlives the members it uses.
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
    // Guards done_ and expired_, which both threads touch.
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool expired_ = false;
    // Declared last because members are built in this order: the thread starts at once and uses
    // the ones above.
    std::thread thread_;
};

} // namespace

// For runs in which writes to any file count.
bool EveryWrite(const QString&)
{
    return true;
}

// Gives nothing when the child could not be started or traced. Otherwise Log lists the counted
// calls in order; after a kill its last entry is the call that did not run. With n at 3, two calls
// have happened and Log holds three. An n below 1 is never reached, so the work runs to its end.
std::optional<KilledRun> RunKilledAtFileCall(int n, const std::function<int()>& work,
                                             const CountedWrite& countedWrite, int timeoutMs,
                                             const RefusedCalls& refused)
{
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    // The child leaves through _exit, so exit handlers and buffered output copied from the parent
    // do not run a second time. The work's result becomes the exit code, of which the parent sees
    // the low 8 bits.
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit(kCannotTrace);
        // Stopped until the tracer has set its options: the filter's first stop needs them.
        ::raise(SIGSTOP);
        // Refused in one folder only, the tracer fails the calls there.
        if (!InstallFilter(refused.Folder.isEmpty() ? refused.What : Refused::Nothing))
            ::_exit(kCannotTrace);
        ::_exit(work());
    }
    int status = 0;
    // Takes the child's SIGSTOP, the point at which options can be set.
    if (::waitpid(child, &status, __WALL) != child)
        return std::nullopt;
    if (!WIFSTOPPED(status))
        return std::nullopt; // it could not be traced, and has ended
    // New threads are traced from their start, and the child is killed should the tracer itself
    // end.
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                 PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL) != 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, __WALL);
        return std::nullopt;
    }

    KilledRun run;
    bool traced = true;
    {
        // Started only now, so the bound covers the work and not the setup; the block's end joins
        // it before the result is judged.
        Watchdog watchdog(child, timeoutMs);
        ::ptrace(PTRACE_CONT, child, nullptr, nullptr);
        for (;;) {
            // Waits for any child, since each traced thread reports under its own id. The caller
            // should have no other children running: their ends would be collected here too.
            const pid_t thread = ::waitpid(-1, &status, __WALL);
            if (thread < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (WIFEXITED(status) || WIFSIGNALED(status)) {
                // The end of a single thread does not end the run; only the child's own does.
                if (thread != child)
                    continue;
                // A child ended by a signal has no exit code to record.
                if (WIFEXITED(status) && !run.Killed)
                    run.ExitCode = WEXITSTATUS(status);
                break;
            }
            // After the kill no stopped thread is continued, so none can get a further call done
            // while the child dies.
            if (!WIFSTOPPED(status) || run.Killed)
                continue;
            const int signal = WSTOPSIG(status);
            int deliver = 0;
            if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
                __ptrace_syscall_info info{};
                const long size = ::ptrace(PTRACE_GET_SYSCALL_INFO, thread,
                                           reinterpret_cast<void*>(sizeof info), &info);
                if (size <= 0 || info.op != PTRACE_SYSCALL_INFO_SECCOMP) {
                    // The loop goes on until the killed child has been collected; the result is
                    // dropped after it.
                    traced = false;
                    ::kill(child, SIGKILL);
                    continue;
                }
                // Asked before counting, so a call refused in the folder neither appears in the
                // log nor moves the kill point.
                if (const std::optional<int> error = RefusedHere(thread, info, refused)) {
                    if (!FailCall(thread, *error)) {
                        traced = false;
                        ::kill(child, SIGKILL);
                        continue;
                    }
                } else if (std::optional<FileCall> call = Counted(thread, info, countedWrite)) {
                    // Logged before the count is compared, so that the call the child dies at is
                    // in the log too.
                    run.Log.push_back(std::move(*call));
                    if (++run.Calls == n) {
                        // Killed where it stands, before the call has done anything.
                        run.Killed = true;
                        ::kill(child, SIGKILL);
                        continue;
                    }
                }
            } else if (signal != SIGTRAP && signal != SIGSTOP) {
                // The child's own signals go on to it; the tracing's stops do not.
                deliver = signal;
            }
            ::ptrace(PTRACE_CONT, thread, nullptr, reinterpret_cast<void*>(deliver));
        }
        // A run cut off by the watchdog is told apart from a wanted kill by Killed being false
        // with an exit code of -1.
        if (watchdog.Expired()) {
            run.Killed = false;
            run.ExitCode = -1;
        }
    }
    if (!traced)
        return std::nullopt;
    // This exit code is reserved: work that returns 78 itself would be taken for a child that
    // could not be traced.
    if (!run.Killed && run.ExitCode == kCannotTrace)
        return std::nullopt;
    return run;
}

} // namespace kvtest

namespace kvtest {

std::optional<KilledRun> RunWhereRefused(const RefusedCalls& refused,
                                         const std::function<int()>& work, int timeoutMs)
{
    // A kill point no run reaches, so the work runs to its end with all its counted calls in the
    // log.
    return RunKilledAtFileCall(INT_MAX, work, EveryWrite, timeoutMs, refused);
}

bool RefuseInThisProcess(Refused refused)
{
    // Needs no tracer, as it has no traced calls, only refusals. It cannot be undone, so it
    // belongs in a process that may keep the refusals to its end.
    std::vector<sock_filter> program = FilterHead();
    AddRefusal(program, refused);
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return Install(program);
}

// Gives the first new name whose folder is not synced by the very next logged call. A rename to
// /a/b followed by an fsync of /a passes; with another rename in between, /a/b is returned. The
// log must come from a run that counts syncs of folders, or each name looks unsynced.
std::optional<QString> NameNotSyncedAtOnce(const std::vector<FileCall>& log,
                                           const std::function<bool(const QString&)>& named)
{
    static const QStringList naming = {QStringLiteral("rename"), QStringLiteral("renameat"),
                                       QStringLiteral("renameat2"), QStringLiteral("link"),
                                       QStringLiteral("linkat")};
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (!naming.contains(log[i].Call) || !named(log[i].File))
            continue;
        const QString folder = QFileInfo(log[i].File).absolutePath();
        // A name in the log's last entry has no call after it and so counts as not synced. The
        // folders are compared as text.
        const bool synced = i + 1 < log.size() &&
                            (log[i + 1].Call == QLatin1String("fsync") ||
                             log[i + 1].Call == QLatin1String("fdatasync")) &&
                            log[i + 1].File == folder;
        if (!synced)
            return log[i].File;
    }
    return std::nullopt;
}

// The names say what the file system offers, so refusing nothing reads "Links". The last return is
// for a value outside the enumeration.
std::string RefusedName(Refused refused)
{
    switch (refused) {
    case Refused::Nothing:
        return "Links";
    case Refused::Links:
        return "NoLinks";
    case Refused::LinksAndNoReplace:
        return "NoLinksNorNoReplace";
    }
    return "Unknown";
}

} // namespace kvtest
