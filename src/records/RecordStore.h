#pragma once
// The one cache of decrypted records, shared by every section: rows of table tt kept decrypted
// and decoded in memory while the database is open and unlocked, so that lists, sums and the
// search do not decrypt every row again (each field decrypt costs a key setup).
//
// This file owns each section's rows (RecordStore), what a section tells the cache about them
// (SectionRecordsSpec) and the writes kept in step with them (RecordWriteGuard). The scopes of a
// read are in records/RecordScope.h, the decrypt workers and the fill pipeline in
// records/FillPipeline.h, and the list of every store, with the one wipe and the deep check, in
// records/RecordRegistry.h.
//
// A section plugs in once, with RegisterRecordStore, and gets its RecordStore:
//   - its section code (fSec): the store holds only rows of that section;
//   - the clear columns it keeps with every row (ClearColumn, at most MaxClearColumns, in an
//     order of its choice; ClearValues holds them in that order), among them every column its
//     scopes narrow by;
//   - Decode: the row's key, clear columns and decrypted payload -> its record, or nothing when
//     the payload cannot be read (the row is kept as unreadable: it still counts and filters on
//     its clear columns);
//   - ApplyColumns (optional): puts changed clear columns into an already decoded record, so a
//     row whose clear columns alone changed is not decrypted again;
//   - Wipe: overwrites the record's secrets before it is dropped;
//   - Copy (optional): a copy of a record that owns its secrets, for Find;
//   - Hide (optional): while private records are hidden, drops a private record's secret texts
//     as it is decoded or put, so that the cache holds none of them (see Hidden rows below);
//   - DecodeListed (optional): decodes what the section's lists show of a record and no more,
//     for records whose long texts cost more decoded than the rest of the fill (see Listed
//     rows below);
//   - SearchTexts (optional): the texts the search looks in, from a decrypted payload, kept
//     with the row once a search has asked for them (see Search texts below);
//   - TextColumns (optional): text columns of tt read with every row after fEtx (the contact
//     list's owned name text and its category ids), handed to DecodeRow in place of Decode,
//     on the decrypt workers; a row whose fEtx is unchanged gets them through ApplyTexts.
//     The first DecryptedTexts of them are values bound to the row (owned texts): the workers
//     decrypt them in the same batches as the payloads, and DecodeRow gets their clear bytes.
//
// Scopes (RecordScope) are the section's choice of clear-column ranges: the budget reads a
// budget (fSub) and a range of day numbers (fR3); appointments a range of day numbers; contacts,
// memos, tasks and confidential records a category (fG1) or a kind; the search every row of a
// section (the empty scope). A row outside every range a scope can name (a recurring appointment
// for a range of days) belongs in a scope of its own, by a column that marks it. Before reading
// rows of a scope, a caller brings it up to date with Sync, then visits its rows with ForEach:
//     store.Sync(db, scope);                     // reads only what is not known to be current
//     store.ForEach(scope, [&](const CachedRecord<Record>& row) { ... });
// Rows stay until the wipe: a store holds the rows of every scope read since.
//
// Consistency:
//   - Rows are keyed by fPK. A row's decoded record is trusted only while its fEtx is unchanged:
//     a hash of the ciphertext is kept, and every save writes a new IV. Its clear columns are
//     read again with every read of a scope that holds it.
//   - A scope read in full is known complete while the file's data version (Database::
//     DataVersion: this program's writes and rollbacks, and commits by any other connection or
//     process) is the one it was read at; after any other change the next Sync reads it again,
//     decrypting only rows that are new or whose fEtx changed and dropping rows that are gone.
//     A scope read inside an open transaction, or while no key was loaded, is not complete.
//   - Writes made through a section keep the cache current inside a RecordWriteGuard: open it
//     before the first statement, tell it what was written (Put, Erase, Change) and Commit after
//     the last statement (and the transaction) succeeded. Changes are applied only at Commit; a
//     guard left without Commit (an exception, an early return) makes the next use read again.
//   - The store belongs to the file it was filled from: a Sync on another file drops every row.
//
// Wipes: WipeRecordCache (records/RecordRegistry.h) overwrites and drops the rows of every
// registered store. No section registers its own wipe.
//
// Threads: a first fill reads rows on the calling thread with the engine and hands them, in
// small batches as it steps, to decrypt workers, one per CPU the process may use (threads of one
// pool that lives with the program, started by the first fill that needs them); decrypting
// (DecryptBatch) and decoding run on the workers. A store is used by one thread at a time (a
// mutex guards it); ForEach's visitor must not call back into the same store. A write guard is
// used on the thread that writes; its changes go into the store, under the store's mutex, at
// Commit.
//
// The search reads every row of a section through a Sync with a look (StoreSearch.h), which
// matches the rows as they are decrypted.
//
// Listed rows: a section with DecodeListed has its rows decoded by it unless a read asks for
// whole records (Decoded::Whole). Such a row is held with Whole false: its record is what the
// lists show, not the stored one, so nothing may save, copy or export it as if it were. A read
// of whole records decodes such rows again, in full, and the store keeps them so. Both decodes
// must agree on which payloads read.
//
// Search texts: a section with SearchTexts has the search look in its rows' texts as the file
// stores them (records/SearchTexts.h) rather than in their records: every read takes them from
// each readable row's payload as it decrypts it, the lists' included, and the store keeps them
// with the row (CachedRecord::SearchTexts), so that a search after the list decrypts nothing. A
// row held without them (written without its payload at hand) has only its payload decrypted
// again for them when a read asks for Decoded::Searched (the search), on the decrypt workers,
// its record left as it is: what the lists decoded is not decoded twice, and no text is widened
// into a string. They are decrypted contents, wiped with the row.
//
// Hidden rows: a fill that starts while private records are hidden (Session().ShowPrivate off,
// read on the calling thread when the fill starts) has a section with Hide drop the secret
// texts of every private record it decodes, and a write guard does the same with what it is
// put. Such a row is marked Hidden: it still filters, counts and draws by what the section
// keeps of it (owner, private flag, dates, clear columns), but its record is no longer the
// stored one, so nothing may save, copy, export or search it as if it were. Find never hands
// it out, and the first Sync after private records are shown again reads it afresh.
#include "platform/Dao.h"
#include "platform/SecretArena.h"
#include "records/FillPipeline.h"
#include "records/RecordRegistry.h"
#include "records/RecordScope.h"
#include "storage/FieldCodec.h"
#include "storage/Wipe.h"

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

