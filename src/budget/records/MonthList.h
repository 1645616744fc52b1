#pragma once
// The month list of the budget window: the transactions of one budget in one calendar month
// with the window's filters, in date order, and the month's credit and debit totals, as rows a
// table model shows. Rows come from the transaction cache: the first query of a month decrypts
// its rows (spread over the cores), later queries (filter clicks, sorting, saves) decrypt
// nothing that is unchanged.
#include "budget/records/BudgetTransaction.h"
#include "platform/Dao.h"
#include "records/RecordScope.h"

#include <QDate>
#include <QString>
#include <memory>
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

// Every row of one budget's month as the cache held it, in list order, for a window that lists
// the same month again with other filters: a filter click then looks at each row's filter
// columns alone, and the list shows the values in place. The values share their texts with the
// cache, as QueryTransactions' rows do; the last holder's wipe overwrites them.
struct MonthRows {
    struct Filed {
        std::int32_t Category = 0;   // fG1
        std::int32_t MaskedKind = 0; // fR2
        std::int32_t Value = -1;     // the row's place in Values; -1 for a row no list may show
                                     // (unreadable, or private while private rows were hidden)
    };
    std::vector<Filed> Rows;
    std::vector<BudgetTransaction> Values;

    MonthRows() = default;
    MonthRows(const MonthRows&) = delete;
    MonthRows& operator=(const MonthRows&) = delete;
    ~MonthRows();
};

// The rows of a MonthRows that a query lists, by their places in its Values, in list order.
struct MonthSelection {
    std::vector<std::uint32_t> Listed;
    int QueryRowCount = 0; // as MonthList's
};

// Keeps the rows of the month listed last and hands them out again while the cache holds the
// same rows; a month, budget or private setting of its own, or any change of the cache, reads
// them again. Holds decrypted rows: Drop when the cache is wiped.
class KeptMonth {
public:
    // Brings the cache up to date for the query's month (Sync) and returns its rows. DaoError
    // passes.
    std::shared_ptr<MonthRows> Read(Database& db, const MonthQuery& query);
    void Drop();

private:
    std::shared_ptr<MonthRows> Keep(std::shared_ptr<MonthRows> month, std::uint64_t generation,
                                    const RecordScope& scope, bool showPrivate);

    std::shared_ptr<MonthRows> rows_;
    std::uint64_t generation_ = 0;
    RecordScope scope_;
    bool showPrivate_ = false;
};

// The rows of month that query lists, and the count of rows it finds, as QueryTransactions
// gives them. knownCategories: as QueryTransactions'; listed rows filed under a category no longer
// in the catalogue go back to Unfiled, in month's values too. DaoError passes.
MonthSelection SelectMonthRows(Database& db, MonthRows& month, const MonthQuery& query,
                               const std::vector<int>* knownCategories);

// Adds a listed row's amount to the credit or the debit total, by its kind.
void AddToTotals(const BudgetTransaction& t, Currency& credit, Currency& debit);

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

// " " and the total with two decimals, grouped as the list's amounts above it are, as the total
// labels show it.
QString MonthTotalText(Currency total);

} // namespace kv
