/*
 * Keeps decrypted transactions in memory by fPK, so that a scope of budget and days is decrypted
 * once and then served from memory. Sync compares the database's change count with the one it last
 * saw, reads the scope again if needed, and decrypts only rows whose ciphertext hash is new, on
 * several threads. ForEach and Find then read what Sync left. A writer calls BeginWrite, writes
 * the table, calls Put or Erase and then EndWrite, which keeps the cache current without a new
 * read. The cache's state is guarded by lock_, and texts are overwritten before their rows are
 * dropped.
 */
#include "budget/TransactionCache.h"

#include "storage/FieldCodec.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <string_view>
#include <thread>

namespace kv {
namespace {

// A scope no wider than this many days is read along the day index; wider ones along the budget.
constexpr std::int32_t kNarrowScopeDays = 92;
// Fewer rows than this are not worth starting threads for.
constexpr std::size_t kParallelThreshold = 48;
// Days per piece when a short scope is read in pieces.
constexpr std::int64_t kPieceDays = 4;

std::size_t CipherHashOf(std::string_view cipher)
{
    return std::hash<std::string_view>{}(cipher);
}

// A negative budget in the scope matches every budget, and both end days belong to the scope.
bool InScope(const CachedRow& row, const CacheScope& scope)
{
    return (scope.Budget < 0 || row.Budget == scope.Budget) && row.DayNumber >= scope.FromDay &&
           row.DayNumber <= scope.ToDay;
}

struct ReadRow {
    CachedRow Row;
    ByteString Cipher;
};

// The clear columns of the current row of a scope read.
CachedRow ColumnsOf(const Recordset& rs)
{
    CachedRow row;
    // The column positions follow the SELECT list in OpenScope; a change there must be repeated
    // here and for the cipher, column 6, in Sync.
    row.Transaction.Key = static_cast<std::int32_t>(rs.Value(0).AsInteger());
    row.Budget = static_cast<std::uint8_t>(rs.Value(1).AsInteger());
    row.Transaction.Category = static_cast<std::int16_t>(rs.Value(2).AsInteger());
    row.MaskedKind = static_cast<std::int32_t>(rs.Value(3).AsInteger());
    row.DayNumber = static_cast<std::int32_t>(rs.Value(4).AsInteger());
    row.Transaction.HasNote = rs.Value(5).AsBool();
    return row;
}

// Refreshes the clear columns of a row whose ciphertext has not changed; the decrypted fields and
// the hash stay.
void CopyColumns(const CachedRow& from, CachedRow& to)
{
    to.Budget = from.Budget;
    to.MaskedKind = from.MaskedKind;
    to.DayNumber = from.DayNumber;
    to.Transaction.Category = from.Transaction.Category;
    to.Transaction.HasNote = from.Transaction.HasNote;
}

Recordset OpenScope(Database& db, const CacheScope& scope)
{
    const QString columns = QStringLiteral("SELECT fPK, fSub, fG1, fR2, fR3, fF2, fEtx FROM tt ");
    const DbParams range{DbValue(scope.FromDay), DbValue(scope.ToDay)};
    if (scope.Budget < 0)
        return db.OpenRecordset(columns + QStringLiteral("WHERE fSec=17 And (fR3 Between ? And ?)"),
                                dbOpenSnapshot, range);
    // Which index the engine walks is steered by keeping the other columns out of it ("+0"): a
    // month is a small part of the day index, a long period a small part of the budget index.
    const bool narrow = static_cast<std::int64_t>(scope.ToDay) - scope.FromDay <= kNarrowScopeDays;
    const QString where =
        narrow ? QStringLiteral("WHERE fSec+0=17 And fSub+0=? And (fR3 Between ? And ?)")
               : QStringLiteral("WHERE fSec+0=17 And fSub=? And (fR3 Between ? And ?)");
    return db.OpenRecordset(columns + where, dbOpenSnapshot,
                            {DbValue(scope.Budget), range[0], range[1]});
}

// The parts a scope is read in: a short range in a few pieces, so that decrypting the first
// rows overlaps reading the next ones.
std::vector<CacheScope> SplitScope(const CacheScope& scope)
{
    // The end days are inclusive, hence the + 1, and 64 bits keep a scope with extreme ends from
    // overflowing.
    const std::int64_t width = static_cast<std::int64_t>(scope.ToDay) - scope.FromDay + 1;
    if (scope.Budget < 0 || width > kNarrowScopeDays || width < 2 * kPieceDays)
        return {scope};
    // Days 100 to 109 become 100-103, 104-107 and 108-109. The pieces neither overlap nor leave
    // gaps, so no row is read twice or missed.
    std::vector<CacheScope> parts;
    for (std::int64_t from = scope.FromDay; from <= scope.ToDay; from += kPieceDays) {
        const std::int64_t to = std::min<std::int64_t>(from + kPieceDays - 1, scope.ToDay);
        parts.push_back(
            {scope.Budget, static_cast<std::int32_t>(from), static_cast<std::int32_t>(to)});
    }
    return parts;
}

// Decrypts rows on worker threads while the caller is still reading more of them. The workers
// start with the first rows that make them worth it; Finish lets the caller's thread help and
// waits for the rest.
class DecryptPipeline {
public:
    DecryptPipeline(int threads, std::function<void(ReadRow&)> work)
        : work_(std::move(work)), threads_(threads > 0 ? threads : HardwareThreads())
    {
    }
    // Rows that never reached the cache (a read that failed half-way) are overwritten.
    ~DecryptPipeline()
    {
        // The workers must have stopped before the rows are overwritten. After a normal Finish
        // this second call finds the queue used up and returns at once.
        Finish();
        for (ReadRow& job : jobs_)
            WipeTransaction(job.Row.Transaction);
    }
    DecryptPipeline(const DecryptPipeline&) = delete;
    DecryptPipeline& operator=(const DecryptPipeline&) = delete;

