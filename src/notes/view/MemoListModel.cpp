#include "notes/view/MemoListModel.h"

#include "records/FoldedAscii.h"
#include "records/PoolSort.h"
#include "storage/Wipe.h"

#include <optional>

namespace kv {

void MemoListModel::WipeRows(std::vector<NoteListEntry>& rows)
{
    for (NoteListEntry& row : rows)
        WipeString(row.Text);
    rows.clear();
    rows.shrink_to_fit();
}

namespace {

// An entry's place in the sort: its first sixteen characters as two numbers where they are plain
// ASCII, so that most comparisons of a large list touch no text.
struct SortKey {
    std::uint64_t Prefix = 0;
    std::uint64_t Rest = 0;
    bool PrefixExact = false;
    bool RestExact = false;
    std::uint32_t Index = 0;
};

} // namespace

void MemoListModel::Reset(std::vector<NoteListEntry> entries)
{
    // The order an item list sorted as it is filled gives: each entry goes before the entries
    // of equal text already in it. Sorted once, here, a large list costs no search per entry.
    std::vector<SortKey> order(entries.size());
    ForEachOnDecryptPool(entries.size(), [&](std::size_t i) {
        SortKey& key = order[i];
        key.Index = static_cast<std::uint32_t>(i);
        if (const auto prefix = FoldedAscii(entries[i].Text, 0)) {
            key.Prefix = *prefix;
            key.PrefixExact = true;
            if (const auto rest = FoldedAscii(entries[i].Text, 8)) {
                key.Rest = *rest;
                key.RestExact = true;
            }
        }
    });
    SortOnDecryptPool(order, [&entries](const SortKey& a, const SortKey& b) {
        if (a.PrefixExact && b.PrefixExact) {
            if (a.Prefix != b.Prefix)
                return a.Prefix < b.Prefix;
            if (a.RestExact && b.RestExact && a.Rest != b.Rest)
                return a.Rest < b.Rest;
        }
        if (const int byText =
                entries[a.Index].Text.compare(entries[b.Index].Text, Qt::CaseInsensitive))
            return byText < 0;
        return a.Index > b.Index;
    });
    std::vector<NoteListEntry> next(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        next[i] = std::move(entries[order[i].Index]);
    beginResetModel();
    rows_.swap(next);
    endResetModel();
    WipeRows(next);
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
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].Key == key)
            return static_cast<int>(i);
    return -1;
}

void MemoListModel::RemoveRow(int row)
{
    if (row < 0 || row >= Count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    NoteListEntry gone = std::move(rows_[static_cast<std::size_t>(row)]);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    WipeString(gone.Text);
}

void MemoListModel::Wipe()
{
    std::vector<NoteListEntry> gone;
    beginResetModel();
    rows_.swap(gone);
    endResetModel();
    WipeRows(gone);
}

int MemoListModel::rowCount(const QModelIndex& parent) const
{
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
