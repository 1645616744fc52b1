#pragma once
// The budgets of a user: up to 256, each with a number (0 to 255, the fSub of its transactions
// and the key of its category list), a name and the Show Private and Request PIN flags, kept in
// one per-user row of tt (fSec 9, fSub 17, fR1 the user's record id) whose fEtx holds, encrypted
// bound to the row:
//
//   user's record id (4 bytes, little-endian)  17  number FF name FF showPrivate FF requestPin
//   [FF number FF name ...]
//
// Budget 0 is the primary budget and cannot be deleted. Database errors pass as DaoError.
#include "budget/records/BudgetTypes.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace kv {

inline constexpr int MaxBudgets = 256;
inline constexpr std::uint8_t PrimaryBudget = 0;
inline constexpr int PrimaryBudgetMessage = 367; // "You cannot erase the primary budget!"
inline constexpr int MaxBudgetsMessage = 368;    // "Maximum number of budgets = 256!"
// LoadBudgetNames: the default row was written but cannot be found.
inline constexpr int BudgetNamesRowMissing = -1;

struct BudgetName {
    std::uint8_t Number = 0;
    QString Name;
    bool ShowPrivate = true;
    bool RequestPin = false;
    friend bool operator==(const BudgetName&, const BudgetName&) = default;
};
using BudgetNameList = std::vector<BudgetName>;

// The three budgets a user starts with: "Budget 1" to "Budget 3" numbered 0 to 2, Show Private
// on, Request PIN off.
BudgetNameList DefaultBudgetNames();

// The row's plain text, and back. The separator byte 255 is not escaped: a name character of
// code 255 is stored as "y"; the number 255 (two empty parts) is read back as 255. Decoding
// gives nothing when the text is shorter than 5 bytes, holds another user's id, has another
// section byte or no complete budget.
ByteString EncodeBudgetNames(std::int32_t userId, const BudgetNameList& budgets);
std::optional<BudgetNameList> DecodeBudgetNames(std::int32_t userId, std::string_view text);

// Fills the list from the user's row, writing the default row first when the user has none.
// Returns the number of budgets (1 to 256); 0 when the row is unusable (the list is left as it
// was); BudgetNamesRowMissing when the default row could not be found after writing it.
int LoadBudgetNames(Database& db, const BudgetUser& user, BudgetNameList& budgets);
// Writes the list into the user's row, adding the row when there is none; fresh column noise.
// Returns 0, or -34 (NoValidKeyMessage) with nothing written when nothing can be encrypted.
int SaveBudgetNames(Database& db, const BudgetUser& user, const BudgetNameList& budgets);
// Replaces the user's budget-names rows by the default list, in one transaction on a connection
// of its own to the database file at dbPath. Returns 0, or -34 with nothing changed when nothing
// can be encrypted.
int CreateDefaultBudgetNames(const QString& dbPath, std::int32_t userId);

// The lowest number no budget of the list has; nothing when all 256 are taken.
std::optional<std::uint8_t> FirstFreeBudgetNumber(const BudgetNameList& budgets);
// Appends a budget under the first free number and returns that number, or -368 when the list
// holds 256 budgets.
int AddBudget(BudgetNameList& budgets, const QString& name, bool showPrivate, bool requestPin);

// Deletes a budget: the current user's transactions of that number (rows the user does not own,
// or that cannot be read, stay) and its entry, then saves the remaining list, all in one
// transaction. Returns 0, or -367 for the primary budget or -34 when the list cannot be
// encrypted (nothing changed either way).
int DeleteBudget(Database& db, const BudgetUser& user, std::uint8_t number,
                 BudgetNameList& budgets);

// The budgets, by number, whose PIN was accepted since the program started; nothing clears it.
std::array<bool, MaxBudgets>& PinVerifiedBudgets();

} // namespace kv
