/*
 * Measures backup and restore against gzip in two parts and checks that what comes back equals
 * what went in. The first part generates a synthetic file and starts this same program again for
 * each compress or expand, so RunBackupBench is entered both by the parent, which compares, and by
 * the child, which does one piece of work and reports through its exit code. Each child's time and
 * peak go into a Side, and the Sides are printed as ratios. The second part works in this process
 * on a real database through the shared storage session: close, back up and reopen in that order,
 * then one restore. A missing gzip skips comparisons without failing the run, while a failed round
 * trip returns 1.
 */
#include "BackupBench.h"

#include "BenchRegistry.h"
#include "ChildProcess.h"
#include "LargeDatabase.h"
#include "platform/Parallel.h"
#include "shell/services/CompressedBackup.h"
#include "shell/services/RestoreBackup.h"
#include "shell/window/DatabaseTools.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/Session.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kvbench {
namespace {

// The state moves on by a fixed step and the result is a scrambled copy of it, so the caller's
// starting value alone decides the whole sequence.
std::uint64_t Next(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A file shaped like an encrypted database: 4 KiB pages, some wholly encrypted rows, some
// half full with zeroed free space, some index pages with sorted, similar keys.
bool MakeDatabaseLike(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The seed is fixed, so a given size produces the same bytes on every run and figures from
    // different runs describe the same input.
    std::uint64_t state = 1992;
    std::vector<unsigned char> page(4096);
    std::uint32_t key = 0;
    for (qint64 written = 0; written < bytes; written += 4096) {
        // A draw from 0 to 9 picks the page: 0 to 3 gives a full page of random words, 4 to 6 a
        // partly filled one, 7 to 9 an index-like one.
        const unsigned kind = Next(state) % 10;
        std::memset(page.data(), 0, page.size());
        page[0] = static_cast<unsigned char>(kind < 4 ? 13 : kind < 7 ? 5 : 10);
        if (kind < 4) {
            for (std::size_t i = 8; i + 8 <= page.size(); i += 8) {
                const std::uint64_t r = Next(state);
                std::memcpy(&page[i], &r, 8);
            }
        } else if (kind < 7) {
            // Between 512 and 2559 bytes are filled, counted back from the page's end, so the
            // earliest start is 1537 and the leading byte set above is never touched. Only whole
            // 8-byte words are written: with 515 used bytes the fill starts at 3581, writes 64
            // words and leaves the last 3 bytes zero.
            const std::size_t used = 512 + Next(state) % 2048;
            for (std::size_t i = page.size() - used; i + 8 <= page.size(); i += 8) {
                const std::uint64_t r = Next(state);
                std::memcpy(&page[i], &r, 8);
            }
        } else {
            for (std::size_t i = 8; i + 16 <= page.size(); i += 16) {
                // The key is declared outside the page loop, so it goes on rising by 1 to 3 per
                // entry from one index page to the next. Each page holds 255 entries of 16 bytes:
                // 4 of key, 8 of constant text and 4 left zero.
                key += 1 + Next(state) % 3;
                std::memcpy(&page[i], &key, 4);
                // The length is given as 8 because the text has a zero byte in its middle, where a
                // string function would stop after three characters.
                std::memcpy(&page[i + 4], "fPK\0fSec", 8);
            }
        }
        // The last page is cut to what is still wanted: for 5000 bytes the writes are 4096 and
        // then 904.
        const qint64 n = std::min<qint64>(4096, bytes - written);
        if (file.write(reinterpret_cast<const char*>(page.data()), n) != n)
            return false;
    }
    return true;
}

// Returns false when either file cannot be opened or the sizes differ, and otherwise compares
// pieces of 1 MiB, so memory use does not grow with the file. CodecFigures also calls it with one
// path twice, just to have the file read through.
bool SameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size())
        return false;
    while (!first.atEnd())
        if (first.read(1 << 20) != second.read(1 << 20))
            return false;
    return true;
}

// The best time and the highest peak of several runs of one side.
struct Side {
    const char* name;
    bool ok = true;
    // Starts far above a real run's time so that the first Add replaces it.
    double seconds = 1e9;
    double highest = 0;
    bool peakKnown = true;

