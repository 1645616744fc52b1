// The record cache on its own: scopes, a tiny section's rows in a real file, writes through the
// write guard and writes by another connection or another process; the search reading through
// it.
#include "platform/Parallel.h"
#include "platform/SecretArena.h"
#include "records/FillPipeline.h"
#include "records/RecordRegistry.h"
#include "records/RecordScope.h"
#include "records/RecordStore.h"
#include "records/SearchTexts.h"
#include "records/StoreSearch.h"
#include "records/ThreadLists.h"
#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kv;

namespace {

// A tiny section: a text per row, filed by category (fG1) and a number (fR1).
constexpr std::uint8_t kNoteSection = 201;

struct Note {
    QString Text;
    int Category = 0;
};

RecordStore<Note>& Notes()
{
    static RecordStore<Note>& store = RegisterRecordStore([] {
        SectionRecordsSpec<Note> spec;
        spec.Section = kNoteSection;
        spec.Columns = {ClearColumn::fG1, ClearColumn::fR1};
        spec.Decode = [](std::int32_t, const ClearValues& columns,
                         std::string_view payload) -> std::optional<Note> {
            if (payload.starts_with("bad"))
                return std::nullopt;
            return Note{QString::fromUtf8(payload.data(), static_cast<qsizetype>(payload.size())),
                        columns[0]};
        };
        spec.ApplyColumns = [](const ClearValues& columns, Note& note) {
            note.Category = columns[0];
        };
        spec.Wipe = [](Note& note) { WipeString(note.Text); };
        return spec;
    }());
    return store;
}

RecordScope Category(int category)
{
    return RecordScope().Equals(ClearColumn::fG1, category);
}

class NoteCache : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.file(QStringLiteral("notes.kvn"));
        ASSERT_EQ(CreateDatabaseFile(path_), 0);
        db_ = DBEngine::OpenDatabase(path_);
        LoadMasterKeyMaterial(RandomByteString(270));
        Notes().Wipe();
        Notes().SetDecryptThreads(0);
    }
    void TearDown() override
    {
        Notes().Wipe();
        db_.Close();
        WipeMasterKeyMaterial();
    }

    ByteString Cipher(std::int32_t key, const char* text)
    {
        return FieldCodec(key, FieldMode::EncryptBound, std::string_view(text));
    }

    std::int32_t Add(int category, const char* text, int number = 0)
    {
        const std::int32_t key = nextKey_++;
        db_.Execute(
            QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fR1, fEtx) VALUES (?, ?, ?, ?, ?)"),
            {DbValue(key), DbValue(kNoteSection), DbValue(category), DbValue(number),
             DbValue(Cipher(key, text))});
        return key;
    }

    // The keys a Sync of the scope hands its look, sorted; check sees each row first (on the
    // thread the look runs on). Each key must come once.
    std::vector<std::int32_t> Looked(const RecordScope& scope,
                                     const std::function<void(const CachedRecord<Note>&)>& check)
    {
        std::mutex lock;
        std::map<std::int32_t, int> seen;
        Notes().Sync(db_, scope, [&](const CachedRecord<Note>& row) {
            check(row);
            std::lock_guard guard(lock);
            ++seen[row.Key];
        });
        std::vector<std::int32_t> keys;
        for (const auto& [key, times] : seen) {
            EXPECT_EQ(times, 1) << key;
            keys.push_back(key);
        }
        return keys;
    }

    // The texts of a scope, sorted, after a Sync.
    QStringList Texts(const RecordScope& scope)
    {
        Notes().Sync(db_, scope);
        QStringList texts;
        Notes().ForEach(scope, [&](const CachedRecord<Note>& row) {
            texts << (row.Readable ? row.Value.Text : QStringLiteral("?"));
        });
        texts.sort();
        return texts;
    }

    // Runs SQL on a connection of its own, in this process or in a child process.
    void OtherConnection(const std::string& sql, const std::vector<ByteString>& blobs = {})
    {
        RunRaw(path_.toStdString(), sql, blobs);
    }
    void OtherProcess(const std::string& sql, const std::vector<ByteString>& blobs = {})
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(RunRaw(path_.toStdString(), sql, blobs) ? 0 : 1);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    static bool RunRaw(const std::string& path, const std::string& sql,
                       const std::vector<ByteString>& blobs)
    {
        sqlite3* raw = nullptr;
        bool ok = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        sqlite3_stmt* stmt = nullptr;
        ok = ok && sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
        for (std::size_t i = 0; ok && i < blobs.size(); ++i)
            ok =
                sqlite3_bind_blob(stmt, static_cast<int>(i + 1), blobs[i].data(),
                                  static_cast<int>(blobs[i].size()), SQLITE_TRANSIENT) == SQLITE_OK;
        ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_finalize(stmt);
        sqlite3_close_v2(raw);
        return ok;
    }

    kvtest::TempFolder dir_;
    QString path_;
    Database db_;
    std::int32_t nextKey_ = 1000;
};

} // namespace

TEST(RecordScope, CoversOnlyScopesInsideItsRanges)
{
    const RecordScope all;
    const RecordScope month =
        RecordScope().Equals(ClearColumn::fSub, 1).Between(ClearColumn::fR3, 100, 130);
    const RecordScope days =
        RecordScope().Equals(ClearColumn::fSub, 1).Between(ClearColumn::fR3, 105, 110);
    const RecordScope otherBudget =
        RecordScope().Equals(ClearColumn::fSub, 2).Between(ClearColumn::fR3, 105, 110);
    const RecordScope everyBudget = RecordScope().Between(ClearColumn::fR3, 105, 110);
    struct Case {
        const RecordScope& done;
        const RecordScope& wanted;
        bool covered;
    };
    const Case cases[] = {
        {all, month, true},          {month, days, true},         {days, month, false},
        {month, otherBudget, false}, {month, everyBudget, false}, {everyBudget, days, true},
        {month, all, false},         {month, month, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.done.Covers(c.wanted), c.covered) << &c - cases;
}

TEST(RecordScope, TheQueryReadsTheColumnsAndSteersTheIndex)
{
    const std::vector<ClearColumn> columns = {ClearColumn::fSub, ClearColumn::fR3};
    detail::ScopeQuery plain = detail::BuildScopeQuery(17, columns, RecordScope());
    EXPECT_EQ(plain.Sql, QStringLiteral("SELECT fPK, fSub, fR3, fEtx FROM tt WHERE fSec=?"));
    EXPECT_EQ(plain.Params, DbParams{DbValue(17)});

    const RecordScope month = RecordScope()
                                  .Equals(ClearColumn::fSub, 1)
                                  .Between(ClearColumn::fR3, 100, 130)
                                  .WalkIndex(ClearColumn::fR3);
    detail::ScopeQuery steered = detail::BuildScopeQuery(17, columns, month);
    EXPECT_EQ(steered.Sql, QStringLiteral("SELECT fPK, fSub, fR3, fEtx FROM tt WHERE fSec+0=? And "
                                          "fSub+0=? And (fR3 Between ? And ?)"));
    EXPECT_EQ(steered.Params, (DbParams{DbValue(17), DbValue(1), DbValue(100), DbValue(130)}));
}

TEST_F(NoteCache, AFillDecryptsOnceAndARefillReadsNothing)
{
    Add(1, "apple");
    Add(1, "pear");
    Add(2, "plum");
    Add(1, "bad payload");
    EXPECT_EQ(Texts(Category(1)), (QStringList{"?", "apple", "pear"}));
    EXPECT_EQ(Notes().DecryptCount(), 3u);
    const std::uint64_t reads = Notes().ScopeReads();
    EXPECT_EQ(Texts(Category(1)), (QStringList{"?", "apple", "pear"}));
    EXPECT_EQ(Notes().ScopeReads(), reads);
    // The whole section covers a category read after it, not the other way round.
    EXPECT_EQ(Texts(RecordScope()), (QStringList{"?", "apple", "pear", "plum"}));
    EXPECT_EQ(Notes().ScopeReads(), reads + 1);
    EXPECT_EQ(Notes().DecryptCount(), 4u);
    EXPECT_EQ(Texts(Category(2)), QStringList{"plum"});
    EXPECT_EQ(Notes().ScopeReads(), reads + 1);
}

TEST_F(NoteCache, WritesByAnotherConnectionShowInTheNextRefill)
{
    const std::int32_t gone = Add(1, "apple");
    const std::int32_t changed = Add(1, "pear");
    const std::int32_t moved = Add(1, "plum");
    const std::int32_t renumbered = Add(1, "sloe");
    EXPECT_EQ(Texts(Category(1)), (QStringList{"apple", "pear", "plum", "sloe"}));
    const std::uint64_t decrypts = Notes().DecryptCount();

    OtherConnection("DELETE FROM tt WHERE fPK=" + std::to_string(gone));
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(changed),
                    {Cipher(changed, "quince")});
    OtherConnection("UPDATE tt SET fG1=2 WHERE fPK=" + std::to_string(moved));
    OtherConnection("UPDATE tt SET fR1=5 WHERE fPK=" + std::to_string(renumbered));
    EXPECT_EQ(Texts(Category(1)), (QStringList{"quince", "sloe"}));
    // Only the new payload was decrypted; a clear column alone changed no record.
    EXPECT_EQ(Notes().DecryptCount(), decrypts + 1);
    Notes().ForEach(Category(1), [&](const CachedRecord<Note>& row) {
        if (row.Key == renumbered) {
            EXPECT_EQ(row.Columns[1], 5);
        }
    });
    EXPECT_EQ(Texts(Category(2)), QStringList{"plum"});
    Notes().ForEach(Category(2),
                    [](const CachedRecord<Note>& row) { EXPECT_EQ(row.Value.Category, 2); });
}

TEST_F(NoteCache, WritesByAnotherProcessShowInTheNextRefill)
{
    const std::int32_t gone = Add(1, "apple");
    const std::int32_t changed = Add(1, "pear");
    EXPECT_EQ(Texts(Category(1)), (QStringList{"apple", "pear"}));

    OtherProcess("DELETE FROM tt WHERE fPK=" + std::to_string(gone));
    EXPECT_EQ(Texts(Category(1)), QStringList{"pear"});
    OtherProcess("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(changed),
                 {Cipher(changed, "quince")});
    EXPECT_EQ(Texts(Category(1)), QStringList{"quince"});
    OtherProcess("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (77, 201, 1, ?)",
                 {Cipher(77, "fig")});
    EXPECT_EQ(Texts(Category(1)), (QStringList{"fig", "quince"}));
}

