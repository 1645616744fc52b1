#pragma once
// The month list's cells as the style draws them, with less of the style's work per cell: the
// list is painted again after every filter click, and that paint is most of what the user waits
// for then. Laying a cell's text out (shaping it) is most of a cell's paint, and the list shows
// the same dates, marks, names and amounts from row to row, from paint to paint and from refill
// to refill: a text is laid out once for its width and alignment and drawn from that layout
// after. The texts are decrypted record texts: the list lets go of them with the rows they came
// from.
#include <QFont>
#include <QString>
#include <QStyledItemDelegate>
#include <cstddef>
#include <memory>
#include <unordered_map>

class QTextLayout;

namespace kv {

class MonthCellDelegate final : public QStyledItemDelegate {
public:
    explicit MonthCellDelegate(QObject* parent = nullptr);
    ~MonthCellDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Lets go of every laid-out text, overwriting the copies no one else holds.
    void ForgetTexts() const;
    // The texts held laid out.
    std::size_t TextCount() const { return laid_.size(); }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    struct TextKey {
        QString Text;
        int Width = 0;
        int Alignment = 0;
        int Direction = 0;
        int ElideMode = 0;
        bool operator==(const TextKey&) const = default;
    };
    struct TextKeyHash {
        std::size_t operator()(const TextKey& key) const;
    };
    struct LaidText;

    // The text of cell laid out for a text rectangle of width, as the style lays it out; null
    // for a text the style lays out otherwise (over more than one line), which it draws itself.
    const LaidText* LaidOut(const QStyleOptionViewItem& cell, int width) const;

    mutable std::unordered_map<TextKey, std::unique_ptr<LaidText>, TextKeyHash> laid_;
    mutable QFont font_;
};

} // namespace kv