// One row as the cache holds it.
template <class Record> struct CachedRecord {
    std::int32_t Key = 0; // fPK
    ClearValues Columns{};
    bool Readable = false; // the payload decrypted and decoded; Value is empty otherwise
    // A private record read while private records were hidden: Value lacks its secret texts
    // (see the top of this file). Readable stays true: it decoded.
    bool Hidden = false;
    // Value is the whole stored record; false for one decoded as the lists need it (see the
    // top of this file). A row that does not read counts as whole.
    bool Whole = true;
    // SearchTexts holds the texts the search looks in (see the top of this file): taken by the
    // first read that asked for them, never for a hidden row or one that does not read.
    bool Searched = false;
    Record Value{};
    SecretPiece SearchTexts;
};

// What a section tells the cache about its rows (see the top of this file).
template <class Record> struct SectionRecordsSpec {
    std::uint8_t Section = 0;         // fSec
    std::vector<ClearColumn> Columns; // at most MaxClearColumns
    std::function<std::optional<Record>(std::int32_t key, const ClearValues& columns,
                                        std::string_view payload)>
        Decode;
    std::function<void(const ClearValues& columns, Record& record)> ApplyColumns; // optional
    std::function<void(Record& record)> Wipe;
    // A copy that owns its secrets, so that wiping one leaves the other (optional: the copy
    // constructor).
    std::function<Record(const Record& record)> Copy;
    // Text columns read with every row (at most MaxTextColumns; see the top of this file).
    std::vector<QString> TextColumns;
    std::function<std::optional<Record>(std::int32_t key, const ClearValues& columns,
                                        std::string_view payload, const RowTexts& texts)>
        DecodeRow;
    // Puts text columns read again into a decoded record whose fEtx did not change (optional);
    // it gets the stored bytes, also of the decrypted columns.
    std::function<void(const RowTexts& texts, Record& record)> ApplyTexts;
    // How many of the first TextColumns DecodeRow gets decrypted (FieldCodec, bound to the
    // row's key): their clear bytes, nothing for Null or a value that does not open. The clear
    // bytes are wiped once DecodeRow returns.
    std::size_t DecryptedTexts = 0;
    // Whether a row whose fEtx codes the empty payload is one the section writes itself (an
    // emptied diary day): the check counts it as read, while the lists still leave it out.
    bool EmptyPayloadWritten = false;
    // Called while private records are hidden (optional): a private record has its secret texts
    // overwritten and dropped, keeping what the lists filter and draw by, and true is returned;
    // any other record is left as it is. Runs on the decrypt workers.
    std::function<bool(Record& record)> Hide;
    // What the lists show of a record, decoded in place of Decode unless a read asks for whole
    // records (optional; not with TextColumns). Nothing for exactly the payloads Decode gives
    // nothing for. Runs on the decrypt workers.
    std::function<std::optional<Record>(std::int32_t key, const ClearValues& columns,
                                        std::string_view payload)>
        DecodeListed;
    // The texts the search looks in, from a decrypted payload that reads (optional; see Search
    // texts at the top of this file). Runs on the decrypt workers.
    std::function<SecretPiece(std::string_view payload)> SearchTexts;
};

// What a read needs of each record: what the lists show (a section without DecodeListed decodes
// its records whole all the same); that and the texts the search looks in (a section without
// SearchTexts: the whole stored record, which the search looks in); or the whole stored record.
enum class Decoded { Listed, Searched, Whole };

namespace detail {

// The ciphertext's fingerprint the cache trusts a decoded record by.
std::size_t CipherHash(std::string_view cipher);

// Whether private records are hidden now (the session's switch). Read on the thread that
// starts a fill or a write, never on the workers: the switch may change meanwhile.
bool PrivateRecordsHidden();

} // namespace detail

