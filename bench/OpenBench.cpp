// The opening of a large file as the user waits for it: from Return in the passphrase dialog to
// the start section's list shown. The file is made as the program makes one (a new database
// with its passphrase and keys) and filled through the sections' own save functions with
// records of all seven sections, then closed as the program closes it.
//   - the opening's steps, each the median of the runs;
//   - the whole wait, Return to the start section's list (the budget, the start section of the
//     one-section edition) shown, against the floor: the time to read the file once through
//     the engine (every column of every row, stepped and copied out), in the same run;
//   - the wait as the user has it in each edition, the main window's one-shot start timer named
//     apart: the budget-only edition (and the full edition with a start section) opens its
//     section when that timer fires, 1.3 s after the opening, so its runs arm a timer of the
//     same length as the opening ends, let the events run until it fires and then show the
//     budget window; the full edition with no start section arms no timer and is ready, on its
//     start screen, when the opening ends;
//   - the same opening of a file not known sound (one the program did not close, or changed
//     since), which gets the thorough check, the record check of its safety copy and the purge
//     in full, as often (--open-changed=0 leaves it out);
//   - both openings as a user meets them, the first of a program just started: each in a
//     process of its own (this program run again), timed from Return to the list shown, and the
//     memory the process holds then, the changed file's against the unchanged one's (target
//     1.2: what the record check held is given back).
// Sizes: --open-records=N (100000), --open-runs=N (3).
// --open-file=PATH keeps the made file at PATH and, when a file is there already, opens a copy of
// it in place of making one (it must have been made by this bench, with its passphrase).
#include "BenchRegistry.h"
#include "ChildProcess.h"
#include "LargeDatabase.h"
#include "WindowShow.h"
#include "budget/records/BudgetStore.h"
#include "budget/view/frmBudget.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/DiaryRecord.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteStores.h"
#include "platform/Dao.h"
#include "platform/Parallel.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseOpening.h"
#include "storage/OpeningSteps.h"
#include "storage/Session.h"
#include "storage/SoundFiles.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <map>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <string>
#include <vector>

