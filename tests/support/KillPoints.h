#pragma once
// Ends a piece of work at one system call that changes a file, as a kill or a power cut ends the
// program there: the work runs in a child process that the test traces (ptrace) from its start,
// and the child is killed the moment its n-th such call begins, before the call has done
// anything. A test runs the work once per call, n = 1, 2, ... until a run ends on its own, and
// looks at the files each kill left.
#include <QString>
#include <functional>
#include <optional>

namespace kvtest {

struct KilledRun {
    // Killed at the call; false: the work ended before it.
    bool Killed = false;
    // When not killed: the work's result (the child's exit code); -1 when it did not end in
    // time or ended otherwise.
    int ExitCode = -1;
    // The calls counted that began before the kill (or before the end).
    int Calls = 0;
};

// Which writes count: given the file a write, a sync or a truncation goes to, whether it is a
// point to end the work at. Calls that change names (rename, link, unlink, an open that creates
// or truncates) always count.
using CountedWrite = std::function<bool(const QString& file)>;

// Every write to a file counts.
bool EveryWrite(const QString& file);

// Runs work in a child of this process and kills it as the n-th (from 1) of its counted system
// calls that change a file begins: a write to a file, a sync, a truncation (as countedWrite
// says), a rename, a link, an unlink, an open that creates or truncates. Writes to pipes,
// sockets, event descriptors and the standard outputs never count. Every thread of the child is
// traced; only those calls stop it (a seccomp filter), so the work runs near its own speed.
// Nothing when the child cannot be traced here (ptrace or the filter refused). A child that runs
// longer than timeoutMs is killed and reported as not killed, with ExitCode -1.
std::optional<KilledRun> RunKilledAtFileCall(int n, const std::function<int()>& work,
                                             const CountedWrite& countedWrite = EveryWrite,
                                             int timeoutMs = 60000);

} // namespace kvtest
