#pragma once
// The rows of the month list as a table model: the cells are computed when a view asks for
// them, so a month of thousands of rows costs only what is on screen. The rows are the listed
// places of the month's rows (MonthRows), which a filter click picks again without copying a
// row. The tag of a row (the record id as text) is the user role of its first column.
#include "budget/records/MonthList.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <memory>
#include <vector>

namespace kv {

class MonthListModel : public QAbstractTableModel {
public:
    explicit MonthListModel(QObject* parent = nullptr);
    ~MonthListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Sorts by the texts of a column (the hidden key columns order dates and amounts); rows of
    // equal keys keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Replaces the rows by the listed places of month, in list order; the names give the
    // payment and category cells. Another month's rows held by nothing else are wiped and
    // freed on a decrypt worker.
    void SetRows(std::shared_ptr<MonthRows> month, std::vector<std::uint32_t> listed,
                 MonthListNames names);
    // Keeps copies of the listed rows alone and lets go of the month's other rows (the cache
    // was wiped: nothing decrypted that the list does not show stays).
    void KeepListedRowsOnly();
    void SetHeaders(const QStringList& captions);
    // Removes a row (the old one is wiped).
    void RemoveRow(int row);
    // Lets go of every row before it returns (the month's last holder overwrites their
    // decrypted texts).
    void Clear();

    const BudgetTransaction& Row(int row) const
    {
        return month_->Values[listed_[static_cast<std::size_t>(row)]];
    }
    // The month whose rows are listed, if any.
    const MonthRows* Month() const { return month_.get(); }
    // The row of a record id, or -1.
    int RowOfKey(std::int32_t key) const;
    // The exact credit and debit sums of the rows listed.
    std::pair<Currency, Currency> Totals() const;

private:
    std::shared_ptr<MonthRows> month_;
    std::vector<std::uint32_t> listed_;
    MonthListNames names_;
    QStringList headers_;
};

} // namespace kv
