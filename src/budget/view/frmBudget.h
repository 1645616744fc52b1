#pragma once
// The budget window: the budget choice (with its PIN and its Show Private definition) over two
// pages, Transactions (TransactionsPage: the month list LV1 with its filters, month picker and
// totals) and Balance (BalancePage: the period selector and the balance list LV2). The window
// holds the budget state and runs the commands that read and write records; the pages lay out
// their controls. Every control's objectName is its name in the form texts; control arrays are
// named name_index.
#include "budget/records/BudgetNames.h"
#include "budget/records/BudgetTransaction.h"
#include "budget/records/MonthList.h"
#include "budget/view/frmEditBudget.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTabBar;

namespace kv {

class TextSeal;

class BalancePage;
class MonthListModel;
class TransactionsPage;

// What the budget window uses of the main window, handed to it by the budget's module; a
// window on its own (tests) has none of them.
struct BudgetWindowLinks {
    QPointer<QAction> BudgetShowPrivate; // Budget > Show Private
    QPointer<QAction> BudgetDelete;      // Budget > Delete
    QPointer<QMenu> BudgetMenu;          // the Budget menu, shown while the window is
    QPointer<QMenu> ItemMenu;            // the month list's pop-up menu
    std::function<void(bool enabled)> SectionBarEnabled;
};

class frmBudget : public QWidget {
public:
    // today: the clock of the window (tests hand in a fixed day).
    explicit frmBudget(QWidget* parent = nullptr, std::function<QDate()> today = {},
                       BudgetWindowLinks links = {});
    ~frmBudget() override;

    // --- Public operations, in the order of the window's method table.
    void cboBudget_Click();
    void EditBudget();
    // kind: 0 neither credit nor debit preset, 1 credit, 2 debit.
    void addTransaction(int kind);
    void cmdDelete_Click();
    void cmdEdit_Click();
    void ColumnsResize2();
    void Recalc1();
    void mnuListitemRC(int index);
    void RefreshLV2();
    void ShowPrivateBudget();
    void ChangePeriod(std::optional<QDate> date = std::nullopt);
    // Shows a transaction the search found: its budget chosen (with that budget's PIN), the
    // private filter ticked while private records are shown, its month, its row selected.
    void ShowSearchHit(std::uint8_t budget, const QDate& date, std::int32_t key);

    // The main window's private-records switch changed ShowPrivate.
    void PrivateRecordsSwitched();
    // The idle time-out covers an editor over the window (SectionModule::CoverRecords): the
    // transaction in hand goes into the seal, the month's rows go as at the window's end;
    // uncovered, the month is listed again with the same row chosen.
    void CoverRecords(TextSeal& seal);
    void UncoverRecords();

    // --- State, for the main window and for tests.
    std::uint8_t CurrentBudget() const { return currentBudget_; }
    bool BudgetLocked() const { return budgetLocked_; }
    // Whether the chosen budget's definition shows its private transactions.
    bool BudgetShowsPrivate() const { return budgetShowsPrivate_; }
    QDate ShownMonthDate() const;
    int PeriodCode() const;
    MonthListModel* MonthModel() const;
    // The balance page's payment-mode filter.
    QComboBox& PaymentFilter() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void Form_Load();
    void Form_Unload();
    void LoadBudgetCombo(std::uint8_t budget);
    void QueryTransactions();
    void ShowBalance();
    void AfterStore(const BudgetTransaction& stored);
    // Shows the transaction dialog for the transaction_ and stores what it hands back; add
    // stores only a dialog whose texts changed.
    void EditInDialog(std::optional<int> presetKind);
    bool Store(const TransactionEntry& entry);
    frmEditBudget::WindowLinks DialogLinks();
    void ShowItemMenu();
    void tbsOptions_Click();
    void SetMainWindowPrivateControls(bool enabled);
    bool SplitBalanceLayout() const;
    QDate Today() const;
    // Runs a command that reads or writes the database; an engine error becomes a message.
    void Guarded(const std::function<void()>& command);

    // The shown month's rows, listed again by a filter click while the cache is unchanged.
    KeptMonth month_;
    // The row chosen when the cover came.
    std::optional<std::int32_t> coveredKey_;
    // The name the window's wipe of its rows is registered under.
    std::string wipeName_;
    std::function<QDate()> today_;
    BudgetWindowLinks links_;
    std::uint8_t currentBudget_ = 0;
    BudgetNameList budgets_;
    bool budgetLocked_ = true;
    bool budgetShowsPrivate_ = false;
    BudgetTransaction transaction_;
    bool unloaded_ = false;

    QLabel* Titel_ = nullptr;
    QComboBox* cboBudget_ = nullptr;
    QTabBar* tbsOptions_ = nullptr;
    TransactionsPage* transactions_ = nullptr;
    BalancePage* balance_ = nullptr;
};

} // namespace kv