TEST_F(NoteCache, TheWriteGuardKeepsTheCacheOrLetsItReadAgain)
{
    const std::int32_t kept = Add(1, "apple");
    EXPECT_EQ(Texts(Category(1)), QStringList{"apple"});
    const std::uint64_t reads = Notes().ScopeReads();

    // Committed: the cache knows the write and reads nothing again.
    {
        RecordWriteGuard<Note> guard(Notes(), db_);
        const std::int32_t key = nextKey_++;
        const ByteString cipher = Cipher(key, "cherry");
        db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, 1, ?)"),
                    {DbValue(key), DbValue(kNoteSection), DbValue(cipher)});
        ClearValues columns{};
        columns[0] = 1;
        guard.Put(key, columns, cipher, Note{QStringLiteral("cherry"), 1});
        db_.Execute(QStringLiteral("DELETE FROM tt WHERE fPK=?"), {DbValue(kept)});
        guard.Erase(kept);
        guard.Commit();
    }
    EXPECT_EQ(Texts(Category(1)), QStringList{"cherry"});
    EXPECT_EQ(Notes().ScopeReads(), reads);

    // Left without Commit (a failure half-way): nothing of it reaches the cache, whose next use
    // reads the file again.
    {
        RecordWriteGuard<Note> guard(Notes(), db_);
        const std::int32_t key = Add(1, "damson");
        ClearValues columns{};
        columns[0] = 1;
        guard.Put(key, columns, Cipher(key, "damson"), Note{QStringLiteral("wrong"), 1});
    }
    EXPECT_EQ(Texts(Category(1)), (QStringList{"cherry", "damson"}));
    EXPECT_EQ(Notes().ScopeReads(), reads + 1);
}

// Copies of rows taken after a Sync stay good exactly while the generation stays: every change
// of the rows held moves it, a Sync that reads nothing does not.
TEST_F(NoteCache, TheGenerationMovesWithEveryChangeOfTheRowsHeld)
{
    const std::int32_t kept = Add(1, "apple");
    Add(2, "plum");
    EXPECT_EQ(Texts(Category(1)), QStringList{"apple"});
    std::uint64_t last = Notes().Generation();
    const auto moved = [&] {
        const std::uint64_t now = Notes().Generation();
        const bool changed = now != last;
        last = now;
        return changed;
    };

    Notes().Sync(db_, Category(1));
    EXPECT_FALSE(moved()) << "a Sync of a scope read before";
    Notes().Sync(db_, Category(2));
    EXPECT_TRUE(moved()) << "a read of another scope";
    {
        RecordWriteGuard<Note> guard(Notes(), db_);
        db_.Execute(QStringLiteral("DELETE FROM tt WHERE fPK=?"), {DbValue(kept)});
        guard.Erase(kept);
        guard.Commit();
    }
    EXPECT_TRUE(moved()) << "a write through the guard";
    Notes().Sync(db_, Category(1));
    EXPECT_FALSE(moved()) << "the guard kept the cache current";
    OtherConnection("UPDATE tt SET fR1 = 5");
    Notes().Sync(db_, Category(1));
    EXPECT_TRUE(moved()) << "a write by another connection, read again";
    WipeSectionCaches();
    EXPECT_TRUE(moved()) << "the wipe";
}

TEST_F(NoteCache, AFillStartsAWorkerPerUsableCpu)
{
    db_.BeginTrans();
    for (int i = 0; i < 200; ++i)
        Add(i % 3, "note");
    db_.CommitTrans();
    Texts(RecordScope());
    EXPECT_EQ(Notes().LastFillWorkers(), UsableCpuCount());
    EXPECT_EQ(Notes().Size(), 200u);
    Notes().Wipe();
    Notes().SetDecryptThreads(2);
    EXPECT_EQ(Texts(Category(1)).size(), 67);
    EXPECT_EQ(Notes().LastFillWorkers(), 2);
    // A read of a few rows decrypts them on the reading thread alone.
    Notes().Wipe();
    Add(7, "one");
    EXPECT_EQ(Texts(Category(7)), QStringList{"one"});
    EXPECT_EQ(Notes().LastFillWorkers(), 0);
}

TEST_F(NoteCache, FillsShareTheWorkersAndASyncReadsOnlyWhatChanged)
{
    db_.BeginTrans();
    std::vector<std::int32_t> keys;
    for (int i = 0; i < 200; ++i)
        keys.push_back(Add(1, "note"));
    db_.CommitTrans();
    EXPECT_EQ(Texts(Category(1)).size(), 200);
    ASSERT_EQ(Notes().LastFillWorkers(), UsableCpuCount());
    const std::uint64_t threads = detail::DecryptThreadsStarted();

    // Nothing changed: no statement, no decrypt, no thread.
    const std::uint64_t reads = Notes().ScopeReads();
    const std::uint64_t decrypts = Notes().DecryptCount();
    Notes().Sync(db_, Category(1));
    EXPECT_EQ(Notes().ScopeReads(), reads);
    EXPECT_EQ(Notes().DecryptCount(), decrypts);

    // A row rewritten by another connection: read again, and only it decrypted.
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(keys[7]),
                    {Cipher(keys[7], "changed")});
    const QStringList texts = Texts(Category(1));
    EXPECT_EQ(texts.count(QStringLiteral("changed")), 1);
    EXPECT_EQ(texts.size(), 200);
    EXPECT_EQ(Notes().ScopeReads(), reads + 1);
    EXPECT_EQ(Notes().DecryptCount(), decrypts + 1);

    // A second first fill of as many rows, on as many workers, finds their threads running.
    Notes().Wipe();
    EXPECT_EQ(Texts(Category(1)).size(), 200);
    EXPECT_EQ(Notes().LastFillWorkers(), UsableCpuCount());
    EXPECT_EQ(detail::DecryptThreadsStarted(), threads);
}

TEST(DecryptPoolWork, EveryIndexRunsOnceAndTheCallWaitsForTheLast)
{
    // Below, at and above the count that wakes the pool, and many runs of indices; in the
    // usual runs, and in runs of one index (a few large pieces of work).
    const struct {
        std::size_t Count;
        std::size_t Run;
    } cases[] = {{0, 32}, {1, 32}, {63, 32}, {64, 32}, {65, 32}, {5000, 32},
                 {0, 1},  {1, 1},  {2, 1},   {3, 1},   {7, 1},   {5000, 1}};
    for (const auto& c : cases) {
        std::vector<std::atomic<int>> visits(c.Count);
        std::set<std::thread::id> threads;
        std::mutex lock;
        ForEachOnDecryptPool(
            c.Count,
            [&](std::size_t i) {
                visits[i].fetch_add(1);
                std::lock_guard guard(lock);
                threads.insert(std::this_thread::get_id());
            },
            c.Run);
        for (std::size_t i = 0; i < c.Count; ++i) {
            ASSERT_EQ(visits[i].load(), 1) << "index " << i << " of " << c.Count;
        }
        if (c.Count < 2 * c.Run || UsableCpuCount() == 1) {
            EXPECT_LE(threads.size(), 1u) << c.Count;
        }
    }
}

TEST(DecryptPoolWork, AThrowingBodyPassesItsErrorAfterTheOthersFinished)
{
    std::atomic<int> done{0};
    EXPECT_THROW(ForEachOnDecryptPool(1000,
                                      [&](std::size_t i) {
                                          if (i == 500)
                                              throw std::runtime_error("bad row");
                                          done.fetch_add(1);
                                      }),
                 std::runtime_error);
    // Every other index of the failing run is skipped; the rest ran before the call returned.
    const int afterReturn = done.load();
    EXPECT_GE(afterReturn, 1000 - 32);
    EXPECT_LE(afterReturn, 999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(done.load(), afterReturn);
}

namespace {

// A batch that notes in a shared ledger where it stands: decoded, merged, freed.
class LedgerBatch final : public detail::FillBatch {
public:
    enum Stage { Submitted, Decoded, Merged, Freed };
    struct Ledger {
        explicit Ledger(std::size_t count) : stages(count) {}
        std::vector<std::atomic<int>> stages;
        std::atomic<int> freedBeforeMerge{0};
        std::atomic<int> freedTwice{0};
        std::size_t throwAt = SIZE_MAX;
    };
    LedgerBatch(Ledger& ledger, std::size_t id) : ledger_(ledger), id_(id) {}
    ~LedgerBatch() override
    {
        const int was = ledger_.stages[id_].exchange(Freed);
        if (was == Freed)
            ledger_.freedTwice.fetch_add(1);
        else if (was != Merged)
            ledger_.freedBeforeMerge.fetch_add(1);
    }
    void Decode() override
    {
        if (id_ == ledger_.throwAt)
            throw std::runtime_error("bad batch");
        ledger_.stages[id_].store(Decoded);
    }
    void Merge() { EXPECT_EQ(ledger_.stages[id_].exchange(Merged), Decoded) << id_; }

private:
    Ledger& ledger_;
    std::size_t id_;
};

} // namespace

TEST(FillPipelineBatches, EachIsMergedOnTheCallerThenFreedOnceBeforeThePipelineGoes)
{
    // No batch, one partial batch, fewer than wake a worker, and many.
    for (const std::size_t count : {0u, 1u, 7u, 600u}) {
        LedgerBatch::Ledger ledger(count);
        const std::thread::id caller = std::this_thread::get_id();
        std::size_t mergedOnCaller = 0;
        {
            detail::FillPipeline pipeline(4);
            for (std::size_t i = 0; i < count; ++i)
                pipeline.Submit(std::make_unique<LedgerBatch>(ledger, i), i + 1 < count);
            pipeline.Finish([&](detail::FillBatch& batch) {
                static_cast<LedgerBatch&>(batch).Merge();
                mergedOnCaller += std::this_thread::get_id() == caller ? 1 : 0;
            });
        }
        EXPECT_EQ(mergedOnCaller, count);
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(ledger.stages[i].load(), LedgerBatch::Freed) << i << " of " << count;
        }
        EXPECT_EQ(ledger.freedBeforeMerge.load(), 0) << count;
        EXPECT_EQ(ledger.freedTwice.load(), 0) << count;
    }
}

TEST(FillPipelineBatches, AFailedDecodeStillFreesEveryBatchOnce)
{
    constexpr std::size_t count = 300;
    LedgerBatch::Ledger ledger(count);
    ledger.throwAt = 150;
    {
        detail::FillPipeline pipeline(4);
        for (std::size_t i = 0; i < count; ++i)
            pipeline.Submit(std::make_unique<LedgerBatch>(ledger, i), true);
        EXPECT_THROW(pipeline.Finish([](detail::FillBatch& batch) {
            static_cast<LedgerBatch&>(batch).Merge();
        }),
                     std::runtime_error);
    }
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(ledger.stages[i].load(), LedgerBatch::Freed) << i;
    }
    EXPECT_EQ(ledger.freedTwice.load(), 0);
}

