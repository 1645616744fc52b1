#pragma once
// The Transactions page of the budget window ("picOptions_0"): the category filter with its
// editor button, the credit/debit and public/private filter boxes, the add, edit and delete
// buttons, the month picker, the month list LV1 and its two totals. The page keeps its filters,
// sorting and column widths; what reads or writes records it asks of the window by signal.
#include "budget/records/MonthList.h"

#include <QFont>
#include <QHash>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace kv {

class MonthCellDelegate;
class MonthListModel;
class MonthListView;
class MonthPicker;

class TransactionsPage : public QWidget {
    Q_OBJECT
public:
    explicit TransactionsPage(QWidget* parent = nullptr);

    // Fills the month picker's lists (years 1900 to twenty after today's) and places them.
    void Load(const QDate& today);
    // Overwrites the listed rows.
    void Unload();
    // Lets go of the month's rows that the list does not show (the cache was wiped).
    void KeepListedRowsOnly();

    MonthPicker& Months() const { return *months_; }
    MonthListModel& Model() const { return *model_; }

    // --- Filters.
    // The category filter of a budget, filled again.
    void ReloadCategories(std::uint8_t budget);
    // The category filter's id (AllCategoriesId while it is empty) and its entries.
    int CategoryFilter() const;
    CategoryEntries Categories() const;
    // Selects the category filter's first entry without listing again.
    void SelectFirstCategory();
    // The filters after a budget was chosen: every box ticked but the private one, which
    // follows privateBox; its frame shows when privateFrame. No signal.
    void ResetFilters(bool privateBox, bool privateFrame);
    bool PrivateBoxTicked() const;
    // Ticks or clears the private box; a change lists again.
    void SetPrivateBox(bool ticked);
    bool PrivateFrameShown() const;
    void SetPrivateFrameShown(bool shown);
    // The query's filters: category and the four boxes.
    void FillQuery(MonthQuery& query) const;

    // --- The list.
    // The list's captions and widths; the Private column shows only with showPrivate.
    void SetupColumns(bool showPrivate);
    // Shows the rows of month that selection lists: rows, column widths, the sort chosen last,
    // totals; Edit and Delete show when the month's query found any row.
    void ShowList(std::shared_ptr<MonthRows> month, MonthSelection selection, MonthListNames names);
    // The row of the list's current item, if any.
    std::optional<int> CurrentRow() const;
    void SelectRowOfKey(std::int32_t key);
    // Removes a listed row and shows the totals again.
    void RemoveRow(int row);
    void SetEditButtonsShown(bool shown);

signals:
    // A filter changed: the month is listed again.
    void filtersChanged();
    // The add buttons (kind 1 credit, 2 debit), the edit and delete buttons and a double click.
    void addRequested(int kind);
    void editRequested();
    void deleteRequested();
    // The list's pop-up menu was asked for.
    void contextMenuRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cboCategories_Click();
    void cmdEditCat_Click();
    void showCDBW_Click(int index);
    void LV1_ColumnClick(int column);
    void ShowMonthTotals();
    void ShowMonthTotals(Currency credit, Currency debit);
    void PlaceMonthTotals();
    // Widens the columns to the listed rows; the month's credit and debit totals.
    std::pair<Currency, Currency> FitColumns();
    // Gives the list's spare width to its text columns, so that they show whole.
    void StretchColumns();
    // The width of a column's caption in the header's font (pixels).
    int CaptionWidth(int column);

    std::uint8_t budget_ = 0;
    bool filterChangeByCode_ = false;
    bool fillingCategories_ = false;
    int lastSortKey_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool sorted_ = false;
    int listWidth_ = 0;
    // Each column's width before the spare width is shared out (pixels).
    std::array<int, MonthColumn::Count> naturalWidths_{};
    // Columns the user sized by hand keep that width and take no share of the spare width.
    std::array<bool, MonthColumn::Count> userSized_{};
    bool stretching_ = false;
    // Caption widths by caption, in captionFont_.
    QHash<QString, int> captionWidths_;
    QFont captionFont_;

    QComboBox* cboCategories_ = nullptr;
    QGroupBox* showCDframe_ = nullptr;
    QGroupBox* showBWframe_ = nullptr;
    std::array<QCheckBox*, 4> showCDBW_{};
    std::array<QPushButton*, 2> cmdAdd_{};
    QPushButton* cmdEdit_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    MonthPicker* months_ = nullptr;
    MonthListView* LV1_ = nullptr;
    MonthListModel* model_ = nullptr;
    MonthCellDelegate* cells_ = nullptr;
    QWidget* totalsRow_ = nullptr;
    std::array<QLabel*, 2> lblSollHaben_{};
};

} // namespace kv
