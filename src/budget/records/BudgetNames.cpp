/*
 * Keeps a user's budgets as one encoded row and handles the numbers that tie transactions to them.
 * Loading decodes the row into a BudgetNameList, edits change that list in memory, and saving
 * encodes the whole list again, so a save replaces every entry. Deleting a budget joins both
 * sides: its transactions are found through the cache, then removed in the same database
 * transaction that saves the shorter list, and the cache guard is committed only after that
 * transaction.
 */
#include "budget/records/BudgetNames.h"

#include "budget/records/BudgetStore.h"
#include "budget/records/ListRows.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <bitset>

namespace kv {

BudgetNameList DefaultBudgetNames()
{
    return {{0, QStringLiteral("Budget 1"), true, false},
            {1, QStringLiteral("Budget 2"), true, false},
            {2, QStringLiteral("Budget 3"), true, false}};
}

ByteString EncodeBudgetNames(std::int32_t userId, const BudgetNameList& budgets)
{
    ByteString text = ListRowHeader(userId);
    for (const BudgetName& budget : budgets) {
        text.push_back(static_cast<char>(budget.Number));
        text.push_back(ListFieldSeparator);
        text += ListFieldText(budget.Name);
        text.push_back(ListFieldSeparator);
        text.push_back(budget.ShowPrivate ? 1 : 0);
        text.push_back(ListFieldSeparator);
        text.push_back(budget.RequestPin ? 1 : 0);
        text.push_back(ListFieldSeparator);
    }
    // Each entry ends with a separator, so the last one is surplus. An empty list has none, and
    // popping there would cut into the row header.
    if (!budgets.empty())
        text.pop_back();
    return text;
}

// Reads entries until the parts run out or one is malformed, keeping those already complete.
// Number 255 followed by name A and flags 1 and 0 splits into two empty parts, then A, 1 and 0:
// the empty pair moves i to 2 and the remaining three parts complete the entry.
std::optional<BudgetNameList> DecodeBudgetNames(std::int32_t userId, std::string_view text)
{
    const auto parts = SplitListRow(userId, text);
    if (!parts)
        return std::nullopt;
    BudgetNameList budgets;
    std::size_t i = 0;
    while (i < parts->size()) {
        BudgetName budget;
        // The number 255 is itself a separator: it leaves two empty parts.
        if ((*parts)[i].empty()) {
            if (i + 1 >= parts->size() || !(*parts)[i + 1].empty())
                break;
            budget.Number = 255;
            i += 2;
        } else {
            budget.Number = static_cast<std::uint8_t>((*parts)[i][0]);
            i += 1;
        }
        // A name and two flags must still follow; without this check a cut-off row would be read
        // past its end.
        if (i + 3 > parts->size())
            break;
        budget.Name = BytesToText((*parts)[i]);
        budget.ShowPrivate = !(*parts)[i + 1].empty() && (*parts)[i + 1][0] != 0;
        budget.RequestPin = !(*parts)[i + 2].empty() && (*parts)[i + 2][0] != 0;
        i += 3;
        budgets.push_back(std::move(budget));
    }
    if (budgets.empty())
        return std::nullopt;
    return budgets;
}

int LoadBudgetNames(Database& db, const BudgetUser& user, BudgetNameList& budgets)
{
    auto row = ReadOrCreateListRow(
        db, SectionListsCode, user.Id, [&] { return CreateDefaultBudgetNames(db.Name(), user.Id); },
        [&] { return EncodeBudgetNames(user.Id, DefaultBudgetNames()); });
    if (!row)
        return BudgetNamesRowMissing;
    const auto decoded = DecodeBudgetNames(user.Id, *row);
    // The decoded list holds its own strings, so the plain text can be wiped here, before the
    // result is checked, and goes on both paths.
    WipeString(*row);
    if (!decoded)
        return 0;
    budgets = *decoded;
    return static_cast<int>(budgets.size());
}

int SaveBudgetNames(Database& db, const BudgetUser& user, const BudgetNameList& budgets)
{
    ByteString text = EncodeBudgetNames(user.Id, budgets);
    const int result = WriteListRow(db, SectionListsCode, user.Id, text);
    // The result is held back so that the plain text is wiped whichever code WriteListRow
    // returned.
    WipeString(text);
    return result;
}

int CreateDefaultBudgetNames(const QString& dbPath, std::int32_t userId)
{
    return ReplaceListRow(dbPath, SectionListsCode, userId,
                          EncodeBudgetNames(userId, DefaultBudgetNames()), false);
}

std::bitset<MaxBudgets> BudgetNumbersWithRows(Database& db)
{
    std::bitset<MaxBudgets> taken;
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT DISTINCT fSub FROM tt WHERE fSec=17"),
                                    dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        const std::int64_t number = rs.Value(0).AsInteger();
        if (number >= 0 && number < MaxBudgets)
            taken.set(static_cast<std::size_t>(number));
    }
    return taken;
}

