#include "shell/controls/DateControl.h"

#include <QAbstractItemView>
#include <QCalendar>
#include <QStyledItemDelegate>

namespace kv {
namespace {

constexpr int kRows = 6;
constexpr int kColumns = 7;

// The day of the week shown in a day column (0 the first).
Qt::DayOfWeek DayOfColumn(int dayColumn, Qt::DayOfWeek firstDay)
{
    int day = static_cast<int>(firstDay) + dayColumn;
    if (day > 7)
        day -= 7;
    return static_cast<Qt::DayOfWeek>(day);
}

// The date in a cell, laid out as the calendar lays out its month: the first of the month (or
// its first day that exists) in the first row unless that leaves no day of the month before in
// it, when it moves a row down. An invalid date for a header cell.
QDate DateOfCell(const QCalendarWidget& calendar, int row, int column, int firstRow,
                 int firstColumn)
{
    if (row < firstRow || row >= firstRow + kRows || column < firstColumn ||
        column >= firstColumn + kColumns)
        return QDate();
    const QCalendar system = calendar.calendar();
    QDate first;
    for (int day = 1; day <= 31 && !first.isValid(); ++day)
        first = QDate(calendar.yearShown(), calendar.monthShown(), day, system);
    if (!first.isValid())
        return QDate();
    int column1 = system.dayOfWeek(first) - static_cast<int>(calendar.firstDayOfWeek());
    if (column1 < 0)
        column1 += 7;
    column1 = (column1 + firstColumn - first.day(system) % 7 + 8) % 7;
    if (column1 - firstColumn < 1)
        --row;
    return first.addDays(7 * (row - firstRow) + column - column1 - first.day(system) + 1);
}

class DateCellDelegate final : public QStyledItemDelegate {
public:
    DateCellDelegate(const QCalendarWidget& calendar, QObject* parent)
        : QStyledItemDelegate(parent), calendar_(calendar)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        looks_.Fill(calendar_, *this, *option, index);
    }

private:
    const QCalendarWidget& calendar_;
    mutable DateCellLooks looks_;
};

} // namespace

DateControl::DateControl(QWidget* parent) : QCalendarWidget(parent)
{
    // Every cell, the weekday names' row as well, is drawn by the one plain item painter that the
    // calendar's own ends in, from the same option.
    if (auto* view = findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview")))
        view->setItemDelegate(new DateCellDelegate(*this, view));
}

const DateCellLooks::Font& DateCellLooks::FontOf(const QFont& viewFont, const QFont& optionFont,
                                                 const QTextCharFormat& formats)
{
    for (const Font& font : fonts_)
        if (font.Formats == formats && font.ViewFont == viewFont && font.OptionFont == optionFont)
            return font;
    // A few looks reach a month (plain days, the weekday names, days a format marks); a control
    // whose fonts or formats keep changing starts again rather than keep every one.
    if (fonts_.size() >= 16)
        fonts_.clear();
    QTextCharFormat format;
    format.setFont(viewFont);
    format.merge(formats);
    const QFont resolved = format.font().resolve(optionFont);
    fonts_.push_back(Font{viewFont, optionFont, formats, resolved, QFontMetrics(resolved)});
    return fonts_.back();
}

void DateCellLooks::Fill(const QCalendarWidget& calendar, const QStyledItemDelegate& painter,
                         QStyleOptionViewItem& option, const QModelIndex& index)
{
    option.index = index;
    const QWidget* view = option.widget;
    const int row = index.row();
    const int column = index.column();
    const int firstRow =
        calendar.horizontalHeaderFormat() == QCalendarWidget::NoHorizontalHeader ? 0 : 1;
    const int firstColumn =
        calendar.verticalHeaderFormat() == QCalendarWidget::ISOWeekNumbers ? 1 : 0;
    const bool header = (firstColumn == 1 && column == 0) || (firstRow == 1 && row == 0);

    // The formats over the plain cell's, in the calendar's order: the header's, the weekday's,
    // the date's.
    QTextCharFormat formats;
    if (header)
        formats.merge(calendar.headerTextFormat());
    if (column >= firstColumn && column < firstColumn + kColumns)
        formats.merge(calendar.weekdayTextFormat(
            DayOfColumn(column - firstColumn, calendar.firstDayOfWeek())));
    QDate date;
    if (!header) {
        date = DateOfCell(calendar, row, column, firstRow, firstColumn);
        formats.merge(calendar.dateTextFormat(date));
    }

    const QPalette palette = view ? view->palette() : calendar.palette();
    QPalette::ColorGroup group = QPalette::Active;
    if (view && !view->isEnabled())
        group = QPalette::Disabled;
    else if (view && !view->isActiveWindow())
        group = QPalette::Inactive;
    QColor background =
        (formats.hasProperty(QTextFormat::BackgroundBrush)
             ? formats.background()
             : palette.brush(group, header ? QPalette::AlternateBase : QPalette::Base))
            .color();
    QColor foreground =
        (formats.hasProperty(QTextFormat::ForegroundBrush) ? formats.foreground()
                                                           : palette.brush(group, QPalette::Text))
            .color();
    if (!header) {
        if (date < calendar.minimumDate() || date > calendar.maximumDate())
            background = palette.brush(group, QPalette::Window).color();
        if (calendar.monthShown() != date.month(calendar.calendar()))
            foreground = palette.brush(QPalette::Disabled, QPalette::Text).color();
    }

    const Font& font = FontOf(view ? view->font() : calendar.font(), option.font, formats);
    option.font = font.Resolved;
    option.fontMetrics = font.Metrics;
    option.displayAlignment = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    option.palette.setBrush(QPalette::Text, QBrush(foreground));
    const QVariant text = index.data(Qt::DisplayRole);
    if (text.isValid() && !text.isNull()) {
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = painter.displayText(text, option.locale);
    }
    option.backgroundBrush = QBrush(background);
    option.styleObject = nullptr;
}

} // namespace kv
