#pragma once
// The month control of a section window's side panel: the toolkit's month calendar, the same in
// every pixel and in all it does, painted for less. The toolkit's cell painter asks the calendar
// five questions about each of a month's 49 cells (font, colours, and two that the calendar never
// answers), and the calendar works the whole text format of the cell out afresh for each, its
// font copied property by property every time. Here each cell's look is worked out once, from
// the same formats in the same order, and the font a format gives is kept while the control's
// font and the formats that reach it stay as they were.
#include <QCalendarWidget>
#include <QFont>
#include <QFontMetrics>
#include <QTextCharFormat>
#include <vector>

class QModelIndex;
class QStyleOptionViewItem;
class QStyledItemDelegate;

namespace kv {

// Its cells are drawn by an item painter of its own, set on the calendar's view, so that
// paintCell() is not called: a control that draws its cells otherwise derives from the toolkit's
// calendar.
class DateControl : public QCalendarWidget {
public:
    explicit DateControl(QWidget* parent = nullptr);
};

// What the calendar's cell painter puts into the option of the cell at index before drawing it,
// given the option its view made for the cell: the cell's font and its metrics, its alignment,
// text, text colour and background. `calendar` is the control the index's model belongs to,
// option.widget its view, and `painter` the item painter whose text the cell's value becomes. The
// fonts worked out are kept for the next cells.
class DateCellLooks {
public:
    void Fill(const QCalendarWidget& calendar, const QStyledItemDelegate& painter,
              QStyleOptionViewItem& option, const QModelIndex& index);

private:
    // The font a cell's format gives, for the view's font, the option's font and the formats
    // merged over the plain cell's.
    struct Font {
        QFont ViewFont;
        QFont OptionFont;
        QTextCharFormat Formats;
        QFont Resolved;
        QFontMetrics Metrics;
    };
    const Font& FontOf(const QFont& viewFont, const QFont& optionFont,
                       const QTextCharFormat& formats);

    std::vector<Font> fonts_;
};

} // namespace kv
