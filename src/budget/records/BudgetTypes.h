#pragma once
// Values the budget manager's data layer shares with its windows.
#include "storage/Categories.h"

#include <cstdint>

namespace kv {

// fSec of a budget transaction row and the section byte of the budget's list rows is
// BudgetSectionCode (storage/Categories.h).
// fSec of the per-user section lists (budget names) and of the payment-mode lists.
inline constexpr std::uint8_t SectionListsCode = 9;
inline constexpr std::uint8_t PaymentModeListsCode = 8;

// Category ids of the filter lists: every category, and the combo entry that opens the editor.
inline constexpr int AllCategoriesId = CategoryAllId;
inline constexpr int EditCategoriesId = CategoryEditId;
// Payment-mode ids of the filter lists: every mode, and the not-specified mode.
inline constexpr int AllPaymentModesId = -1;
inline constexpr int NoPaymentModeId = 0;

// The logged-in user as the budget needs it: the record id that keys the per-user list rows, and
// the user number that owns transactions.
struct BudgetUser {
    std::int32_t Id = 0;
    std::uint8_t Number = 0;
};

} // namespace kv
