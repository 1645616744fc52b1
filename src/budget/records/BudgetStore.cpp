#include "budget/records/BudgetStore.h"

#include "budget/records/BudgetTypes.h"

#include <climits>

namespace kv {
namespace {

void ApplyBudgetColumns(const ClearValues& columns, BudgetTransaction& transaction)
{
    transaction.Category = static_cast<std::int16_t>(columns[BudgetColumn::Category]);
    transaction.HasNote = columns[BudgetColumn::HasNote] != 0;
}

SectionRecordsSpec<BudgetTransaction> BudgetSpec()
{
    SectionRecordsSpec<BudgetTransaction> spec;
    spec.Section = BudgetSectionCode;
    spec.Columns = {ClearColumn::fSub, ClearColumn::fG1, ClearColumn::fR2, ClearColumn::fR3,
                    ClearColumn::fF2};
    spec.Decode = [](std::int32_t key, const ClearValues& columns,
                     std::string_view payload) -> std::optional<BudgetTransaction> {
        BudgetTransaction transaction;
        if (!DecodeTransactionPayload(payload, transaction))
            return std::nullopt;
        transaction.Key = key;
        ApplyBudgetColumns(columns, transaction);
        return transaction;
    };
    spec.ApplyColumns = &ApplyBudgetColumns;
    spec.Wipe = &WipeTransaction;
    spec.Copy = &DetachedCopy;
    // While hidden, a private transaction still counts in the balance by its kind, date and
    // amount; its texts are what it would show, and no list shows it then.
    spec.Hide = [](BudgetTransaction& transaction) {
        if (!transaction.Private)
            return false;
        DropSecretFields(TransactionFields, transaction);
        return true;
    };
    return spec;
}

} // namespace

BudgetStore& BudgetCache()
{
    static BudgetStore& store = RegisterRecordStore(BudgetSpec());
    return store;
}

void WipeBudgetCache()
{
    BudgetCache().Wipe();
}

RecordScope BudgetScope(int budget, std::int32_t fromDay, std::int32_t toDay)
{
    RecordScope scope;
    if (budget >= 0)
        scope.Equals(ClearColumn::fSub, budget);
    if (fromDay != INT32_MIN || toDay != INT32_MAX)
        scope.Between(ClearColumn::fR3, fromDay, toDay);
    // Section, budget and day pin a period down to its own rows, however long it is and however
    // many other rows the file holds. A file opened without that index falls back on one of
    // the single-column ones.
    if (budget >= 0)
        scope.WalkSectionIndex({ClearColumn::fSub, ClearColumn::fR3});
    return scope;
}

ClearValues BudgetRowColumns(std::uint8_t budget, std::int16_t category, std::int32_t maskedKind,
                             std::int32_t dayNumber, bool hasNote)
{
    ClearValues columns{};
    columns[BudgetColumn::Budget] = budget;
    columns[BudgetColumn::Category] = category;
    columns[BudgetColumn::MaskedKind] = maskedKind;
    columns[BudgetColumn::Day] = dayNumber;
    columns[BudgetColumn::HasNote] = hasNote ? -1 : 0;
    return columns;
}

} // namespace kv
