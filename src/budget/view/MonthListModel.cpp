#include "budget/view/MonthListModel.h"

#include "budget/records/AmountSum.h"
#include "records/FillPipeline.h"
#include "shell/controls/ListHelpers.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace kv {

MonthListModel::MonthListModel(QObject* parent) : QAbstractTableModel(parent) {}

MonthListModel::~MonthListModel() = default;

int MonthListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(listed_.size());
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
    case Qt::ToolTipRole:
        // The one-letter marks say in full what they stand for: the column's caption.
        if ((index.column() == MonthColumn::Note || index.column() == MonthColumn::Private) &&
            !MonthCellText(row, index.column(), names_).trimmed().isEmpty() &&
            index.column() < headers_.size())
            return headers_[index.column()];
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
    keys.reserve(listed_.size());
    for (const std::uint32_t place : listed_)
        keys.push_back(MonthCellText(month_->Values[place], column, names_));
    std::vector<std::size_t> order_(listed_.size());
    std::iota(order_.begin(), order_.end(), 0);
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
        const int c = QString::compare(keys[a], keys[b], Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    std::vector<std::uint32_t> sorted;
    sorted.reserve(listed_.size());
    for (const std::size_t i : order_)
        sorted.push_back(listed_[i]);
    listed_ = std::move(sorted);
    const QModelIndexList persistent = persistentIndexList();
    // The views keep no selection across a sort of this list: it is cheaper than remapping.
    changePersistentIndexList(persistent, QModelIndexList(persistent.size()));
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void MonthListModel::SetRows(std::shared_ptr<MonthRows> month, std::vector<std::uint32_t> listed,
                             MonthListNames names)
{
    beginResetModel();
    std::shared_ptr<MonthRows> old = std::exchange(month_, std::move(month));
    listed_ = std::move(listed);
    names_ = std::move(names);
    endResetModel();
    // The list's last hold on another month's rows overwrites and frees every text of them,
    // which would keep the new month off the screen for as long; a worker does it meanwhile,
    // for the texts nothing else holds (the others' holders wipe them on this thread).
    if (old && old != month_ && old.use_count() == 1) {
        for (BudgetTransaction& value : old->Values)
            ReleaseSharedTexts(value);
        RunOnDecryptPool([old = std::move(old)]() mutable { old.reset(); });
    }
}

void MonthListModel::KeepListedRowsOnly()
{
    if (!month_)
        return;
    // The same rows in the same order: the views keep their places.
    auto kept = std::make_shared<MonthRows>();
    kept->Values.reserve(listed_.size());
    for (std::uint32_t& place : listed_) {
        kept->Values.push_back(month_->Values[place]);
        place = static_cast<std::uint32_t>(kept->Values.size() - 1);
    }
    month_ = std::move(kept);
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
    // The month is read again before it is listed again (the removal changed the cache), so
    // its copy of the row goes now.
    WipeTransaction(month_->Values[listed_[static_cast<std::size_t>(row)]]);
    listed_.erase(listed_.begin() + row);
    endRemoveRows();
}

void MonthListModel::Clear()
{
    // Here and now: the window closes or locks, and nothing decrypted may outlive that.
    beginResetModel();
    month_.reset();
    listed_.clear();
    endResetModel();
}

int MonthListModel::RowOfKey(std::int32_t key) const
{
    for (std::size_t i = 0; i < listed_.size(); ++i)
        if (month_->Values[listed_[i]].Key == key)
            return static_cast<int>(i);
    return -1;
}

std::pair<Currency, Currency> MonthListModel::Totals() const
{
    Currency credit, debit;
    for (const std::uint32_t place : listed_)
        AddToTotals(month_->Values[place], credit, debit);
    return {credit, debit};
}

} // namespace kv
