// The search across sections over a file of many records, in the Find window as the user runs
// it: the text typed, Find clicked, every hit made an item of the window's hit list, the list
// shown; a first search (nothing decrypted yet) and a second one. Beside it the sections'
// modules' pass alone (no window, no list) with the time to its first hit, and the read and
// decrypt floors of the same rows. The window's first search is judged against the record
// cache's first fill of the same rows, which it contains.
//   kelvane-bench search                        10,000 and 100,000 budget rows
//   kelvane-bench search --search-rows=1000000  the sizes listed (comma-separated)
// --search-runs=N (3): runs of each side, the medians compared.
// --search-first: each run times the search before the fill, and the second search follows the
// fill: which side follows which work is reversed (see PrintSearchFigures).
#include "SearchBench.h"

#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "KeyedBenchFile.h"
#include "budget/records/BudgetNames.h"
#include "budget/records/BudgetRecords.h"
#include "budget/records/BudgetStore.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/BudgetModule.h"
#include "platform/Parallel.h"
#include "records/RecordSearch.h"
#include "shell/window/frmFind.h"
#include "storage/Session.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace kvbench {

void PrintSearchFigures(kv::Database& db, const QString& needle, int cores, int runs,
                        bool searchFirst)
{
    using namespace kv;
    const std::unique_ptr<QApplication> app = WidgetApplication();
    const RecordScope every = BudgetScope(-1);
    const CacheFloors floors = MeasureCacheFloors(db, BudgetCache(), every);

    // The search reads through the session's database, as in the program, and the Find window
    // finds the section through its registered module.
    Session().CurrentDatabase = std::move(db);
    Session().DatabaseOpen = true;
    Session().ShowPrivate = true;
    RegisterSectionModule(std::make_shared<BudgetModule>());
    struct GiveBack {
        Database& db;
        ~GiveBack()
        {
            ClearSectionModules();
            WipeBudgetCache();
            Session().DatabaseOpen = false;
            db = std::move(Session().CurrentDatabase);
        }
    } giveBack{db};
    Database& shared = Session().CurrentDatabase;

    BudgetModule budget;
    SearchQuery query;
    query.Text = needle;
    query.ShowPrivate = true;
    // What the search window does with each candidate it is handed, short of listing it.
    const SearchMatcher matcher(query);
    const auto search = [&](double& toFirst, std::size_t& hits) {
        const auto start = Clock::now();
        hits = 0;
        toFirst = -1;
        budget.SearchRecords(SearchVisitor(query, [&](SearchCandidate& candidate) {
            if (matcher.Matches(candidate) && hits++ == 0)
                toFirst = std::chrono::duration<double>(Clock::now() - start).count();
            WipeCandidate(candidate);
            return true;
        }));
        return std::chrono::duration<double>(Clock::now() - start).count();
    };

    // The Find window of the budget-only edition, open with the text typed: from a click on
    // Find to the hit list shown, every hit an item of it; the first click finds the cache as
    // it is, the second, in the same window, the rows the first left cached.
    const auto findWindow = [&](double& firstClick, double& secondClick) {
        frmFind find(nullptr, QStringLiteral("17"));
        find.resize(900, 600);
        find.show();
        QApplication::processEvents();
        auto* text = find.findChild<QLineEdit*>(QStringLiteral("txtFind"));
        auto* go = find.findChild<QPushButton*>(QStringLiteral("cmdFind"));
        auto* list = find.findChild<QTreeWidget*>(QStringLiteral("LV"));
        text->setText(needle);
        const auto click = [&] {
            // The events the click posts lay out and paint the hit list: the user's wait.
            return Seconds([&] {
                go->click();
                QApplication::processEvents();
            });
        };
        firstClick = click();
        secondClick = click();
        return static_cast<std::size_t>(list->topLevelItemCount());
    };

    // The two sides take turns, each from an empty cache, so that both see the same state of
    // the machine; one fill first warms the engine's page cache for both. The runs follow one
    // another, so the side timed first follows the second search and the wipe of the run
    // before, the other the first side and a wipe: searchFirst reverses that, for telling a
    // gap between the sides from what the work before each leaves behind.
    WipeBudgetCache();
    BudgetCache().Sync(shared, every);
    std::vector<double> fills, firsts, firstHits, seconds, windowFirsts, windowSeconds;
    std::size_t hits = 0, listed = 0;
    const auto timeFill = [&] {
        WipeBudgetCache();
        fills.push_back(Seconds([&] { BudgetCache().Sync(shared, every); }));
    };
    const auto firstSearch = [&] {
        WipeBudgetCache();
        double toFirst = 0;
        firsts.push_back(search(toFirst, hits));
        firstHits.push_back(toFirst);
        WipeBudgetCache();
        double firstClick = 0, secondClick = 0;
        listed = findWindow(firstClick, secondClick);
        windowFirsts.push_back(firstClick);
        windowSeconds.push_back(secondClick);
    };
    for (int run = 0; run < runs; ++run) {
        if (searchFirst) {
            firstSearch();
            timeFill();
        } else {
            timeFill();
            firstSearch();
        }
        // The rows decrypted stay for the lists: the second search reads none.
        const std::uint64_t decrypted = BudgetCache().DecryptCount();
        double ignored = 0;
        seconds.push_back(search(ignored, hits));
        if (BudgetCache().DecryptCount() != decrypted)
            std::printf("  FAILED: the second search decrypted rows again\n");
    }
    const double fill = Median(fills), first = Median(firsts), firstHit = Median(firstHits),
                 second = Median(seconds), windowFirst = Median(windowFirsts),
                 windowSecond = Median(windowSeconds);
    if (listed != hits)
        std::printf("  FAILED: the Find window lists %zu hits, the search found %zu\n", listed,
                    hits);

    (void)cores;
    const double D = floors.Decrypt;
    const double bound = floors.Bound();
    std::printf("  search: \"%s\" over %zu rows, %zu hits; medians of %d runs, %s first\n",
                qPrintable(needle), floors.Rows, hits, runs, searchFirst ? "search" : "fill");
    PrintFloors(floors, "every row");
    std::printf("  first fill of the same rows                 %9.2f ms  / max(R, P) %.2f\n",
                fill * 1e3, fill / bound);
    std::printf("  the modules' pass alone, first: first hit %9.2f ms, to the end %9.2f ms  / "
                "max(R, P) %.2f\n",
                firstHit * 1e3, first * 1e3, first / bound);
    std::printf("  the modules' pass alone, second             %9.2f ms  / D %.3f\n", second * 1e3,
                second / D);
    std::printf("  Find window, second search, %zu hits listed   %9.2f ms  / D %.3f (target <= "
                "0.05)\n",
                listed, windowSecond * 1e3, windowSecond / D);
    std::printf("  Find window, first search, %zu hits listed    %9.2f ms  / max(R, P) %.2f\n",
                listed, windowFirst * 1e3, windowFirst / bound);
    PrintVerdict("the Find window's first search over every budget row, nothing decrypted yet: "
                 "Find clicked to the hit list shown, every hit an item of it (the rows stay "
                 "cached)",
                 "the record cache's first fill of the same rows, nothing decrypted yet",
                 windowFirst, fill, 1.0);
}

