#pragma once
// The memo window's list as a model over the entries the memo store hands out (each memo's key
// and list text, whose buffer it shares with the cache), in the order they come in: the list's
// (ListMemos). The view asks for what it paints, so a list of many memos costs its entries and
// no item object for each.
#include "notes/records/NoteRows.h"
#include "shell/guards/TextSeal.h"

#include <QAbstractListModel>
#include <cstdint>
#include <vector>

namespace kv {

class MemoListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The entries, in the order shown; what was listed before is let go of (wiped where the
    // model was its only holder).
    void Reset(std::vector<NoteListEntry> entries);

    int Count() const { return static_cast<int>(rows_.size()); }
    // 0 and an empty text outside the list.
    std::int32_t KeyAt(int row) const;
    QString TextAt(int row) const;
    // The row of the key; -1 when it is not listed.
    int RowOfKey(std::int32_t key) const;
    void RemoveRow(int row);
    // Lets go of every entry, overwriting the texts no other holder shares.
    void Wipe();
    // The idle time-out's cover: the entries' texts go into a seal of the model's own, and come
    // back when uncovered. A list filled anew meanwhile lets go of the seal.
    void Cover();
    void Uncover();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    static void WipeRows(std::vector<NoteListEntry>& rows);

    std::vector<NoteListEntry> rows_;
    CoveredRows<NoteListEntry> covered_;
};

} // namespace kv
