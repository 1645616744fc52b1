/*
 * Feeds the memo rows to a view and overwrites their texts when they are let go. Reset and Wipe
 * swap the old rows out inside the model reset and wipe them after it, so the view does not read a
 * text being overwritten. Both, like RemoveRow, drop the cover first, because what it holds
 * belongs to the rows as they were.
 */
#include "notes/view/MemoListModel.h"

#include "shell/guards/TextSeal.h"
#include "storage/Wipe.h"

#include <array>

namespace kv {

void MemoListModel::Cover()
{
    // The view is told only if the cover took effect, and not for an empty list, where Count() - 1
    // would be -1 and name no row.
    if (covered_.Cover(rows_,
                       [](NoteListEntry& row) { return std::array<QString*, 1>{&row.Text}; }) &&
        !rows_.empty())
        emit dataChanged(index(0), index(Count() - 1));
}

void MemoListModel::Uncover()
{
    if (covered_.Uncover() && !rows_.empty())
        emit dataChanged(index(0), index(Count() - 1));
}

void MemoListModel::WipeRows(std::vector<NoteListEntry>& rows)
{
    for (NoteListEntry& row : rows)
        WipeString(row.Text);
    rows.clear();
    // clear keeps the vector's capacity; this asks for that memory to be released too.
    rows.shrink_to_fit();
}

void MemoListModel::Reset(std::vector<NoteListEntry> entries)
{
    // Taken as they come: a copy into rows of the model's own would cost a large list as much
    // again in fresh memory, on the thread the user waits on.
    covered_.Drop();
    beginResetModel();
    rows_.swap(entries);
    endResetModel();
    // After the swap, entries holds the rows listed before, not the new ones.
    WipeRows(entries);
}

std::int32_t MemoListModel::KeyAt(int row) const
{
    return row >= 0 && row < Count() ? rows_[static_cast<std::size_t>(row)].Key : 0;
}

QString MemoListModel::TextAt(int row) const
{
    return row >= 0 && row < Count() ? rows_[static_cast<std::size_t>(row)].Text : QString();
}

int MemoListModel::RowOfKey(std::int32_t key) const
{
    // A linear search; if a key were listed twice, the first row would win.
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

void MemoListModel::RemoveRow(int row)
{
    if (row < 0 || row >= Count())
        return;
    covered_.Drop();
    beginRemoveRows(QModelIndex(), row, row);
    // The entry is moved out so that its text outlives the erase and can be wiped once the view
    // has dropped the row.
    NoteListEntry gone = std::move(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    WipeString(gone.Text);
}

void MemoListModel::Wipe()
{
    std::vector<NoteListEntry> gone;
    covered_.Drop();
    beginResetModel();
    rows_.swap(gone);
    endResetModel();
    WipeRows(gone);
}

int MemoListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent, meaning a row, has no children.
    return parent.isValid() ? 0 : Count();
}

QVariant MemoListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= Count())
        return {};
    const NoteListEntry& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.Text;
    case Qt::UserRole:
        return row.Key;
    default:
        return {};
    }
}

} // namespace kv
