// Speed of the calendar window on a busy file: a week with 200 overlapping appointments in one
// day, and 1,000 recurring series without end in the file (each a daily rule of 10 to 40 days'
// interval, so that a few hundred fall into the week). Judged against the floor of the same
// rows measured in the same run: R, the occurrence query's plain read of its rows (every column
// the cache reads), D, their decrypt on one core through the record cache's batched decrypt, and
// P, the same decrypt on every core the process may use at once, as in every list's floor.
//   - first load of the week (nothing decrypted yet), a new window in the main window's area
//     from its construction to its first paint, less the same window's load on a file without
//     appointments (its fixed cost of building and painting its controls):
//     target <= 2 x max(R, P);
//   - a second load of the same period (a view switch there and back): target <= 0.05 x D;
//   - a repaint, and a scroll by one row: no statement and no decrypt (counted);
//   - the month view's first load on files of 100, 1,000 and 10,000 series (daily, every 10 to
//     40 days, all reaching the month) and 200 single appointments, less the empty month's,
//     against the same floor of the month's rows: target <= 2 x max(R, P).
//     --calendarwin-series=N adds a size.
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "OccurrenceFloors.h"
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/CalendarState.h"
#include "calendar/records/OccurrenceQuery.h"
#include "calendar/records/Recurrence.h"
#include "calendar/view/frmCalendar.h"
#include "records/BatchDecrypt.h"
#include "records/RecordState.h"
#include "storage/BaseDates.h"
#include "storage/DatabaseFile.h"
#include "storage/DateUnits.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"
#include "storage/Session.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <random>

namespace {

using kvbench::Seconds;

const QDate kBusyDay(2016, 6, 8); // a Wednesday

using kvbench::MinutesOf;

// The window as the program shows it: a section window in the main window's area, which is
// there before the section opens; its own top-level window would time making a window and its
// backing store, which the user never waits for when switching to the calendar.
class HostedWindow {
public:
    ~HostedWindow() { reset(); }
    void reset()
    {
        delete sub_;
        sub_ = nullptr;
        window_ = nullptr;
    }
    void Open(QMdiArea& host)
    {
        window_ = new kv::frmCalendar(nullptr, [] { return kBusyDay; });
        sub_ = host.addSubWindow(window_, Qt::FramelessWindowHint);
        sub_->showMaximized();
    }
    kv::frmCalendar* operator->() const { return window_; }

private:
    QMdiSubWindow* sub_ = nullptr;
    kv::frmCalendar* window_ = nullptr;
};

// The best of three first loads of the window on the session's file, each a new window from an
// empty cache, from its construction up to its first paint; the last one is left in window.
double BestFirstLoad(QMdiArea& host, HostedWindow& window)
{
    using namespace kv;
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        window.reset();
        QApplication::processEvents();
        WipeAppointmentCache();
        CalendarState() = CalendarStateValues();
        best = std::min(best, Seconds([&] {
                            window.Open(host);
                            QApplication::processEvents();
                        }));
    }
    return best;
}

// The window's fixed cost in a view: the same window, at the same size, opened on a file with no
// appointments (building, laying out and painting its controls, the date picker and the side
// list), best of three. The session's file is set aside meanwhile and opened again after.
double EmptyWindowSeconds(QMdiArea& host, int view)
{
    using namespace kv;
    StorageSession& session = Session();
    const QString kept = session.DbPath;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.kvn"));
    if (CreateDatabaseFile(path) != 0)
        return 0;
    session.CurrentDatabase.Close();
    session.DbPath = path;
    session.CurrentDatabase = DBEngine::OpenDatabase(path);
    session.UserSettings.CalView = static_cast<std::uint8_t>(view);
    HostedWindow window;
    const double fixed = BestFirstLoad(host, window);
    window.reset();
    WipeAppointmentCache();
    CalendarState() = CalendarStateValues();
    session.CurrentDatabase.Close();
    session.DbPath = kept;
    session.CurrentDatabase = DBEngine::OpenDatabase(kept);
    return fixed;
}