    // To be called from one thread only: jobs_.size() and workers_ are read below without the
    // lock, which works because no worker changes them.
    void Add(ReadRow row)
    {
        {
            std::lock_guard guard(lock_);
            jobs_.push_back(std::move(row));
        }
        // The eighth row starts threads_ - 1 workers, the caller's own thread being the last one.
        // With fewer rows, or a single thread, everything is decrypted inside Finish.
        if (workers_.empty() && threads_ > 1 && jobs_.size() >= kWorkerStart) {
            for (int t = 1; t < threads_; ++t)
                workers_.emplace_back([this] { Run(); });
        } else if (!workers_.empty()) {
            ready_.notify_one();
        }
    }

    std::deque<ReadRow>& Finish()
    {
        {
            std::lock_guard guard(lock_);
            done_ = true;
        }
        // Wakes every waiting worker, so that those with no job left see done_ and end.
        ready_.notify_all();
        Run();
        // A worker may still be busy with its last row when Run returns here, so the rows are
        // complete only after the join.
        workers_.clear(); // joins
        return jobs_;
    }

private:
    static constexpr std::size_t kWorkerStart = 8;

    static int HardwareThreads()
    {
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    }

    void Run()
    {
        for (;;) {
            ReadRow* job = nullptr;
            {
                std::unique_lock guard(lock_);
                ready_.wait(guard, [this] { return next_ < jobs_.size() || done_; });
                // Reached with no job left only when done_ is set, so rows still queued at Finish
                // are worked off first.
                if (next_ >= jobs_.size())
                    return;
                job = &jobs_[next_++];
            }
            // Runs outside the lock, so rows are decrypted side by side while Add appends more.
            work_(*job);
        }
    }

    std::function<void(ReadRow&)> work_;
    const int threads_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<ReadRow> jobs_; // elements stay where they are while more are appended
    std::size_t next_ = 0;
    bool done_ = false;
    // Declared last and so destroyed first, before the lock and the queue its threads use.
    std::vector<std::jthread> workers_;
};

} // namespace

// SQLite's total_changes() counts the rows changed through this connection since it was opened, so
// an unchanged number means that no insert, update or delete ran over it in between.
std::int64_t DatabaseChangeCount(Database& db)
{
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT total_changes()"), dbOpenSnapshot);
    return rs.Eof() ? -1 : rs.Value(0).AsInteger();
}

// Calls body once for each index below count and returns when all calls are done. With several
// threads the order is open and calls overlap, so body must not rely on either.
void ParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body)
{
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // One thread per 24 items plus one, up to the limit: 48 items give 3 threads, 100 give 5.
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads),
                                                      count / (kParallelThreshold / 2) + 1);
    if (workers <= 1 || count < kParallelThreshold) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    // Each thread draws its next index from this counter, so no index is handed out twice and slow
    // items do not hold up a fixed share.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            body(i);
    };
    std::vector<std::jthread> pool;
    pool.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t)
        pool.emplace_back(work);
    // The caller's thread takes part; the pool then joins at the end of the scope, before the
    // counter and the lambda it uses go away.
    work();
}

