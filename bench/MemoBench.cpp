// Speed of the memo list on a file of many long memos (10,000 of 1 to 20 KB in 10 categories,
// stored through the real save path):
//   - the list's first fill F (nothing decrypted yet) against R, the plain read of the rows, and
//     D, their decrypt on one core: F / max(R, D / cores);
//   - the refills with the rows in memory against D: every row, and one category;
//   - the bytes the cache holds per memo.
// Sizes: --memo-rows=N (10000), --memo-kb=N (20: memos of 1 KB to N KB; 1 for memos of 1 KB,
// which lets a million of them fit in memory), --memo-threads=N (0: every core).
#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/NoteStores.h"
#include "platform/Parallel.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>

namespace {

using kvbench::Option;
using kvbench::Seconds;

constexpr int kCategories = 10;
constexpr std::uint8_t kOwner = 1;
constexpr std::int32_t kKeyMaterialLength = 270;

int RunMemoBench(int argc, char** argv)
{
    using namespace kv;
    const int threads = static_cast<int>(Option(argc, argv, "--memo-threads", 0));
    const long rows = Option(argc, argv, "--memo-rows", 10000);
    const int largestKb = static_cast<int>(std::max(1L, Option(argc, argv, "--memo-kb", 20)));
    const int cores = threads > 0 ? threads : kv::UsableCpuCount();

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("memos.kvn"));
    if (CreateDatabaseFile(path) != 0) {
        std::printf("memos: cannot create the file\n");
        return 1;
    }
    Database db = DBEngine::OpenDatabase(path);
    LoadMasterKeyMaterial(RandomByteString(kKeyMaterialLength));
    struct Cleanup {
        Database& db;
        ~Cleanup()
        {
            MemoCache().Wipe();
            WipeMasterKeyMaterial();
            db.Close();
        }
    } cleanup{db};
    MemoCache().SetDecryptThreads(threads);

    std::mt19937 random(20241215);
    const QString words = QStringLiteral("Caf\u00E9 \u20AC12,50 notes about the week ahead. ");
    const QDateTime now = QDateTime::currentDateTime();
    const double fill = Seconds([&] {
        db.BeginTrans();
        for (long i = 0; i < rows; ++i) {
            MemoRecord memo =
                NewMemoDefaults(kOwner, static_cast<int>(random() % (kCategories + 1)), now);
            memo.Subject = QStringLiteral("Memo %1").arg(i);
            const int length =
                1024 + (largestKb > 1 ? static_cast<int>(random() % ((largestKb - 1) * 1024)) : 0);
            while (memo.Memo.size() < length)
                memo.Memo += words;
            memo.Memo.truncate(length);
            SaveMemo(db, memo, kOwner, now);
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
    double first = 1e9, refill = 1e9, refillCategory = 1e9;
    std::size_t listed = 0;
    for (int run = 0; run < 3; ++run) {
        MemoCache().Wipe();
        first = std::min(first, Seconds([&] { listed = ListMemos(db, -1).size(); }));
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

    const double bound = std::max(R, D / cores);
    std::printf("  memo list: %zu listed; %zu rows read, %zu decrypted\n", listed, floors.Rows,
                floors.Decrypted);
    std::printf("  R  plain read of the rows                   %9.2f ms\n", R * 1e3);
    std::printf("  D  their decrypt on one core                %9.2f ms  (D / %d cores %.2f ms)\n",
                D * 1e3, cores, D / cores * 1e3);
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
    std::printf("  bytes held per cached memo                  %9.0f\n", bytesPerRow);
    std::printf("  F  first fill of the list                   %9.2f ms  F / max(R, D/cores) "
                "%.2f (target <= 1.2)\n",
                first * 1e3, first / bound);
    kvbench::PrintVerdict("the memo list's first fill, every memo, nothing decrypted yet",
                          "max(R, D / cores): the plain read of the same rows, or their decrypt "
                          "spread over every core",
                          first, bound, 1.2);
    return 0;
}

} // namespace

KELVANE_BENCH("memos", RunMemoBench);
