#pragma once
// The Balance page of the budget window ("picOptions_1"): the grid of labelled periods with its
// pointer, the year and week steps, the from and to dates, the payment-mode filter ctlPayment,
// and the balance list LV2 with its header groups and result row. The page keeps the period
// chosen (PeriodCode) and lays out the list; the window computes the balance whenever the page
// signals that the period or the filter changed.
#include "budget/records/BudgetPeriods.h"
#include "budget/records/PeriodBalance.h"
#include "budget/view/frmEditBudget.h"

#include <QDate>
#include <QWidget>
#include <array>
#include <functional>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QToolButton;
class QTreeWidget;

namespace kv {

class BalancePage : public QWidget {
    Q_OBJECT
public:
    // today: the window's clock.
    BalancePage(std::function<QDate()> today, QWidget* parent = nullptr);

    // The captions of the periods, the year to date chosen, the payment filter filled.
    void Load();
    void Unload();

    // The period chosen: a labelled period (0 to 22) or CustomPeriodCode after typed dates.
    int PeriodCode() const { return periodCode_; }
    QDate From() const;
    QDate To() const;
    // Chooses a labelled period, as a click on its label does.
    void ChoosePeriod(int index);

    // The payment-mode filter, filled again keeping the mode it shows (the first entry when it
    // showed every mode or the mode is gone); quiet.
    void FillPaymentFilter();
    QComboBox& PaymentFilter() const { return *ctlPayment_; }
    // The filter's entries (text, id); without its first, every-mode entry unless withAll.
    PaymentEntries PaymentFilterEntries(bool withAll) const;
    // The filter's mode (AllPaymentModesId for every mode); selects the first entry quietly when
    // none is selected.
    int PayModeFilter();
    // Back to the first entry, quietly.
    void ResetPaymentFilter();

    // The list's columns: split shows the private and total columns of each group.
    void SetupColumns(bool split);
    // Shows a balance; the private and total columns of the rows stay empty unless
    // withPrivateRows, those of the result row unless withPrivateResult.
    void ShowBalance(const BalanceResult& balance, bool withPrivateRows, bool withPrivateResult);
    // Places the result labels and group headers under and over their columns.
    void ColumnsResize2();

signals:
    // The period or the payment filter changed: the balance is computed again.
    void balanceChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void cPeriod_Click(int index);
    void StepPeriod(bool later, int unit);
    void ShowPeriodPointer();
    void PeriodDateTyped(bool fromPicker);
    void SetPeriodDates(const QDate& from, const QDate& to);
    void FitColumns();
    void StretchColumns();
    // Where the split's columns need more room than the list has, the three total columns come
    // first, right after the categories, so that they and their totals stay in sight; the public
    // and private columns follow, each group's pair under its own heading, and the list scrolls
    // sideways to them. With room, the columns stand in their designed order.
    void OrderColumns(bool totalsFirst);

    std::function<QDate()> today_;
    int periodCode_ = PeriodYearToDate;
    bool settingDates_ = false;
    int listWidth_ = 0;
    // Per column of the balance list: the designed width, and the width its heading, its widest
    // entry and its total need (pixels; 0 for a hidden column).
    std::array<int, 10> designWidths_{};
    std::array<int, 10> neededWidths_{};
    bool stretching_ = false;

    QWidget* dateFrame_ = nullptr;
    std::array<QLabel*, PeriodCount> cPeriod_{};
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
    // The group headings; in the order with the totals first, gridHeader_ stand over the total
    // columns and pairHeader_ over each group's public and private pair.
    std::array<QLabel*, 3> gridHeader_{};
    std::array<QLabel*, 3> pairHeader_{};
    bool totalsFirst_ = false;
    QTreeWidget* LV2_ = nullptr;
    std::array<QLabel*, 9> result_{};
};

} // namespace kv