// Batches decoded while the read goes on are merged on the caller without waiting, handed back
// to it, and never merged or freed again by the pipeline; Finish merges the rest.
TEST(FillPipelineBatches, BatchesMergedDuringTheReadComeBackToTheCallerOnce)
{
    constexpr std::size_t early = 40, late = 25;
    LedgerBatch::Ledger ledger(early + late);
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t mergedOnCaller = 0;
    const auto merge = [&](detail::FillBatch& batch) {
        static_cast<LedgerBatch&>(batch).Merge();
        mergedOnCaller += std::this_thread::get_id() == caller ? 1 : 0;
    };
    std::vector<std::unique_ptr<detail::FillBatch>> spare;
    {
        detail::FillPipeline pipeline(4);
        // Nothing submitted: nothing to merge, and no wait.
        pipeline.MergeDecoded(merge, spare);
        EXPECT_TRUE(spare.empty());
        for (std::size_t i = 0; i < early; ++i)
            pipeline.Submit(std::make_unique<LedgerBatch>(ledger, i), true);
        // The last few wait for the reader's next batches before a worker is woken for them.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (spare.size() < early - 8 && std::chrono::steady_clock::now() < deadline) {
            pipeline.MergeDecoded(merge, spare);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(spare.size(), early - 8);
        ASSERT_EQ(mergedOnCaller, spare.size());
        for (std::size_t i = early; i < early + late; ++i)
            pipeline.Submit(std::make_unique<LedgerBatch>(ledger, i), i + 1 < early + late);
        pipeline.Finish(merge);
    }
    EXPECT_EQ(mergedOnCaller, early + late);
    // The pipeline is gone; the batches handed back are still the caller's.
    std::size_t held = 0;
    for (std::size_t i = 0; i < early + late; ++i)
        held += ledger.stages[i].load() == LedgerBatch::Merged ? 1 : 0;
    EXPECT_EQ(held, spare.size());
    spare.clear();
    for (std::size_t i = 0; i < early + late; ++i)
        ASSERT_EQ(ledger.stages[i].load(), LedgerBatch::Freed) << i;
    EXPECT_EQ(ledger.freedBeforeMerge.load(), 0);
    EXPECT_EQ(ledger.freedTwice.load(), 0);
}

// A read wakes a worker for each full batch it hands over, up to its thread count; a last,
// partial batch is the reading thread's own.
TEST(FillPipelineBatches, AReadStartsNoMoreWorkersThanItHasFullBatches)
{
    struct Case {
        std::size_t full;
        bool partial;
        int workers;
    };
    for (const Case c : {Case{0, true, 0}, Case{1, false, 1}, Case{2, true, 2}, Case{3, false, 3},
                         Case{40, true, 4}}) {
        LedgerBatch::Ledger ledger(c.full + 1);
        detail::FillPipeline pipeline(4);
        for (std::size_t i = 0; i < c.full; ++i)
            pipeline.Submit(std::make_unique<LedgerBatch>(ledger, i), true);
        if (c.partial)
            pipeline.Submit(std::make_unique<LedgerBatch>(ledger, c.full), false);
        pipeline.Finish([](detail::FillBatch& batch) { static_cast<LedgerBatch&>(batch).Merge(); });
        EXPECT_EQ(pipeline.WorkersStarted(), c.workers) << c.full << " full batches";
    }
}

namespace {

// Holds the workers' batches until it opens (or a bound passes); the reading thread's own
// batches pass at once, each counted, and fail when asked to.
struct WorkerGate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::thread::id reader = std::this_thread::get_id();
    std::atomic<int> onReader{0};
    bool failOnReader = false;

    void Open()
    {
        {
            std::lock_guard guard(lock);
            open = true;
        }
        opened.notify_all();
    }
};

class GatedBatch final : public detail::FillBatch {
public:
    explicit GatedBatch(WorkerGate& gate) : gate_(gate) {}
    void Decode() override
    {
        if (std::this_thread::get_id() == gate_.reader) {
            gate_.onReader.fetch_add(1);
            if (gate_.failOnReader)
                throw std::runtime_error("bad batch");
            return;
        }
        std::unique_lock guard(gate_.lock);
        gate_.opened.wait_for(guard, std::chrono::seconds(20), [&] { return gate_.open; });
    }

private:
    WorkerGate& gate_;
};

} // namespace

// A read that runs far ahead of its workers decodes waiting batches itself: the batches in hand
// at once stay few however long the read, and every one is still merged once; a failure in one
// the reader decoded comes out of the merge, as a worker's does, and not out of Submit.
TEST(FillPipelineBatches, AReaderFarAheadOfItsWorkersDecodesBatchesItself)
{
    constexpr int threads = 4;
    constexpr int count = 200;
    for (const bool fail : {false, true}) {
        WorkerGate gate;
        gate.failOnReader = fail;
        int merged = 0;
        {
            detail::FillPipeline pipeline(threads);
            for (int i = 0; i < count; ++i)
                EXPECT_NO_THROW(pipeline.Submit(std::make_unique<GatedBatch>(gate), true));
            // Each worker holds one batch; of the rest no more than a few wait, the reader
            // decoded the others.
            EXPECT_GE(gate.onReader.load(), count - threads - 8 * threads) << fail;
            gate.Open();
            const auto finish = [&] { pipeline.Finish([&](detail::FillBatch&) { ++merged; }); };
            if (fail)
                EXPECT_THROW(finish(), std::runtime_error);
            else
                finish();
        }
        if (!fail) {
            EXPECT_EQ(merged, count);
        }
    }
}

namespace {

// The most threads the pool may hold in this program: one per usable CPU, or the most workers a
// fill here asks for (SetDecryptThreads).
std::uint64_t PoolThreadBound()
{
    return static_cast<std::uint64_t>(std::max(UsableCpuCount(), 3));
}

// Waits, for a bounded time, until done() holds.
bool WaitFor(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// Work handed over runs on a worker while the caller goes on: a task that waits for its caller
// does not hold the caller up, and the caller's next task runs too.
TEST(DecryptPoolWork, AHandedTaskRunsOnAWorkerWithoutTheCallerWaiting)
{
    std::atomic<bool> release{false};
    std::atomic<int> done{0};
    std::thread::id ranOn;
    RunOnDecryptPool([&] {
        WaitFor([&] { return release.load(); });
        ranOn = std::this_thread::get_id();
        done.fetch_add(1);
    });
    RunOnDecryptPool([&] { done.fetch_add(1); });
    EXPECT_LE(done.load(), 1);
    release = true;
    ASSERT_TRUE(WaitFor([&] { return done.load() == 2; }));
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

// A call that begins while another still holds the pool's threads queues its work behind them
// (its caller does it meanwhile) rather than starting threads of its own, which would then stay
// idle for the rest of the program.
TEST(DecryptPoolWork, OverlappingCallsStartNoThreadsBeyondTheCpus)
{
    const int cpus = UsableCpuCount();
    if (cpus < 2)
        GTEST_SKIP() << "one usable CPU: every call runs on its caller";
    const auto count = static_cast<std::size_t>(64 * cpus);
    std::atomic<bool> release{false};
    std::atomic<int> holding{0};
    std::thread first([&] {
        ForEachOnDecryptPool(count, [&](std::size_t i) {
            if (i % 32 != 0)
                return;
            holding.fetch_add(1);
            WaitFor([&] { return release.load(); });
        });
    });
    ASSERT_TRUE(WaitFor([&] { return holding.load() > 0; }));
    std::atomic<std::size_t> visited{0};
    ForEachOnDecryptPool(count, [&](std::size_t) { visited.fetch_add(1); });
    EXPECT_EQ(visited.load(), count);
    release = true;
    first.join();
    EXPECT_LE(detail::DecryptThreadsStarted(), PoolThreadBound());
}

// Small reads one after another, each starting as the last one's workers go back to the pool:
// the pool keeps to its bound.
TEST_F(NoteCache, ManySmallReadsKeepThePoolWithinItsBound)
{
    db_.BeginTrans();
    for (int i = 0; i < 40; ++i)
        Add(1, "note");
    db_.CommitTrans();
    for (int read = 0; read < 60; ++read) {
        Notes().Wipe();
        ASSERT_EQ(Texts(Category(1)).size(), 40);
        ASSERT_EQ(Notes().LastFillWorkers(), std::min(2, UsableCpuCount()));
    }
    EXPECT_LE(detail::DecryptThreadsStarted(), PoolThreadBound());
}

TEST_F(NoteCache, ReadsOfAnotherFileDropTheRows)
{
    Add(1, "apple");
    EXPECT_EQ(Texts(Category(1)), QStringList{"apple"});
    const QString other = dir_.file(QStringLiteral("other.kvn"));
    ASSERT_EQ(CreateDatabaseFile(other), 0);
    Database second = DBEngine::OpenDatabase(other);
    Notes().Sync(second, Category(1));
    EXPECT_EQ(Notes().Size(), 0u);
    second.Close();
}

TEST_F(NoteCache, TheSectionWipeReachesTheStore)
{
    Add(1, "apple");
    Texts(Category(1));
    ASSERT_EQ(Notes().Size(), 1u);
    WipeSectionCaches();
    EXPECT_EQ(Notes().Size(), 0u);
}

// The deep check counts every row of a section whose payload does not decrypt (a value of
// another row, a cut value) or that its section does not decode, over many batches on the
// workers; it leaves the cached rows as they were, and checks nothing without key material.
TEST_F(NoteCache, TheRecordCheckCountsUnreadableRowsAndLeavesTheCacheAlone)
{
    db_.BeginTrans();
    for (int i = 0; i < 100; ++i)
        Add(i % 3, "note");
    const std::int32_t a = Add(1, "apple");
    db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, 1, ?)"),
                {DbValue(1), DbValue(kNoteSection), DbValue(Cipher(a, "copied from another"))});
    const ByteString cut = Cipher(2, "cut short");
    db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, 1, ?)"),
                {DbValue(2), DbValue(kNoteSection), DbValue(cut.substr(0, cut.size() - 8))});
    Add(2, "bad: the section refuses it");
    db_.CommitTrans();
    Notes().SetDecryptThreads(3);
    EXPECT_EQ(Texts(Category(1)).size(), 36);
    const std::uint64_t decrypts = Notes().DecryptCount();

    EXPECT_EQ(CheckRecordPayloads(db_), (std::vector<UnreadableRows>{{kNoteSection, 3}}));
    EXPECT_EQ(RunRecordCheck(db_), (std::vector<UnreadableRows>{{kNoteSection, 3}}));
    EXPECT_EQ(Notes().Size(), 36u);
    EXPECT_EQ(Notes().DecryptCount(), decrypts);

    WipeMasterKeyMaterial();
    EXPECT_TRUE(CheckRecordPayloads(db_).empty());
}