// Expects lock_ to be held. Keys of one database mean nothing in another, so a change of name
// empties the cache.
void TransactionCache::AttachLocked(Database& db)
{
    if (database_ != db.Name()) {
        WipeLocked();
        database_ = db.Name();
    }
}

// One recorded scope has to cover the whole request; neighbours are not joined. Days 1-31 and
// 32-59 do not cover 20-40, which is then read again.
bool TransactionCache::CoveredLocked(const CacheScope& scope) const
{
    return std::any_of(complete_.begin(), complete_.end(), [&](const CacheScope& s) {
        return (s.Budget < 0 || s.Budget == scope.Budget) && s.FromDay <= scope.FromDay &&
               s.ToDay >= scope.ToDay;
    });
}

// Brings the cached rows of the scope up to date. It holds lock_ throughout, so other callers wait
// until reading and decrypting are finished.
void TransactionCache::Sync(Database& db, const CacheScope& scope)
{
    std::lock_guard guard(lock_);
    AttachLocked(db);
    const Version version = DatabaseChangeCount(db);
    if (version != version_) {
        // Only the claim of completeness is dropped; the rows stay, so that those with an
        // unchanged hash need no decryption.
        complete_.clear();
        version_ = version;
    }
    if (CoveredLocked(scope))
        return;

    // Read once, so that all rows of this pass are marked alike. Without a key the scope is not
    // recorded as complete, and the next Sync reads it again.
    const bool keyLoaded = MasterKeyLoaded();
    // The work touches only its own job and never rows_, which this thread goes on reading
    // meanwhile.
    DecryptPipeline pipeline(threads_, [keyLoaded](ReadRow& job) {
        CachedRow& row = job.Row;
        ByteString payload = FieldCodec(row.Transaction.Key, FieldMode::DecryptBound, job.Cipher);
        row.Readable = DecodeTransactionPayload(payload, row.Transaction);
        // Marks a row tried without the key, so that a later Sync decrypts it although its hash is
        // the same.
        row.KeyMissing = !keyLoaded;
        WipeString(payload);
    });
    std::vector<std::int32_t> seen;
    for (const CacheScope& part : SplitScope(scope)) {
        Recordset rs = OpenScope(db, part);
        for (; !rs.Eof(); rs.MoveNext()) {
            CachedRow columns = ColumnsOf(rs);
            const std::int32_t key = columns.Transaction.Key;
            seen.push_back(key);
            ByteString cipher = rs.Value(6).AsBytes();
            columns.CipherHash = CipherHashOf(cipher);
            const auto it = rows_.find(key);
            // The same ciphertext means the same payload, so only the clear columns, such as a
            // changed category, are taken over.
            if (it != rows_.end() && it->second.CipherHash == columns.CipherHash &&
                !it->second.KeyMissing) {
                CopyColumns(columns, it->second);
                continue;
            }
            pipeline.Add({std::move(columns), std::move(cipher)});
        }
    }

    std::deque<ReadRow>& decrypted = pipeline.Finish();
    decrypts_ += decrypted.size();
    // Merged only now that the workers have ended, so rows_ is changed by this thread alone.
    for (ReadRow& job : decrypted) {
        const std::int32_t key = job.Row.Transaction.Key;
        auto [it, added] = rows_.try_emplace(key);
        if (!added)
            WipeTransaction(it->second.Transaction);
        it->second = std::move(job.Row);
    }

    // Rows of the scope that the read did not return are gone (or moved out of it).
    std::sort(seen.begin(), seen.end());
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (InScope(it->second, scope) &&
            !std::binary_search(seen.begin(), seen.end(), it->first)) {
            WipeTransaction(it->second.Transaction);
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }

    // What is read inside an open transaction may still be rolled back.
    if (keyLoaded && db.TransactionLevel() == 0)
        complete_.push_back(scope);
}

