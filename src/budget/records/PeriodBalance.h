#pragma once
// The balance of the budget window: every transaction of a budget in a period summed per
// category into the four kinds public credit, public debit, private credit and private debit,
// with grand totals. Private transactions always count (whether their columns are shown is the
// window's choice); only the payment-mode filter narrows the rows. Computed from the
// transaction cache, so a second computation of a period decrypts nothing.
#include "budget/records/BudgetTransaction.h"
#include "budget/records/MonthList.h"

#include <QDate>
#include <QString>
#include <array>
#include <vector>

namespace kv {

// One category row of the balance.
struct BalanceSlot {
    int Id = 0;
    QString Name;
};

// Sums by kind: 0 public credit, 1 public debit, 2 private credit, 3 private debit.
using KindTotals = std::array<Currency, 4>;

struct BalanceRequest {
    std::uint8_t Budget = 0;
    QDate From; // both days included
    QDate To;
    int PayModeFilter = AllPaymentModesId; // a payment-mode id; -1 every mode
    std::vector<BalanceSlot> Slots;        // the category rows, in list order
};

struct BalanceResult {
    std::vector<BalanceSlot> Slots;
    std::vector<KindTotals> Totals; // per slot
    KindTotals GrandTotals{};
};

// The category rows of the window's category combo: every entry whose id is neither negative
// nor 9999, in combo order.
std::vector<BalanceSlot> BalanceSlotsFromCategories(const CategoryEntries& categories);

// Sums the period. A row of a category no slot has counts under the slot of id 0 (Unfiled), and
// in the grand totals only when there is none; rows that cannot be read, and rows whose kind
// lies outside 0 to 3, count nowhere. DaoError passes.
BalanceResult ComputeBalance(Database& db, const BalanceRequest& request);

// The first and last day of the "total" period: every date the program accepts, so that it
// covers every transaction the program can hold.
QDate TotalPeriodFirstDay();
QDate TotalPeriodLastDay();

// The nine sums of a balance row, by column 1 to 9 (index 0 is column 1): public credit, private
// credit, credit total, public debit, private debit, debit total, public balance, private
// balance, total balance.
std::array<Currency, 9> BalanceColumns(const KindTotals& totals);
// Whether a column (1 to 9) involves private transactions: 2, 3, 5, 6, 8 and 9.
bool IsPrivateBalanceColumn(int column);
// The texts of a category row's columns 1 to 9 (index 0 is column 1); the private and total
// columns are empty unless withPrivate.
std::array<QString, 9> BalanceRowTexts(const KindTotals& totals, bool withPrivate);
// The texts of the result labels 0 to 8 under columns 1 to 9: a blank and the sum, the private
// and total ones empty unless withPrivate.
std::array<QString, 9> BalanceResultTexts(const KindTotals& grandTotals, bool withPrivate);

} // namespace kv
