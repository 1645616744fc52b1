#pragma once
// Ends a piece of work at one system call that changes a file, as a kill or a power cut ends the
// program there: the work runs in a child process that the test traces (ptrace) from its start,
// and the child is killed the moment its n-th such call begins, before the call has done
// anything. A test runs the work once per call, n = 1, 2, ... until a run ends on its own, and
// looks at the files each kill left.
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// What the folders of the work refuse, as some file systems do: nothing; hard links (link and
// linkat fail with EPERM, as on FAT, exFAT and many network shares); or hard links and a rename
// that must not replace (renameat2 with flags fails with EINVAL too, as on some shares).
enum class Refused { Nothing, Links, LinksAndNoReplace };

// Where the calls refused fail: everywhere (Folder empty), or only for names in Folder and its
// subfolders, as on a stick or a share beside a home folder that has links. In Folder a file
// with no name (O_TMPFILE) cannot be made either, as on such a file system: a program then
// makes a named temporary file instead.
struct RefusedCalls {
    RefusedCalls(Refused what = Refused::Nothing, QString folder = QString())
        : What(what), Folder(std::move(folder))
    {
    }
    Refused What;
    QString Folder;
};

// One counted call of a run: the system call's name ("fsync", "rename", "openat" ...) and the
// file it changes: for a write, a sync or a truncation the descriptor's file (a folder for a
// folder's sync); for a rename or a link the new name; for an unlink or an open the path.
struct FileCall {
    QString Call;
    QString File;
};

struct KilledRun {
    // Killed at the call; false: the work ended before it.
    bool Killed = false;
    // When not killed: the work's result (the child's exit code); -1 when it did not end in
    // time or ended otherwise.
    int ExitCode = -1;
    // The calls counted that began before the kill (or before the end).
    int Calls = 0;
    // Those calls in the order they began.
    std::vector<FileCall> Log;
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
// With refused, the child's calls of that kind fail as the file system would have them fail;
// they change nothing and do not count.
std::optional<KilledRun> RunKilledAtFileCall(int n, const std::function<int()>& work,
                                             const CountedWrite& countedWrite = EveryWrite,
                                             int timeoutMs = 60000,
                                             const RefusedCalls& refused = {});

// Runs work to its end in a child whose calls of the kind refused fail (RunKilledAtFileCall
// with no kill): the run, or nothing when the child cannot be traced here.
std::optional<KilledRun> RunWhereRefused(const RefusedCalls& refused,
                                         const std::function<int()>& work, int timeoutMs = 60000);

// Makes the calling process's calls of the kind refused fail from now on, everywhere and for
// good (a child's, as in OnSmallDisk). False when the filter could not be installed.
bool RefuseInThisProcess(Refused refused);

// The first name of a run's log that `named` picks (a rename or a link giving a file that name)
// and after which the next counted call is not the sync of that name's folder; nothing when
// every such name was synced at once.
std::optional<QString> NameNotSyncedAtOnce(const std::vector<FileCall>& log,
                                           const std::function<bool(const QString&)>& named);

// The name Refused has in a test's name: "Links", "NoLinks", "NoLinksNorNoReplace".
std::string RefusedName(Refused refused);

} // namespace kvtest