namespace {

constexpr int kSearchBudgets = 3;

// Stores rows transactions with a fixed seed over ten years and the three budgets, half of them
// private: every one a description, one in four a partner out of 300, one in ten a note.
// What the search looks in is the texts; the amounts and kinds only give the rows their size.
void StoreSearchRows(kv::Database& db, long rows)
{
    std::mt19937 random(20261215);
    const QDate firstDay(2007, 1, 1);
    const int days = static_cast<int>(firstDay.daysTo(QDate(2016, 12, 31)));
    db.BeginTrans();
    for (long i = 0; i < rows; ++i) {
        kv::BudgetTransaction t =
            kv::InitTransaction(1, static_cast<int>(i % 20), firstDay.addDays(i % (days + 1)));
        t.DCWB = static_cast<std::int16_t>(i % 4);
        t.Private = t.DCWB >= 2;
        t.Amount = kv::Currency{(1 + i % 5000) * 100};
        t.Description = QStringLiteral("Item %1").arg(i);
        if (random() % 4 == 0)
            t.BizPartner = QStringLiteral("Partner %1").arg(random() % 300);
        t.HasNote = random() % 10 == 0;
        if (t.HasNote)
            t.Note = QStringLiteral("Paid on row %1, see the receipt").arg(i);
        kv::SaveTransaction(db, t, static_cast<std::uint8_t>(i % kSearchBudgets));
    }
    db.CommitTrans();
}

int RunSearchSize(long rows, int runs, bool searchFirst)
{
    KeyedBenchFile file(QStringLiteral("search.kvn"));
    if (!file.Made()) {
        std::printf("search: cannot create the file\n");
        return 1;
    }
    const double stored = Seconds([&] { StoreSearchRows(file.Db(), rows); });
    // A file with budget rows has its user's budget names row, made when the budget window
    // first listed them; without it the first search would make it (a second connection and
    // a commit) in one of the timed runs of one side alone.
    kv::BudgetNameList names;
    if (kv::LoadBudgetNames(file.Db(), kv::CurrentBudgetUser(), names) < kSearchBudgets) {
        std::printf("search: cannot make the budget names row\n");
        return 1;
    }
    const int cores = kv::UsableCpuCount();
    std::printf("search: %ld budget rows stored in %.1f s; %d cores\n", rows, stored, cores);
    PrintSearchFigures(file.Db(), QStringLiteral("Partner 17"), cores, runs, searchFirst);
    return 0;
}

int RunSearchBench(int argc, char** argv)
{
    std::string sizes = TextOption(argc, argv, "--search-rows");
    if (sizes.empty())
        sizes = "10000,100000";
    const int runs = static_cast<int>(std::max(1L, Option(argc, argv, "--search-runs", 3)));
    bool searchFirst = false;
    for (int i = 1; i < argc; ++i)
        searchFirst = searchFirst || std::string(argv[i]) == "--search-first";
    int result = 0;
    std::size_t from = 0;
    while (from <= sizes.size()) {
        const std::size_t comma = std::min(sizes.find(',', from), sizes.size());
        const long rows = std::strtol(sizes.substr(from, comma - from).c_str(), nullptr, 10);
        if (rows > 0 && RunSearchSize(rows, runs, searchFirst) != 0)
            result = 1;
        from = comma + 1;
    }
    return result;
}

} // namespace

} // namespace kvbench

KELVANE_BENCH("search", kvbench::RunSearchBench,
              "The Find window's search over every budget row (first and second search, the hit "
              "list built and\n"
              "shown), the modules' pass alone, against the cache's first fill of the same rows.\n"
              "  --search-rows=N[,N...]  budget rows, a file of each size (10000,100000)\n"
              "  --search-runs=N         runs of each side, the medians compared (3)\n"
              "  --search-first          each run times the search before the fill")