// The check decrypts the rows of a key one after another with one key setup; a damaged row
// among sound ones of its key is still named, and only it: another row's value, a value cut
// short, one the section refuses, one whose key index was changed to the next one (it must not
// be opened with the key set up for its neighbours). Rows of a section no store reads and rows
// without a section are not the check's matter. The same file checked whole and in windows of a
// few rows (each checked while the next is read) gives the same counts.
// The check reads every page once, through a page cache of its own size; the connection's
// cache is as it was after it.
TEST_F(NoteCache, TheRecordCheckLeavesTheConnectionsPageCacheAsItWas)
{
    for (int i = 0; i < 50; ++i)
        Add(i % 3, "a note");
    db_.SetPageCacheKiB(8192);
    ASSERT_EQ(db_.PageCacheKiB(), 8192);
    EXPECT_TRUE(CheckRecordPayloads(db_).empty());
    EXPECT_EQ(db_.PageCacheKiB(), 8192);
}

TEST_F(NoteCache, TheRecordCheckNamesEachDamagedRowAmongItsKeysSoundOnes)
{
    const auto stored = [&](std::int32_t key, std::int32_t boundTo, const char* text,
                            std::uint16_t keyIndex) {
        db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, 1, ?)"),
                    {DbValue(key), DbValue(kNoteSection),
                     DbValue(EncryptFieldWithKeyIndex(boundTo, true, text, keyIndex, nullptr))});
    };
    db_.BeginTrans();
    std::int32_t key = 1;
    for (int i = 0; i < 1200; ++i, ++key)
        stored(key, key, "sound note", static_cast<std::uint16_t>(7 + i % 3));
    // Under key index 8, beside 400 sound rows of the same index.
    stored(key, key + 1, "the value of the next row", 8);
    ++key;
    const ByteString whole = EncryptFieldWithKeyIndex(key, true, "cut short", 8, nullptr);
    db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, 1, ?)"),
                {DbValue(key), DbValue(kNoteSection), DbValue(whole.substr(0, whole.size() - 8))});
    ++key;
    stored(key, key, "bad: the section refuses it", 8);
    ++key;
    ByteString moved = EncryptFieldWithKeyIndex(key, true, "its key index moved on", 7, nullptr);
    moved[1] = static_cast<char>(8);
    db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, 1, ?)"),
                {DbValue(key), DbValue(kNoteSection), DbValue(moved)});
    ++key;
    for (int i = 0; i < 300; ++i, ++key)
        stored(key, key, "sound note after them", static_cast<std::uint16_t>(7 + i % 3));
    const ByteString garbage("\x01\x02", 2);
    db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fEtx) VALUES (?, 250, ?)"),
                {DbValue(key), DbValue(garbage)});
    ++key;
    db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fEtx) VALUES (?, Null, ?)"),
                {DbValue(key), DbValue(garbage)});
    db_.CommitTrans();

    const std::vector<UnreadableRows> expected{{kNoteSection, 4}};
    EXPECT_EQ(CheckRecordPayloads(db_), expected);
    for (const std::size_t window : {std::size_t{1}, std::size_t{4096}, std::size_t{50000}})
        EXPECT_EQ(detail::CheckRecordPayloadsInWindows(db_, window), expected) << window;
    EXPECT_EQ(Notes().Size(), 0u);
}

namespace {

// A section whose rows carry a bound label (fT1) and a clear tag (fT5) beside the payload.
constexpr std::uint8_t kLabelSection = 202;

struct Labelled {
    QString Payload;
    std::optional<QString> Label; // nothing when fT1 is Null or does not open
    std::optional<QString> Tag;
};

QString Utf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::optional<QString> TextAt(const RowTexts& texts, std::size_t i)
{
    if (i >= texts.size() || !texts[i])
        return std::nullopt;
    return Utf8(*texts[i]);
}

RecordStore<Labelled>& LabelStore()
{
    static RecordStore<Labelled>& store = RegisterRecordStore([] {
        SectionRecordsSpec<Labelled> spec;
        spec.Section = kLabelSection;
        spec.Columns = {ClearColumn::fG1};
        spec.TextColumns = {QStringLiteral("fT1"), QStringLiteral("fT5")};
        spec.DecryptedTexts = 1;
        spec.DecodeRow = [](std::int32_t, const ClearValues&, std::string_view payload,
                            const RowTexts& texts) -> std::optional<Labelled> {
            if (payload.starts_with("bad"))
                return std::nullopt;
            return Labelled{Utf8(payload), TextAt(texts, 0), TextAt(texts, 1)};
        };
        spec.Decode = [](std::int32_t, const ClearValues&,
                         std::string_view payload) -> std::optional<Labelled> {
            return Labelled{Utf8(payload), std::nullopt, std::nullopt};
        };
        spec.Wipe = [](Labelled& row) { WipeString(row.Payload); };
        return spec;
    }());
    return store;
}

class LabelCache : public NoteCache {
protected:
    void SetUp() override
    {
        NoteCache::SetUp();
        LabelStore().Wipe();
        LabelStore().SetDecryptThreads(3);
    }
    void TearDown() override
    {
        LabelStore().Wipe();
        NoteCache::TearDown();
    }

    // A row of the section; the label encrypted for labelKey (the row's own key by default),
    // Null when label is null, and the tag Null when tag is null.
    std::int32_t AddLabelled(const char* payload, const char* label, const char* tag,
                             std::int32_t labelKey = 0)
    {
        const std::int32_t key = nextKey_++;
        const DbValue stored =
            label ? DbValue(Cipher(labelKey ? labelKey : key, label)) : DbValue();
        db_.Execute(
            QStringLiteral(
                "INSERT INTO tt (fPK, fSec, fG1, fEtx, fT1, fT5) VALUES (?, ?, 0, ?, ?, ?)"),
            {DbValue(key), DbValue(kLabelSection), DbValue(Cipher(key, payload)), stored,
             tag ? DbValue::FromText(QString::fromUtf8(tag)) : DbValue()});
        return key;
    }

