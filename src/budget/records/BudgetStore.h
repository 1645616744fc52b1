#pragma once
// The budget's transactions in the record cache (records/RecordStore.h): every row of section
// 17 with its budget (fSub), category (fG1), masked kind (fR2), day number (fR3) and note flag
// (fF2) in the clear, and the decoded transaction. Scopes are a budget (or every budget) and a
// range of day numbers. The month list, the balance, the budget deletion and the payment-mode
// rewrite read through it; the transaction writers keep it current.
#include "budget/records/BudgetTransaction.h"
#include "records/RecordStore.h"

#include <cstdint>

namespace kv {

// The clear columns a cached transaction keeps, by their place in ClearValues.
namespace BudgetColumn {
inline constexpr std::size_t Budget = 0;     // fSub
inline constexpr std::size_t Category = 1;   // fG1
inline constexpr std::size_t MaskedKind = 2; // fR2
inline constexpr std::size_t Day = 3;        // fR3
inline constexpr std::size_t HasNote = 4;    // fF2
} // namespace BudgetColumn

using BudgetStore = RecordStore<BudgetTransaction>;
using CachedTransaction = CachedRecord<BudgetTransaction>;
using BudgetWriteGuard = RecordWriteGuard<BudgetTransaction>;

// The program's store of budget transactions, registered with the cache at its first use.
BudgetStore& BudgetCache();
// Overwrites and drops the cached transactions (the other sections' rows stay).
void WipeBudgetCache();

// The rows of one budget (every budget for -1) from one day number to another, both included.
RecordScope BudgetScope(int budget, std::int32_t fromDay = INT32_MIN,
                        std::int32_t toDay = INT32_MAX);

// The clear columns of a transaction row as its writer stores them.
ClearValues BudgetRowColumns(std::uint8_t budget, std::int16_t category, std::int32_t maskedKind,
                             std::int32_t dayNumber, bool hasNote);

} // namespace kv
