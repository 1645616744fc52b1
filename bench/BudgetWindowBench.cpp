// Speed of the budget window itself on a file of many transactions (100,000 in 3 budgets, one in
// five of them in the shown month, stored through the real save path), against the floor
// max(R, P): R, the plain read of every column the cache reads of the month's rows, P their
// decrypt on every core the process may use at once (D, the same on one core, D / cores beside):
//   - opening the window in the main window's area (its first fill, nothing decrypted yet; after
//     an untimed opening) and a first fill of the month
//     on the shown window up to the repainted list (F / max(R, P)), with the part of it the
//     month's query takes, and the same fill of a month without rows;
//   - a refill after a click on a filter box up to the repainted list (against D), a sort by a
//     column click, and painting the list.
// Sizes: --window-rows=N (100000), --window-month=N (window-rows / 5: the month grows with the
// file).
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "WindowShow.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/MonthList.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/MonthListModel.h"
#include "budget/view/frmBudget.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"
#include "storage/Session.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTreeView>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace {

using kvbench::Clock;
using kvbench::Option;
using kvbench::Seconds;

const QDate kWindowMonth(2016, 6, 1);
// Before every stored row's day.
const QDate kEmptyMonth(2000, 1, 1);

int RunBudgetWindowBench(int argc, char** argv)
{
    using namespace kv;
    const std::unique_ptr<QApplication> app = kvbench::WidgetApplication();

    const long rows = Option(argc, argv, "--window-rows", 100000);
    const long inMonth = std::min(rows, Option(argc, argv, "--window-month", rows / 5));
    const int cores = kvbench::Cores();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("window.kvn"));
    if (CreateDatabaseFile(path) != 0) {
        std::printf("budgetwin: cannot create the file\n");
        return 1;
    }
    StorageSession& session = Session();
    session.DbPath = path;
    session.CurrentDatabase = DBEngine::OpenDatabase(path);
    session.DatabaseOpen = true;
    session.CurrentUser.Id = 12345;
    session.CurrentUser.Number = 1;
    session.ShowPrivate = true;
    LoadMasterKeyMaterial(RandomByteString(270));
    Database& db = session.CurrentDatabase;

    std::mt19937 random(20240614);
    const double stored = Seconds([&] {
        db.BeginTrans();
        for (long i = 0; i < rows; ++i) {
            const bool shown = i < inMonth;
            const std::uint8_t budget = static_cast<std::uint8_t>(shown ? 0 : 1 + random() % 2);
            const QDate date = shown ? kWindowMonth.addDays(random() % 30)
                                     : QDate(2007, 1, 1).addDays(random() % 3650);
            BudgetTransaction t = InitTransaction(1, static_cast<int>(random() % 51), date);
            t.DCWB = static_cast<std::int16_t>(random() % 4);
            t.Private = IsPrivateKind(t.DCWB);
            t.Amount = Currency{static_cast<qint64>(1 + random() % 500000) * 100};
            t.PayMode = static_cast<std::int16_t>(random() % 10);
            t.Description = QStringLiteral("Item %1").arg(i);
            SaveTransaction(db, t, budget);
        }
        db.CommitTrans();
    });
    std::printf("budgetwin: %ld transactions (%ld in the shown month) stored in %.1f s; %d cores\n",
                rows, inMonth, stored, cores);

    const auto days = MonthDayRange(kWindowMonth);
    const kvbench::CacheFloors floors =
        kvbench::MeasureCacheFloors(db, BudgetCache(), BudgetScope(0, days.first, days.second));
    const double R = floors.Read, D = floors.Decrypt;

    // The window in the main window's area, as the program shows it. Its opening is timed after
    // a first, untimed one: the store just before has freed many pages, and the heap handing
    // them back would be timed with the first opening, which no user waits for.
    kvbench::SectionArea area;
    const auto makeWindow = [] {
        return std::make_unique<frmBudget>(nullptr, [] { return kWindowMonth.addDays(14); });
    };
    WipeBudgetCache();
    area.Show(makeWindow());
    QApplication::processEvents();
    area.Close();
    WipeBudgetCache();
    QApplication::processEvents();
    frmBudget* window = nullptr;
    int openPaints = 0;
    const double open = Seconds([&] {
        std::unique_ptr<frmBudget> made = makeWindow();
        const kvbench::PaintCounter paints(*made);
        window = static_cast<frmBudget*>(area.Show(std::move(made)));
        QApplication::processEvents();
        openPaints = paints.Count();
    });
    const int listed = window->MonthModel()->rowCount();

    // Every fill is timed on the shown window up to the repainted list, which is when the user
    // sees it: the fill and the events it posts (the view's delayed layout, the list's paint).
    auto* credit = window->findChild<QCheckBox*>(QStringLiteral("showCDBW_0"));
    auto* list = window->findChild<QTreeView*>(QStringLiteral("LV1"));
    bool everyFillPainted = openPaints > 0;
    const auto repainted = [&](const std::function<void()>& action) {
        const kvbench::PaintCounter paints(*list->viewport());
        const double seconds = Seconds([&] {
            action();
            QApplication::processEvents();
        });
        everyFillPainted = everyFillPainted && paints.Count() > 0;
        return seconds;
    };
    MonthQuery month;
    month.Budget = 0;
    month.ShownMonthDate = kWindowMonth;
    month.ShowPrivate = true;
    double first = 1e9, query = 1e9;
    for (int run = 0; run < 3; ++run) {
        WipeBudgetCache();
        first = std::min(first, repainted([&] { window->Recalc1(); }));
        WipeBudgetCache();
        query = std::min(query, Seconds([&] { QueryTransactions(db, month, nullptr); }));
    }
    // The same fill of a month without rows, on the same window: what its list's fill and
    // repaint cost that no row shortens.
    window->ChangePeriod(kEmptyMonth);
    double emptyFill = 1e9;
    for (int run = 0; run < 3; ++run) {
        WipeBudgetCache();
        emptyFill = std::min(emptyFill, repainted([&] { window->Recalc1(); }));
    }
    const int emptyListed = window->MonthModel()->rowCount();
    window->ChangePeriod(kWindowMonth);
    WipeBudgetCache();
    const double firstCpu = kvbench::CpuSeconds([&] {
        window->Recalc1();
        QApplication::processEvents();
    });
    double refill = 1e9;
    for (int click = 0; click < 10; ++click)
        refill = std::min(refill, repainted([&] { credit->setChecked(!credit->isChecked()); }));
    credit->setChecked(true);
    double sort = 1e9;
    for (int click = 0; click < 4; ++click)
        sort = std::min(sort, repainted([&] { emit list->header()->sectionClicked(2); }));
    double paint = 1e9;
    for (int run = 0; run < 3; ++run)
        paint = std::min(paint, Seconds([&] { list->viewport()->repaint(); }));

    const double bound = floors.Bound();
    std::printf("  %d rows listed; %d decrypt workers\n", listed, BudgetCache().LastFillWorkers());
    kvbench::PrintFloors(floors, "the month's rows");
    std::printf("  window opened (load and first fill, after a first opening) %9.2f ms\n",
                open * 1e3);
    if (!everyFillPainted)
        std::printf("  FAILED: a timed fill ended before the list was painted\n");
    std::printf("  of it the month's query (nothing cached) %9.2f ms  / max(R, P) %.2f\n",
                query * 1e3, query / bound);
    std::printf("  F  first fill of the month, repainted    %9.2f ms  F / max(R, P) %s "
                "(target <= 1.5)\n",
                first * 1e3, kvbench::FloorRatioText(first, R, floors.Spread).c_str());
    std::printf("     the same fill of a month without rows  %9.2f ms  (%d rows); the month less "
                "it %.2f ms / max(R, P) %.2f\n",
                emptyFill * 1e3, emptyListed, (first - emptyFill) * 1e3,
                (first - emptyFill) / bound);
    std::printf(
        "     processor time of it, all threads     %9.2f ms  (one core: R + D + decode %.2f ms)\n",
        firstCpu * 1e3, (R + D + floors.Decode) * 1e3);
    std::printf("  sort by a column click, to the repaint   %9.2f ms\n", sort * 1e3);
    std::printf("  painting the list alone                  %9.2f ms\n", paint * 1e3);
    std::printf("  refill after a filter click, repainted   %9.2f ms  refill / D %.3f (target "
                "<= 0.05)\n",
                refill * 1e3, refill / D);
    kvbench::PrintFloorVerdict("the month's first fill on the shown window, nothing decrypted "
                               "yet, up to the repainted month list",
                               "max(R, P): the plain read of every column the cache reads of the "
                               "month's rows, or their decrypt on every core at once",
                               first, R, floors.Spread, 1.5);

    area.Close();
    WipeBudgetCache();
    WipeMasterKeyMaterial();
    session.CurrentDatabase.Close();
    session.DatabaseOpen = false;
    session.DbPath.clear();
    return everyFillPainted ? 0 : 1;
}

} // namespace

KELVANE_BENCH("budgetwin", RunBudgetWindowBench,
              "The budget window on a file of many transactions: its opening, the month's first "
              "fill up to the\n"
              "repainted list, a refill after a filter click, a sort and a paint.\n"
              "  --window-rows=N   transactions (100000)\n"
              "  --window-month=N  of them in the shown month (window-rows / 5)")