    struct Expected {
        QString Payload;
        std::optional<QString> Label;
    };
    // Forty rows, over several batches: labels that open, a Null label, a label of another row
    // and a payload the section refuses.
    std::map<std::int32_t, std::optional<Expected>> AddRows()
    {
        std::map<std::int32_t, std::optional<Expected>> rows;
        db_.BeginTrans();
        for (int i = 0; i < 36; ++i) {
            const QByteArray payload = QByteArray("payload ") + QByteArray::number(i);
            const QByteArray label = QByteArray("label ") + QByteArray::number(i);
            rows[AddLabelled(payload.constData(), label.constData(), "t")] =
                Expected{QString::fromLatin1(payload), QString::fromLatin1(label)};
        }
        rows[AddLabelled("no label", nullptr, "t")] = Expected{QStringLiteral("no label"), {}};
        const std::int32_t first = rows.begin()->first;
        rows[AddLabelled("foreign label", "of another row", "t", first)] =
            Expected{QStringLiteral("foreign label"), {}};
        rows[AddLabelled("bad payload", "label", "t")] = std::nullopt;
        db_.CommitTrans();
        return rows;
    }
};

// The bound text columns are decrypted with the payloads on the workers: the decoder gets each
// label in clear, and nothing for a Null label or one that belongs to another row.
TEST_F(LabelCache, BoundTextsReachTheDecoderInClear)
{
    const auto rows = AddRows();
    LabelStore().Sync(db_, RecordScope());
    EXPECT_GT(LabelStore().LastFillWorkers(), 0);
    std::size_t seen = 0;
    LabelStore().ForEach(RecordScope(), [&](const CachedRecord<Labelled>& row) {
        ++seen;
        const auto& expected = rows.at(row.Key);
        ASSERT_EQ(row.Readable, expected.has_value()) << row.Key;
        if (!expected)
            return;
        EXPECT_EQ(row.Value.Payload, expected->Payload);
        EXPECT_EQ(row.Value.Label, expected->Label) << row.Key;
        EXPECT_EQ(row.Value.Tag, QStringLiteral("t"));
    });
    EXPECT_EQ(seen, rows.size());
}

// A read through the pipeline hands every row over once, decoded by the caller's function on
// the workers (nothing for a row it refuses), and leaves the cache as it was; without the text
// columns they are neither read nor decrypted.
TEST_F(LabelCache, AReadThroughHandsOverEveryRowAndKeepsNothing)
{
    const auto rows = AddRows();
    const std::uint64_t decrypts = LabelStore().DecryptCount();
    for (const bool withTexts : {true, false}) {
        std::map<std::int32_t, std::optional<QString>> taken;
        LabelStore().ReadThrough<QString>(
            db_, RecordScope(),
            [withTexts](std::int32_t, const ClearValues&, std::string_view payload,
                        const RowTexts& texts) -> std::optional<QString> {
                if (payload.starts_with("bad"))
                    return std::nullopt;
                EXPECT_EQ(texts.size(), withTexts ? 2u : 0u);
                return Utf8(payload) + QLatin1Char('|') +
                       TextAt(texts, 0).value_or(QStringLiteral("-"));
            },
            [](QString& text) { WipeString(text); },
            [&](std::int32_t key, std::optional<QString>& result) {
                EXPECT_FALSE(taken.contains(key)) << key;
                taken[key] = std::move(result);
            },
            withTexts);
        ASSERT_EQ(taken.size(), rows.size());
        for (const auto& [key, expected] : rows) {
            if (!expected) {
                EXPECT_FALSE(taken[key].has_value()) << key;
                continue;
            }
            const QString label =
                withTexts ? expected->Label.value_or(QStringLiteral("-")) : QStringLiteral("-");
            EXPECT_EQ(taken[key], expected->Payload + QLatin1Char('|') + label) << key;
        }
        EXPECT_EQ(LabelStore().Size(), 0u);
        EXPECT_EQ(LabelStore().DecryptCount(), decrypts);
    }
}

// Batches merged while the read goes on are filled again: a row whose text columns are Null,
// shorter or longer than those of the row read before it into the same place gets its own,
// on a first fill and on a refill that replaces some held rows.
TEST_F(LabelCache, RowsReadIntoBatchesUsedAgainKeepTheirOwnTexts)
{
    constexpr int kRows = 3000;
    const auto labelOf = [](int i, int round) -> std::optional<std::string> {
        if (i % 3 == 0)
            return std::nullopt;
        std::string label = "label " + std::to_string(i) + "/" + std::to_string(round);
        if (i % 5 == 0)
            label += std::string(200, 'x');
        return label;
    };
    const auto tagOf = [](int i) -> std::optional<std::string> {
        if (i % 4 == 0)
            return std::nullopt;
        return i % 2 == 1 ? "a tag long enough to live outside the string " + std::to_string(i)
                          : std::string("t");
    };
    std::vector<std::int32_t> keys;
    db_.BeginTrans();
    for (int i = 0; i < kRows; ++i) {
        const std::string payload = "payload " + std::to_string(i);
        const auto label = labelOf(i, 0);
        const auto tag = tagOf(i);
        keys.push_back(AddLabelled(payload.c_str(), label ? label->c_str() : nullptr,
                                   tag ? tag->c_str() : nullptr));
    }
    db_.CommitTrans();
    const auto check = [&](const std::map<std::int32_t, int>& rounds) {
        std::size_t seen = 0;
        LabelStore().ForEach(RecordScope(), [&](const CachedRecord<Labelled>& row) {
            const auto at = std::find(keys.begin(), keys.end(), row.Key);
            ASSERT_NE(at, keys.end()) << row.Key;
            const int i = static_cast<int>(at - keys.begin());
            const int round = rounds.contains(row.Key) ? rounds.at(row.Key) : 0;
            ++seen;
            ASSERT_TRUE(row.Readable) << i;
            EXPECT_EQ(row.Value.Payload, QString::fromStdString("payload " + std::to_string(i) +
                                                                (round ? " again" : "")))
                << i;
            const auto label = labelOf(i, round);
            EXPECT_EQ(row.Value.Label,
                      label ? std::optional(QString::fromStdString(*label)) : std::nullopt)
                << i;
            const auto tag = tagOf(i);
            EXPECT_EQ(row.Value.Tag,
                      tag ? std::optional(QString::fromStdString(*tag)) : std::nullopt)
                << i;
        });
        EXPECT_EQ(seen, keys.size());
    };

    const std::uint64_t decrypts = LabelStore().DecryptCount();
    LabelStore().Sync(db_, RecordScope());
    EXPECT_EQ(LabelStore().DecryptCount() - decrypts, static_cast<std::uint64_t>(kRows));
    check({});

    // Every seventh row rewritten: its payload and label change, and the refill decrypts those
    // alone.
    std::map<std::int32_t, int> rewritten;
    db_.BeginTrans();
    for (int i = 0; i < kRows; i += 7) {
        const std::int32_t key = keys[static_cast<std::size_t>(i)];
        const std::string payload = "payload " + std::to_string(i) + " again";
        const auto label = labelOf(i, 1);
        db_.Execute(QStringLiteral("UPDATE tt SET fEtx=?, fT1=? WHERE fPK=?"),
                    {DbValue(Cipher(key, payload.c_str())),
                     label ? DbValue(Cipher(key, label->c_str())) : DbValue(), DbValue(key)});
        rewritten[key] = 1;
    }
    db_.CommitTrans();
    LabelStore().Sync(db_, RecordScope());
    EXPECT_EQ(LabelStore().Size(), keys.size());
    EXPECT_EQ(LabelStore().DecryptCount() - decrypts,
              static_cast<std::uint64_t>(kRows + rewritten.size()));
    check(rewritten);
}

} // namespace
TEST_F(NoteCache, ASyncHandsItsLookEveryReadableRowOfTheScopeOnce)
{
    // Enough rows that the decrypt workers look at most of them.
    db_.BeginTrans();
    std::vector<std::int32_t> first;
    for (int i = 0; i < 60; ++i)
        first.push_back(Add(1, "note"));
    Add(1, "bad payload");
    Add(2, "other category");
    db_.CommitTrans();
    const auto looked = [&](const RecordScope& scope) {
        return Looked(scope, [](const CachedRecord<Note>& row) {
            EXPECT_TRUE(row.Readable);
            EXPECT_EQ(row.Value.Text, QStringLiteral("note")) << row.Key;
            EXPECT_EQ(row.Columns[0], 1);
        });
    };

    // The first fill, every row decrypted now.
    const std::uint64_t before = Notes().DecryptCount();
    EXPECT_EQ(looked(Category(1)), first);
    EXPECT_EQ(Notes().DecryptCount(), before + 61);
    // A refill after another connection's writes: the rows still current and the new ones.
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(first[3]),
                    {Cipher(first[3], "note")});
    OtherConnection("DELETE FROM tt WHERE fPK=" + std::to_string(first[5]));
    first.erase(first.begin() + 5);
    EXPECT_EQ(looked(Category(1)), first);
    EXPECT_EQ(Notes().DecryptCount(), before + 62);
    // The scope known complete: the cached rows alone.
    const std::uint64_t reads = Notes().ScopeReads();
    EXPECT_EQ(looked(Category(1)), first);
    EXPECT_EQ(Notes().ScopeReads(), reads);
    EXPECT_EQ(Notes().DecryptCount(), before + 62);
}

// A section larger than a run of looks: every readable row of the scope is looked at once,
// whether the scope was read before (its rows spread over the workers by the table's buckets) or
// is read again with most of its rows current (handed to the workers while the read goes on);
// a look that throws on a worker ends the Sync with its error and leaves the store usable.
TEST_F(NoteCache, ALookAtALargeSectionSeesEachRowOfItsScopeOnce)
{
    db_.BeginTrans();
    std::map<int, std::vector<std::int32_t>> byCategory;
    for (int i = 0; i < 1500; ++i) {
        const int category = i % 3;
        const std::int32_t key = Add(category, i % 250 == 7 ? "bad payload" : "note");
        if (i % 250 != 7)
            byCategory[category].push_back(key);
    }
    db_.CommitTrans();
    std::vector<std::int32_t> every;
    for (const auto& [category, keys] : byCategory)
        every.insert(every.end(), keys.begin(), keys.end());
    std::sort(every.begin(), every.end());

    const auto looked = [&](const RecordScope& scope, std::int32_t failAt = 0) {
        return Looked(scope, [failAt](const CachedRecord<Note>& row) {
            if (row.Key == failAt)
                throw std::runtime_error("look failed");
        });
    };

    Notes().Sync(db_, RecordScope());
    const std::uint64_t decrypted = Notes().DecryptCount();
    const std::uint64_t reads = Notes().ScopeReads();
    EXPECT_EQ(looked(RecordScope()), every);
    EXPECT_EQ(looked(Category(1)), byCategory[1]);
    EXPECT_EQ(Notes().ScopeReads(), reads);
    EXPECT_EQ(Notes().DecryptCount(), decrypted);

    // Another connection's write: the category is read again, one row decrypted, the rest current.
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(byCategory[2][10]),
                    {Cipher(byCategory[2][10], "note")});
    EXPECT_EQ(looked(Category(2)), byCategory[2]);
    EXPECT_EQ(Notes().ScopeReads(), reads + 1);
    EXPECT_EQ(Notes().DecryptCount(), decrypted + 1);

    // A failing look, while the scope is read again and once it is known complete.
    OtherConnection("UPDATE tt SET fR1=5 WHERE fPK=" + std::to_string(byCategory[0][0]));
    EXPECT_THROW(looked(Category(0), byCategory[0][300]), std::runtime_error);
    EXPECT_EQ(looked(Category(0)), byCategory[0]);
    EXPECT_THROW(looked(Category(0), byCategory[0][300]), std::runtime_error);
    EXPECT_EQ(looked(Category(0)), byCategory[0]);
    EXPECT_EQ(Texts(Category(0)).size(), byCategory[0].size() + 2);
}

// A list picks rows in its look on the threads that decode them and reads them in done: the
// rows handed over are the store's own, read now or earlier, also a row that replaces one the
// store held, and they hold what the store holds until done returns.
TEST_F(NoteCache, TheRowsALookPicksAreTheStoresOwnUntilDoneReturns)
{
    db_.BeginTrans();
    std::map<std::int32_t, QString> texts;
    for (int i = 0; i < 400; ++i) {
        const QByteArray text = QByteArray("note ") + QByteArray::number(i);
        texts[Add(i % 2, text.constData())] = QString::fromLatin1(text);
    }
    Add(1, "bad payload");
    db_.CommitTrans();

    const auto check = [&](const RecordScope& scope, int category) {
        ThreadLists<const CachedRecord<Note>*> picked;
        std::vector<const CachedRecord<Note>*> seen;
        Notes().SyncThen(
            db_, scope, [&](const CachedRecord<Note>& row) { picked.Add(&row); },
            [&] {
                seen = picked.Take();
                for (const CachedRecord<Note>* row : seen) {
                    ASSERT_TRUE(row->Readable);
                    EXPECT_EQ(row->Value.Text, texts.at(row->Key)) << row->Key;
                }
            });
        std::set<const CachedRecord<Note>*> held;
        Notes().ReadRows(scope, [&](const std::vector<const CachedRecord<Note>*>& rows) {
            for (const CachedRecord<Note>* row : rows)
                if (row->Readable)
                    held.insert(row);
        });
        EXPECT_EQ(std::set<const CachedRecord<Note>*>(seen.begin(), seen.end()), held);
        std::size_t expected = 0;
        for (const auto& [key, text] : texts)
            expected += category < 0 || key % 2 == category ? 1 : 0; // keys count up from even
        EXPECT_EQ(seen.size(), expected);
    };

    // The first fill: every row decrypted on the workers.
    check(RecordScope(), -1);
    // Read again after another connection replaced a row's payload.
    const std::int32_t replaced = texts.begin()->first;
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(replaced),
                    {Cipher(replaced, "changed")});
    texts[replaced] = QStringLiteral("changed");
    check(RecordScope(), -1);
    // The scope known complete: the cached rows alone, spread over the workers.
    const std::uint64_t reads = Notes().ScopeReads();
    check(Category(1), 1);
    check(RecordScope(), -1);
    EXPECT_EQ(Notes().ScopeReads(), reads);
}