    // A failed run still lowers the time and raises the peak, so the figures mean something only
    // while ok is true. One failure clears ok for good, and one negative peak, the mark of an
    // unknown one, clears peakKnown for good.
    void Add(const ChildRun& run)
    {
        ok = ok && run.ok;
        seconds = std::min(seconds, run.seconds);
        peakKnown = peakKnown && run.peakMiB >= 0;
        highest = std::max(highest, run.peakMiB);
    }
    // Returns -1 once any run's peak was unknown, which Mib prints as "unknown", so a maximum over
    // only some of the runs is not shown as the peak.
    double PeakMiB() const { return peakKnown ? highest : -1; }
};

std::string Mib(double peak)
{
    if (peak < 0)
        return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", peak);
    return text;
}

// The ratio is our time over theirs: 1.5 s against 2.0 s prints 0.75, so below 1 means kelvane was
// faster.
void Print(const char* what, const Side& ours, const Side& theirs)
{
    std::printf("  %-8s kelvane %7.3f s  %-8s %7.3f s  ratio %.2f  peak %s (%s %s)\n", what,
                ours.seconds, theirs.name, theirs.seconds, ours.seconds / theirs.seconds,
                Mib(ours.PeakMiB()).c_str(), theirs.name, Mib(theirs.PeakMiB()).c_str());
}

// The child's side: the backup or restore alone, in a process of its own.
int RunBackupChild(const std::string& work, const QString& from, const QString& to)
{
    if (work == "compress")
        return kv::CompressFile(from, to).ok() ? 0 : 1;
    if (work == "expand")
        return kv::ExpandFile(from, to).ok() ? 0 : 1;
    // "idle" succeeds without doing anything, which gives the parent the cost of merely starting
    // this program. An unknown word fails.
    return work == "idle" ? 0 : 1;
}