// The rows of one section (see the top of this file).
template <class Record> class RecordStore final : public detail::RecordStoreBase {
public:
    explicit RecordStore(SectionRecordsSpec<Record> spec) : spec_(std::move(spec)) {}
    ~RecordStore() override { Wipe(); }
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    std::uint8_t Section() const override { return spec_.Section; }
    const SectionRecordsSpec<Record>& Spec() const { return spec_; }

    // Brings every row of the scope up to date: unless the scope is known complete and the file
    // unchanged, reads its rows, decrypts those that are new or changed and drops rows that are
    // gone or moved out of it. DaoError passes, with the store as consistent as before.
    void Sync(Database& db, const RecordScope& scope, Decoded need = Decoded::Listed)
    {
        Sync(db, scope, RowLook(), need);
    }

    // Sync, handing look every readable row of the scope once it is current, for a caller that
    // goes through all of them (the search): a row decrypted now is looked at on the decrypt
    // worker that decoded it, while the read goes on; a row found current on the reading thread;
    // the rows of a scope known complete spread over the decrypt threads. look runs on several
    // threads at once and while the store is held: it must not call back into the store. A row
    // it was handed may still be dropped when the read fails half-way.
    using RowLook = std::function<void(const CachedRecord<Record>& row)>;
    void Sync(Database& db, const RecordScope& scope, const RowLook& look,
              Decoded need = Decoded::Listed)
    {
        std::lock_guard guard(lock_);
        SyncLocked(db, scope, look, LookRows::Readable, need, nullptr);
    }

    // The rows a look is handed: the readable ones, or every row of the scope, for a list
    // that also counts the rows that do not read (they still filter on their clear columns).
    enum class LookRows { Readable, All };

    // A caller's pace through a long read (the search): Between runs on the reading thread
    // after every batch of rows handed to the workers, with the rows read so far, while the
    // store is held; it may read the rows its look picked so far (they stay in place), and
    // false ends the read there: the rows read are kept, the scope is not known complete, and
    // no row held is dropped for want of being read. Once the read is done, Rows holds the
    // rows it read (or, for a scope known complete, looked at), and Stopped whether Between
    // ended it.
    struct ReadPace {
        std::function<bool(std::size_t rowsRead)> Between;
        std::size_t Rows = 0;
        bool Stopped = false;
    };

    // Sync with a look, then done() on the calling thread while the store is still held: every
    // row look was handed is the store's own and stays in place until done returns, so a caller
    // that picks rows in look (on the threads that decode them) may read them through pointers
    // in done, and never after. done is not called when the read fails.
    template <class Done>
    void SyncThen(Database& db, const RecordScope& scope, const RowLook& look, Done&& done,
                  LookRows rows = LookRows::Readable, Decoded need = Decoded::Listed,
                  ReadPace* pace = nullptr)
    {
        std::lock_guard guard(lock_);
        SyncLocked(db, scope, look, rows, need, pace);
        done();
    }

    // Whether a Sync of the scope would read nothing: the scope is known complete and the file
    // unchanged since. A caller whose look costs more spread over the decrypt threads than
    // walked on its own thread asks this first.
    bool Current(Database& db, const RecordScope& scope, Decoded need = Decoded::Listed) const
    {
        std::lock_guard guard(lock_);
        // Rows read while private records were hidden are read again once they are shown.
        if (holdsHidden_ && !detail::PrivateRecordsHidden())
            return false;
        return database_ == db.Name() && db.DataVersion() == version_ &&
               Covered(scope, Needed(need));
    }

    // Reads every row of the scope through the first fill's pipeline and keeps nothing of it:
    // for a reader that needs more of each record than the store keeps, once (the export, the
    // search). make(key, columns, payload, texts) runs on the decrypt workers for each row whose
    // payload decrypts, with the section's text columns (the first DecryptedTexts decrypted);
    // take(key, result) runs on the calling thread for every row of the scope, with nothing for
    // a row that does not decrypt or that make gives nothing for, in no particular order. What
    // take leaves in a result is wiped with wipe. Without withTexts the text columns are
    // neither read nor decrypted (make gets none). The cached rows are left alone. DaoError
    // passes.
    template <class Out>
    void ReadThrough(Database& db, const RecordScope& scope,
                     const typename detail::PassBatch<Out>::Make& make,
                     const typename detail::PassBatch<Out>::Wipe& wipe,
                     const std::function<void(std::int32_t key, std::optional<Out>& result)>& take,
                     bool withTexts = true) const;

    // Calls visit(const CachedRecord<Record>&) for every cached row in the scope, in no
    // particular order; complete right after a Sync of that scope.
    template <class Visit> void ForEach(const RecordScope& scope, Visit&& visit) const
    {
        std::lock_guard guard(lock_);
        const detail::ResolvedScope resolved = detail::Resolve(spec_.Columns, scope);
        for (const auto& [key, row] : rows_)
            if (resolved.Contains(row.Cached.Columns))
                visit(row.Cached);
    }

    // Calls read(const std::vector<const CachedRecord<Record>*>& rows) once, with the cached
    // rows in the scope in no particular order, while the store is held: for callers that pick
    // and sort before they copy. read must not keep the pointers or call back into the store.
    template <class Read> void ReadRows(const RecordScope& scope, Read&& read) const
    {
        std::lock_guard guard(lock_);
        const detail::ResolvedScope resolved = detail::Resolve(spec_.Columns, scope);
        std::vector<const CachedRecord<Record>*> rows;
        for (const auto& [key, row] : rows_)
            if (resolved.Contains(row.Cached.Columns))
                rows.push_back(&row.Cached);
        read(rows);
    }

    // A copy of the cached row of a key (its record copied by the section's Copy; Whole tells
    // whether it is the stored record or what the lists show of it). Nothing for a hidden row,
    // whose record lacks its texts: a caller would take it for the stored one.
    std::optional<CachedRecord<Record>> Find(std::int32_t key) const
    {
        std::lock_guard guard(lock_);
        const auto it = rows_.find(key);
        if (it == rows_.end() || it->second.Cached.Hidden)
            return std::nullopt;
        CachedRecord<Record> copy;
        copy.Key = it->second.Cached.Key;
        copy.Columns = it->second.Cached.Columns;
        copy.Readable = it->second.Cached.Readable;
        copy.Whole = it->second.Cached.Whole;
        copy.Value = spec_.Copy ? spec_.Copy(it->second.Cached.Value) : it->second.Cached.Value;
        return copy;
    }

    // Overwrites every decoded record, then drops every row.
    void Wipe() override
    {
        std::lock_guard guard(lock_);
        WipeLocked();
    }

    const std::vector<ClearColumn>& ClearColumns() const override { return spec_.Columns; }
    bool PayloadDecodes(std::int32_t key, const ClearValues& columns,
                        std::string_view plain) const override;
    std::size_t CountDamaged(Database& db, std::span<const std::int32_t> unread) const override;

    // Worker threads of a first fill; 0 (the default) one per CPU the process may use.
    void SetDecryptThreads(int threads)
    {
        std::lock_guard guard(lock_);
        threads_ = std::max(0, threads);
    }
    int DecryptThreads() const
    {
        std::lock_guard guard(lock_);
        return threads_;
    }

    // For tests and measurements: rows held, rows decrypted so far, the workers the last fill
    // started.
    std::size_t Size() const
    {
        std::lock_guard guard(lock_);
        return rows_.size();
    }
    std::uint64_t DecryptCount() const
    {
        std::lock_guard guard(lock_);
        return decrypts_;
    }
    int LastFillWorkers() const
    {
        std::lock_guard guard(lock_);
        return lastWorkers_;
    }
    // Scope reads done (a Sync that found its scope current reads nothing).
    std::uint64_t ScopeReads() const
    {
        std::lock_guard guard(lock_);
        return scopeReads_;
    }

    // A number that moves whenever the rows held may have changed (a read of any scope, a
    // write, a wipe) and stays while they cannot have: a caller that copied rows out after a
    // Sync may use its copies again as long as it reads the same number after the next Sync.
    std::uint64_t Generation() const
    {
        std::lock_guard guard(lock_);
        return generation_;
    }

private:
    template <class> friend class RecordWriteGuard;

    void SyncLocked(Database& db, const RecordScope& scope, const RowLook& look, LookRows rows,
                    Decoded need, ReadPace* pace);

    struct Row {
        CachedRecord<Record> Cached;
        std::size_t CipherHash = 0;
        bool KeyMissing = false; // read while no key was loaded: decrypted again later
    };
    using RowMap = std::unordered_map<std::int32_t, Row>;

    class Batch final : public detail::FillBatch {
    public:
        // Every small block made here is freed by the caller's thread once the fill is done,
        // and the allocator settles all of them on that thread's next large allocation (the
        // next search's, or the next list's): so a batch keeps to few blocks, and its keys only
        // when the texts decrypted need them. A batch merged while the read goes on is filled
        // again (Reset), its parts and the room of its ciphertexts and clear texts kept.
        Batch(const SectionRecordsSpec<Record>& spec, const RowLook* look, LookRows lookRows,
              bool keyMissing, bool hide, bool listed, bool searched)
            : spec_(spec), look_(look && *look ? look : nullptr), lookRows_(lookRows),
              keyMissing_(keyMissing), hide_(hide), listed_(listed), searched_(searched)
        {
            jobs_.reserve(detail::kFillBatchRows);
            clear_.reserve(detail::kFillBatchRows);
            texts_.reserve(detail::kFillBatchRows);
            if (spec_.DecryptedTexts > 0)
                keys_.reserve(detail::kFillBatchRows);
        }
        ~Batch() override
        {
            for (std::optional<Record>& record : records_)
                if (record && spec_.Wipe)
                    spec_.Wipe(*record);
            for (auto& [key, row] : rows_) {
                if (row.Cached.Readable && spec_.Wipe)
                    spec_.Wipe(row.Cached.Value);
                row.Cached.SearchTexts.Release();
            }
            for (DecryptJob& job : jobs_)
                WipeString(job.Plain);
            detail::WipeRowTexts(texts_, spec_.DecryptedTexts);
        }
        // Empty again once merged, for the next rows of the read.
        void Reset()
        {
            count_ = 0;
            keys_.clear();
            clear_.clear();
            held_.clear();
        }
        // Where the next row's text columns are read to; they become that row's with Add.
        RowTexts& NextTexts()
        {
            if (texts_.size() == count_)
                texts_.emplace_back();
            return texts_[count_];
        }
        // hash: the fingerprint of cipher when the caller has it; Decode works it out otherwise.
        // The row's texts are those NextTexts gave.
        void Add(std::int32_t key, const ClearValues& columns, std::optional<std::size_t> hash,
                 std::string_view cipher)
        {
            if (jobs_.size() == count_)
                jobs_.emplace_back();
            DecryptJob& job = jobs_[count_];
            job.Key = key;
            job.Cipher.assign(cipher);
            if (spec_.DecryptedTexts > 0)
                keys_.push_back(key);
            clear_.push_back({columns, hash.value_or(0), hash.has_value()});
            held_.push_back(nullptr);
            NextTexts();
            ++count_;
        }
        // A held row that lacks the search texts the read asks for (a row the lists read),
        // with the columns and text columns just read: its payload is decrypted again for them,
        // in the same batch as the others. Its fingerprint is checked here too, on the worker:
        // hashing a long memo on the reading thread would hold up the read everything waits
        // on. Found current, the row keeps its record, gets what a current row gets (its text
        // columns, changed clear columns) and its texts, from the worker itself: nothing else
        // touches a held row while the read goes on. Found changed, it is decoded as a new row
        // is, and replaces the held one at the merge.
        void AddHeld(Row& held, const ClearValues& columns, std::string_view cipher)
        {
            Add(held.Cached.Key, columns, std::nullopt, cipher);
            held_.back() = &held;
        }
        std::size_t Count() const { return count_; }
        void Decode() override
        {
            const std::span<DecryptJob> jobs(jobs_.data(), count_);
            const std::span<RowTexts> texts(texts_.data(), count_);
            for (std::size_t i = 0; i < count_; ++i)
                if (!clear_[i].Known)
                    clear_[i].Hash = detail::CipherHash(jobs[i].Cipher);
            // A held row whose payload changed, or whose changed clear columns only a decode can
            // bring in, is decoded anew.
            for (std::size_t i = 0; i < count_; ++i)
                if (held_[i] &&
                    (held_[i]->CipherHash != clear_[i].Hash ||
                     (held_[i]->Cached.Columns != clear_[i].Columns && !spec_.ApplyColumns)))
                    held_[i] = nullptr;
            DecryptBatch(jobs);
            // The text columns of a current row stay as stored: only its payload is wanted.
            std::vector<RowTexts> stored;
            for (std::size_t i = 0; i < count_; ++i)
                if (held_[i])
                    stored.push_back(std::exchange(texts[i], RowTexts()));
            detail::DecryptRowTexts(keys_, texts, spec_.DecryptedTexts);
            for (std::size_t i = 0, next = 0; i < count_; ++i)
                if (held_[i])
                    texts[i] = std::move(stored[next++]);
            records_.resize(count_);
            hidden_.assign(count_, false);
            searchTexts_.resize(count_);
            for (std::size_t i = 0; i < count_; ++i) {
                DecryptJob& job = jobs[i];
                if (Row* held = held_[i]) {
                    CachedRecord<Record>& cached = held->Cached;
                    if (spec_.ApplyTexts)
                        spec_.ApplyTexts(texts[i], cached.Value);
                    if (cached.Columns != clear_[i].Columns) {
                        cached.Columns = clear_[i].Columns;
                        spec_.ApplyColumns(cached.Columns, cached.Value);
                    }
                    if (!job.Plain.empty()) {
                        cached.SearchTexts = spec_.SearchTexts(job.Plain);
                        cached.Searched = true;
                    }
                    WipeString(job.Plain);
                    job.Cipher.clear();
                    continue;
                }
                if (!job.Plain.empty())
                    records_[i] =
                        spec_.DecodeRow
                            ? spec_.DecodeRow(job.Key, clear_[i].Columns, job.Plain, texts[i])
                        : listed_ ? spec_.DecodeListed(job.Key, clear_[i].Columns, job.Plain)
                                  : spec_.Decode(job.Key, clear_[i].Columns, job.Plain);
                hidden_[i] = hide_ && records_[i] && spec_.Hide(*records_[i]);
                // A hidden row's texts are not taken: the search never looks at it.
                if (searched_ && records_[i] && !hidden_[i])
                    searchTexts_[i] = spec_.SearchTexts(job.Plain);
                WipeString(job.Plain);
                // Emptied, not freed: the ciphertext is no secret, and its room takes the
                // next one when the batch is filled again.
                job.Cipher.clear();
            }
            for (std::size_t i = 0; i < count_; ++i)
                if (!held_[i])
                    detail::WipeDecryptedTexts(texts.subspan(i, 1), spec_.DecryptedTexts);
            // The rows are made here, ready to be linked into the store: allocating and filling
            // them on the caller's thread would hold up the one thread everything waits on.
            rows_.reserve(count_);
            for (std::size_t i = 0; i < count_; ++i) {
                if (held_[i])
                    continue;
                Row& row = rows_.try_emplace(jobs[i].Key).first->second;
                row.Cached.Key = jobs[i].Key;
                row.Cached.Columns = clear_[i].Columns;
                row.Cached.Readable = records_[i].has_value();
                row.Cached.Hidden = hidden_[i];
                row.Cached.Whole = !listed_ || !records_[i];
                row.Cached.Searched = searched_ && records_[i] && !hidden_[i];
                row.Cached.SearchTexts = std::move(searchTexts_[i]);
                if (records_[i])
                    row.Cached.Value = std::move(*records_[i]);
                row.CipherHash = clear_[i].Hash;
                row.KeyMissing = keyMissing_;
            }
            records_.clear();
            // The look gets the rows as the store will hold them: the merge links these very
            // nodes into the store's table.
            if (look_) {
                for (const auto& [key, row] : rows_)
                    if (row.Cached.Readable || lookRows_ == LookRows::All)
                        (*look_)(row.Cached);
                for (std::size_t i = 0; i < count_; ++i)
                    if (held_[i])
                        (*look_)(held_[i]->Cached);
            }
        }

        const SectionRecordsSpec<Record>& spec_;
        const RowLook* look_;
        LookRows lookRows_;
        bool keyMissing_;
        bool hide_;     // private records' texts are dropped as they decode
        bool listed_;   // decoded by DecodeListed
        bool searched_; // the search texts taken
        // What the read gives a row besides its ciphertext.
        struct ClearPart {
            ClearValues Columns;
            std::size_t Hash = 0;
            bool Known = false; // Hash is the caller's fingerprint
        };

        std::size_t count_ = 0; // rows of jobs_ and texts_ in use; the rest keep their room
        std::vector<DecryptJob> jobs_;
        std::vector<std::int32_t> keys_; // for the decrypted texts alone
        std::vector<ClearPart> clear_;
        std::vector<RowTexts> texts_;
        std::vector<std::optional<Record>> records_;
        std::vector<bool> hidden_;
        std::vector<SecretPiece> searchTexts_;
        std::vector<Row*> held_; // held rows decrypted for their search texts
        RowMap rows_;            // the decoded rows, by key, once Decode is done
    };

    // Rows found current in a read, handed to the look on a decrypt worker.
    class LookRun final : public detail::FillBatch {
    public:
        explicit LookRun(const RowLook& look) : look_(look) {}
        void Decode() override
        {
            for (const CachedRecord<Record>* row : Rows)
                look_(*row);
        }

        std::vector<const CachedRecord<Record>*> Rows;

    private:
        const RowLook& look_;
    };
    // The rows a look run takes: a look is cheap beside the hand-over of a run.
    static constexpr std::size_t kLookRunRows = 256;

    // The cached rows of a scope read before: looked at on the decrypt workers, a run of the
    // table's buckets at a time, since a look at every row of a large section is the search's
    // whole time then and a list of the rows made first would be walked on this thread alone.
    // Returns the rows looked at.
    std::size_t LookAtCached(const RecordScope& scope, const RowLook& look, LookRows lookRows) const
    {
        const detail::ResolvedScope resolved = detail::Resolve(spec_.Columns, scope);
        const bool all = lookRows == LookRows::All;
        std::atomic<std::size_t> looked{0};
        ForEachOnDecryptPool(rows_.bucket_count(), [&](std::size_t bucket) {
            std::size_t here = 0;
            for (auto it = rows_.begin(bucket); it != rows_.end(bucket); ++it)
                if ((all || it->second.Cached.Readable) &&
                    resolved.Contains(it->second.Cached.Columns)) {
                    look(it->second.Cached);
                    ++here;
                }
            if (here > 0)
                looked.fetch_add(here, std::memory_order_relaxed);
        });
        return looked.load();
    }

    void Attach(Database& db)
    {
        if (database_ != db.Name()) {
            WipeLocked();
            database_ = db.Name();
        }
    }
    // What a read needs of a section: the search texts of one that keeps none stand for its
    // whole records.
    Decoded Needed(Decoded need) const
    {
        return need == Decoded::Searched && !spec_.SearchTexts ? Decoded::Whole : need;
    }
    bool Covered(const RecordScope& scope, Decoded need) const
    {
        return std::any_of(complete_.begin(), complete_.end(), [&](const CompleteScope& done) {
            return done.Scope.Covers(scope) &&
                   (need == Decoded::Listed || (need == Decoded::Whole && done.Whole) ||
                    (need == Decoded::Searched && done.Searched));
        });
    }
    void DropRecord(Row& row)
    {
        if (row.Cached.Readable && spec_.Wipe)
            spec_.Wipe(row.Cached.Value);
        row.Cached.SearchTexts.Release();
        row.Cached.Value = Record{};
        row.Cached.Readable = false;
        row.Cached.Hidden = false;
        row.Cached.Whole = true;
        row.Cached.Searched = false;
    }
    // A row was written without its search texts: no scope holds all of them any more.
    void SearchTextsLost()
    {
        for (CompleteScope& done : complete_)
            done.Searched = false;
    }
    void WipeLocked()
    {
        for (auto& [key, row] : rows_)
            DropRecord(row);
        rows_ = RowMap();
        holdsHidden_ = false;
        complete_.clear();
        version_ = DataVersionStamp{};
        database_.clear();
        ++generation_;
    }
    // The stored row of a key, made anew with its record (the whole one) moved in, and its
    // search texts, when searched.
    void Store(std::int32_t key, const ClearValues& columns, std::size_t hash, bool keyMissing,
               std::optional<Record> record, bool hidden, SecretPiece searchTexts, bool searched)
    {
        auto [it, added] = rows_.try_emplace(key);
        Row& row = it->second;
        if (!added)
            DropRecord(row);
        row.Cached.Key = key;
        row.Cached.Columns = columns;
        row.Cached.Readable = record.has_value();
        row.Cached.Hidden = hidden && record.has_value();
        row.Cached.Whole = true;
        row.Cached.Searched = searched && record.has_value() && !row.Cached.Hidden;
        if (row.Cached.Searched)
            row.Cached.SearchTexts = std::move(searchTexts);
        else if (spec_.SearchTexts && !row.Cached.Hidden)
            SearchTextsLost();
        holdsHidden_ = holdsHidden_ || row.Cached.Hidden;
        if (record)
            row.Cached.Value = std::move(*record);
        row.CipherHash = hash;
        row.KeyMissing = keyMissing;
    }
    // Private records are shown again: the rows read while they were hidden go, for the next
    // read to decrypt them in full.
    void DropHiddenRows()
    {
        if (!holdsHidden_)
            return;
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (it->second.Cached.Hidden) {
                DropRecord(it->second);
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
        holdsHidden_ = false;
        complete_.clear();
        ++generation_;
    }

    // The writes of a RecordWriteGuard.
    struct WriteTicket {
        bool Valid = false;
        DataVersionStamp Version;
    };
    WriteTicket BeginWrite(Database& db)
    {
        std::lock_guard guard(lock_);
        Attach(db);
        WriteTicket ticket;
        ticket.Version = db.DataVersion();
        ticket.Valid = !complete_.empty() && ticket.Version == version_;
        return ticket;
    }
    void EndWrite(Database& db, const WriteTicket& ticket,
                  std::vector<std::function<void(RecordStore&)>>& changes)
    {
        std::lock_guard guard(lock_);
        if (database_ != db.Name()) {
            WipeLocked();
            return;
        }
        ++generation_;
        for (auto& change : changes)
            change(*this);
        // Only this program's own writes may lie between the ticket and now; a commit by
        // anyone else, or a transaction still open, leaves the scopes to be read again.
        const DataVersionStamp now = db.DataVersion();
        if (ticket.Valid && db.TransactionLevel() == 0 &&
            now.FileVersion == ticket.Version.FileVersion)
            version_ = now;
        else
            complete_.clear();
    }
    void AbandonWrite()
    {
        std::lock_guard guard(lock_);
        complete_.clear();
    }

    SectionRecordsSpec<Record> spec_;
    mutable std::mutex lock_;
    QString database_; // the path the rows belong to
    DataVersionStamp version_;
    // The scopes read in full since the file last changed, whether their rows were read whole,
    // and whether each readable row of them not hidden has its search texts.
    struct CompleteScope {
        RecordScope Scope;
        bool Whole = true;
        bool Searched = false;
    };
    std::vector<CompleteScope> complete_;
    RowMap rows_;
    bool holdsHidden_ = false; // some row is Hidden
    std::uint64_t decrypts_ = 0;
    std::uint64_t scopeReads_ = 0;
    std::uint64_t generation_ = 0;
    int threads_ = 0;
    int lastWorkers_ = 0;
    // The scope and row count of the last read into an empty store: a count, no secret, and
    // kept through the wipes, after which the same list is read again.
    std::optional<std::pair<RecordScope, std::size_t>> firstFill_;
};

// Writes made through a section, kept in step with its store (see the top of this file).
template <class Record> class RecordWriteGuard {
public:
    RecordWriteGuard(RecordStore<Record>& store, Database& db)
        : store_(store), db_(db), ticket_(store.BeginWrite(db))
    {
    }
    ~RecordWriteGuard()
    {
        if (!committed_)
            store_.AbandonWrite();
        for (auto& record : pending_)
            if (store_.spec_.Wipe)
                store_.spec_.Wipe(record);
    }
    RecordWriteGuard(const RecordWriteGuard&) = delete;
    RecordWriteGuard& operator=(const RecordWriteGuard&) = delete;

    // The row as it was written, new or replacing the cached one; cipher is its fEtx, and
    // plain, when the writer gives it, the payload it encrypted: the search texts of a section
    // that keeps them are taken from it (without it the row gets them at the next search).
    // While private records are hidden, a private record's texts are dropped here and the row
    // kept as a hidden one.
    void Put(std::int32_t key, const ClearValues& columns, std::string_view cipher, Record record,
             std::optional<std::string_view> plain = std::nullopt)
    {
        const bool hidden =
            store_.spec_.Hide && detail::PrivateRecordsHidden() && store_.spec_.Hide(record);
        const bool searched = store_.spec_.SearchTexts && plain && !hidden;
        const std::size_t index = pending_.size();
        pending_.push_back(std::move(record));
        pendingTexts_.push_back(searched ? store_.spec_.SearchTexts(*plain) : SecretPiece());
        changes_.push_back([this, key, columns, hash = detail::CipherHash(cipher), index, hidden,
                            searched](RecordStore<Record>& store) {
            store.Store(key, columns, hash, false, std::move(pending_[index]), hidden,
                        std::move(pendingTexts_[index]), searched);
            pending_[index] = Record{};
        });
    }
    // The row was deleted.
    void Erase(std::int32_t key)
    {
        changes_.push_back([key](RecordStore<Record>& store) {
            const auto it = store.rows_.find(key);
            if (it == store.rows_.end())
                return;
            store.DropRecord(it->second);
            store.rows_.erase(it);
        });
    }
    // The row was rewritten in part: a cached row gets change applied, and a new fEtx's
    // fingerprint when cipher is given. A row not cached stays so.
    void Change(std::int32_t key, std::function<void(CachedRecord<Record>& row)> change,
                std::optional<std::string_view> cipher = std::nullopt)
    {
        std::optional<std::size_t> hash;
        if (cipher)
            hash = detail::CipherHash(*cipher);
        changes_.push_back([key, change = std::move(change), hash](RecordStore<Record>& store) {
            const auto it = store.rows_.find(key);
            if (it == store.rows_.end())
                return;
            change(it->second.Cached);
            if (!hash)
                return;
            it->second.CipherHash = *hash;
            // The payload changed: its search texts are taken again at the next search.
            CachedRecord<Record>& cached = it->second.Cached;
            if (cached.Searched) {
                cached.SearchTexts.Release();
                cached.Searched = false;
                store.SearchTextsLost();
            }
        });
    }
    // Every statement (and the transaction around them) succeeded: the changes go into the
    // store. Call once, last.
    void Commit()
    {
        if (committed_)
            return;
        committed_ = true;
        store_.EndWrite(db_, ticket_, changes_);
        changes_.clear();
    }

private:
    RecordStore<Record>& store_;
    Database& db_;
    typename RecordStore<Record>::WriteTicket ticket_;
    std::vector<std::function<void(RecordStore<Record>&)>> changes_;
    std::vector<Record> pending_;
    std::vector<SecretPiece> pendingTexts_;
    bool committed_ = false;
};

// Registers a section's rows with the cache; the store lives for the rest of the program. Call
// once per section (a function-local static is the usual place).
template <class Record> RecordStore<Record>& RegisterRecordStore(SectionRecordsSpec<Record> spec)
{
    auto store = std::make_unique<RecordStore<Record>>(std::move(spec));
    return static_cast<RecordStore<Record>&>(detail::AddRecordStore(std::move(store)));
}

// --- Sync and the check, which need the store's whole definition.

template <class Record>
bool RecordStore<Record>::PayloadDecodes(std::int32_t key, const ClearValues& columns,
                                         std::string_view plain) const
{
    const std::size_t textCount = spec_.TextColumns.size();
    std::optional<Record> record = spec_.DecodeRow
                                       ? spec_.DecodeRow(key, columns, plain, RowTexts(textCount))
                                       : spec_.Decode(key, columns, plain);
    if (!record)
        return false;
    if (spec_.Wipe)
        spec_.Wipe(*record);
    return true;
}

template <class Record>
std::size_t RecordStore<Record>::CountDamaged(Database& db,
                                              std::span<const std::int32_t> unread) const
{
    if (!spec_.EmptyPayloadWritten)
        return unread.size();
    // A payload that comes out empty is either the coded empty value or a refused one, and only
    // the stored bytes tell which; the rows that did not read are few, so they are looked at
    // once more.
    std::size_t damaged = 0;
    for (const std::int32_t key : unread) {
        RowStream row =
            db.OpenRowStream(QStringLiteral("SELECT fEtx FROM tt WHERE fPK=?"), {DbValue(key)});
        if (!row.Next() || !IsEmptyBoundValue(key, row.Bytes(0)))
            ++damaged;
    }
    return damaged;
}

template <class Record>
template <class Out>
void RecordStore<Record>::ReadThrough(
    Database& db, const RecordScope& scope, const typename detail::PassBatch<Out>::Make& make,
    const typename detail::PassBatch<Out>::Wipe& wipe,
    const std::function<void(std::int32_t key, std::optional<Out>& result)>& take,
    bool withTexts) const
{
    using Pass = detail::PassBatch<Out>;
    const int threads = DecryptThreads();
    const std::vector<QString> texts = withTexts ? spec_.TextColumns : std::vector<QString>();
    const std::size_t decrypted = withTexts ? spec_.DecryptedTexts : 0;
    const detail::ScopeQuery query =
        detail::BuildScopeQuery(spec_.Section, spec_.Columns, scope, texts);
    const int columnCount = static_cast<int>(spec_.Columns.size());
    const std::size_t textCount = texts.size();
    detail::FillPipeline pipeline(threads);
    RowStream rs = db.OpenRowStream(query.Sql, query.Params);
    auto batch = std::make_unique<Pass>(make, wipe, decrypted);
    while (rs.Next()) {
        ClearValues columns{};
        for (int c = 0; c < columnCount; ++c)
            columns[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(rs.Integer(c + 1));
        batch->Add(static_cast<std::int32_t>(rs.Integer(0)), columns, rs.Bytes(columnCount + 1),
                   detail::ReadRowTexts(rs, columnCount + 2, textCount));
        if (batch->Count() == detail::kFillBatchRows) {
            pipeline.Submit(std::move(batch), true);
            batch = std::make_unique<Pass>(make, wipe, decrypted);
        }
    }
    if (batch->Count() > 0)
        pipeline.Submit(std::move(batch), false);
    rs = RowStream();
    pipeline.Finish([&](detail::FillBatch& done) {
        auto& decoded = static_cast<Pass&>(done);
        for (std::size_t i = 0; i < decoded.Count(); ++i)
            take(decoded.keys_[i], decoded.results_[i]);
    });
}

template <class Record>
void RecordStore<Record>::SyncLocked(Database& db, const RecordScope& scope, const RowLook& look,
                                     LookRows lookRows, Decoded need, ReadPace* pace)
{
    Attach(db);
    const bool hide = spec_.Hide && detail::PrivateRecordsHidden();
    if (!hide)
        DropHiddenRows();
    const DataVersionStamp version = db.DataVersion();
    if (!(version == version_)) {
        complete_.clear();
        version_ = version;
    }
    need = Needed(need);
    const bool listed = spec_.DecodeListed && need != Decoded::Whole;
    // A section that keeps search texts takes them from every payload it decrypts, the lists'
    // too: taken later, they cost the first search a second decrypt of every row the list has
    // just decrypted, where taking them now costs a copy.
    const bool searched = static_cast<bool>(spec_.SearchTexts);
    if (Covered(scope, need)) {
        if (look) {
            const std::size_t looked = LookAtCached(scope, look, lookRows);
            if (pace)
                pace->Rows = looked;
        }
        return;
    }

    ++scopeReads_;
    ++generation_;
    const bool keyLoaded = MasterKeyLoaded();
    const detail::ResolvedScope resolved = detail::Resolve(spec_.Columns, scope);
    const detail::ScopeQuery query =
        detail::BuildScopeQuery(spec_.Section, spec_.Columns, scope, spec_.TextColumns);
    const int columnCount = static_cast<int>(spec_.Columns.size());
    const std::size_t textCount = spec_.TextColumns.size();
    // Rows held before the read may be gone from the file; a store that held none has only
    // rows the read returned, and keeps no list of them (at a million rows, sorting it and
    // looking up every row in it cost a tenth of the fill).
    const std::size_t heldBefore = rows_.size();
    std::size_t heldSeen = 0; // rows read that the store held already
    std::size_t readRows = 0;
    bool stopped = false; // the pace ended the read: the rows not read yet are left as they are
    std::vector<std::int32_t> seen;
    // A store that held nothing has room made once for as many rows as the last such read of
    // the scope brought: grown as it fills, the table would be rehashed over and over on the
    // thread everything waits on.
    if (heldBefore == 0 && firstFill_ && firstFill_->first == scope)
        rows_.reserve(firstFill_->second);
    {
        detail::FillPipeline pipeline(threads_);
        RowStream rs = db.OpenRowStream(query.Sql, query.Params);
        const auto merge = [&](detail::FillBatch& done) {
            auto* fill = dynamic_cast<Batch*>(&done);
            if (!fill)
                return; // a look run
            Batch& decoded = *fill;
            // New rows are linked in as they are; those that replace a held row stay behind,
            // and take the held row's place node and all, so that a row handed to the look is
            // the one the store keeps.
            rows_.merge(decoded.rows_);
            while (!decoded.rows_.empty()) {
                auto replacing = decoded.rows_.extract(decoded.rows_.begin());
                auto held = rows_.extract(replacing.key());
                if (held)
                    DropRecord(held.mapped());
                rows_.insert(std::move(replacing));
            }
            decrypts_ += decoded.Count();
            holdsHidden_ = holdsHidden_ || hide;
        };
        // Batches decoded while the read goes on are merged between its batches, on this
        // thread, which alone touches the table: no row read later is among them, and a row
        // handed to the look keeps its node. They are filled again after.
        std::vector<std::unique_ptr<detail::FillBatch>> spare;
        const auto nextBatch = [&]() -> std::unique_ptr<Batch> {
            pipeline.MergeDecoded(merge, spare);
            while (!spare.empty()) {
                std::unique_ptr<detail::FillBatch> done = std::move(spare.back());
                spare.pop_back();
                if (auto* fill = dynamic_cast<Batch*>(done.get())) {
                    done.release();
                    std::unique_ptr<Batch> again(fill);
                    again->Reset();
                    return again;
                }
            }
            return std::make_unique<Batch>(spec_, &look, lookRows, !keyLoaded, hide, listed,
                                           searched);
        };
        auto batch =
            std::make_unique<Batch>(spec_, &look, lookRows, !keyLoaded, hide, listed, searched);
        // A row found current goes to look as it stands, on a worker: the read everything else
        // waits on goes on meanwhile. Nothing moves a current row before the read is done.
        std::unique_ptr<LookRun> currentRun;
        const auto current = [&](const CachedRecord<Record>& cached) {
            if (!look || (!cached.Readable && lookRows == LookRows::Readable))
                return;
            if (!currentRun)
                currentRun = std::make_unique<LookRun>(look);
            currentRun->Rows.push_back(&cached);
            if (currentRun->Rows.size() == kLookRunRows)
                pipeline.Submit(std::move(currentRun), true);
        };

        while (rs.Next()) {
            const auto key = static_cast<std::int32_t>(rs.Integer(0));
            ClearValues columns{};
            for (int c = 0; c < columnCount; ++c)
                columns[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(rs.Integer(c + 1));
            const std::string_view cipher = rs.Bytes(columnCount + 1);
            ++readRows;
            if (heldBefore > 0)
                seen.push_back(key);
            RowTexts& texts = batch->NextTexts();
            detail::ReadRowTextsInto(rs, columnCount + 2, textCount, texts);
            const auto it = heldBefore > 0 ? rows_.find(key) : rows_.end();
            heldSeen += it != rows_.end() ? 1 : 0;
            // A row held as the lists need it is decoded again, whole, for a reader of whole
            // records, as a new row is.
            const bool partial = it != rows_.end() && !listed && !it->second.Cached.Whole;
            // A held row without the search texts the read asks for is decrypted for them
            // anyway: its fingerprint is checked on the worker (Batch::AddHeld).
            if (searched && it != rows_.end() && !partial && !it->second.KeyMissing) {
                const CachedRecord<Record>& cached = it->second.Cached;
                if (cached.Readable && !cached.Hidden && !cached.Searched) {
                    batch->AddHeld(it->second, columns, cipher);
                    if (batch->Count() == detail::kFillBatchRows) {
                        pipeline.Submit(std::move(batch), true);
                        batch = nextBatch();
                        if (pace && pace->Between && !pace->Between(readRows)) {
                            stopped = true;
                            break;
                        }
                    }
                    continue;
                }
            }
            // A row not held yet gets its fingerprint on the worker that decrypts it: hashing a
            // long memo here would hold up the read everything else waits on.
            std::optional<std::size_t> hash;
            if (it != rows_.end() && !partial)
                hash = detail::CipherHash(cipher);
            if (hash && it->second.CipherHash == *hash && !it->second.KeyMissing) {
                CachedRecord<Record>& cached = it->second.Cached;
                if (cached.Readable && spec_.ApplyTexts)
                    spec_.ApplyTexts(texts, cached.Value);
                if (cached.Columns == columns) {
                    current(cached);
                    continue;
                }
                // A hidden record lacks what ApplyColumns may work its columns out from (a task's
                // note): it is decoded again.
                if (!cached.Readable || (spec_.ApplyColumns && !cached.Hidden)) {
                    cached.Columns = columns;
                    if (cached.Readable)
                        spec_.ApplyColumns(columns, cached.Value);
                    current(cached);
                    continue;
                }
            }
            batch->Add(key, columns, hash, cipher);
            if (batch->Count() == detail::kFillBatchRows) {
                pipeline.Submit(std::move(batch), true);
                batch = nextBatch();
                if (pace && pace->Between && !pace->Between(readRows)) {
                    stopped = true;
                    break;
                }
            }
        }
        if (batch->Count() > 0)
            pipeline.Submit(std::move(batch), false);
        if (currentRun)
            pipeline.Submit(std::move(currentRun), false);
        rs = RowStream(); // the engine's read ends before the decrypt does
        spare.clear();
        // The merge below adds the rows read not merged yet; growing the table once keeps it
        // from rehashing over and over on the thread the caller waits on.
        rows_.reserve(heldBefore + readRows);
        pipeline.Finish(merge);
        lastWorkers_ = pipeline.WorkersStarted();
    }

    if (pace) {
        pace->Rows = readRows;
        pace->Stopped = stopped;
    }
    if (stopped)
        return;

    // Rows of the scope that the read did not return are gone, or moved out of it; when the
    // read returned every row held before, there is none.
    if (heldSeen < heldBefore) {
        std::sort(seen.begin(), seen.end());
        for (auto it = rows_.begin(); it != rows_.end();) {
            if (resolved.Contains(it->second.Cached.Columns) &&
                !std::binary_search(seen.begin(), seen.end(), it->first)) {
                DropRecord(it->second);
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
    }

    if (heldBefore == 0)
        firstFill_ = std::make_pair(scope, readRows);

    // What is read inside an open transaction may still be rolled back.
    if (keyLoaded && db.TransactionLevel() == 0) {
        const bool whole = !listed;
        std::erase_if(complete_, [&](const CompleteScope& done) {
            return scope.Covers(done.Scope) && (whole || !done.Whole) &&
                   (searched || !done.Searched);
        });
        complete_.push_back({scope, whole, searched});
    }
}

} // namespace kv
