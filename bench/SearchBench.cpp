// The search across sections over a file of many records: the full first pass (nothing
// decrypted yet) and a second search, as the search window runs them through the sections'
// modules, beside the read and single-core decrypt floors of the same rows; the first pass is
// judged against the cache's first fill of the same rows.
#include "SearchBench.h"

#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "budget/records/BudgetStore.h"
#include "budget/view/BudgetModule.h"
#include "records/RecordSearch.h"
#include "storage/Session.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>

namespace kvbench {

void PrintSearchFigures(kv::Database& db, const QString& needle, int cores)
{
    using namespace kv;
    const RecordScope every = BudgetScope(-1);
    const CacheFloors floors = MeasureCacheFloors(db, BudgetCache(), every);
    // The first fill of the same rows: what opening a list of all of them costs.
    double fill = 1e9;
    for (int run = 0; run < 3; ++run) {
        WipeBudgetCache();
        fill = std::min(fill, Seconds([&] { BudgetCache().Sync(db, every); }));
    }
    WipeBudgetCache();

    // The search reads through the session's database, as in the program.
    Session().CurrentDatabase = std::move(db);
    struct GiveBack {
        Database& db;
        ~GiveBack() { db = std::move(Session().CurrentDatabase); }
    } giveBack{db};

    BudgetModule budget;
    SearchQuery query;
    query.Text = needle;
    query.ShowPrivate = true;
    const auto search = [&](double& toFirst, std::size_t& hits) {
        QElapsedTimer clock;
        clock.start();
        hits = 0;
        toFirst = -1;
        budget.SearchRecords([&](SearchCandidate& candidate) {
            if (SearchMatches(query, candidate) && hits++ == 0)
                toFirst = clock.nsecsElapsed() / 1e9;
            WipeCandidate(candidate);
            return true;
        });
        return clock.nsecsElapsed() / 1e9;
    };

    double first = 1e9, firstHit = 1e9, second = 1e9;
    std::size_t hits = 0;
    for (int run = 0; run < 3; ++run) {
        WipeBudgetCache();
        double toFirst = 0;
        first = std::min(first, search(toFirst, hits));
        firstHit = std::min(firstHit, toFirst);
        double ignored = 0;
        second = std::min(second, search(ignored, hits));
    }
    WipeBudgetCache();

    const double R = floors.Read, D = floors.Decrypt;
    const double bound = std::max(R, D / cores);
    std::printf("  search: \"%s\" over %zu rows, %zu hits\n", qPrintable(needle), floors.Rows,
                hits);
    std::printf("  R  plain read of every row                  %9.2f ms\n", R * 1e3);
    std::printf("  D  their decrypt on one core                %9.2f ms  (D / %d cores %.2f ms)\n",
                D * 1e3, cores, D / cores * 1e3);
    std::printf("  first fill of the same rows                 %9.2f ms\n", fill * 1e3);
    std::printf("  second search                               %9.2f ms  / D %.3f (target <= "
                "0.05)\n",
                second * 1e3, second / D);
    std::printf("  first search: first hit %9.2f ms, to the end %9.2f ms  / max(R, D/cores) %.2f\n",
                firstHit * 1e3, first * 1e3, first / bound);
    PrintVerdict("the search's first pass over every budget row, nothing decrypted yet, through "
                 "the section's module",
                 "the record cache's first fill of the same rows", first, fill, 1.0);
}

} // namespace kvbench