// The codec alone on a database-like file, each side in a process of its own with its peak
// memory.
int CodecFigures(int argc, char** argv)
{
    const qint64 mib = Option(argc, argv, "--backup-mb", 200);
    // At least one run is forced, since a Side without runs would keep its starting values and
    // still count as ok.
    const int runs = static_cast<int>(std::max(1L, Option(argc, argv, "--backup-codec-runs", 1)));
    if (mib <= 0)
        return 0;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Gives paths in the file system's own encoding, as they are handed to child processes as
    // arguments. All of them lie in the temporary directory, which is removed on every return.
    const auto file = [&](const char* name) {
        return QFile::encodeName(dir.filePath(QLatin1String(name))).toStdString();
    };
    const std::string database = file("bench.kvn"), backup = file("bench.kvz"),
                      restored = file("bench.kvr"), gz = file("bench.gz"),
                      gunzipped = file("bench.gunzip"), empty = file("empty");
    // Opening the temporary QFile for writing is what creates the empty file; it is closed again
    // at the end of the condition. gzip needs it as input for its baseline below.
    if (!MakeDatabaseLike(QString::fromStdString(database), mib * 1024 * 1024) ||
        !QFile(QString::fromStdString(empty)).open(QIODevice::WriteOnly))
        return 1;
    // Warms the page cache for both contestants.
    SameContent(QString::fromStdString(database), QString::fromStdString(database));

    const std::string self = SelfPath();
    // The arguments bring the child back to this benchmark: "backup" selects it by its registered
    // name, and --backup-child makes RunBackupBench do the one piece of work and return.
    const auto ours = [&](const char* work, const std::string& from, const std::string& to) {
        ChildOptions options;
        options.measurePeak = true;
        return RunChild(self,
                        {"kelvane-bench", "backup", std::string("--backup-child=") + work,
                         "--backup-from=" + from, "--backup-to=" + to},
                        options);
    };
    // The list is taken by value so that the program's name can be put in front. With -c gzip
    // writes to standard output, which goes to the given path, and leaves its input in place for
    // the next pass.
    const auto gzip = [&](std::vector<std::string> arguments, const std::string& output) {
        ChildOptions options;
        options.measurePeak = true;
        options.stdoutPath = output;
        arguments.insert(arguments.begin(), "gzip");
        return RunChild("gzip", arguments, options);
    };

    std::printf("backup: %lld MiB database-like file (target: within 1.2x of gzip's time, "
                "peak memory well under twice the file size)\n",
                static_cast<long long>(mib));
    std::printf("  each side is a process of its own (kelvane: this program started again for the "
                "backup or the restore alone), timed from start to exit, best of %d; its peak is "
                "that process's own peak resident size\n",
                runs);
    Side compress{"kelvane"}, gzipC{"gzip -6"}, expand{"kelvane"}, gunzip{"gzip -d"};
    Side idle{"kelvane"}, gzipIdle{"gzip"};
    for (int run = 0; run < runs; ++run) {
        // A backup never overwrites an earlier one.
        QFile::remove(QString::fromStdString(backup));
        QFile::remove(QString::fromStdString(restored));
        // The order matters: each expansion reads the file that the compression before it in the
        // same pass has just written.
        compress.Add(ours("compress", database, backup));
        gzipC.Add(gzip({"-6", "-c", database}, gz));
        expand.Add(ours("expand", backup, restored));
        gunzip.Add(gzip({"-d", "-c", gz}, gunzipped));
    }
    // One run each is the baseline for the peaks: our program doing no work, and gzip compressing
    // an empty file. The same gzip baseline is later subtracted from its decompression too.
    idle.Add(ours("idle", "", ""));
    gzipIdle.Add(gzip({"-6", "-c", empty}, "/dev/null"));
    // Our own result is judged before gzip's, so a broken round trip returns 1 even where gzip is
    // missing. Every pass must have exited well, but only the last pass's restored file is
    // compared.
    if (!compress.ok || !expand.ok ||
        !SameContent(QString::fromStdString(database), QString::fromStdString(restored))) {
        std::printf("  FAILED: the backup did not round-trip\n");
        return 1;
    }
    if (!gzipC.ok || !gunzip.ok) {
        std::printf("  gzip failed or is missing: no comparison\n");
        return 0;
    }

    Print("backup", compress, gzipC);
    Print("restore", expand, gunzip);
    Side both{"kelvane"}, gzipBoth{"gzip"};
    // Times add up, but the peaks do not, because the two processes run one after the other: peaks
    // of 40 and 30 MiB give 40.
    both.seconds = compress.seconds + expand.seconds;
    both.highest = std::max(compress.highest, expand.highest);
    both.peakKnown = compress.peakKnown && expand.peakKnown;
    gzipBoth.seconds = gzipC.seconds + gunzip.seconds;
    gzipBoth.highest = std::max(gzipC.highest, gunzip.highest);
    gzipBoth.peakKnown = gzipC.peakKnown && gunzip.peakKnown;
    Print("both", both, gzipBoth);
    std::printf("  sizes: database %lld, .kvz %lld, .gz %lld bytes\n",
                static_cast<long long>(QFile(QString::fromStdString(database)).size()),
                static_cast<long long>(QFile(QString::fromStdString(backup)).size()),
                static_cast<long long>(QFile(QString::fromStdString(gz)).size()));
    // The ratios and differences below need all six peaks, so a single unknown one ends the report
    // here, still as a success.
    if (!compress.peakKnown || !expand.peakKnown || !gzipC.peakKnown || !gunzip.peakKnown ||
        !idle.peakKnown || !gzipIdle.peakKnown) {
        std::printf("  peak memory: unknown (the processes could not be traced)\n");
        return 0;
    }
    // A process of ours carries the libraries the whole program links; what the backup itself
    // costs is its peak above that process doing nothing, as it would be inside the program.
    const double fileMiB = static_cast<double>(mib);
    const double oursAlone[] = {compress.highest - idle.highest, expand.highest - idle.highest};
    const double gzipAlone[] = {gzipC.highest - gzipIdle.highest,
                                gunzip.highest - gzipIdle.highest};
    std::printf("  peak memory of each process: ratio to gzip %.2f (backup) / %.2f (restore); "
                "backup %.3f, restore %.3f of the file size (target well under 2)\n",
                compress.highest / gzipC.highest, expand.highest / gunzip.highest,
                compress.highest / fileMiB, expand.highest / fileMiB);
    std::printf("  the same processes doing nothing: kelvane %.1f MiB (the libraries the program "
                "links) in %.3f s, gzip %.1f MiB in %.3f s\n",
                idle.highest, idle.seconds, gzipIdle.highest, gzipIdle.seconds);
    // gzip's peak may be no higher than its baseline, leaving zero or less to divide by; the ratio
    // is then printed as 0.00.
    std::printf("  the work alone (peak above that): backup %.1f MiB (gzip -6 %.1f), restore %.1f "
                "MiB (gzip -d %.1f); ratio to gzip %.2f / %.2f\n",
                oursAlone[0], gzipAlone[0], oursAlone[1], gzipAlone[1],
                gzipAlone[0] > 0 ? oursAlone[0] / gzipAlone[0] : 0.0,
                gzipAlone[1] > 0 ? oursAlone[1] / gzipAlone[1] : 0.0);
    return 0;
}