// A look that asks for every row gets the rows that do not read too, on each way a row reaches
// it: decoded in the fill, found current in a read of a changed file, or held by a scope known
// complete. Current tells the last case, the one that reads nothing, from the others.
TEST_F(NoteCache, ALookForEveryRowGetsTheUnreadableRowsToo)
{
    db_.BeginTrans();
    std::set<std::int32_t> readable;
    std::set<std::int32_t> unreadable;
    for (int i = 0; i < 120; ++i) {
        const bool bad = i % 9 == 4;
        const std::int32_t key = Add(0, bad ? "bad payload" : "fine");
        (bad ? unreadable : readable).insert(key);
    }
    db_.CommitTrans();

    using Rows = RecordStore<Note>::LookRows;
    const auto looked = [&](Rows rows) {
        ThreadLists<std::pair<std::int32_t, bool>> picked;
        Notes().SyncThen(
            db_, Category(0),
            [&](const CachedRecord<Note>& row) {
                picked.Add({row.Key, row.Readable});
            },
            [] {}, rows);
        std::set<std::int32_t> good, bad;
        for (const auto& [key, isReadable] : picked.Take())
            EXPECT_TRUE((isReadable ? good : bad).insert(key).second) << key;
        return std::make_pair(good, bad);
    };
    const auto expectEvery = [&](const char* way) {
        SCOPED_TRACE(way);
        const auto [good, bad] = looked(Rows::All);
        EXPECT_EQ(good, readable);
        EXPECT_EQ(bad, unreadable);
    };

    EXPECT_FALSE(Notes().Current(db_, Category(0)));
    expectEvery("decoded in the first fill");
    EXPECT_TRUE(Notes().Current(db_, Category(0)));
    expectEvery("held by a scope known complete");
    EXPECT_EQ(looked(Rows::Readable), std::make_pair(readable, std::set<std::int32_t>()));

    const std::int32_t replaced = *readable.begin();
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(replaced),
                    {Cipher(replaced, "changed")});
    EXPECT_FALSE(Notes().Current(db_, Category(0)));
    expectEvery("found current in a read of a changed file");
    EXPECT_FALSE(Notes().Current(db_, Category(1)));
}

// The search's first pass fills the cache the lists read, hands over the hits alone, in the
// order of their keys, and makes a candidate only for a row whose texts hold the query.
TEST_F(NoteCache, TheSearchMatchesAsItFillsAndLeavesTheRowsForTheLists)
{
    db_.BeginTrans();
    std::vector<std::int32_t> hits;
    std::vector<std::int32_t> all;
    for (int i = 0; i < 50; ++i) {
        const bool hit = i % 7 == 3;
        all.push_back(Add(i % 2, hit ? "a NEEDLE in it" : "hay"));
        if (hit)
            hits.push_back(all.back());
    }
    Add(1, "bad needle");
    db_.CommitTrans();

    const std::uint64_t before = Notes().DecryptCount();
    std::atomic<int> made{0};
    const auto search = [&](const SearchVisitor& visit) {
        SearchStore(Notes(), db_, RecordScope(), visit,
                    Fields(Field{1, TypeTag::Text, &Note::Text}),
                    [&](const CachedRecord<Note>& row) -> std::optional<SearchCandidate> {
                        ++made;
                        SearchCandidate candidate;
                        candidate.Key = row.Key;
                        candidate.Item = row.Value.Text;
                        return candidate;
                    });
    };
    SearchQuery query;
    query.Text = QStringLiteral("needle");
    std::vector<std::int32_t> handed;
    QStringList texts;
    search(SearchVisitor(query, [&](SearchCandidate& candidate) {
        handed.push_back(candidate.Key);
        texts << candidate.Texts.at(0);
        return true;
    }));
    EXPECT_EQ(handed, hits);
    EXPECT_EQ(texts, QStringList(static_cast<int>(hits.size()), QStringLiteral("a NEEDLE in it")));
    EXPECT_EQ(made.load(), static_cast<int>(hits.size()));
    EXPECT_EQ(Notes().DecryptCount(), before + 51);

    // A list of a category reads nothing the search decrypted.
    const std::uint64_t reads = Notes().ScopeReads();
    EXPECT_EQ(Texts(Category(1)).size(), 26);
    EXPECT_EQ(Notes().ScopeReads(), reads);
    EXPECT_EQ(Notes().DecryptCount(), before + 51);

    // A visitor that tells no query is handed every readable row; false stops the handing.
    handed.clear();
    search([&](SearchCandidate& candidate) {
        handed.push_back(candidate.Key);
        return true;
    });
    EXPECT_EQ(handed, all);
    handed.clear();
    search([&](SearchCandidate& candidate) {
        handed.push_back(candidate.Key);
        return handed.size() < 3;
    });
    EXPECT_EQ(handed, std::vector<std::int32_t>(all.begin(), all.begin() + 3));
    EXPECT_EQ(Notes().DecryptCount(), before + 51);
}

// Many hits, found on several threads: each is handed over once, in the order of the keys, with
// its own texts, and a private hit only while private records are shown; what a failing make
// leaves is never handed over, and the error passes.
TEST_F(NoteCache, TheSearchMakesManyHitsInKeyOrder)
{
    db_.BeginTrans();
    std::vector<std::int32_t> hits;
    std::vector<std::int32_t> shownHits;
    for (int i = 0; i < 1500; ++i) {
        const bool hit = i % 3 != 0;
        const std::string text = (hit ? "needle " : "hay ") + std::to_string(i);
        const std::int32_t key = Add(i % 2, text.c_str());
        if (hit) {
            hits.push_back(key);
            if (key % 5 != 0)
                shownHits.push_back(key);
        }
    }
    db_.CommitTrans();

    // A fifth of the rows are private, by key.
    const auto make = [](const CachedRecord<Note>& row) -> std::optional<SearchCandidate> {
        SearchCandidate candidate;
        candidate.Key = row.Key;
        candidate.Private = row.Key % 5 == 0;
        candidate.Item = row.Value.Text;
        return candidate;
    };
    const auto search = [&](bool showPrivate) {
        SearchQuery query;
        query.Text = QStringLiteral("NEEDLE");
        query.ShowPrivate = showPrivate;
        std::vector<std::int32_t> handed;
        SearchStore(
            Notes(), db_, RecordScope(),
            SearchVisitor(query,
                          [&](SearchCandidate& candidate) {
                              handed.push_back(candidate.Key);
                              EXPECT_EQ(candidate.Texts.size(), 1u);
                              EXPECT_EQ(candidate.Item, candidate.Texts.at(0));
                              EXPECT_TRUE(candidate.Item.startsWith(QStringLiteral("needle ")))
                                  << candidate.Item.toStdString();
                              return true;
                          }),
            Fields(Field{1, TypeTag::Text, &Note::Text}), make);
        return handed;
    };
    // The first pass fills the store; the second finds it complete.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(search(true), hits) << pass;
        EXPECT_EQ(search(false), shownHits) << pass;
    }

    int handed = 0;
    std::atomic<int> made{0};
    EXPECT_THROW(SearchStore(Notes(), db_, RecordScope(), SearchVisitor([&](SearchCandidate&) {
                                 ++handed;
                                 return true;
                             }),
                             Fields(Field{1, TypeTag::Text, &Note::Text}),
                             [&](const CachedRecord<Note>& row) -> std::optional<SearchCandidate> {
                                 if (++made == 700)
                                     throw std::runtime_error("make failed");
                                 return make(row);
                             }),
                 std::runtime_error);
    EXPECT_EQ(handed, 0);
}

namespace {

// A section with private rows: a payload that starts with "private:" is a private note.
constexpr std::uint8_t kPrivateSection = 203;

struct PrivateNote {
    bool Private = false;
    QString Text;
    int Category = 0;
};

RecordStore<PrivateNote>& PrivateNotes()
{
    static RecordStore<PrivateNote>& store = RegisterRecordStore([] {
        SectionRecordsSpec<PrivateNote> spec;
        spec.Section = kPrivateSection;
        spec.Columns = {ClearColumn::fG1};
        spec.Decode = [](std::int32_t, const ClearValues& columns,
                         std::string_view payload) -> std::optional<PrivateNote> {
            return PrivateNote{
                payload.starts_with("private:"),
                QString::fromUtf8(payload.data(), static_cast<qsizetype>(payload.size())),
                columns[0]};
        };
        spec.ApplyColumns = [](const ClearValues& columns, PrivateNote& note) {
            note.Category = columns[0];
        };
        spec.Wipe = [](PrivateNote& note) { WipeString(note.Text); };
        spec.Hide = [](PrivateNote& note) {
            if (!note.Private)
                return false;
            WipeString(note.Text);
            return true;
        };
        return spec;
    }());
    return store;
}

class HiddenRows : public NoteCache {
protected:
    void SetUp() override
    {
        NoteCache::SetUp();
        PrivateNotes().Wipe();
        Session().ShowPrivate = false;
    }
    void TearDown() override
    {
        Session().ShowPrivate = false;
        PrivateNotes().Wipe();
        NoteCache::TearDown();
    }
    std::int32_t AddPrivate(int category, const char* text)
    {
        const std::int32_t key = nextKey_++;
        db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, ?, ?)"),
                    {DbValue(key), DbValue(kPrivateSection), DbValue(category),
                     DbValue(Cipher(key, text))});
        return key;
    }
    // What the store holds of a key: its text, "hidden" for a hidden row.
    QString Held(std::int32_t key)
    {
        QString held = QStringLiteral("none");
        PrivateNotes().ForEach(RecordScope(), [&](const CachedRecord<PrivateNote>& row) {
            if (row.Key == key)
                held = row.Hidden ? QStringLiteral("hidden:") + row.Value.Text : row.Value.Text;
        });
        return held;
    }
};

} // namespace

