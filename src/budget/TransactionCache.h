#pragma once
// Decrypted transactions kept in memory while the database is open and unlocked, so that the
// month list and the balances are computed without decrypting every row again (each field
// decrypt costs a Blowfish key setup). WipeBudgetCache overwrites and drops all of it; the
// shell calls it at close, at lock and at the idle time-out (through WipeSectionCaches once
// InitBudgetModule has registered it).
//
// Consistency: a row is trusted only while its fEtx is unchanged (a hash of the ciphertext is
// kept; every save writes a new IV), and its clear columns are read again with every scope read.
// A scope (a budget and a range of day numbers) is known complete until anything is written to
// the file by anyone: the connection's change counter is compared before each use. Writes made
// through this library update the cache and keep it valid.
//
// Threads: the first decrypt of many rows runs on every core; the cache itself is used from one
// thread at a time (a mutex guards it).
#include "budget/BudgetTransaction.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kv {

// The rows of one budget (or of every budget, -1) from one day number to another, both included.
struct CacheScope {
    int Budget = -1;
    std::int32_t FromDay = INT32_MIN;
    std::int32_t ToDay = INT32_MAX;
};

// A row as the cache keeps it.
struct CachedRow {
    std::uint8_t Budget = 0;       // fSub
    std::int32_t MaskedKind = 0;   // fR2
    std::int32_t DayNumber = 0;    // fR3
    std::size_t CipherHash = 0;    // of fEtx
    bool Readable = false;         // the payload decrypted and read
    bool KeyMissing = false;       // read while no key was loaded: decrypted again later
    BudgetTransaction Transaction; // Key, Category and HasNote from the row's columns
};

class TransactionCache {
public:
    TransactionCache() = default;
    TransactionCache(const TransactionCache&) = delete;
    TransactionCache& operator=(const TransactionCache&) = delete;

    // Brings every row of the scope up to date: unless the scope is known complete and unchanged,
    // reads its rows from tt, decrypts those that are new or changed (spread over the cores) and
    // drops rows that are gone. DaoError passes.
    void Sync(Database& db, const CacheScope& scope);

    // Calls visit for every cached row in the scope, in no particular order; complete right after
    // a Sync of that scope. visit must not call back into the cache.
    void ForEach(const CacheScope& scope, const std::function<void(const CachedRow&)>& visit) const;
    // A copy of the cached row of a key.
    std::optional<CachedRow> Find(std::int32_t key) const;

    // For writes made through this library: BeginWrite before the first statement and EndWrite
    // after the last one succeeded, with the rows changed by then put or erased in between.
    struct WriteTicket {
        bool Valid = false;
    };
    WriteTicket BeginWrite(Database& db);
    void Put(CachedRow row);
    void Erase(std::int32_t key);
    void EndWrite(Database& db, const WriteTicket& ticket);
    // Forgets which scopes are complete (after a write that failed half-way).
    void Invalidate();

    // Overwrites every decrypted text and amount, then drops every row.
    void Wipe();

    // Worker threads for the decrypt of many rows; 0 (the default) uses every core.
    void SetDecryptThreads(int threads);
    int DecryptThreads() const;

    // For tests and measurements.
    std::size_t Size() const;
    std::uint64_t DecryptCount() const;

private:
    using Version = std::int64_t;
    void AttachLocked(Database& db);
    void WipeLocked();
    bool CoveredLocked(const CacheScope& scope) const;

    mutable std::mutex lock_;
    QString database_; // the path the rows belong to
    Version version_ = -1;
    std::vector<CacheScope> complete_;
    std::unordered_map<std::int32_t, CachedRow> rows_;
    std::uint64_t decrypts_ = 0;
    int threads_ = 0;
};

// The program's one cache of budget transactions.
TransactionCache& BudgetCache();
void WipeBudgetCache();

// The connection's count of written rows: it changes with every write by anyone.
std::int64_t DatabaseChangeCount(Database& db);

// Runs body(i) for every i below count, on several threads when there are many (threads 0: one
// per core). Returns when all are done.
void ParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body);

} // namespace kv
