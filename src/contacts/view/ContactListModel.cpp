/*
 * Serves the contact list to its view from a vector of rows, with the name in column 0 and the
 * info text in column 1. Reset, RemoveRow and Wipe first drop the cover's seal, then change the
 * rows between the model's begin and end calls, and overwrite the removed texts last, when the
 * view no longer refers to them. Cover and Uncover leave the rows and their keys in place and
 * announce only changed texts.
 */
#include "contacts/view/ContactListModel.h"

#include "shell/controls/ListHelpers.h"
#include "shell/guards/TextSeal.h"
#include "storage/Wipe.h"

#include <array>

namespace kv {

void ContactListModel::Cover()
{
    // The cover is applied even to an empty list; only the signal is held back, because without
    // rows there is no valid index to send.
    if (covered_.Cover(rows_,
                       [](ContactNameRow& row) {
                           return std::array<QString*, 2>{&row.FileAs, &row.InfoText};
                       }) &&
        !rows_.empty())
        emit dataChanged(index(0, 0), index(Count() - 1, 1));
}

void ContactListModel::Uncover()
{
    if (covered_.Uncover() && !rows_.empty())
        emit dataChanged(index(0, 0), index(Count() - 1, 1));
}

void ContactListModel::WipeRows(std::vector<ContactNameRow>& rows)
{
    for (ContactNameRow& row : rows) {
        // The texts must be overwritten before clear() destroys the strings, as their buffers
        // can't be reached afterwards. Clearing alone would also keep the vector's capacity.
        WipeString(row.FileAs);
        WipeString(row.InfoText);
    }
    rows.clear();
    rows.shrink_to_fit();
}

void ContactListModel::Reset(std::vector<ContactNameRow> rows)
{
    // Taken as they come: a copy into rows of the model's own would cost a large list as much
    // again in fresh memory, on the thread the user waits on.
    covered_.Drop();
    beginResetModel();
    // After the swap the parameter holds the previous rows, which are wiped once the reset has
    // ended.
    rows_.swap(rows);
    endResetModel();
    WipeRows(rows);
}

void ContactListModel::SetHeaders(const QStringList& headers)
{
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

std::int32_t ContactListModel::KeyAt(int row) const
{
    return row >= 0 && row < Count() ? rows_[static_cast<std::size_t>(row)].Key : 0;
}

QString ContactListModel::NameAt(int row) const
{
    return row >= 0 && row < Count() ? rows_[static_cast<std::size_t>(row)].FileAs : QString();
}

QString ContactListModel::InfoAt(int row) const
{
    return row >= 0 && row < Count() ? rows_[static_cast<std::size_t>(row)].InfoText : QString();
}

int ContactListModel::RowOfKey(std::int32_t key) const
{
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

void ContactListModel::RemoveRow(int row)
{
    if (row < 0 || row >= Count())
        return;
    covered_.Drop();
    beginRemoveRows(QModelIndex(), row, row);
    // Moved out before the erase, which shifts the later rows over this place and would leave its
    // texts out of reach for wiping.
    ContactNameRow gone = std::move(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    WipeString(gone.FileAs);
    WipeString(gone.InfoText);
}

void ContactListModel::Wipe()
{
    std::vector<ContactNameRow> gone;
    covered_.Drop();
    beginResetModel();
    rows_.swap(gone);
    endResetModel();
    WipeRows(gone);
}

int ContactListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children; only the root reports rows.
    return parent.isValid() ? 0 : Count();
}

int ContactListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const ContactNameRow& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? row.FileAs : row.InfoText;
    case ListViewTagRole:
        // The key travels as decimal text and on the first column only.
        return index.column() == 0 ? QVariant(QString::number(row.Key)) : QVariant();
    default:
        return {};
    }
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= headers_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return headers_.at(section);
}

} // namespace kv