// The month view on a file of `series` daily series (every 10 to 40 days, as above) and 200
// single appointments in the month: the window's first load of the month beside the floor of the
// same rows, max(R, P). Returns (first load - the empty month's) / max(R, P).
double MonthViewRatio(QMdiArea& host, long series, int cores)
{
    using namespace kv;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("month.kvn"));
    if (CreateDatabaseFile(path) != 0)
        return 0;
    StorageSession& session = Session();
    session.DbPath = path;
    session.CurrentDatabase = DBEngine::OpenDatabase(path);
    session.DatabaseOpen = true;
    session.UserSettings.CalView = CalendarView::Month;
    Database& db = session.CurrentDatabase;
    std::mt19937 random(20161209);
    db.BeginTrans();
    for (int i = 0; i < 200; ++i) {
        AppointmentRecord record;
        record.Owner = 1;
        record.Start = MinutesOf(kBusyDay.addDays(static_cast<int>(random() % 28) - 7),
                                 8 * 60 + static_cast<int>(random() % 120) * 5);
        record.End = record.Start + 60;
        record.Subject = QStringLiteral("Meeting %1").arg(i);
        SaveAppointment(db, record);
    }
    kvbench::StoreDailySeries(db, random, series);
    db.CommitTrans();

    const ViewPeriod month = GetViewPeriod(kBusyDay, CalendarView::Month, 2);
    const OccurrenceScope scope = ScopeOfWindow(month.FirstDay, month.LastDay);
    const kvbench::OccurrenceFloors floors = kvbench::MeasureOccurrenceFloors(db, scope, 3);
    const double R = floors.Read, D = floors.Decrypt, P = floors.Parallel;
    HostedWindow window;
    const double first = BestFirstLoad(host, window);
    window.reset();
    const double fixed = EmptyWindowSeconds(host, CalendarView::Month);
    WipeAppointmentCache();
    session.CurrentDatabase.Close();
    session.DatabaseOpen = false;
    session.DbPath.clear();
    CalendarState() = CalendarStateValues();
    const double bound = floors.Bound();
    const double ratio = (first - fixed) / bound;
    std::printf("  month view, %6ld series: R %7.2f ms, D %7.2f ms (D / %d cores %.2f), P %7.2f "
                "ms (median %.2f, worst %.2f of %d warm runs; %.2f x D / cores); first load "
                "%7.2f ms / max(R, P) %.2f; the empty month %.2f ms\n",
                series, R * 1e3, D * 1e3, cores, D / cores * 1e3, P * 1e3,
                floors.Spread.Median * 1e3, floors.Spread.Worst * 1e3, floors.Spread.Runs,
                D > 0 ? P / (D / cores) : 0.0, first * 1e3, first / bound, fixed * 1e3);
    std::printf("  verdict, month view, %ld series: (first load - empty) / max(R, P) %s (target "
                "<= 2.00: %s)\n",
                series, kvbench::FloorRatioText(first - fixed, R, floors.Spread).c_str(),
                kvbench::Verdict(ratio, 2.0));
    return ratio;
}

