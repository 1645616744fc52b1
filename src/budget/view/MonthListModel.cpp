#include "budget/view/MonthListModel.h"

#include "budget/records/AmountSum.h"
#include "shell/ListHelpers.h"

#include <algorithm>
#include <numeric>

namespace kv {

MonthListModel::MonthListModel(QObject* parent) : QAbstractTableModel(parent) {}

MonthListModel::~MonthListModel()
{
    for (BudgetTransaction& row : rows_)
        WipeTransaction(row);
}

int MonthListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int MonthListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : MonthColumn::Count;
}

QVariant MonthListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const BudgetTransaction& row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return MonthCellText(row, index.column(), names_);
    case Qt::TextAlignmentRole:
        if (index.column() == MonthColumn::Credit || index.column() == MonthColumn::Debit)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (index.column() == MonthColumn::Private || index.column() == MonthColumn::Note)
            return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
        return {};
    case ListViewTagRole:
        if (index.column() == 0)
            return QString::number(row.Key);
        return {};
    default:
        return {};
    }
}

QVariant MonthListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= headers_.size())
        return {};
    if (role == Qt::DisplayRole)
        return headers_[section];
    if (role == Qt::TextAlignmentRole &&
        (section == MonthColumn::Credit || section == MonthColumn::Debit))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void MonthListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= MonthColumn::Count)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<QString> keys;
    keys.reserve(rows_.size());
    for (const BudgetTransaction& row : rows_)
        keys.push_back(MonthCellText(row, column, names_));
    std::vector<std::size_t> order_(rows_.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        const int c = QString::compare(keys[a], keys[b], Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    std::vector<BudgetTransaction> sorted;
    sorted.reserve(rows_.size());
    for (const std::size_t i : order_)
        sorted.push_back(std::move(rows_[i]));
    rows_ = std::move(sorted);
    const QModelIndexList persistent = persistentIndexList();
    // The views keep no selection across a sort of this list: it is cheaper than remapping.
    changePersistentIndexList(persistent, QModelIndexList(persistent.size()));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MonthListModel::SetRows(std::vector<BudgetTransaction> rows, MonthListNames names)
{
    beginResetModel();
    for (BudgetTransaction& old : rows_)
        WipeTransaction(old);
    rows_ = std::move(rows);
    names_ = std::move(names);
    endResetModel();
}

void MonthListModel::SetHeaders(const QStringList& captions)
{
    headers_ = captions;
    emit headerDataChanged(Qt::Horizontal, 0, MonthColumn::Count - 1);
}

void MonthListModel::RemoveRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    WipeTransaction(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void MonthListModel::Clear()
{
    SetRows({}, names_);
}

int MonthListModel::RowOfKey(std::int32_t key) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

std::pair<Currency, Currency> MonthListModel::Totals() const
{
    Currency credit, debit;
    for (const BudgetTransaction& row : rows_) {
        if (IsDebitKind(row.DCWB))
            debit = AddAmounts(debit, row.Amount);
        else
            credit = AddAmounts(credit, row.Amount);
    }
    return {credit, debit};
}

} // namespace kv
