#pragma once
// The month list of the budget window: the transactions of one budget in one calendar month
// with the window's filters, in date order, and the month's credit and debit totals, as rows a
// table model shows. Rows come from the transaction cache: the first query of a month decrypts
// its rows (spread over the cores), later queries (filter clicks, sorting, saves) decrypt
// nothing that is unchanged.
#include "budget/records/BudgetTransaction.h"
#include "platform/Dao.h"

#include <QDate>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

// The window's filters.
struct MonthQuery {
    std::uint8_t Budget = 0;
    QDate ShownMonthDate;                 // any day of the month to list
    int CategoryFilter = AllCategoriesId; // a category id; -1 (and 9999) every category
    bool Credit = true;                   // the four filter boxes: a pair restricts the list
    bool Debit = true;                    // only when exactly one of its boxes is ticked
    bool Public = true;
    bool Private = true;
    bool ShowPrivate = false; // private transactions are listed only while it is on
};

// A category list as the window's category combo holds it: (id, text) in combo order.
using CategoryEntries = std::vector<std::pair<int, QString>>;

struct MonthList {
    std::vector<BudgetTransaction> Rows; // the listed rows, in list order
    // Rows the month's query found, unreadable and hidden private ones included: the window
    // shows its Edit and Delete buttons exactly when this is above 0.
    int QueryRowCount = 0;
    Currency CreditTotal; // exact sums of the listed rows' amounts
    Currency DebitTotal;
};

// The day numbers the month of a date covers (0 for an end too far from DayColumnBaseDate).
std::pair<std::int16_t, std::int16_t> MonthDayRange(const QDate& shownMonthDate);

// The ids of the logged-in user's category catalogue of a budget, for QueryTransactions; nothing
// when it could not be read. An empty catalogue also gives nothing: a catalogue row that does not
// open reads as empty, and filing every row under Unfiled on that account would lose the rows'
// categories.
std::optional<std::vector<int>> ReadBudgetCategoryIds(std::uint8_t budget);

// Lists the month. knownCategories: the ids of the budget's category catalogue, or null when
// the catalogue could not be read. A listed row whose category is not in a catalogue that was
// read gets category 0 in its row (and in the list); without a catalogue nothing is rewritten.
// DaoError passes.
MonthList QueryTransactions(Database& db, const MonthQuery& query,
                            const std::vector<int>* knownCategories);

// Columns of the list, by index (0 is the item's own text); 9 to 11 are the hidden sort keys.
namespace MonthColumn {
inline constexpr int Date = 0;
inline constexpr int Item = 1;
inline constexpr int Credit = 2;
inline constexpr int Debit = 3;
inline constexpr int Payment = 4;
inline constexpr int Private = 5;
inline constexpr int BizPartner = 6;
inline constexpr int Note = 7;
inline constexpr int Category = 8;
inline constexpr int DateKey = 9;
inline constexpr int CreditKey = 10;
inline constexpr int DebitKey = 11;
inline constexpr int Count = 12;
} // namespace MonthColumn

// What the cells show besides the transaction: the payment-mode filter's entries and the
// category combo's entries, (id, text) in list order.
struct MonthListNames {
    std::vector<std::pair<int, QString>> PaymentModes; // entry 1 is the not-specified mode
    CategoryEntries Categories;
};

// The text of one cell. The sort-key columns order as plain texts (BudgetFormat.h).
QString MonthCellText(const BudgetTransaction& row, int column, const MonthListNames& names);
// The name a row's category shows: the combo's entry of that id (a negative id counts as 0),
// else the Unfiled entry's text (the first entry's when none has id 0); "Unfiled" for an empty
// combo. Trimmed.
QString CategoryDisplayName(int categoryId, const CategoryEntries& categories);

// Column sorting: the sort key of a clicked column (1-based, as the list numbers its headers),
// and the order a key starts with (0 ascending, 1 descending).
int SortKeyOfColumn(int column);
int FirstSortOrder(int sortKey);

// " " and the total with two decimals, as the total labels show it.
QString MonthTotalText(Currency total);

} // namespace kv