namespace {

using kvbench::Clock;
using kvbench::Median;
using kvbench::Option;
using kvbench::Seconds;
using namespace kv;
using kvbench::BenchShell;
using kvbench::kBenchToday;

// The main window's one-shot start timer: armed as the opening ends, in the budget-only edition
// and whenever the user's start option names a section; its tick opens the start section. Kept
// by design (the section bar stays disabled until it fires), so it is printed apart, never
// hidden in the opening's own figure.
constexpr int kStartTimerMs = 1300;

// The floor: every column of every row of the file read once through the engine.
double ReadEveryRow(const QString& path)
{
    Database db = DBEngine::OpenDatabase(path, true);
    return Seconds([&] {
        RowStream rows = db.OpenRowStream(QStringLiteral("SELECT * FROM tt"));
        std::size_t sum = 0;
        while (rows.Next())
            for (int c = 0; c < rows.ColumnCount(); ++c)
                sum += std::string(rows.Bytes(c)).size();
        if (sum == 0)
            std::printf("  (no bytes read)\n");
    });
}

// For comparison: the file's bytes read once, in pieces of 1 MiB.
double ReadBytes(const QString& path)
{
    return Seconds([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        while (!file.read(1 << 20).isEmpty()) {
        }
    });
}

struct OpeningRun {
    double Wait = 0;        // Return to the list shown
    double Open = 0;        // Return to the end of the opening
    double StartTimer = 0;  // the start timer's wait, when one was armed
    double FirstFill = 0;   // the start section's window and list
    double ResidentMiB = 0; // the process's resident memory with the list shown
    std::vector<std::pair<std::string, double>> Steps;
    bool Ok = false;
};

// The process's resident memory now (VmRSS), in MiB; 0 when it cannot be read.
double ResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One opening; with startTimer, the start section is opened as the timer the opening arms fires
// (the events running meanwhile, as in the program), not at once.
OpeningRun OpenOnce(BenchShell& shell, kvbench::SectionArea& area, const QString& path,
                    bool startTimer = false)
{
    OpeningRun run;
    StorageSession& s = Session();
    s.DbPath = path;
    Clock::time_point last;
    bool first = true;
    SetOpeningStepObserver([&](const char* step) {
        const Clock::time_point now = Clock::now();
        if (first) {
            last = shell.returnPressed;
            first = false;
        }
        run.Steps.emplace_back(step, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    const int code = OpenDatabaseChecked();
    const Clock::time_point opened = Clock::now();
    SetOpeningStepObserver({});
    if (code != 0) {
        std::printf("  FAILED: the opening gave %d\n", code);
        return run;
    }
    if (startTimer) {
        run.StartTimer = Seconds([] {
            QEventLoop loop;
            QTimer::singleShot(kStartTimerMs, &loop, &QEventLoop::quit);
            loop.exec();
        });
        run.Steps.emplace_back("the start timer, armed as the opening ends", run.StartTimer);
    }
    // The start section's window in the main window's area, as the program shows it, up to its
    // first paint.
    QWidget* window = nullptr;
    run.FirstFill = Seconds([&] {
        window = area.Show(std::make_unique<frmBudget>(nullptr, [] { return kBenchToday; }));
        QApplication::processEvents();
    });
    auto* list = window->findChild<QTreeView*>(QStringLiteral("LV1"));
    run.Ok = list && list->model() && list->model()->rowCount() > 0;
    // What the opening left behind it, as the user goes on with the list shown; the events
    // after the paint (the safety copy's move into place, what the opening hands to threads)
    // run first.
    QApplication::processEvents();
    run.ResidentMiB = ResidentMiB();
    run.Open = std::chrono::duration<double>(opened - shell.returnPressed).count();
    run.Wait = run.Open + run.StartTimer + run.FirstFill;
    run.Steps.emplace_back("the budget window and its month list shown", run.FirstFill);
    area.Close();
    CloseDatabase();
    return run;
}

void PrintRuns(const char* title, const std::vector<OpeningRun>& runs)
{
    std::printf("  %s (median of %zu runs)\n", title, runs.size());
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> steps;
    for (const OpeningRun& run : runs)
        for (const auto& [name, seconds] : run.Steps) {
            if (!steps.count(name))
                order.push_back(name);
            steps[name].push_back(seconds);
        }
    for (const std::string& name : order)
        std::printf("    %-62s %9.2f ms\n", name.c_str(), Median(steps[name]) * 1e3);
    std::vector<double> waits;
    for (const OpeningRun& run : runs)
        waits.push_back(run.Wait);
    std::printf("    %-62s %9.2f ms\n", "Return to the start section's list shown",
                Median(waits) * 1e3);
}

// The program's sections, registered as at its start: the opening's record check reads those.
void RegisterEverySection()
{
    (void)BudgetCache();
    (void)ContactCache();
    (void)AppointmentCache();
    (void)DiaryCache();
    (void)MemoCache();
    (void)TaskCache();
    (void)ConfidentialCache();
}

// In a process of its own (--open-child=PATH): one opening of the file at PATH, the program's
// first, changed or not (--open-child-changed=1), with the registry values in the folder the
// parent names (--open-child-registry); its figures on standard output.
int RunOpenChild(int argc, char** argv)
{
    const std::unique_ptr<QApplication> app = kvbench::WidgetApplication();
    RegisterEverySection();
    const QString registry =
        QString::fromStdString(kvbench::TextOption(argc, argv, "--open-child-registry"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, registry);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, registry);
    const QString path = QString::fromStdString(kvbench::TextOption(argc, argv, "--open-child"));
    if (Option(argc, argv, "--open-child-changed", 0) != 0)
        ForgetSound(path);
    BenchShell shell;
    kvbench::SectionArea area;
    const OpeningRun run = OpenOnce(shell, area, path);
    std::printf("child-wait-ms: %.3f\nchild-resident-mib: %.2f\nchild-ok: %d\n", run.Wait * 1e3,
                run.ResidentMiB, run.Ok && shell.messages == 0 ? 1 : 0);
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("Rss"))
                    std::printf("child-%s\n", line.constData());
    }
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    std::printf("child-heap-used-mib: %.2f\nchild-heap-free-mib: %.2f\nchild-mapped-mib: %.2f\n",
                static_cast<double>(heap.uordblks) / (1 << 20),
                static_cast<double>(heap.fordblks) / (1 << 20),
                static_cast<double>(heap.hblkhd) / (1 << 20));
#endif
    return run.Ok ? 0 : 1;
}

// Openings of the file each in a process of its own, the program's first: Return to the list
// shown, and the memory the process holds then.
struct FirstOpenings {
    std::vector<double> Waits, Resident, HeapUsed, HeapFree;
    bool Ok = true;
};
FirstOpenings OpenInFreshProcesses(const QString& path, const QString& registry, bool changed,
                                   int runs, const QString& output)
{
    FirstOpenings openings;
    const std::string self = kvbench::SelfPath();
    for (int run = 0; run < runs; ++run) {
        kvbench::ChildOptions options;
        options.stdoutPath = output.toStdString();
        const kvbench::ChildRun child =
            kvbench::RunChild(self,
                              {self, "open", "--open-child=" + path.toStdString(),
                               "--open-child-registry=" + registry.toStdString(),
                               std::string("--open-child-changed=") + (changed ? "1" : "0")},
                              options);
        const std::string ok = kvbench::LineAfter(options.stdoutPath, "child-ok: ");
        openings.Ok = openings.Ok && child.ok && ok == "1";
        openings.Waits.push_back(
            std::strtod(kvbench::LineAfter(options.stdoutPath, "child-wait-ms: ").c_str(),
                        nullptr) /
            1e3);
        openings.Resident.push_back(std::strtod(
            kvbench::LineAfter(options.stdoutPath, "child-resident-mib: ").c_str(), nullptr));
        openings.HeapUsed.push_back(std::strtod(
            kvbench::LineAfter(options.stdoutPath, "child-heap-used-mib: ").c_str(), nullptr));
        openings.HeapFree.push_back(std::strtod(
            kvbench::LineAfter(options.stdoutPath, "child-heap-free-mib: ").c_str(), nullptr));
    }
    return openings;
}

int RunOpenBench(int argc, char** argv)
{
    if (!kvbench::TextOption(argc, argv, "--open-child").empty())
        return RunOpenChild(argc, argv);
    const std::unique_ptr<QApplication> app = kvbench::WidgetApplication();
    const long records = Option(argc, argv, "--open-records", 100000);
    const int runs = static_cast<int>(std::max(1L, Option(argc, argv, "--open-runs", 3)));
    const bool changed = Option(argc, argv, "--open-changed", 1) != 0;

    // The program registers every section's records at its start, and the opening's record
    // check reads the sections registered: so does the bench, before anything, whether it makes
    // the file (which registers them all as it saves) or copies a kept one.
    RegisterEverySection();

    QTemporaryDir dir;
    // The registry values the opening writes stay in the bench's own folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("registry"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath("registry"));
    BenchShell shell;
    StorageSession& s = Session();
    const QString path = dir.filePath(QStringLiteral("large.kvn"));
    s.DbPath = path;
    const QString kept = QString::fromStdString(kvbench::TextOption(argc, argv, "--open-file"));
    const bool reused = !kept.isEmpty() && QFile::exists(kept);
    const double made = Seconds([&] {
        if (reused ? !QFile::copy(kept, path) : !kvbench::MakeLargeDatabase(path, records))
            s.DbPath.clear();
    });
    if (s.DbPath.isEmpty()) {
        std::printf("open: cannot make the file\n");
        return 1;
    }
    if (!kept.isEmpty() && !reused)
        QFile::copy(path, kept);
    // One untimed opening first, whether the file was made or copied, so that the timed ones
    // meet the same warmth either way: a copied file is unknown to this bench's own registry, so
    // this opening checks and purges it, and its close remembers it, as the program's first
    // opening of a made file would; a made one is opened once as the program opens it.
    kvbench::SectionArea area;
    {
        const OpeningRun first = OpenOnce(shell, area, path);
        if (!first.Ok) {
            std::printf("open: cannot open the %s file\n", reused ? "kept" : "made");
            return 1;
        }
    }
    std::printf(
        "open: %s in %.1f s; file %.1f MiB; %d cores\n",
        reused ? "the kept file copied"
               : qPrintable(QStringLiteral("%1 records in all seven sections stored").arg(records)),
        made, static_cast<double>(QFile(path).size()) / (1 << 20), UsableCpuCount());

    std::vector<double> rowReads, byteReads;
    for (int run = 0; run < 3; ++run) {
        rowReads.push_back(ReadEveryRow(path));
        byteReads.push_back(ReadBytes(path));
    }
    const double floor = Median(rowReads);

    // The thorough check alone, in its parts beside each other, against the engine's whole
    // check of the same file on one connection: the same coverage.
    std::vector<double> checks;
    std::size_t parts = 0;
    for (int run = 0; run < 3; ++run)
        checks.push_back(Seconds([&] {
            DBEngine::FileCheck check(path);
            parts = check.Parts().size();
            if (check.Result())
                std::printf("  FAILED: the thorough check finds the made file damaged\n");
        }));
    std::vector<double> wholeChecks;
    for (int run = 0; run < 3; ++run)
        wholeChecks.push_back(Seconds([&] {
            Database db = DBEngine::OpenDatabaseUnchecked(path, true);
            RowStream verdict =
                db.OpenRowStream(QStringLiteral("SELECT * FROM pragma_integrity_check(1)"));
            while (verdict.Next()) {
            }
        }));

    std::vector<OpeningRun> unchanged;
    for (int run = 0; run < runs; ++run)
        unchanged.push_back(OpenOnce(shell, area, path));
    for (const OpeningRun& run : unchanged)
        if (!run.Ok) {
            std::printf("  FAILED: the budget list was not filled\n");
            return 1;
        }
    std::vector<OpeningRun> timed;
    for (int run = 0; run < runs; ++run) {
        timed.push_back(OpenOnce(shell, area, path, true));
        if (!timed.back().Ok) {
            std::printf("  FAILED: the budget list was not filled\n");
            return 1;
        }
    }
    std::vector<OpeningRun> afresh;
    if (changed) {
        for (int run = 0; run < runs; ++run) {
            // Nothing remembered of the file, as after a session the program did not close: it
            // is not known sound. (A file changed by something else costs the same, and the
            // question that names the change besides.)
            ForgetSound(path);
            afresh.push_back(OpenOnce(shell, area, path));
            if (!afresh.back().Ok) {
                std::printf("  FAILED: the budget list was not filled\n");
                return 1;
            }
        }
        PrintRuns("a file changed since the program last closed it: checked and purged in full",
                  afresh);
    }
    PrintRuns("the file as the program left it", unchanged);

    // Both openings as the program's first, each in a process of its own, and the memory the
    // process holds with the list shown.
    const QString output = dir.filePath(QStringLiteral("child.txt"));
    const FirstOpenings firstUnchanged =
        OpenInFreshProcesses(path, dir.filePath("registry"), false, runs, output);
    const FirstOpenings firstChanged =
        changed ? OpenInFreshProcesses(path, dir.filePath("registry"), true, runs, output)
                : FirstOpenings();
    std::vector<double> waits;
    for (const OpeningRun& run : unchanged)
        waits.push_back(run.Wait);
    const double wait = Median(waits);
    std::printf("  the file's bytes read once (1 MiB pieces)   %9.2f ms; every row read once "
                "through the engine %9.2f ms\n",
                Median(byteReads) * 1e3, floor * 1e3);
    std::printf(
        "  Return to the list shown, the start timer left out: %.2f ms (target <= 1000 ms)\n",
        wait * 1e3);
    std::printf(
        "  the thorough check alone, %zu parts beside each other: %.2f ms; the engine's whole "
        "check on one connection %.2f ms (medians of 3)\n",
        parts, Median(checks) * 1e3, Median(wholeChecks) * 1e3);
    if (!afresh.empty()) {
        std::vector<double> changedWaits;
        for (const OpeningRun& run : afresh)
            changedWaits.push_back(run.Wait);
        std::printf("  Return to the list shown, the file changed, the start timer left out: %.2f "
                    "ms = %.2f x the floor "
                    "(target <= 450 ms)\n",
                    Median(changedWaits) * 1e3, Median(changedWaits) / floor);
    }
    std::printf("  as the program's first opening, each in a process of its own (median of %d):\n",
                runs);
    std::printf("    the file as the program left it: Return to the list shown %.2f ms; the "
                "process then holds %.1f MiB (of the heap %.1f MiB in use, %.1f MiB freed but "
                "kept)\n",
                Median(firstUnchanged.Waits) * 1e3, Median(firstUnchanged.Resident),
                Median(firstUnchanged.HeapUsed), Median(firstUnchanged.HeapFree));
    if (!firstUnchanged.Ok)
        std::printf("  FAILED: an opening in a process of its own did not show the list\n");
    if (changed) {
        const double ratio = Median(firstChanged.Resident) / Median(firstUnchanged.Resident);
        std::printf("    the file changed: Return to the list shown %.2f ms = %.2f x the floor "
                    "(target <= 450 ms); the process then holds %.1f MiB (of the heap %.1f MiB "
                    "in use, %.1f MiB freed but kept)\n",
                    Median(firstChanged.Waits) * 1e3, Median(firstChanged.Waits) / floor,
                    Median(firstChanged.Resident), Median(firstChanged.HeapUsed),
                    Median(firstChanged.HeapFree));
        std::printf("  verdict, memory after a changed opening: %.2f x the unchanged one's "
                    "(target <= 1.20: %s)\n",
                    ratio, ratio <= 1.2 ? "met" : "NOT MET");
        if (!firstChanged.Ok)
            std::printf("  FAILED: an opening in a process of its own did not show the list\n");
    }
    // The user's wait in each edition, the file as the program left it.
    PrintRuns("the budget-only edition (and the full edition with a start section): the start "
              "section opened by the start timer",
              timed);
    std::vector<double> opens, timedWaits, timers;
    for (const OpeningRun& run : unchanged)
        opens.push_back(run.Open);
    for (const OpeningRun& run : timed) {
        timedWaits.push_back(run.Wait);
        timers.push_back(run.StartTimer);
    }
    const double timedWait = Median(timedWaits), timer = Median(timers);
    std::printf("  as the user waits, the file as the program left it:\n");
    std::printf(
        "    budget-only edition, Return to the budget list shown: %.2f ms, of it the start "
        "timer %.2f ms (%d ms by design) and %.2f ms the rest\n",
        timedWait * 1e3, timer * 1e3, kStartTimerMs, (timedWait - timer) * 1e3);
    std::printf("    the same in the full edition with the budget as its start section\n");
    std::printf("    full edition, no start section: Return to the start screen: %.2f ms (no start "
                "timer)\n",
                Median(opens) * 1e3);
    kvbench::PrintVerdict("Return in the passphrase dialog to the start section's list shown, "
                          "the file as the program left it, the start timer left out",
                          "every column of every row of the file read once through the engine",
                          wait, floor, 1.3);
    return shell.messages == 0 && firstUnchanged.Ok && firstChanged.Ok ? 0 : 1;
}

} // namespace

KELVANE_BENCH("open", RunOpenBench,
              "The opening of a large file, Return in the passphrase dialog to the start "
              "section's list shown, in\n"
              "steps; the wait in the full and the budget-only edition, the 1.3 s start timer "
              "named apart.\n"
              "  --open-records=N  records in all seven sections (100000)\n"
              "  --open-runs=N     openings of each kind, the median printed (3)\n"
              "  --open-changed=0  leaves out the opening of a file changed since it was closed\n"
              "  --open-file=PATH  keeps the made file at PATH; opens a copy of one already there\n"
              "  (--open-child=PATH: one opening in a process of its own, which the bench runs)")
