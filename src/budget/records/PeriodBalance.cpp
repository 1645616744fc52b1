/*
 * Sums a period's cached transactions into four kinds per category slot and overall, then derives
 * the nine columns and their texts from such a set of four. ComputeBalance syncs the cache for the
 * period before walking it, and its totals run parallel to the slots of the request.
 * BalanceColumns fixes the column order on which IsPrivateBalanceColumn and the two text functions
 * rely, so a change of order must be made in all of them.
 */
#include "budget/records/PeriodBalance.h"

#include "budget/records/AmountSum.h"
#include "budget/records/BudgetFormat.h"
#include "budget/records/BudgetStore.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"

#include <algorithm>
#include <unordered_map>

namespace kv {

std::vector<BalanceSlot> BalanceSlotsFromCategories(const CategoryEntries& categories)
{
    std::vector<BalanceSlot> rows;
    for (const auto& [id, name] : categories)
        if (id >= 0 && id != EditCategoriesId)
            rows.push_back({id, name});
    return rows;
}

BalanceResult ComputeBalance(Database& db, const BalanceRequest& request)
{
    const RecordScope scope =
        BudgetScope(request.Budget, DateToDayNum(request.From, DayColumnBaseDate),
                    DateToDayNum(request.To, DayColumnBaseDate));
    BudgetStore& cache = BudgetCache();
    cache.Sync(db, scope);

    BalanceResult result;
    result.Slots = request.Slots;
    result.Totals.assign(result.Slots.size(), KindTotals{});
    std::unordered_map<int, std::size_t> slotOfCategory;
    // Runs backwards so that the lowest index is stored last: if id 5 stands at slots 1 and 4,
    // slot 4 is entered first and slot 1 replaces it. An empty list skips the loop.
    for (std::size_t i = result.Slots.size(); i-- > 0;)
        slotOfCategory[result.Slots[i].Id] = i; // the first slot of an id wins
    // Looked up once the map is complete, because later insertions could invalidate the iterator.
    const auto unfiled = slotOfCategory.find(0);

    cache.ForEach(scope, [&](const CachedTransaction& row) {
        const BudgetTransaction& transaction = row.Value;
        if (!row.Readable)
            return;
        if (request.PayModeFilter != AllPaymentModesId &&
            transaction.PayMode != request.PayModeFilter)
            return;
        const int kind = transaction.DCWB;
        // The kind indexes four-element arrays below, so anything outside 0 to 3 has to stop here.
        if (kind < 0 || kind > 3)
            return;
        auto slot = slotOfCategory.find(transaction.Category);
        if (slot == slotOfCategory.end())
            slot = unfiled;
        if (slot != slotOfCategory.end()) {
            Currency& sum = result.Totals[slot->second][static_cast<std::size_t>(kind)];
            sum = AddAmounts(sum, transaction.Amount);
        }
        // Outside the slot test, so a row that found no slot, not even that of id 0, still counts
        // here.
        Currency& grand = result.GrandTotals[static_cast<std::size_t>(kind)];
        grand = AddAmounts(grand, transaction.Amount);
    });
    return result;
}

QDate TotalPeriodFirstDay()
{
    return CalendarMinDate;
}

QDate TotalPeriodLastDay()
{
    return CalendarMaxDate;
}

// For totals of 100, 30, 50 and 20 the columns are 100, 50, 150, 30, 20, 50, 70, 30 and 100:
// credits, debits, then balances, each as public, private and total.
std::array<Currency, 9> BalanceColumns(const KindTotals& t)
{
    const Currency credit = AddAmounts(t[0], t[2]);
    const Currency debit = AddAmounts(t[1], t[3]);
    return {t[0],
            t[2],
            credit,
            t[1],
            t[3],
            debit,
            SubtractAmounts(t[0], t[1]),
            SubtractAmounts(t[2], t[3]),
            SubtractAmounts(credit, debit)};
}

bool IsPrivateBalanceColumn(int column)
{
    return column == 2 || column == 3 || column == 5 || column == 6 || column == 8 || column == 9;
}

std::array<QString, 9> BalanceRowTexts(const KindTotals& totals, bool withPrivate)
{
    const std::array<Currency, 9> sums = BalanceColumns(totals);
    std::array<QString, 9> texts;
    // Columns count from 1 and the arrays from 0. A skipped column keeps its default empty text,
    // by which BalanceResultTexts recognises it.
    for (int column = 1; column <= 9; ++column)
        if (withPrivate || !IsPrivateBalanceColumn(column))
            // Grouped, as the transaction list shows amounts.
            texts[static_cast<std::size_t>(column - 1)] =
                FormatGroupedAmount(sums[static_cast<std::size_t>(column - 1)]);
    return texts;
}

std::array<QString, 9> BalanceResultTexts(const KindTotals& grandTotals, bool withPrivate)
{
    std::array<QString, 9> texts = BalanceRowTexts(grandTotals, withPrivate);
    for (QString& text : texts)
        if (!text.isEmpty())
            text.prepend(QLatin1Char(' '));
    return texts;
}

} // namespace kv