// Goes through all cached rows, in the map's order and not by date. visit runs with lock_ held, so
// it should not call back into the cache, and the row it is given must not be kept by reference.
void TransactionCache::ForEach(const CacheScope& scope,
                               const std::function<void(const CachedRow&)>& visit) const
{
    std::lock_guard guard(lock_);
    for (const auto& [key, row] : rows_)
        if (InScope(row, scope))
            visit(row);
}

std::optional<CachedRow> TransactionCache::Find(std::int32_t key) const
{
    std::lock_guard guard(lock_);
    const auto it = rows_.find(key);
    if (it == rows_.end())
        return std::nullopt;
    CachedRow copy = it->second;
    // Plain copies share text buffers with the cached row; detaching lets the caller's copy
    // outlive a wipe of the cache.
    copy.Transaction = DetachedCopy(it->second.Transaction);
    return copy;
}

TransactionCache::WriteTicket TransactionCache::BeginWrite(Database& db)
{
    std::lock_guard guard(lock_);
    AttachLocked(db);
    WriteTicket ticket;
    // Valid only if the count still equals the one last synced. Otherwise something else has
    // changed the database, and taking over the new count after the write would hide that change
    // from Sync.
    ticket.Valid = !complete_.empty() && DatabaseChangeCount(db) == version_;
    return ticket;
}

void TransactionCache::Put(CachedRow row)
{
    std::lock_guard guard(lock_);
    const std::int32_t key = row.Transaction.Key;
    auto [it, added] = rows_.try_emplace(key);
    if (!added)
        WipeTransaction(it->second.Transaction);
    // The row may still share its texts with the writer's transaction, and wiping either side must
    // not blank the other.
    row.Transaction = DetachedCopy(row.Transaction);
    it->second = std::move(row);
}

void TransactionCache::Erase(std::int32_t key)
{
    std::lock_guard guard(lock_);
    const auto it = rows_.find(key);
    if (it == rows_.end())
        return;
    WipeTransaction(it->second.Transaction);
    rows_.erase(it);
}

// With a valid ticket the rise in the count is put down to the caller's own write: if version_ was
// 120 and the write changed one row, it becomes 121 and the next Sync of a covered scope reads
// nothing. Inside an open transaction the write may be rolled back, so coverage is dropped
// instead.
void TransactionCache::EndWrite(Database& db, const WriteTicket& ticket)
{
    std::lock_guard guard(lock_);
    if (ticket.Valid && db.TransactionLevel() == 0 && database_ == db.Name())
        version_ = DatabaseChangeCount(db);
    else
        complete_.clear();
}

// Forces the next Sync to read its scope again; the rows stay and are reused where their hash
// still matches.
void TransactionCache::Invalidate()
{
    std::lock_guard guard(lock_);
    complete_.clear();
}

// Expects lock_ to be held. Clearing the name as well makes the next AttachLocked start afresh,
// even for the same database.
void TransactionCache::WipeLocked()
{
    for (auto& [key, row] : rows_)
        WipeTransaction(row.Transaction);
    rows_ = {};
    complete_.clear();
    version_ = -1;
    database_.clear();
}

void TransactionCache::Wipe()
{
    std::lock_guard guard(lock_);
    WipeLocked();
}

void TransactionCache::SetDecryptThreads(int threads)
{
    std::lock_guard guard(lock_);
    // 0 leaves the number to the hardware, and negative values count as 0. With 1, Sync's own
    // thread decrypts everything.
    threads_ = std::max(0, threads);
}

int TransactionCache::DecryptThreads() const
{
    std::lock_guard guard(lock_);
    return threads_;
}

std::size_t TransactionCache::Size() const
{
    std::lock_guard guard(lock_);
    return rows_.size();
}

// Counts rows handed to decryption, unreadable ones included; Wipe does not reset it.
std::uint64_t TransactionCache::DecryptCount() const
{
    std::lock_guard guard(lock_);
    return decrypts_;
}

TransactionCache& BudgetCache()
{
    static TransactionCache cache;
    return cache;
}

void WipeBudgetCache()
{
    BudgetCache().Wipe();
}

} // namespace kv