std::optional<std::uint8_t> FirstFreeBudgetNumber(const BudgetNameList& budgets,
                                                  const std::bitset<MaxBudgets>& taken)
{
    // Numbers set in taken are passed over as well: with 0 and 1 in the list and 2 in taken, the
    // result is 3.
    std::bitset<MaxBudgets> used = taken;
    for (const BudgetName& budget : budgets)
        used.set(budget.Number);
    for (std::size_t n = 0; n < used.size(); ++n)
        if (!used.test(n))
            return static_cast<std::uint8_t>(n);
    return std::nullopt;
}

int AddBudget(BudgetNameList& budgets, const QString& name, bool showPrivate, bool requestPin)
{
    const auto number = FirstFreeBudgetNumber(budgets);
    if (!number || budgets.size() >= static_cast<std::size_t>(MaxBudgets))
        return -MaxBudgetsMessage;
    budgets.push_back({*number, name, showPrivate, requestPin});
    return *number;
}

int DeleteBudget(Database& db, const BudgetUser& user, std::uint8_t number, BudgetNameList& budgets)
{
    if (number == PrimaryBudget)
        return -PrimaryBudgetMessage;

    BudgetStore& cache = BudgetCache();
    const RecordScope scope = BudgetScope(number);
    // The search below reads the cache, so the cache must first be brought up to date for this
    // budget.
    cache.Sync(db, scope);
    std::vector<std::int32_t> owned;
    cache.ForEach(scope, [&](const CachedTransaction& row) {
        // Ownership goes by user.Number, while the list row is keyed by user.Id; the two must not
        // be swapped.
        if (row.Readable && row.Value.Owner == user.Number)
            owned.push_back(row.Key);
    });
    std::sort(owned.begin(), owned.end());
    // Works on a copy, so the caller's list still matches the database if saving fails or an error
    // is thrown.
    BudgetNameList remaining = budgets;
    std::erase_if(remaining, [&](const BudgetName& budget) { return budget.Number == number; });

    BudgetWriteGuard written(cache, db);
    {
        // The inner block ends the transaction guard before the cache guard is committed.
        TransactionGuard transaction(db);
        for (const std::int32_t key : owned) {
            db.Execute(QStringLiteral("DELETE * FROM tt WHERE fPK=? And fSec=17 And fSub=?"),
                       {DbValue(key), DbValue(number)});
            written.Erase(key);
        }
        const int saved = SaveBudgetNames(db, user, remaining);
        // Leaves without committing either guard, so the deletions above do not outlive a list
        // that could not be saved.
        if (saved != 0)
            return saved;
        transaction.Commit();
    }
    written.Commit();
    budgets = std::move(remaining);
    return 0;
}

std::array<bool, MaxBudgets>& PinVerifiedBudgets()
{
    // Starts with every entry false and is shared by all callers, who set entries through the
    // returned reference.
    static std::array<bool, MaxBudgets> verified{};
    return verified;
}

} // namespace kv