// The backup as the user waits for it (Tools > Backup Database once the folder is chosen): the
// database closed, compacted, compressed and opened again with the held passphrase, on a real
// database of many records, against gzip -6 of the same file.
int RealBackupFigures(int argc, char** argv)
{
    using namespace kv;
    const long records = Option(argc, argv, "--backup-records", 100000);
    const int runs = static_cast<int>(std::max(1L, Option(argc, argv, "--backup-runs", 3)));
    if (records <= 0)
        return 0;
    // Checked before the database is made, so that no time goes into filling it when there is
    // nothing to compare with.
    if (FindProgram("gzip").empty()) {
        std::printf("  gzip is missing: no comparison of the real backup\n");
        return 0;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // Sends user settings into the temporary directory. It has to come before the shell and the
    // session are used, because QSettings applies a changed path only to objects created
    // afterwards.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("registry"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("registry"));
    BenchShell shell;
    StorageSession& s = Session();
    const QString path = dir.filePath(QStringLiteral("real.kvn"));
    const QString folder = dir.filePath(QStringLiteral("backups"));
    QDir().mkpath(folder);
    if (!MakeLargeDatabase(path, records)) {
        std::printf("  FAILED: the real database could not be made\n");
        return 1;
    }
    s.DbPath = path;
    if (OpenDatabaseChecked() != 0) {
        std::printf("  FAILED: the real database does not open\n");
        return 1;
    }
    std::printf("real backup: a database of %ld records in all seven sections, %.1f MiB; median "
                "of %d runs\n",
                records, static_cast<double>(QFile(path).size()) / (1 << 20), runs);
    std::vector<double> whole, closing, work, reopening, gzipTimes;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
        // gzip -6 of the file as the backup starts from it.
        ChildOptions options;
        options.stdoutPath =
            QFile::encodeName(dir.filePath(QStringLiteral("real.gz"))).toStdString();
        // gzip is timed anew in each pass, before the close. From the second pass on, its input is
        // the file as the previous pass's backup left it.
        const ChildRun gz =
            RunChild("gzip", {"gzip", "-6", "-c", QFile::encodeName(path).toStdString()}, options);
        ok = gz.ok;
        gzipTimes.push_back(gz.seconds);

        // The stamp comes from the run number and not from the clock: run 0 gives 12:00:00 and run
        // 2 gives 12:00:02, so the default three passes hand over different stamps. The extra
        // backup further down uses the next day.
        const QDateTime stamp(QDate(2016, 6, 15), QTime(12, 0, run));
        double closed = 0, backedUp = 0, reopened = 0;
        ClosedDatabaseBackup backup;
        int reopen = -1;
        // The outer time covers the three inner ones plus taking and releasing the held
        // passphrase. The passphrase is taken before the close because the reopening is done with
        // it.
        whole.push_back(Seconds([&] {
            const HeldPassphrase held;
            closed = Seconds([&] { CloseDatabase(); });
            backedUp = Seconds([&] { backup = BackUpClosedDatabase(path, folder, stamp); });
            // Set again before reopening, so that the reopening does not depend on what the close
            // left in the session.
            s.DbPath = path;
            reopened = Seconds([&] { reopen = ReopenDatabase(held); });
        }));
        closing.push_back(closed);
        work.push_back(backedUp);
        reopening.push_back(reopened);
        // Compaction and reopening report success as 0, the backup through ok(). A failure in any
        // of them ends the loop, and no medians are printed.
        ok = ok && backup.Compacted == 0 && backup.Backup.ok() && reopen == 0;
    }
    if (!ok) {
        CloseDatabase();
        std::printf("  FAILED: the backup, its reopening or gzip failed\n");
        return 1;
    }
    // One more backup, restored as Tools > Restore Earlier Database restores it: the program's
    // own restore expands it beside a database of its stored name and checks that it opens and
    // that the held passphrase unlocks it. It must give back, byte for byte, the file the backup
    // compressed (the database as its compaction left it, copied before the file is opened
    // again).
    const QString compacted = dir.filePath(QStringLiteral("compacted.kvn"));
    const QString restoreFolder = dir.filePath(QStringLiteral("restored"));
    QDir().mkpath(restoreFolder);
    double restoring = 0;
    bool restoredSame = false;
    {
        const HeldPassphrase held;
        CloseDatabase();
        const ClosedDatabaseBackup last =
            BackUpClosedDatabase(path, folder, QDateTime(QDate(2016, 6, 16), QTime(12, 0)));
        // Each step runs only if the one before succeeded, and restoredSame stays false otherwise,
        // so every failure in this block ends in the one message below.
        if (last.Backup.ok() && QFile::copy(path, compacted)) {
            const BackupResult trailer = ReadBackupTrailer(last.Target);
            ExpandedRestore restored;
            if (trailer.ok())
                restoring = Seconds([&] {
                    restored = ExpandBackupForRestore(last.Target, trailer.backup, restoreFolder,
                                                      held.Hash());
                });
            restoredSame = restored.ok() && SameContent(compacted, restored.ExpandedPath);
        }
    }
    if (!restoredSame) {
        std::printf("  FAILED: the real backup, restored, is not the file it was made of\n");
        return 1;
    }
    std::printf("  the real backup restored (expanded beside its database and checked, as the "
                "restore does): %.2f ms; byte for byte the file backed up\n",
                restoring * 1e3);
    // Each median is taken on its own, so the three need not add up to the median of the whole.
    // With closes of 1, 5 and 2 ms and work of 10, 11 and 30 ms, the medians are 2 and 11, yet the
    // sums 11, 16 and 32 have the median 16.
    std::printf("  close %.2f ms, compaction and compression %.2f ms (the compression on up to "
                "%d threads, one a usable CPU), reopening %.2f ms\n",
                Median(closing) * 1e3, Median(work) * 1e3, UsableCpuCount(),
                Median(reopening) * 1e3);
    // The target is only printed: a ratio above 1.2 does not change the return value.
    PrintVerdict("the real backup: close, compact, compress into a new .kvz, open again with the "
                 "held passphrase",
                 "gzip -6 of the same database file, a process of its own", Median(whole),
                 Median(gzipTimes), 1.2);
    return 0;
}

} // namespace