// Read while private records are hidden, a private row keeps its category and flag but no text,
// counts as read, and is never handed out as if it were the stored record.
TEST_F(HiddenRows, APrivateRowReadWhileHiddenKeepsNoTextAndIsNotHandedOut)
{
    const std::int32_t open = AddPrivate(1, "open note");
    const std::int32_t secret = AddPrivate(1, "private: the safe's code");
    PrivateNotes().Sync(db_, RecordScope());
    EXPECT_EQ(Held(open), QStringLiteral("open note"));
    EXPECT_EQ(Held(secret), QStringLiteral("hidden:"));
    PrivateNotes().ForEach(RecordScope(), [&](const CachedRecord<PrivateNote>& row) {
        EXPECT_TRUE(row.Readable) << row.Key;
        EXPECT_EQ(row.Value.Category, 1) << row.Key;
        EXPECT_EQ(row.Value.Private, row.Key == secret);
    });
    EXPECT_TRUE(PrivateNotes().Find(open).has_value());
    EXPECT_FALSE(PrivateNotes().Find(secret).has_value());
    EXPECT_TRUE(CheckRecordPayloads(db_).empty());

    // A row whose clear columns alone changed is decoded again rather than patched: it is hidden
    // as before, with its new category.
    db_.Execute(QStringLiteral("UPDATE tt SET fG1=2 WHERE fPK=?"), {DbValue(secret)});
    PrivateNotes().Sync(db_, RecordScope());
    EXPECT_EQ(Held(secret), QStringLiteral("hidden:"));

    // What a save puts is hidden likewise, and so is a Put of a row no read has seen.
    {
        RecordWriteGuard<PrivateNote> guard(PrivateNotes(), db_);
        const std::int32_t key = nextKey_++;
        const ByteString cipher = Cipher(key, "private: new");
        db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, 1, ?)"),
                    {DbValue(key), DbValue(kPrivateSection), DbValue(cipher)});
        guard.Put(key, ClearValues{1}, cipher,
                  PrivateNote{true, QStringLiteral("private: new"), 1});
        guard.Commit();
        EXPECT_EQ(Held(key), QStringLiteral("hidden:"));
        EXPECT_FALSE(PrivateNotes().Find(key).has_value());
    }

    // The search does not look in what a hidden row has lost.
    std::vector<std::int32_t> looked;
    std::mutex lock;
    PrivateNotes().Sync(db_, RecordScope(), [&](const CachedRecord<PrivateNote>& row) {
        if (row.Hidden)
            return;
        std::lock_guard guard(lock);
        looked.push_back(row.Key);
    });
    EXPECT_EQ(looked, std::vector<std::int32_t>{open});
}

// Once private records are shown again, the next Sync reads the hidden rows afresh, and only
// them, even though the scope was read whole and the file has not changed since.
TEST_F(HiddenRows, ShownAgainTheHiddenRowsAreReadInFull)
{
    const std::int32_t open = AddPrivate(1, "open note");
    const std::int32_t secret = AddPrivate(1, "private: the safe's code");
    PrivateNotes().Sync(db_, RecordScope());
    ASSERT_EQ(Held(secret), QStringLiteral("hidden:"));
    const std::uint64_t decrypts = PrivateNotes().DecryptCount();

    Session().ShowPrivate = true;
    PrivateNotes().Sync(db_, Category(1));
    EXPECT_EQ(Held(secret), QStringLiteral("private: the safe's code"));
    EXPECT_EQ(Held(open), QStringLiteral("open note"));
    EXPECT_EQ(PrivateNotes().DecryptCount(), decrypts + 1);
    const std::optional<CachedRecord<PrivateNote>> found = PrivateNotes().Find(secret);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Value.Text, QStringLiteral("private: the safe's code"));
    EXPECT_FALSE(found->Hidden);
}

namespace {

// A section whose lists show the first word of a note: the rest is decoded only for a read of
// whole records.
constexpr std::uint8_t kWordSection = 204;

RecordStore<Note>& Words()
{
    static RecordStore<Note>& store = RegisterRecordStore([] {
        SectionRecordsSpec<Note> spec;
        spec.Section = kWordSection;
        spec.Columns = {ClearColumn::fG1};
        const auto text = [](std::string_view payload) {
            return QString::fromUtf8(payload.data(), static_cast<qsizetype>(payload.size()));
        };
        spec.Decode = [text](std::int32_t, const ClearValues& columns,
                             std::string_view payload) -> std::optional<Note> {
            if (payload.starts_with("bad"))
                return std::nullopt;
            return Note{text(payload), columns[0]};
        };
        spec.DecodeListed = [text](std::int32_t, const ClearValues& columns,
                                   std::string_view payload) -> std::optional<Note> {
            if (payload.starts_with("bad"))
                return std::nullopt;
            return Note{text(payload.substr(0, payload.find(' '))), columns[0]};
        };
        spec.ApplyColumns = [](const ClearValues& columns, Note& note) {
            note.Category = columns[0];
        };
        spec.Wipe = [](Note& note) { WipeString(note.Text); };
        return spec;
    }());
    return store;
}

class ListedRows : public NoteCache {
protected:
    void SetUp() override
    {
        NoteCache::SetUp();
        Words().Wipe();
    }
    void TearDown() override
    {
        Words().Wipe();
        NoteCache::TearDown();
    }
    std::int32_t AddWords(int category, const char* text)
    {
        const std::int32_t key = nextKey_++;
        db_.Execute(
            QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, ?, ?)"),
            {DbValue(key), DbValue(kWordSection), DbValue(category), DbValue(Cipher(key, text))});
        return key;
    }
    // What the store holds of each key: its text, "+" after it for a whole record.
    std::map<std::int32_t, QString> Held()
    {
        std::map<std::int32_t, QString> held;
        Words().ForEach(RecordScope(), [&](const CachedRecord<Note>& row) {
            held[row.Key] = (row.Readable ? row.Value.Text : QStringLiteral("?")) +
                            (row.Whole ? QStringLiteral("+") : QString());
        });
        return held;
    }
};

} // namespace

// The lists' reads decode what they show; a read of whole records decodes those rows again,
// whole, once, and they stay so for every read after until the row changes.
TEST_F(ListedRows, AReadOfWholeRecordsDecodesTheListsRowsAgainOnce)
{
    const std::int32_t a = AddWords(1, "alpha one two");
    const std::int32_t b = AddWords(2, "beta three");
    const std::int32_t bad = AddWords(1, "bad payload");
    Words().Sync(db_, RecordScope());
    EXPECT_EQ(Held(), (std::map<std::int32_t, QString>{{a, "alpha"}, {b, "beta"}, {bad, "?+"}}));
    EXPECT_EQ(Words().DecryptCount(), 3u);
    EXPECT_FALSE(Words().Current(db_, Category(1), Decoded::Whole));
    EXPECT_TRUE(Words().Current(db_, Category(1)));

    // Whole records of one category: its readable row alone is decrypted again.
    Words().Sync(db_, Category(1), Decoded::Whole);
    EXPECT_EQ(Held(),
              (std::map<std::int32_t, QString>{{a, "alpha one two+"}, {b, "beta"}, {bad, "?+"}}));
    EXPECT_EQ(Words().DecryptCount(), 4u);
    EXPECT_TRUE(Words().Current(db_, Category(1), Decoded::Whole));
    EXPECT_FALSE(Words().Current(db_, RecordScope(), Decoded::Whole));

    // The lists' reads keep what is whole; a look for whole records finds every row whole.
    Words().Sync(db_, RecordScope());
    std::mutex lock;
    QStringList looked;
    Words().Sync(
        db_, RecordScope(),
        [&](const CachedRecord<Note>& row) {
            std::lock_guard guard(lock);
            looked << row.Value.Text + (row.Whole ? QStringLiteral("+") : QString());
        },
        Decoded::Whole);
    looked.sort();
    EXPECT_EQ(looked, (QStringList{"alpha one two+", "beta three+"}));
    EXPECT_EQ(Words().DecryptCount(), 5u);
    const std::uint64_t reads = Words().ScopeReads();
    Words().Sync(db_, Category(2), Decoded::Whole);
    Words().Sync(db_, RecordScope());
    EXPECT_EQ(Words().ScopeReads(), reads);

    // A row changed by another connection is read for the list as it now is, in part again.
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(b),
                    {Cipher(b, "gamma four")});
    Words().Sync(db_, RecordScope());
    EXPECT_EQ(Held(),
              (std::map<std::int32_t, QString>{{a, "alpha one two+"}, {b, "gamma"}, {bad, "?+"}}));
    const std::optional<CachedRecord<Note>> found = Words().Find(b);
    ASSERT_TRUE(found.has_value());
    EXPECT_FALSE(found->Whole);
    EXPECT_EQ(found->Value.Text, QStringLiteral("gamma"));
    Words().Sync(db_, RecordScope(), Decoded::Whole);
    EXPECT_EQ(Held()[b], QStringLiteral("gamma four+"));
    EXPECT_EQ(Words().DecryptCount(), 7u);

    // What a write puts is the whole record.
    {
        RecordWriteGuard<Note> guard(Words(), db_);
        const ByteString cipher = Cipher(a, "delta five");
        db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                    {DbValue(cipher), DbValue(a)});
        guard.Put(a, ClearValues{1}, cipher, Note{QStringLiteral("delta five"), 1});
        guard.Commit();
    }
    EXPECT_EQ(Held()[a], QStringLiteral("delta five+"));
}

namespace {

// A section whose lists show the first word of a note and whose search looks in the whole of it
// as stored; a note that begins with "private" is private.
constexpr std::uint8_t kSearchedSection = 205;

struct SearchedNote {
    QString Text;
    int Category = 0;
    bool Private = false;
};

RecordStore<SearchedNote>& SearchedNotes()
{
    static RecordStore<SearchedNote>& store = RegisterRecordStore([] {
        SectionRecordsSpec<SearchedNote> spec;
        spec.Section = kSearchedSection;
        spec.Columns = {ClearColumn::fG1};
        const auto decode = [](std::string_view payload, const ClearValues& columns,
                               bool listed) -> std::optional<SearchedNote> {
            if (payload.starts_with("bad"))
                return std::nullopt;
            const std::string_view shown = listed ? payload.substr(0, payload.find(' ')) : payload;
            return SearchedNote{
                QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size())), columns[0],
                payload.starts_with("private")};
        };
        spec.Decode = [decode](std::int32_t, const ClearValues& columns, std::string_view payload) {
            return decode(payload, columns, false);
        };
        spec.DecodeListed = [decode](std::int32_t, const ClearValues& columns,
                                     std::string_view payload) {
            return decode(payload, columns, true);
        };
        spec.ApplyColumns = [](const ClearValues& columns, SearchedNote& note) {
            note.Category = columns[0];
        };
        spec.Wipe = [](SearchedNote& note) { WipeString(note.Text); };
        spec.Hide = [](SearchedNote& note) {
            if (!note.Private)
                return false;
            WipeString(note.Text);
            return true;
        };
        spec.SearchTexts = [](std::string_view payload) {
            return SearchTextsOf(
                {QString::fromUtf8(payload.data(), static_cast<qsizetype>(payload.size()))});
        };
        return spec;
    }());
    return store;
}

