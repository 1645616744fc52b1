#pragma once
// A section's records handed to the search across sections from its record store. The rows are
// read under the store's lock, but the search's visitor runs the event loop, and nothing may
// reach the store while it is held: so each row's candidate is gathered first and handed over
// after, and every candidate, handed over or not, is wiped at the end (they hold decrypted
// texts). The rows are matched (when the visitor tells its query) while they are read: on the
// decrypt workers for the rows decrypted now (RecordStore::SyncThen with a look), so a first
// search costs the store's first fill and little more. A match keeps only the row's place; the
// hits' candidates are made once the read is done, on the calling thread, while the store still
// holds the rows. Made on the workers during the read, their texts' allocations and the list
// they shared kept the reading thread, which the whole fill waits on, waiting for the
// allocator's and the list's locks; made on the workers after it, they wait for each other's.
//
// A section whose store keeps search texts (memos, contacts) is looked in through them; any
// other through its whole records' text members:
//
//     SearchStore(TaskCache(), db, TaskScope(-1, true), visit, TaskFields,
//                 [](const CachedRecord<TaskRecord>& row) -> std::optional<SearchCandidate> {
//                     ...
//                 });
//     SearchStore(MemoCache(), db, MemoScope(-1), visit, [](const auto& row) { ... });
#include "records/RecordSearch.h"
#include "records/RecordStore.h"
#include "records/SearchTexts.h"
#include "records/ThreadLists.h"
#include "storage/RecordFields.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// Candidates on their way to the search; whatever is left in them is wiped when the list goes.
class SearchCandidateList {
public:
    SearchCandidateList() = default;
    ~SearchCandidateList();
    SearchCandidateList(const SearchCandidateList&) = delete;
    SearchCandidateList& operator=(const SearchCandidateList&) = delete;

    void Add(SearchCandidate candidate) { candidates_.push_back(std::move(candidate)); }
    std::size_t Size() const { return candidates_.size(); }

    // Hands the candidates to visit in the order of their keys (the order their rows were
    // written) until visit returns false, then wipes every one of them.
    void Visit(const SearchVisitor& visit);

private:
    std::vector<SearchCandidate> candidates_;
};

namespace detail {

// SearchStore's work, whichever way the rows are looked in: finds(matcher, row) tells a hit,
// texts(row) gives a hit's texts. A visitor with a pace (SearchVisitor::SetPace) gets the hits
// found so far whenever it asks, between the batches of rows read, and may end the pass there;
// the rows picked stay in place until the read is done, so their candidates are made as the
// read goes on, on the calling thread. A pass the visitor stopped hands over the hits of every
// row it read all the same, and tells those rows as searched.
template <class Record, class Finds, class Texts, class Make>
void SearchRows(RecordStore<Record>& store, Database& db, const RecordScope& scope,
                const SearchVisitor& visit, Decoded need, Finds&& finds, Texts&& texts, Make&& make)
{
    SearchCandidateList candidates;
    const SearchMatcher* matcher = visit.Matcher();
    // A paced pass takes its picks while the workers still add to them: one lock per hit, which
    // few rows are. An unpaced one takes them once the read is done, each worker into a list of
    // its own.
    ThreadLists<const CachedRecord<Record>*> picked;
    std::mutex pacedLock;
    std::vector<const CachedRecord<Record>*> pacedPicks;
    const bool paced = visit.Paced();
    const auto takePicked = [&] {
        if (!paced)
            return picked.Take();
        std::vector<const CachedRecord<Record>*> rows;
        std::lock_guard guard(pacedLock);
        rows.swap(pacedPicks);
        return rows;
    };
    // The hits picked so far become candidates, in the order of their keys.
    const auto makeCandidates = [&] {
        std::vector<const CachedRecord<Record>*> rows = takePicked();
        std::sort(rows.begin(), rows.end(),
                  [](const auto* a, const auto* b) { return a->Key < b->Key; });
        for (const CachedRecord<Record>* row : rows) {
            std::optional<SearchCandidate> candidate = make(*row);
            if (!candidate)
                continue;
            if (matcher && !matcher->Shows(candidate->Private)) {
                WipeCandidate(*candidate);
                continue;
            }
            candidate->Texts = texts(*row);
            candidates.Add(std::move(*candidate));
        }
    };
    typename RecordStore<Record>::ReadPace pace;
    bool stopped = false;
    if (paced)
        pace.Between = [&](std::size_t rows) {
            if (!visit.PauseDue())
                return true;
            makeCandidates();
            // Every hit of the rows read so far is handed over, even once the visitor has
            // asked the pass to stop: they are of the rows it counts as searched.
            bool going = true;
            candidates.Visit(SearchVisitor([&](SearchCandidate& candidate) {
                going = visit(candidate) && going;
                return true;
            }));
            going = going && visit.Pause(rows);
            stopped = !going;
            return going;
        };
    store.SyncThen(
        db, scope,
        [&](const CachedRecord<Record>& row) {
            // A hidden row has lost the texts a match would be made in.
            if (row.Hidden)
                return;
            // Most rows miss: they are passed over without a copy of their texts.
            if (matcher && !finds(*matcher, row))
                return;
            if (paced) {
                std::lock_guard guard(pacedLock);
                pacedPicks.push_back(&row);
            } else {
                picked.Add(&row);
            }
        },
        // The rows picked stay in place until this returns.
        makeCandidates, RecordStore<Record>::LookRows::Readable, need, paced ? &pace : nullptr);
    // Stopped, the pass still hands over the hits of every row it read: the rows it says it
    // searched.
    if (stopped)
        candidates.Visit(SearchVisitor([&](SearchCandidate& candidate) {
            visit(candidate);
            return true;
        }));
    else
        candidates.Visit(visit);
    if (paced)
        visit.Searched(pace.Rows);
}

} // namespace detail

