#pragma once
// The address book's list as a model over the rows the contact store hands out: each row's key,
// name and info text, whose buffers it shares with the cache rather than copying them into one
// item object per contact. The view asks for what it paints, so a large list costs its rows and
// no more.
#include "contacts/records/ContactStore.h"
#include "shell/guards/TextSeal.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace kv {

class ContactListModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The listed rows, in the order shown; what was listed before is let go of (wiped where the
    // model was its only holder).
    void Reset(std::vector<ContactNameRow> rows);
    void SetHeaders(const QStringList& headers);

    int Count() const { return static_cast<int>(rows_.size()); }
    // The key, name and info text of a row; 0 and empty texts outside the list.
    std::int32_t KeyAt(int row) const;
    QString NameAt(int row) const;
    QString InfoAt(int row) const;
    // The row of the key; -1 when it is not listed.
    int RowOfKey(std::int32_t key) const;
    void RemoveRow(int row);
    // Lets go of every row, overwriting the texts no other holder shares.
    void Wipe();
    // The idle time-out's cover: the rows' texts go into a seal of the model's own, and come back
    // when uncovered. A list filled anew meanwhile lets go of the seal.
    void Cover();
    void Uncover();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    static void WipeRows(std::vector<ContactNameRow>& rows);

    std::vector<ContactNameRow> rows_;
    CoveredRows<ContactNameRow> covered_;
    QStringList headers_;
};

} // namespace kv
