/*
 * Builds the budget's month list from the transaction cache. KeptMonth::Read takes the month's
 * rows in day and key order and keeps them until the cache, the scope or the private setting
 * changes; SelectMonthRows then applies the category and kind filters to the kept rows, so a
 * filter change needs no new read. QueryTransactions runs both steps for a single call and adds
 * the totals. The remaining functions turn a listed row into cell texts and choose the key and
 * first order of a sort.
 */
#include "budget/records/MonthList.h"

#include "budget/records/AmountSum.h"
#include "budget/records/BudgetFormat.h"
#include "budget/records/BudgetStore.h"
#include "records/ThreadLists.h"
#include "storage/BaseDates.h"
#include "storage/Categories.h"
#include "storage/DateUnits.h"

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>

namespace kv {
namespace {

// The flag terms of the month query, on the two low bits of fR2 as the engine computes them.
bool PassesKindFilters(std::int32_t maskedKind, const MonthQuery& query)
{
    // A masked value of 43 gives kind 3, a private debit. The sign survives %, so -1 stays -1 and
    // matches neither credit alone nor debit alone.
    const std::int32_t kind = maskedKind % 4;
    const int creditDebit = 2 * query.Debit + query.Credit;
    // Both boxes make 3 and let every kind through. Debit alone makes 2 and wants an odd kind;
    // credit alone makes 1 and wants an even one, as does 0 with neither box set.
    if (creditDebit != 3 && (kind % 2) != (creditDebit == 2 ? 1 : 0))
        return false;
    const int publicPrivate = 2 * query.Private + query.Public;
    if (publicPrivate != 3 && (kind / 2) != (publicPrivate == 2 ? 1 : 0))
        return false;
    return true;
}

bool PassesFilters(std::int32_t category, std::int32_t maskedKind, const MonthQuery& query)
{
    const int wanted =
        query.CategoryFilter == EditCategoriesId ? AllCategoriesId : query.CategoryFilter;
    return (wanted == AllCategoriesId || category == wanted) &&
           PassesKindFilters(maskedKind, query);
}

bool Listable(const CachedTransaction& row, bool showPrivate)
{
    return row.Readable && (!row.Value.Private || showPrivate);
}

// Date order; rows of one day in key order, as the engine returns them.
std::int64_t ListOrder(const CachedTransaction& row)
{
    const std::int64_t day = row.Columns[BudgetColumn::Day];
    const std::int64_t key = std::int64_t{row.Key} - INT32_MIN; // 0 .. 2^32 - 1
    // The shifted key stays below 2^32, so the day decides first: day 2 with the highest key still
    // comes before day 3 with the lowest. The extremes just fit: INT32_MAX * 2^32 + 2^32 - 1 is
    // the int64 maximum.
    return day * (std::int64_t{1} << 32) + key;
}

// Hands visit every cached row of the scope in list order, while the cache is held.
template <class Visit> void VisitInListOrder(const RecordScope& scope, Visit&& visit)
{
    BudgetCache().ReadRows(scope, [&](const std::vector<const CachedTransaction*>& all) {
        // Sorted by a key held beside the row: the rows lie all over the heap, and a sort that
        // looked into them for every comparison would wait on memory most of its time.
        struct Listed {
            std::int64_t Order;
            const CachedTransaction* Row;
        };
        std::vector<Listed> listed;
        listed.reserve(all.size());
        for (const CachedTransaction* row : all)
            listed.push_back({ListOrder(*row), row});
        std::sort(listed.begin(), listed.end(),
                  [](const Listed& a, const Listed& b) { return a.Order < b.Order; });
        for (const Listed& entry : listed)
            visit(*entry.Row);
    });
}

// A row of the month as the look picks it, on the thread that decoded it.
struct PickedMonthRow {
    std::int64_t Order;     // the day, then the key
    MonthRows::Filed Filed; // Value: 0 when the row is listable, -1 otherwise
    const CachedTransaction* Row;
};

// Rows whose category is no longer in the catalogue go back to Unfiled, in the file and in the
// cache.
void FileUnknownCategories(Database& db, const std::vector<BudgetTransaction*>& rows,
                           const std::vector<int>& knownCategories)
{
    const std::unordered_set<int> known(knownCategories.begin(), knownCategories.end());
    std::vector<BudgetTransaction*> unknown;
    // Category 0 is already Unfiled and is skipped. An empty list of known ids would make every
    // positive category unknown.
    for (BudgetTransaction* row : rows)
        if (row->Category > 0 && !known.count(row->Category))
            unknown.push_back(row);
    if (unknown.empty())
        return;

    BudgetWriteGuard cache(BudgetCache(), db);
    {
        TransactionGuard transaction(db);
        for (const BudgetTransaction* row : unknown) {
            db.Execute(QStringLiteral("UPDATE tt SET fG1=0 WHERE fPK=?"), {DbValue(row->Key)});
            // The category stands twice in a cached row, in the clear column that the filters read
            // and in the decoded value, and the two must change together.
            cache.Change(row->Key, [](CachedTransaction& cached) {
                cached.Columns[BudgetColumn::Category] = 0;
                cached.Value.Category = 0;
            });
        }
        transaction.Commit();
    }
    // Committed after the file, so an exception from an UPDATE reaches neither commit and also
    // leaves the rows in hand as they were.
    cache.Commit();
    for (BudgetTransaction* row : unknown)
        row->Category = 0;
}

RecordScope MonthScope(const MonthQuery& query)
{
    const auto [firstDay, lastDay] = MonthDayRange(query.ShownMonthDate);
    return BudgetScope(query.Budget, firstDay, lastDay);
}

} // namespace

MonthRows::~MonthRows()
{
    // The texts are shared with the cache while it still holds the row, and a wipe overwrites only
    // texts this copy owns, so the cache's rows keep theirs.
    for (BudgetTransaction& value : Values)
        WipeTransaction(value);
}

std::shared_ptr<MonthRows> KeptMonth::Read(Database& db, const MonthQuery& query)
{
    const RecordScope scope = MonthScope(query);
    BudgetStore& cache = BudgetCache();
    if (cache.Current(db, scope)) {
        // Nothing to read: the rows are walked here, which costs less than waking the decrypt
        // threads for them.
        const std::uint64_t generation = cache.Generation();
        // Category and kind filters are no part of this test, since SelectMonthRows applies them
        // later. ShowPrivate is, because hidden private rows get no entry in Values.
        if (rows_ && generation == generation_ && scope == scope_ &&
            query.ShowPrivate == showPrivate_)
            return rows_;
        Drop();
        auto month = std::make_shared<MonthRows>();
        VisitInListOrder(scope, [&](const CachedTransaction& row) {
            MonthRows::Filed filed;
            filed.Category = row.Columns[BudgetColumn::Category];
            filed.MaskedKind = row.Columns[BudgetColumn::MaskedKind];
            if (Listable(row, query.ShowPrivate)) {
                filed.Value = static_cast<std::int32_t>(month->Values.size());
                month->Values.push_back(row.Value);
            }
            month->Rows.push_back(filed);
        });
        return Keep(std::move(month), generation, scope, query.ShowPrivate);
    }
    Drop();
    // Each row is picked on the thread that decoded it, while it is at hand there, and copied
    // on the decrypt threads too: the caller's thread only puts the picks in order.
    const bool showPrivate = query.ShowPrivate;
    // Picks come from several threads in no set order, so each carries its order key for the sort
    // below.
    ThreadLists<PickedMonthRow> picked;
    auto month = std::make_shared<MonthRows>();
    cache.SyncThen(
        db, scope,
        [&](const CachedTransaction& row) {
            const bool listable = Listable(row, showPrivate);
            picked.Add({ListOrder(row),
                        {row.Columns[BudgetColumn::Category], row.Columns[BudgetColumn::MaskedKind],
                         listable ? 0 : -1},
                        &row});
        },
        [&] {
            std::vector<PickedMonthRow> all = picked.Take();
            std::sort(all.begin(), all.end(), [](const PickedMonthRow& a, const PickedMonthRow& b) {
                return a.Order < b.Order;
            });
            std::vector<const CachedTransaction*> values;
            month->Rows.reserve(all.size());
            for (PickedMonthRow& pick : all) {
                if (pick.Filed.Value >= 0) {
                    // 0 only marked the row as listable; now it becomes the row's place in Values.
                    // Picks marked 0, -1, 0 end as 0, -1, 1.
                    pick.Filed.Value = static_cast<std::int32_t>(values.size());
                    values.push_back(pick.Row);
                }
                month->Rows.push_back(pick.Filed);
            }
            // The rows stay in place until this returns.
            month->Values.resize(values.size());
            // Each call writes only element i of a vector already at its full size, so the threads
            // need no lock between them.
            ForEachOnDecryptPool(values.size(),
                                 [&](std::size_t i) { month->Values[i] = values[i]->Value; });
        },
        BudgetStore::LookRows::All);
    return Keep(std::move(month), cache.Generation(), scope, showPrivate);
}

std::shared_ptr<MonthRows> KeptMonth::Keep(std::shared_ptr<MonthRows> month,
                                           std::uint64_t generation, const RecordScope& scope,
                                           bool showPrivate)
{
    // Read compares the three values set after this one to decide whether rows_ may be handed out
    // again, so all four must be set together.
    rows_ = std::move(month);
    generation_ = generation;
    scope_ = scope;
    showPrivate_ = showPrivate;
    return rows_;
}

void KeptMonth::Drop()
{
    rows_.reset();
}

MonthSelection SelectMonthRows(Database& db, MonthRows& month, const MonthQuery& query,
                               const std::vector<int>* knownCategories)
{
    MonthSelection selection;
    for (const MonthRows::Filed& row : month.Rows) {
        if (!PassesFilters(row.Category, row.MaskedKind, query))
            continue;
        // Counted before the listable test, so this may exceed the number of listed rows: three
        // matches with one unreadable give 3 here and 2 in Listed.
        ++selection.QueryRowCount;
        if (row.Value < 0)
            continue;
        selection.Listed.push_back(static_cast<std::uint32_t>(row.Value));
    }
    if (knownCategories) {
        std::vector<BudgetTransaction*> listed;
        listed.reserve(selection.Listed.size());
        for (const std::uint32_t place : selection.Listed)
            listed.push_back(&month.Values[place]);
        FileUnknownCategories(db, listed, *knownCategories);
    }
    return selection;
}

void AddToTotals(const BudgetTransaction& t, Currency& credit, Currency& debit)
{
    if (IsDebitKind(t.DCWB))
        debit = AddAmounts(debit, t.Amount);
    else
        credit = AddAmounts(credit, t.Amount);
}

std::pair<std::int16_t, std::int16_t> MonthDayRange(const QDate& shownMonthDate)
{
    return {DateToDayNum(FirstOfMonth(shownMonthDate), DayColumnBaseDate),
            DateToDayNum(LastOfMonth(shownMonthDate), DayColumnBaseDate)};
}

std::optional<std::vector<int>> ReadBudgetCategoryIds(std::uint8_t budget)
{
    QString catalogue;
    // A catalogue that fails to load or is empty gives nothing rather than an empty list, which
    // FileUnknownCategories would take to mean that no category is known.
    if (LoadCategories(BudgetSectionCode, budget, catalogue) != 0 || catalogue.isEmpty())
        return std::nullopt;
    std::vector<int> ids;
    for (const CategoryEntry& entry : ParseCatalogue(catalogue))
        ids.push_back(entry.Id);
    return ids;
}

MonthList QueryTransactions(Database& db, const MonthQuery& query,
                            const std::vector<int>* knownCategories)
{
    // The window's own path, kept for one query: the list is what a filter click would show.
    KeptMonth kept;
    const std::shared_ptr<MonthRows> month = kept.Read(db, query);
    const MonthSelection selection = SelectMonthRows(db, *month, query, knownCategories);
    MonthList list;
    list.QueryRowCount = selection.QueryRowCount;
    list.Rows.reserve(selection.Listed.size());
    for (const std::uint32_t place : selection.Listed) {
        BudgetTransaction& row = month->Values[place];
        // Only listed rows reach the totals, so unreadable and hidden private ones are left out.
        // Each place occurs once in Listed, so the move below never meets a row already moved.
        AddToTotals(row, list.CreditTotal, list.DebitTotal);
        // Moved, since the month goes with this call; the texts stay shared with the cache.
        list.Rows.push_back(std::move(row));
    }
    return list;
}

QString CategoryDisplayName(int categoryId, const CategoryEntries& categories)
{
    if (categoryId < 0)
        categoryId = 0;
    if (categories.empty())
        return QStringLiteral("Unfiled");
    const auto withId = [&](int id) {
        return std::find_if(categories.begin(), categories.end(),
                            [id](const auto& entry) { return entry.first == id; });
    };
    auto entry = withId(categoryId);
    // Falls back from the id to entry 0, then to the first entry: id 7 in a list of 0 and 3 shows
    // the name of 0. The empty list was handled above, so begin() can be read.
    if (entry == categories.end())
        entry = withId(0);
    if (entry == categories.end())
        entry = categories.begin();
    return entry->second.trimmed();
}

QString MonthCellText(const BudgetTransaction& row, int column, const MonthListNames& names)
{
    const bool debit = IsDebitKind(row.DCWB);
    const QString blank = QStringLiteral(" ");
    switch (column) {
    case MonthColumn::Date:
        return ShortDateText(row.DatePaid);
    case MonthColumn::Item:
        return row.Description;
    case MonthColumn::Credit:
        return debit ? blank : FormatGroupedAmount(row.Amount);
    case MonthColumn::Debit:
        return debit ? FormatGroupedAmount(row.Amount) : blank;
    case MonthColumn::Payment: {
        const auto& modes = names.PaymentModes;
        const auto mode = std::find_if(modes.begin(), modes.end(), [&](const auto& entry) {
            return entry.first == row.PayMode;
        });
        if (mode != modes.end())
            return mode->second;
        // An id that is not in the list shows the second entry, or an empty text when there are
        // fewer than two.
        return modes.size() > 1 ? modes[1].second : QString();
    }
    case MonthColumn::Private:
        return IsPrivateKind(row.DCWB) ? QStringLiteral("x") : blank;
    case MonthColumn::BizPartner:
        return row.BizPartner;
    case MonthColumn::Note:
        return row.HasNote ? QStringLiteral("N") : blank;
    case MonthColumn::Category:
        return CategoryDisplayName(row.Category, names.Categories);
    case MonthColumn::DateKey:
        return DateSortKey(row.DatePaid);
    case MonthColumn::CreditKey:
        // A debit sorts in the credit column as a zero amount, though its cell shows a blank.
        return AmountSortKey(debit ? Currency{} : row.Amount);
    case MonthColumn::DebitKey:
        return AmountSortKey(debit ? row.Amount : Currency{});
    default:
        return QString();
    }
}

int SortKeyOfColumn(int column)
{
    if (column == 1)
        return MonthColumn::DateKey;
    // Columns count from 1 and keys from 0, so column 2 gives key 1. Column 3 gives 10 and column
    // 4 gives 11: amounts sort by separate key texts, since plain text order would put 10 before
    // 9.
    if (column == 3 || column == 4)
        return column + 7;
    return column - 1;
}

int FirstSortOrder(int sortKey)
{
    static constexpr std::array<int, MonthColumn::Count> kFirstOrder = {0, 0, 1, 1, 0, 1,
                                                                        0, 1, 0, 0, 0, 0};
    // Keys outside the table give 0 instead of reading past it; inside it, key 5 gives 1 and key
    // 10 gives 0.
    return sortKey >= 0 && sortKey < MonthColumn::Count
               ? kFirstOrder[static_cast<std::size_t>(sortKey)]
               : 0;
}

QString MonthTotalText(Currency total)
{
    return QLatin1Char(' ') + FormatGroupedAmount(total);
}

} // namespace kv
