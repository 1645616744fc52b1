/*
 * Works out what the month view shows without touching a widget: rectangles, dates, colours,
 * weekday names and entry texts. BuildMonthGrid depends on the frame's size alone and
 * FillMonthDates on the month and its marks, so either can be run again without the other.
 * MonthGridStart ties dates to cells: cell i is that date plus i days, seven to a row. MonthCellOf
 * counts minutes in the same order, so the period start it is given has to be midnight of cell 0's
 * date.
 */
#include "calendar/view/MonthGrid.h"

#include "storage/BaseDates.h"
#include "storage/DateUnits.h"

#include <QLocale>
#include <cmath>

namespace kv {
namespace {

// Day labels and lists of the month shown, and of the days around it.
const QColor kMonthLabelBack = WindowsColour(0xEAE3D0);
const QColor kMonthListBack = WindowsColour(0xFFFFFF);
const QColor kOtherMonthBack = WindowsColour(0x8000000Bu); // inactive border
const QColor kBlue = WindowsColour(0xFF0000);
const QColor kRed = WindowsColour(0x0000FF);

} // namespace

MonthLayout BuildMonthGrid(int clientWidth, int frameHeight)
{
    using namespace MonthTwips;
    MonthLayout layout;
    // Rounded down so that seven columns and the last one's overlap fit: a client width of 11115
    // leaves 10500, 1500 a column, n = 100. Heights go in steps of 30: a frame of 8040 leaves
    // 7200, 1200 a row, m = 40.
    const auto n = static_cast<int>(std::floor((clientWidth - GridLeft - 15) / 7.0 / 15.0));
    const auto m = static_cast<int>(
        std::floor((frameHeight - GridTop - HeaderHeight - 15) / 6.0 / 15.0 / 2.0));
    // A frame smaller than its margins gives negative counts; at 0 the cells collapse instead of
    // turning inside out.
    layout.CellWidth = 15 * std::max(n, 0);
    layout.CellHeight = 30 * std::max(m, 0);
    const int cw = layout.CellWidth;
    const int ch = layout.CellHeight;
    for (int c = 0; c < 7; ++c)
        layout.WeekdayHeader[static_cast<std::size_t>(c)] =
            QRectF(GridLeft + c * cw, GridTop, cw, HeaderHeight);
    for (int r = 0; r < 6; ++r) {
        const int rowTop = GridTop + HeaderHeight + r * ch;
        layout.WeekLabel[static_cast<std::size_t>(r)] =
            QRectF(0, rowTop + HeaderHeight, WeekLabelWidth, WeekLabelHeight);
        for (int c = 0; c < 7; ++c) {
            const auto i = static_cast<std::size_t>(7 * r + c);
            layout.DayLabel[i] = QRectF(GridLeft + c * cw, rowTop, cw + Overlap, DayLabelHeight);
            // The list reaches 15 twips into the next row, so rows of 1200 give lists of 990;
            // below 210 the height would be negative.
            layout.DayList[i] = QRectF(GridLeft + c * cw, rowTop + HeaderHeight, cw + Overlap,
                                       std::max(0, ch + Overlap - HeaderHeight));
        }
    }
    return layout;
}

void FillMonthDates(MonthDates& dates, const QDate& monthFirstDay, const MonthMarks& marks)
{
    dates.MonthFirstDay = monthFirstDay;
    dates.MonthFirstColumn = WeekdayFrom(monthFirstDay, marks.FirstDayOfWeek);
    dates.MonthDayCount = monthFirstDay.daysInMonth();
    // Column 1 starts the grid on the 1st itself, column 3 two days earlier, so the first row
    // always holds the 1st.
    dates.MonthGridStart = monthFirstDay.addDays(-(dates.MonthFirstColumn - 1));
    for (int r = 0; r < 6; ++r)
        dates.WeekNumbers[static_cast<std::size_t>(r)] =
            LocaleWeekOfRow(dates.MonthGridStart.addDays(7 * r));
    for (int i = 0; i < MonthCellCount; ++i) {
        MonthCell& cell = dates.Cells[static_cast<std::size_t>(i)];
        cell.Date = dates.MonthGridStart.addDays(i);
        cell.Caption = QString::number(cell.Date.day());
        // With the 1st in column 3 and 31 days, cells 2 to 32 pass.
        cell.InMonth = dates.MonthFirstColumn <= i + 1 &&
                       i + 2 <= dates.MonthFirstColumn + dates.MonthDayCount;
        cell.LabelBack = cell.InMonth ? kMonthLabelBack : kOtherMonthBack;
        cell.ListBack = cell.InMonth ? kMonthListBack : kOtherMonthBack;
        cell.LabelText = Qt::black;
    }
    const auto cellOf = [&](const QDate& day) -> int {
        if (!day.isValid())
            return -1;
        const qint64 cell = dates.MonthGridStart.daysTo(day);
        return cell >= 0 && cell < MonthCellCount ? static_cast<int>(cell) : -1;
    };
    // The date is marked only inside the month shown, not among the days around it.
    const int marked = cellOf(marks.Date);
    if (marked >= 0 && dates.Cells[static_cast<std::size_t>(marked)].InMonth) {
        MonthCell& cell = dates.Cells[static_cast<std::size_t>(marked)];
        cell.LabelBack = kBlue;
        cell.LabelText = Qt::white;
    }
    const int today = cellOf(marks.Today);
    // Comes after the date's mark so that red replaces blue when both are the same day. Today is
    // marked among the days around the month too.
    if (today >= 0) {
        MonthCell& cell = dates.Cells[static_cast<std::size_t>(today)];
        if (marks.Date == marks.Today) {
            cell.LabelBack = kRed;
            cell.LabelText = Qt::white;
        } else {
            cell.LabelText = kRed;
        }
    }
}

std::array<QString, 7> MonthWeekdayNames(int firstDayOfWeek, QLocale::FormatType format)
{
    const QLocale locale;
    std::array<QString, 7> names;
    // Sunday-based weekday numbers; Qt counts from Monday = 1 to Sunday = 7.
    const int first =
        firstDayOfWeek >= 1 && firstDayOfWeek <= 7 ? firstDayOfWeek : SystemFirstWeekday();
    for (int c = 0; c < 7; ++c) {
        // With Monday (2) first, column 0 gives 2, Qt's 1, and column 6 wraps to 1, Qt's 7.
        const int sundayBased = (first - 1 + c) % 7 + 1;
        const int qtDay = sundayBased == 1 ? 7 : sundayBased - 1;
        names[static_cast<std::size_t>(c)] = locale.dayName(qtDay, format);
    }
    return names;
}

std::optional<QString> MonthEntryText(const OccurrenceRow& row, bool showPrivate, bool hideTotally,
                                      const std::function<QString(std::int32_t)>& formatTime)
{
    const bool masked = row.Private && !showPrivate;
    if (masked && hideTotally)
        return std::nullopt;
    QString text = row.AllDay ? QStringLiteral("---")
                              : formatTime(row.Start) + QLatin1Char('-') + formatTime(row.End);
    text += QLatin1Char(' ');
    text += masked ? QStringLiteral("***") : row.Subject;
    return text;
}

MonthEntry MonthEntryOf(const OccurrenceRow& row, bool showPrivate)
{
    MonthEntry entry;
    entry.Key = row.Key;
    entry.Start = row.Start;
    entry.End = row.End;
    entry.AllDay = row.AllDay;
    entry.Masked = row.Private && !showPrivate;
    // A masked entry never holds its subject, so unmasking it takes a new entry made from the row.
    if (!entry.Masked)
        entry.Subject = row.Subject;
    return entry;
}

int MonthCellOf(const OccurrenceRow& row, std::int32_t periodStartMinutes)
{
    const qint64 offset = static_cast<qint64>(row.Start) - periodStartMinutes;
    // The sign is tested first because division rounds towards zero: a row one minute before the
    // period would otherwise land in cell 0.
    const qint64 cell = offset >= 0 ? offset / 1440 : -1;
    return cell < MonthCellCount ? static_cast<int>(cell) : -1;
}

std::pair<std::int32_t, std::int32_t> MonthCellSelection(const QDate& day,
                                                         const QTime& workdayStart, int appDuration)
{
    int minute = static_cast<int>(std::lround(workdayStart.msecsSinceStartOfDay() / 60000.0));
    // A 23:30 start with 60 minutes gives 1470 and falls back to 480; 23:00 gives exactly 1440 and
    // stays.
    if (minute + appDuration > 1440)
        minute = 480;
    const auto start = static_cast<std::int32_t>(MinuteBaseDate.daysTo(day) * 1440 + minute);
    return {start, start + appDuration};
}

} // namespace kv