int RunBackupBench(int argc, char** argv)
{
    // Must be looked at first: a child that went on to the figures would start children of its
    // own.
    const std::string childWork = TextOption(argc, argv, "--backup-child");
    if (!childWork.empty())
        return RunBackupChild(childWork,
                              QString::fromStdString(TextOption(argc, argv, "--backup-from")),
                              QString::fromStdString(TextOption(argc, argv, "--backup-to")));
    // Both parts run even when the first fails, and a failure in either makes the result 1.
    const int codec = CodecFigures(argc, argv);
    const int real = RealBackupFigures(argc, argv);
    return codec != 0 || real != 0 ? 1 : 0;
}

} // namespace kvbench

// The name here must stay the same as the word CodecFigures passes to its children, or they would
// not reach this benchmark.
KELVANE_BENCH("backup", kvbench::RunBackupBench,
              "The backup codec beside gzip on a database-like file (time and peak memory, each "
              "side a process of\n"
              "its own), and the real backup of a database of many records: close, compact, "
              "compress, open again,\n"
              "then that backup restored by the program's own restore and compared byte for "
              "byte.\n"
              "  --backup-mb=N          size of the database-like file in MiB (200; 0 leaves it "
              "out)\n"
              "  --backup-codec-runs=N  runs of each side of the codec, the best counted (1)\n"
              "  --backup-records=N     records of the real database (100000; 0 leaves it out)\n"
              "  --backup-runs=N        runs of the real backup, the median printed (3)")
