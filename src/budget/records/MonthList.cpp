#include "budget/records/MonthList.h"

#include "budget/records/AmountSum.h"
#include "budget/records/BudgetFormat.h"
#include "budget/records/BudgetStore.h"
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
    const std::int32_t kind = maskedKind % 4;
    const int creditDebit = 2 * query.Debit + query.Credit;
    if (creditDebit != 3 && (kind % 2) != (creditDebit == 2 ? 1 : 0))
        return false;
    const int publicPrivate = 2 * query.Private + query.Public;
    if (publicPrivate != 3 && (kind / 2) != (publicPrivate == 2 ? 1 : 0))
        return false;
    return true;
}

// Rows whose category is no longer in the catalogue go back to Unfiled, in the file and in the
// cache.
void FileUnknownCategories(Database& db, std::vector<BudgetTransaction>& rows,
                           const std::vector<int>& knownCategories)
{
    const std::unordered_set<int> known(knownCategories.begin(), knownCategories.end());
    std::vector<BudgetTransaction*> unknown;
    for (BudgetTransaction& row : rows)
        if (row.Category > 0 && !known.count(row.Category))
            unknown.push_back(&row);
    if (unknown.empty())
        return;

    BudgetWriteGuard cache(BudgetCache(), db);
    {
        TransactionGuard transaction(db);
        for (const BudgetTransaction* row : unknown) {
            db.Execute(QStringLiteral("UPDATE tt SET fG1=0 WHERE fPK=?"), {DbValue(row->Key)});
            cache.Change(row->Key, [](CachedTransaction& cached) {
                cached.Columns[BudgetColumn::Category] = 0;
                cached.Value.Category = 0;
            });
        }
        transaction.Commit();
    }
    cache.Commit();
    for (BudgetTransaction* row : unknown)
        row->Category = 0;
}

} // namespace

std::pair<std::int16_t, std::int16_t> MonthDayRange(const QDate& shownMonthDate)
{
    return {DateToDayNum(FirstOfMonth(shownMonthDate), DayColumnBaseDate),
            DateToDayNum(LastOfMonth(shownMonthDate), DayColumnBaseDate)};
}

std::optional<std::vector<int>> ReadBudgetCategoryIds(std::uint8_t budget)
{
    QString catalogue;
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
    const auto [firstDay, lastDay] = MonthDayRange(query.ShownMonthDate);
    const RecordScope scope = BudgetScope(query.Budget, firstDay, lastDay);
    BudgetStore& cache = BudgetCache();
    cache.Sync(db, scope);

    const int category =
        query.CategoryFilter == EditCategoriesId ? AllCategoriesId : query.CategoryFilter;
    MonthList list;
    cache.ReadRows(scope, [&](const std::vector<const CachedTransaction*>& all) {
        // Sorted by a key held beside the row: the rows lie all over the heap, and a sort that
        // looked into them for every comparison would wait on memory most of its time.
        struct Listed {
            std::int64_t Order; // the day, then the key
            const CachedTransaction* Row;
        };
        std::vector<Listed> listed;
        listed.reserve(all.size());
        for (const CachedTransaction* row : all) {
            if (category != AllCategoriesId && row->Columns[BudgetColumn::Category] != category)
                continue;
            if (!PassesKindFilters(row->Columns[BudgetColumn::MaskedKind], query))
                continue;
            ++list.QueryRowCount;
            if (!row->Readable || (row->Value.Private && !query.ShowPrivate))
                continue;
            const std::int64_t day = row->Columns[BudgetColumn::Day];
            const std::int64_t key = std::int64_t{row->Key} - INT32_MIN; // 0 .. 2^32 - 1
            listed.push_back({day * (std::int64_t{1} << 32) + key, row});
        }
        // Date order; rows of one day in key order, as the engine returns them.
        std::sort(listed.begin(), listed.end(),
                  [](const Listed& a, const Listed& b) { return a.Order < b.Order; });
        list.Rows.reserve(listed.size());
        for (const Listed& entry : listed) {
            const BudgetTransaction& t = entry.Row->Value;
            if (IsDebitKind(t.DCWB))
                list.DebitTotal = AddAmounts(list.DebitTotal, t.Amount);
            else
                list.CreditTotal = AddAmounts(list.CreditTotal, t.Amount);
            // The texts stay shared with the cache rather than copied: a wipe overwrites a
            // buffer only once its last holder lets go of it, so neither side's wipe reaches
            // the other's rows, and the last one still overwrites them.
            list.Rows.push_back(t);
        }
    });
    if (knownCategories)
        FileUnknownCategories(db, list.Rows, *knownCategories);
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
    if (column == 3 || column == 4)
        return column + 7;
    return column - 1;
}

int FirstSortOrder(int sortKey)
{
    static constexpr std::array<int, MonthColumn::Count> kFirstOrder = {0, 0, 1, 1, 0, 1,
                                                                        0, 1, 0, 0, 0, 0};
    return sortKey >= 0 && sortKey < MonthColumn::Count
               ? kFirstOrder[static_cast<std::size_t>(sortKey)]
               : 0;
}

QString MonthTotalText(Currency total)
{
    return QLatin1Char(' ') + FormatPlainAmount(total);
}

} // namespace kv