int RunCalendarWindowBench(int argc, char** argv)
{
    using namespace kv;
    const std::unique_ptr<QApplication> app = kvbench::WidgetApplication();
    QMdiArea host;
    host.resize(1300, 760);
    host.show();
    QApplication::processEvents();
    const int cores = kvbench::Cores();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("calendar.kvn"));
    if (CreateDatabaseFile(path) != 0) {
        std::printf("calendarwin: cannot create the file\n");
        return 1;
    }
    StorageSession& session = Session();
    session.DbPath = path;
    session.CurrentDatabase = DBEngine::OpenDatabase(path);
    session.DatabaseOpen = true;
    // A signed-in user's id is the record key of the user's row, never 0; at 0 the category
    // box's read would match every appointment without an alarm, which no real session does.
    session.CurrentUser.Id = 12345;
    session.CurrentUser.Number = 1;
    session.ShowPrivate = true;
    session.UserSettings.CalView = CalendarView::Week;
    session.UserSettings.FirstDayOfWeek = 2;
    LoadMasterKeyMaterial(RandomByteString(270));
    Database& db = session.CurrentDatabase;

    std::mt19937 random(20161208);
    const double stored = Seconds([&] {
        db.BeginTrans();
        for (int i = 0; i < 200; ++i) {
            AppointmentRecord record;
            record.Owner = 1;
            record.Start = MinutesOf(kBusyDay, 8 * 60 + static_cast<int>(random() % 120) * 5);
            record.End = record.Start + 30 + static_cast<int>(random() % 19) * 5;
            record.Alarm = random() % 4 == 0 ? 1 : 0;
            record.Private = random() % 5 == 0;
            record.Subject = QStringLiteral("Meeting %1").arg(i);
            SaveAppointment(db, record);
        }
        kvbench::StoreDailySeries(db, random, 1000);
        db.CommitTrans();
    });

    // The floor: the query's plain read of the week's rows, and their decrypt on one core through
    // the record cache's batched decrypt step, as every other list's floor D is measured.
    const ViewPeriod week = GetViewPeriod(kBusyDay, CalendarView::Week, 2);
    const OccurrenceScope scope = ScopeOfWindow(week.FirstDay, week.LastDay);
    const kvbench::OccurrenceFloors floors = kvbench::MeasureOccurrenceFloors(db, scope, 3);
    const double R = floors.Read, D = floors.Decrypt;
    const std::size_t rows = floors.Rows;
    std::printf("calendarwin: 200 appointments on one day and 1000 series stored in %.1f s; %zu "
                "rows in the week's read; %d cores\n",
                stored, rows, cores);

    // First load: the window opens on the busy week.
    HostedWindow window;
    const double first = BestFirstLoad(host, window);
    const std::size_t boxes = window->appo().size() + window->appoD().size();
    // Second load of the same period: to the day view and back to the week.
    double second = 1e9;
    for (int run = 0; run < 5; ++run) {
        window->calView_Click(CalendarView::Day);
        second = std::min(second, Seconds([&] { window->calView_Click(CalendarView::Week); }));
    }

    // Repaint and scroll: counted statements (scope reads, queries) and decrypts.
    AppointmentStore& store = AppointmentCache();
    const auto reads = store.ScopeReads();
    const auto decrypts = store.DecryptCount();
    const int queries = window->QueryCount();
    double paint = 1e9, scroll = 1e9;
    auto* bar = window->findChild<QScrollBar*>(QStringLiteral("VScroll1"));
    for (int run = 0; run < 5; ++run) {
        paint = std::min(paint, Seconds([&] { (void)window->grab(); }));
        scroll = std::min(scroll, Seconds([&] {
                              bar->setValue(bar->value() + (run % 2 == 0 ? 1 : -1));
                              (void)window->grab();
                          }));
    }
    const auto readsAfter = store.ScopeReads() - reads;
    const auto decryptsAfter = store.DecryptCount() - decrypts;
    const int queriesAfter = window->QueryCount() - queries;

    window.reset();
    const double fixed = EmptyWindowSeconds(host, CalendarView::Week);

    const double bound = floors.Bound();
    std::printf("  %zu boxes in the week\n", boxes);
    std::printf("  R  plain read of the week's rows         %9.2f ms\n", R * 1e3);
    std::printf("  D  their decrypt on one core             %9.2f ms  (D / %d cores %.2f ms)\n",
                D * 1e3, cores, D / cores * 1e3);
    kvbench::PrintParallel(floors.Spread, D, floors.Cores);
    std::printf("     floor max(R, P)                       %9.2f ms\n", bound * 1e3);
    std::printf("  second load of the same week             %9.2f ms  / D %.3f (target <= 0.05)\n",
                second * 1e3, second / D);
    std::printf("  repaint %.2f ms, scroll by one row and repaint %.2f ms: %llu scope reads, %d "
                "queries, %llu decrypts (target 0)\n",
                paint * 1e3, scroll * 1e3, static_cast<unsigned long long>(readsAfter),
                queriesAfter, static_cast<unsigned long long>(decryptsAfter));
    std::printf("  first load (build, open, read, draw)     %9.2f ms  / max(R, P) %.2f\n",
                first * 1e3, first / bound);
    std::printf("  the empty window (the same on a file without appointments) %.2f ms; first load "
                "less it %.2f ms / max(R, P) %s (target <= 2)\n",
                fixed * 1e3, (first - fixed) * 1e3,
                kvbench::FloorRatioText(first - fixed, R, floors.Spread).c_str());

    WipeAppointmentCache();
    session.CurrentDatabase.Close();
    session.DatabaseOpen = false;
    session.DbPath.clear();
    CalendarState() = CalendarStateValues();

    // The month view on files of 100, 1,000 and 10,000 series (--calendarwin-series=N adds a
    // size, 1000000 for a million), each size with its verdict.
    double worstMonth = 0;
    for (const long series :
         {100L, 1000L, 10000L, kvbench::Option(argc, argv, "--calendarwin-series", 0)})
        if (series > 0)
            worstMonth = std::max(worstMonth, MonthViewRatio(host, series, cores));
    std::printf("  month view: the highest ratio of every size above %.2f (target <= 2.00: %s)\n",
                worstMonth, kvbench::Verdict(worstMonth, 2.0));
    WipeMasterKeyMaterial();
    kvbench::PrintFloorVerdict(
        "the window's first load of the busy week (build, open, query, decrypt, draw) less the "
        "same window's on a file without appointments",
        "max(R, P): the query's plain read of the week's rows, or their batched decrypt on "
        "every core at once",
        first - fixed, R, floors.Spread, 2.0);
    return 0;
}

} // namespace

KELVANE_BENCH(
    "calendarwin", RunCalendarWindowBench,
    "The calendar window's first load of a busy week and of the month on files of many series,\n"
    "from its construction to its first paint.\n"
    "  --calendarwin-series=N  a further file size for the month view (none)");