class SearchedRows : public NoteCache {
protected:
    void SetUp() override
    {
        NoteCache::SetUp();
        SearchedNotes().Wipe();
        Session().ShowPrivate = true;
    }
    void TearDown() override
    {
        SearchedNotes().Wipe();
        Session().ShowPrivate = false;
        NoteCache::TearDown();
    }
    std::int32_t AddNote(int category, const char* text)
    {
        const std::int32_t key = nextKey_++;
        db_.Execute(QStringLiteral("INSERT INTO tt (fPK, fSec, fG1, fEtx) VALUES (?, ?, ?, ?)"),
                    {DbValue(key), DbValue(kSearchedSection), DbValue(category),
                     DbValue(Cipher(key, text))});
        return key;
    }
    // What a search's read hands its look of each key: the record's text, then "|" and its
    // search texts joined, or "-" for a row without them.
    std::map<std::int32_t, QString> Searched()
    {
        std::mutex lock;
        std::map<std::int32_t, QString> seen;
        SearchedNotes().Sync(
            db_, RecordScope(),
            [&](const CachedRecord<SearchedNote>& row) {
                const QString texts = row.Searched
                                          ? QStringList([&] {
                                                const std::vector<QString> strings =
                                                    SearchTextStrings(row.SearchTexts.View());
                                                return QStringList(strings.begin(), strings.end());
                                            }())
                                                .join(u'/')
                                          : QStringLiteral("-");
                std::lock_guard guard(lock);
                EXPECT_FALSE(seen.count(row.Key)) << row.Key;
                seen[row.Key] = row.Value.Text + u'|' + texts;
            },
            Decoded::Searched);
        return seen;
    }
};

} // namespace

// The lists' read decodes what they show and takes each readable row's texts from the payload it
// decrypts, once; the searches after it and the lists decrypt nothing and read no row.
TEST_F(SearchedRows, TheListTakesEachRowsTextsAndTheSearchesAfterItDecryptNothing)
{
    const std::int32_t a = AddNote(1, "alpha Käse und Brot");
    const std::int32_t b = AddNote(2, "beta ŒUVRES");
    const std::int32_t bad = AddNote(1, "bad payload");
    const std::uint64_t before = SearchedNotes().DecryptCount();
    SearchedNotes().Sync(db_, RecordScope());
    EXPECT_EQ(SearchedNotes().DecryptCount(), before + 3);
    EXPECT_TRUE(SearchedNotes().Current(db_, RecordScope(), Decoded::Searched));

    EXPECT_EQ(Searched(),
              (std::map<std::int32_t, QString>{{a, QStringLiteral("alpha|alpha Käse und Brot")},
                                               {b, QStringLiteral("beta|beta ŒUVRES")}}));
    EXPECT_EQ(SearchedNotes().DecryptCount(), before + 3) << "the list's decrypt took the texts";
    EXPECT_TRUE(SearchedNotes().Current(db_, RecordScope(), Decoded::Searched));
    EXPECT_TRUE(SearchedNotes().Current(db_, Category(1), Decoded::Searched));
    const std::optional<CachedRecord<SearchedNote>> held = SearchedNotes().Find(a);
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(held->Whole) << "still what the list shows";
    EXPECT_EQ(held->Value.Text, QStringLiteral("alpha"));
    EXPECT_FALSE(held->Searched) << "a copy leaves the texts behind";

    const std::uint64_t reads = SearchedNotes().ScopeReads();
    EXPECT_EQ(Searched().size(), 2u);
    SearchedNotes().Sync(db_, Category(2));
    EXPECT_EQ(SearchedNotes().DecryptCount(), before + 3);
    EXPECT_EQ(SearchedNotes().ScopeReads(), reads);
    (void)bad;

    // The search's own pass: the hits are found in the texts, and their Texts are those.
    SearchQuery query;
    query.Text = QStringLiteral("käse");
    query.ShowPrivate = true;
    std::vector<std::vector<QString>> hits;
    SearchStore(SearchedNotes(), db_, RecordScope(),
                SearchVisitor(query,
                              [&](SearchCandidate& c) {
                                  hits.push_back(c.Texts);
                                  WipeCandidate(c);
                                  return true;
                              }),
                [](const CachedRecord<SearchedNote>& row) -> std::optional<SearchCandidate> {
                    SearchCandidate candidate;
                    candidate.Key = row.Key;
                    candidate.Private = row.Value.Private;
                    return candidate;
                });
    EXPECT_EQ(hits, (std::vector<std::vector<QString>>{{QStringLiteral("alpha Käse und Brot")}}));
}

// A row changed by another program after the list is decoded anew for the search, texts and
// all; one whose clear columns alone changed keeps its record with the new columns and the
// texts the list took; one read while no key was loaded is read again.
TEST_F(SearchedRows, RowsChangedAfterTheListAreReadAsTheyNowAre)
{
    const std::int32_t a = AddNote(1, "alpha one");
    const std::int32_t b = AddNote(1, "beta two");
    const std::int32_t c = AddNote(1, "gamma three");
    const std::uint64_t before = SearchedNotes().DecryptCount();
    SearchedNotes().Sync(db_, RecordScope());
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(b),
                    {Cipher(b, "delta four")});
    OtherConnection("UPDATE tt SET fG1=2 WHERE fPK=" + std::to_string(c));
    EXPECT_EQ(Searched(),
              (std::map<std::int32_t, QString>{{a, QStringLiteral("alpha|alpha one")},
                                               {b, QStringLiteral("delta|delta four")},
                                               {c, QStringLiteral("gamma|gamma three")}}));
    EXPECT_EQ(SearchedNotes().DecryptCount(), before + 4) << "the changed payload alone again";
    SearchedNotes().ForEach(Category(2), [&](const CachedRecord<SearchedNote>& row) {
        EXPECT_EQ(row.Key, c);
        EXPECT_EQ(row.Value.Category, 2);
    });
    const std::optional<CachedRecord<SearchedNote>> changed = SearchedNotes().Find(b);
    ASSERT_TRUE(changed.has_value());
    EXPECT_EQ(changed->Value.Text, QStringLiteral("delta"));
    EXPECT_EQ(Searched().size(), 3u);
    EXPECT_EQ(SearchedNotes().DecryptCount(), before + 4);
}

// What a write puts keeps the search texts of the payload it was given, and the scopes stay
// complete; a Put without its payload leaves that row's texts to the next search, which decrypts
// it alone.
TEST_F(SearchedRows, AWriteKeepsItsRowsTextsOrLeavesThemToTheNextSearch)
{
    const std::int32_t a = AddNote(1, "alpha one");
    const std::int32_t b = AddNote(1, "beta two");
    ASSERT_EQ(Searched().size(), 2u);
    const auto put = [&](std::int32_t key, const char* text, bool withPayload) {
        RecordWriteGuard<SearchedNote> guard(SearchedNotes(), db_);
        const ByteString cipher = Cipher(key, text);
        db_.Execute(QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
                    {DbValue(cipher), DbValue(key)});
        guard.Put(key, ClearValues{1}, cipher, SearchedNote{QString::fromUtf8(text), 1, false},
                  withPayload ? std::optional<std::string_view>(text) : std::nullopt);
        guard.Commit();
    };
    put(a, "alpha changed", true);
    EXPECT_TRUE(SearchedNotes().Current(db_, RecordScope(), Decoded::Searched));
    const std::uint64_t decrypts = SearchedNotes().DecryptCount();
    EXPECT_EQ(Searched()[a], QStringLiteral("alpha changed|alpha changed"));
    EXPECT_EQ(SearchedNotes().DecryptCount(), decrypts);

    put(b, "beta changed", false);
    EXPECT_FALSE(SearchedNotes().Current(db_, RecordScope(), Decoded::Searched));
    EXPECT_TRUE(SearchedNotes().Current(db_, RecordScope()));
    EXPECT_EQ(Searched()[b], QStringLiteral("beta changed|beta changed"));
    EXPECT_EQ(SearchedNotes().DecryptCount(), decrypts + 1);
}

// Read while private records are hidden, a private row gets no search texts and the search does
// not look at it; shown again, it is read in full, texts and all.
TEST_F(SearchedRows, AHiddenRowGetsNoTexts)
{
    const std::int32_t open = AddNote(1, "open words");
    const std::int32_t secret = AddNote(1, "private words");
    Session().ShowPrivate = false;
    SearchedNotes().Sync(db_, RecordScope());
    EXPECT_EQ(Searched(),
              (std::map<std::int32_t, QString>{{open, QStringLiteral("open|open words")},
                                               {secret, QStringLiteral("|-")}}));
    Session().ShowPrivate = true;
    EXPECT_EQ(Searched()[secret], QStringLiteral("private|private words"));
}

// Every text the search took is overwritten before its room is given back: as a row is
// replaced, and at the wipe; and its mappings go back to the system with the last of them, but
// for the one each decrypt worker is filling.
TEST_F(SearchedRows, TheTextsAreOverwrittenWhereverTheyGo)
{
    const std::size_t mapped = SecretArenaMappedBytes();
    std::vector<std::int32_t> keys;
    for (int i = 0; i < 300; ++i)
        keys.push_back(AddNote(i % 3, "note zQxV words"));
    ASSERT_EQ(Searched().size(), 300u);
    EXPECT_GT(SecretArenaMappedBytes(), mapped);
    std::map<std::int32_t, std::string_view> places;
    SearchedNotes().ForEach(RecordScope(), [&](const CachedRecord<SearchedNote>& row) {
        places[row.Key] = row.SearchTexts.View();
        ASSERT_NE(row.SearchTexts.View().find("zQxV"), std::string_view::npos);
    });
    // A place is looked at while its mapping is there; one that went took its bytes with it.
    const auto stillMapped = [](std::string_view place) {
        const long page = sysconf(_SC_PAGESIZE);
        const auto start =
            reinterpret_cast<std::uintptr_t>(place.data()) & ~static_cast<std::uintptr_t>(page - 1);
        unsigned char resident = 0;
        return mincore(reinterpret_cast<void*>(start), 1, &resident) == 0;
    };
    const auto wiped = [](std::string_view place) {
        return std::all_of(place.begin(), place.end(), [](char c) { return c == 0; });
    };
    // Replaced by another program's write: the old texts go at the next read.
    OtherConnection("UPDATE tt SET fEtx=? WHERE fPK=" + std::to_string(keys[0]),
                    {Cipher(keys[0], "note changed")});
    SearchedNotes().Sync(db_, RecordScope());
    ASSERT_TRUE(stillMapped(places[keys[0]]));
    EXPECT_TRUE(wiped(places[keys[0]]));
    EXPECT_FALSE(wiped(places[keys[1]]));
    SearchedNotes().Wipe();
    std::size_t looked = 0;
    for (const auto& [key, place] : places) {
        if (!stillMapped(place))
            continue;
        ++looked;
        EXPECT_TRUE(wiped(place)) << key;
    }
    // The workers' own mappings stay, a few texts of this size fill none of them.
    EXPECT_EQ(looked, places.size());
    EXPECT_LE(SecretArenaMappedBytes(),
              mapped + static_cast<std::size_t>(UsableCpuCount() + 1) * (std::size_t{4} << 20));
}
