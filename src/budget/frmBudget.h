#pragma once
// The budget window: the budget choice (with its PIN and its Show Private definition), the
// Transactions page with the month list LV1, its filters, month navigation and totals, and the
// Balance page with the period selector and the balance list LV2. Every control's objectName is
// its name in the form texts; control arrays are named name_index.
#include "budget/BudgetNames.h"
#include "budget/BudgetTransaction.h"
#include "budget/frmEditBudget.h"

#include <QDate>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabBar;
class QToolButton;
class QTreeView;
class QTreeWidget;

namespace kv {

class MonthListModel;

class frmBudget : public QWidget {
public:
    // today: the clock of the window (tests hand in a fixed day).
    explicit frmBudget(QWidget* parent = nullptr, std::function<QDate()> today = {});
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
    void showCDBW_Click(int index);
    void RefreshLV2();
    void ShowPrivateBudget();
    void ChangePeriod(std::optional<QDate> date = std::nullopt);

    // The main window's private-records switch changed ShowPrivate.
    void PrivateRecordsSwitched();

    // --- State, for the main window and for tests.
    std::uint8_t CurrentBudget() const { return currentBudget_; }
    bool BudgetLocked() const { return budgetLocked_; }
    QDate ShownMonthDate() const { return shownMonthDate_; }
    int PeriodCode() const;
    MonthListModel* MonthModel() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildTransactionsPage();
    QWidget* BuildBalancePage();
    void Form_Load();
    void Form_Unload();
    void LoadBudgetCombo(std::uint8_t budget);
    void ReloadCategoryCombo();
    void cboCategories_Click();
    void cmdEditCat_Click();
    void LV1_ColumnClick(int column);
    void LV1_DblClick();
    void LV1_ContextMenu();
    void QueryTransactions();
    void ShowMonthTotals();
    void SelectRowOfKey(std::int32_t key);
    void AfterStore(const BudgetTransaction& stored);
    bool StoreFromDialog(const frmEditBudget& dialog, BudgetTransaction& transaction);
    frmEditBudget::WindowLinks DialogLinks();
    PaymentEntries PaymentFilterEntries(bool withAll) const;
    void FillPaymentFilter();
    void SetupTransactionColumns();
    void FitTransactionColumns();
    void FitBalanceColumns();
    void SetupBalanceColumns();
    void ShowBalance();
    void cPeriod_Click(int index);
    void StepPeriod(bool later, int unit);
    void ShowPeriodPointer();
    void PeriodDateTyped(bool fromPicker);
    void SetPeriodDates(const QDate& from, const QDate& to);
    void ctlPayment_Click();
    void tbsOptions_Click();
    void lblMonth_MouseDown();
    void lblYear_MouseDown();
    void lstMonth_Click();
    void lstYear_Click();
    void cmdDateMove_Click(int index);
    void PlaceMonthTotals();
    void SetMainWindowPrivateControls(bool enabled);
    bool SplitBalanceLayout() const;
    QDate Today() const;
    // Runs a command that reads or writes the database; an engine error becomes a message.
    void Guarded(const std::function<void()>& command);

    std::function<QDate()> today_;
    std::uint8_t currentBudget_ = 0;
    BudgetNameList budgets_;
    bool budgetLocked_ = true;
    bool filterChangeByCode_ = false;
    bool fillingCategories_ = false;
    bool settingDates_ = false;
    QDate shownMonthDate_;
    int lastSortKey_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool sorted_ = false;
    int transactionListWidth_ = 0;
    int balanceListWidth_ = 0;
    BudgetTransaction transaction_;

    QLabel* Titel_ = nullptr;
    QComboBox* cboBudget_ = nullptr;
    QTabBar* tbsOptions_ = nullptr;
    std::array<QWidget*, 2> picOptions_{};
    // Transactions page.
    QComboBox* cboCategories_ = nullptr;
    QGroupBox* showCDframe_ = nullptr;
    QGroupBox* showBWframe_ = nullptr;
    std::array<QCheckBox*, 4> showCDBW_{};
    std::array<QPushButton*, 2> cmdAdd_{};
    QPushButton* cmdEdit_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    QFrame* picDate_ = nullptr;
    QLabel* lblMonth_ = nullptr;
    QLabel* lblYear_ = nullptr;
    QListWidget* lstMonth_ = nullptr;
    QListWidget* lstYear_ = nullptr;
    QTreeView* LV1_ = nullptr;
    MonthListModel* model_ = nullptr;
    QWidget* totalsRow_ = nullptr;
    std::array<QLabel*, 2> lblSollHaben_{};
    // Balance page.
    QWidget* dateFrame_ = nullptr;
    std::array<QLabel*, 23> cPeriod_{};
    QLabel* Pointer_ = nullptr;
    std::array<QLabel*, 2> cTimeRange_{};
    std::array<QToolButton*, 2> cmdUp_{};
    std::array<QToolButton*, 2> cmdDown_{};
    QDateEdit* ctlFrom_ = nullptr;
    QDateEdit* ctlTo_ = nullptr;
    QLabel* lblFromTo_ = nullptr;
    QComboBox* ctlPayment_ = nullptr;
    QFrame* resultFrame_ = nullptr;
    QWidget* headerRow_ = nullptr;
    QWidget* resultRow_ = nullptr;
    std::array<QLabel*, 3> gridHeader_{};
    QTreeWidget* LV2_ = nullptr;
    std::array<QLabel*, 9> result_{};
    bool unloaded_ = false;
};

// The budget window shown now, or nullptr.
frmBudget* CurrentBudgetWindow();

// Registers the window as the budget section's window and its operations with the main window.
void InstallBudgetWindow();

} // namespace kv