// Brings the scope up to date, its records whole (the lists' rows decoded again in full, and
// kept so), and hands visit a candidate of every readable row in it that
// make gives one for (make returns nothing for a row the search leaves out), or, for a visitor
// with a query, of every such row the query matches. fields is the record's field table: the
// query is looked for in its text members, in place, and they become the candidate's Texts
// (FieldTexts). make gives the rest of a candidate; it runs on the calling thread while the
// store is held: it must not call back into the store. DaoError passes.
template <class Record, class Table, class Make>
void SearchStore(RecordStore<Record>& store, Database& db, const RecordScope& scope,
                 const SearchVisitor& visit, const Table& fields, Make&& make)
{
    detail::SearchRows(
        store, db, scope, visit, Decoded::Whole,
        [&fields](const SearchMatcher& matcher, const CachedRecord<Record>& row) {
            return AnyFieldText(fields, row.Value,
                                [&](const QString& text) { return matcher.Finds(text); });
        },
        [&fields](const CachedRecord<Record>& row) { return FieldTexts(fields, row.Value); },
        std::forward<Make>(make));
}

// The same for a section whose store keeps its search texts (SectionRecordsSpec::SearchTexts):
// the scope brought up to date with them, the lists' rows left as the lists read them, and the
// query looked for in each row's texts as the file stores them; a hit's Texts are made of them.
template <class Record, class Make>
void SearchStore(RecordStore<Record>& store, Database& db, const RecordScope& scope,
                 const SearchVisitor& visit, Make&& make)
{
    Q_ASSERT(store.Spec().SearchTexts);
    detail::SearchRows(
        store, db, scope, visit, Decoded::Searched,
        [](const SearchMatcher& matcher, const CachedRecord<Record>& row) {
            return row.Searched && matcher.FindsIn(row.SearchTexts.View());
        },
        [](const CachedRecord<Record>& row) { return SearchTextStrings(row.SearchTexts.View()); },
        std::forward<Make>(make));
}

// The row of a search hit, for its go-to: the scope brought up to date first (the lock may
// have wiped the cache since the search), then a copy of the row, whose record the caller
// wipes. Nothing when the row is gone. DaoError passes.
template <class Record>
std::optional<CachedRecord<Record>> FindSearchHit(RecordStore<Record>& store, Database& db,
                                                  std::int32_t key,
                                                  const RecordScope& scope = RecordScope())
{
    store.Sync(db, scope);
    return store.Find(key);
}

} // namespace kv
