// Speed of the memo list on a file of many long memos (10,000 of 1 to 20 KB in 10 categories,
// stored through the real save path), against the floor max(R, P): R, the plain read of every
// column the cache reads of the rows; P, their decrypt on every core the process may use at
// once (D, the same on one core, and D / cores beside it):
//   - the memo window's first show (nothing decrypted yet): the window built, every memo
//     in its list, the first memo loaded and shown, painted; and the heap per memo with the
//     window open, beside the cache's share;
//   - of it the list's first fill F (the data call alone);
//   both first on fresh pages, as in a program just started, then on the heap the run before
//   let go of, with the page faults of the fresh one: the difference is what the fresh pages
//   cost;
//   - the refills with the rows in memory against D: every row, and one category;
//   - the search over the memos in the Find window, the text typed and Find clicked, after the
//     memo window's list: the first decrypts every memo once more for the texts the search
//     looks in (the list decoded what it shows), against max(R, P); the second, the text typed
//     again, finds them kept, against D; and the search's pass alone, without the window;
//   - the bytes the cache holds per memo.
// Sizes: --memo-rows=N (10000), --memo-kb=N (20: memos of 1 KB to N KB; 1 for memos of 1 KB,
// which lets a million of them fit in memory), --memo-threads=N (0: every core: the cache's
// decrypt workers; P always takes every core).
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "KeyedBenchFile.h"
#include "SearchBench.h"
#include "WindowShow.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/NoteStores.h"
#include "notes/view/MemoModule.h"
#include "notes/view/frmNotepad.h"
#include "platform/Parallel.h"
#include "records/RecordSearch.h"
#include "storage/Session.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QListView>
#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using kvbench::Option;
using kvbench::Seconds;

constexpr int kMemoCategories = 10;
constexpr std::uint8_t kMemoOwner = 1;

int RunMemoBench(int argc, char** argv)
{
    using namespace kv;
    const std::unique_ptr<QApplication> app = kvbench::WidgetApplication();
    const int threads = static_cast<int>(Option(argc, argv, "--memo-threads", 0));
    const long rows = Option(argc, argv, "--memo-rows", 10000);
    const int largestKb = static_cast<int>(std::max(1L, Option(argc, argv, "--memo-kb", 20)));
    const int cores = threads > 0 ? threads : kv::UsableCpuCount();

    kvbench::KeyedBenchFile file(QStringLiteral("memos.kvn"));
    if (!file.Made()) {
        std::printf("memos: cannot create the file\n");
        return 1;
    }
    Database& db = file.Db();
    MemoCache().SetDecryptThreads(threads);

    std::mt19937 random(20241215);
    const QString words = QStringLiteral("Caf\u00E9 \u20AC12,50 notes about the week ahead. ");
    const QDateTime now = QDateTime::currentDateTime();
    const double fill = Seconds([&] {
        db.BeginTrans();
        for (long i = 0; i < rows; ++i) {
            MemoRecord memo = NewMemoDefaults(
                kMemoOwner, static_cast<int>(random() % (kMemoCategories + 1)), now);
            memo.Subject = QStringLiteral("Memo %1").arg(i);
            const int length =
                1024 + (largestKb > 1 ? static_cast<int>(random() % ((largestKb - 1) * 1024)) : 0);
            while (memo.Memo.size() < length)
                memo.Memo += words;
            memo.Memo.truncate(length);
            SaveMemo(db, memo, kMemoOwner, now);
        }
        db.CommitTrans();
    });
    std::printf("memos: %ld memos of 1 to %d KB stored in %.1f s; %d cores\n", rows, largestKb,
                fill, cores);

    const RecordScope all = MemoScope(-1);
    const kvbench::CacheFloors floors = kvbench::MeasureCacheFloors(db, MemoCache(), all);
    const double R = floors.Read, D = floors.Decrypt;

    // Refills with the rows in memory: every row (the "All" entry), and one category of the
    // eleven (about a tenth of the rows).
    // The first fills on fresh pages, as a program just started makes them, and on the heap the
    // fill before let go of.
    double first = 1e9, firstReused = 1e9, refill = 1e9, refillCategory = 1e9;
    std::size_t listed = 0;
    for (int run = 0; run < 3; ++run) {
        MemoCache().Wipe();
        kvbench::HandBackFreedHeap();
        first = std::min(first, Seconds([&] { listed = ListMemos(db, -1).size(); }));
        MemoCache().Wipe();
        firstReused = std::min(firstReused, Seconds([&] { ListMemos(db, -1); }));
        for (int again = 0; again < 3; ++again)
            refill = std::min(refill, Seconds([&] { ListMemos(db, -1); }));
        for (int category = 0; category < 5; ++category)
            refillCategory = std::min(refillCategory, Seconds([&] { ListMemos(db, category); }));
    }

    MemoCache().Wipe();
    const double firstCpu = kvbench::CpuSeconds([&] { ListMemos(db, -1); });
    MemoCache().Wipe();
    MemoCache().Sync(db, all);
    const std::size_t held = MemoCache().Size();
    const std::size_t before = kvbench::HeapInUse();
    MemoCache().Wipe();
    const std::size_t after = kvbench::HeapInUse();
    const double bytesPerRow = held ? static_cast<double>(before - after) / held : 0;

    // The memo window as the section opens it, every category listed, private memos shown.
    kvbench::WindowShowFigures window;
    {
        const kvbench::LentToSession lent(db);
        window = kvbench::MeasureFirstShow(
            [] { return std::make_unique<frmNotepad>(); }, [] { MemoCache().Wipe(); },
            [](QWidget& w) {
                const auto* list = w.findChild<QListView*>(QStringLiteral("ListSelect"));
                return list ? static_cast<std::size_t>(list->model()->rowCount()) : 0;
            },
            // Keys are random and may be negative; -1 marks no memo.
            [](QWidget& w) { return static_cast<frmNotepad&>(w).CurrentMemo().Key != -1; },
            rows > 200000 ? 1 : 3);
    }

    // The search over every memo after the list's fill, in the Find window as the user runs
    // it (a subject found in one memo; every text looked in to its end): the first takes the
    // texts the search looks in, the second, the text typed again, finds them kept. Beside it
    // the search's pass alone, without the window.
    const kvbench::SearchFigures search = kvbench::TimeSearchAfterList(
        db, [] { return std::make_shared<MemoModule>(); }, QStringLiteral("Memo %1").arg(rows / 2),
        [] { ListMemos(Session().CurrentDatabase, -1); }, [] { return MemoCache().DecryptCount(); },
        [] { MemoCache().Wipe(); }, 3);

    // The larger files' lists leave the window's fixed cost a smaller share.
    const double target = rows < 100000 ? 1.25 : 1.2;
    std::printf("  memo list: %zu listed; %zu rows read, %zu decrypted\n", listed, floors.Rows,
                floors.Decrypted);
    kvbench::PrintFloors(floors, "the rows");
    std::printf("     (the decode of their payloads on one core %7.2f ms)\n", floors.Decode * 1e3);
    std::printf(
        "     processor time of a first fill, all threads %6.2f ms  (one core: R + D + decode "
        "%.2f ms)\n",
        firstCpu * 1e3, (R + D + floors.Decode) * 1e3);
    std::printf("  refill, every row                           %9.2f ms  refill / D %.3f (target "
                "<= 0.05)\n",
                refill * 1e3, refill / D);
    std::printf("  refill, one category                        %9.2f ms  refill / D %.3f\n",
                refillCategory * 1e3, refillCategory / D);
    kvbench::PrintSearchAfterList(search, floors, "memo");
    std::printf("  payload decode on one core                  %9.2f ms  (%.2f us per row)\n",
                floors.Decode * 1e3, floors.Rows ? floors.Decode * 1e6 / floors.Rows : 0.0);
    std::printf("  bytes held per cached memo                  %9.0f\n", bytesPerRow);
    std::printf("     F  the list's data call alone, first     %9.2f ms  F / max(R, P) %s\n",
                first * 1e3, kvbench::FloorRatioText(first, R, floors.Spread).c_str());
    std::printf("        the same on the heap the fill before let go of  %9.2f ms  / max(R, P) "
                "%s\n",
                firstReused * 1e3, kvbench::FloorRatioText(firstReused, R, floors.Spread).c_str());
    std::printf("  the memo window's first show: %zu items, the first memo shown  %9.2f ms  / "
                "max(R, P) %s (target <= %.2f); %ld page faults\n",
                window.Items, window.FirstShow * 1e3,
                kvbench::FloorRatioText(window.FirstShow, R, floors.Spread).c_str(), target,
                window.PageFaults);
    std::printf("     the same on the heap the show before let go of  %9.2f ms  / max(R, P) %s\n",
                window.FirstShowReused * 1e3,
                kvbench::FloorRatioText(window.FirstShowReused, R, floors.Spread).c_str());
    std::printf("  heap per memo with the window open          %9.0f bytes (the cache alone %.0f; "
                "%ld memos)\n",
                window.HeapBytes / static_cast<double>(rows), bytesPerRow, rows);
    if (window.Items != listed)
        std::printf("  FAILED: the window lists %zu memos, the list %zu\n", window.Items, listed);
    if (!window.Painted)
        std::printf("  FAILED: a timed show ended before its window was painted\n");
    if (!window.FirstShown)
        std::printf("  FAILED: the window showed no memo\n");
    kvbench::PrintFloorVerdict("the memo window's first show, nothing decrypted yet: the window "
                               "built, every memo listed, the first memo shown, painted",
                               "max(R, P): the plain read of every column the cache reads of the "
                               "same rows, or their decrypt on every core at once",
                               window.FirstShow, R, floors.Spread, target);
    return window.Items == listed && window.FirstShown && window.Painted && search.Ok() ? 0 : 1;
}

} // namespace

KELVANE_BENCH("memos", RunMemoBench,
              "The memo window's first show on a file of many long memos (the window, its items, "
              "the first memo\n"
              "shown), the list's fill and refills, and the heap per memo.\n"
              "  --memo-rows=N     memos (10000)\n"
              "  --memo-kb=N       memos of 1 KB to N KB (20)\n"
              "  --memo-threads=N  the cache's decrypt workers (0: every core)")
