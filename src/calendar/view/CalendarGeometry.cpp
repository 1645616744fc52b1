/*
 * Converts between minute counts and twips for the week grid and works out the captions and line
 * starts of its rows. Layout has to succeed first, because it sets the column width and strip
 * height that MinutesToGridRect and GridPositionToMinutes read. Both conversions count from
 * PeriodStartMinutes and split the distance into a day, which picks the column, and a minute of
 * the day, which picks the height.
 */
#include "calendar/view/CalendarGeometry.h"

#include <cmath>

namespace kv {

std::int64_t RoundHalfEven(double value)
{
    return static_cast<std::int64_t>(std::nearbyint(value)); // the default mode rounds to even
}

int RowsPerHourOf(int appDuration)
{
    // Integer division drops the remainder, so 30 minutes give 2 rows, 45 give 1 and 90 give 0.
    return appDuration > 0 ? 60 / appDuration : 0;
}

int GridRowsPerHour(int appDuration)
{
    const int rows = RowsPerHourOf(appDuration);
    return rows > 0 ? rows : 1;
}

int TimeToGridRow(const QTime& value, int rowsPerHour)
{
    if (!value.isValid())
        return 0;
    // At 2 rows per hour, 9:15 is 18.5 and goes to row 18, while 9:45 is 19.5 and goes to row 20.
    // Seconds are ignored.
    return static_cast<int>(
        RoundHalfEven((value.hour() * 60 + value.minute()) * rowsPerHour / 60.0));
}

double RowLineStart(int row, int rowsPerHour)
{
    if (rowsPerHour <= 0)
        return GridTwips::FullHourLine;
    if (row / rowsPerHour * rowsPerHour == row)
        return GridTwips::FullHourLine;
    // Dividing and multiplying back tests for a whole multiple. At 4 rows per hour, row 2 passes
    // as the half hour and row 1 does not; at 3 per hour no row does.
    if (2 * row / rowsPerHour * rowsPerHour == 2 * row)
        return GridTwips::HalfHourLine;
    return GridTwips::OtherSlotLine;
}

QString HourCaption(int hour, int clockKind)
{
    if (clockKind == 1)
        return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
    if (hour == 0 || hour == 12)
        return QStringLiteral("12");
    return QString::number(hour > 12 ? hour - 12 : hour);
}

QString MinuteMarkCaption(int hour, int clockKind, int firstVisibleRow, int rowsPerHour)
{
    if (clockKind == 1)
        return QStringLiteral("00");
    if (hour == 0)
        return QStringLiteral("am");
    if (hour == 12)
        return QStringLiteral("pm");
    if (rowsPerHour > 0) {
        // The first whole hour at the top of the scrolled grid says which half of the day it is.
        const int h = firstVisibleRow / rowsPerHour;
        // Rounds a partly scrolled hour up: at 2 rows per hour, first row 17 gives h = 8 and k =
        // 1, so mark 9 carries the text.
        const int k = h * rowsPerHour == firstVisibleRow ? 0 : 1;
        if (hour == h + k)
            return hour >= 12 ? QStringLiteral("pm") : QStringLiteral("am");
    }
    return QStringLiteral("00");
}

bool CalendarGeometry::Layout(int width, int height)
{
    using namespace GridTwips;
    if (height == 0 || DaysShown <= 0 ||
        static_cast<double>(width - TimeColumnWidth - ScrollBarWidth - SidePanelWidth) / DaysShown -
                DividerWidth <
            MinColumnContent)
        return false;
    WindowWidth = width;
    WindowHeight = height;
    // Holds one row height back for the all-day strip, which also takes what the whole rows leave
    // over. A height of 6000 gives 19 rows, 5130 twips of grid and a strip of 450.
    VisibleRows = (height - DayHeaderHeight - RowHeight) / RowHeight;
    VisibleGridHeight = VisibleRows * RowHeight;
    AllDayStripHeight = std::floor((height - DayHeaderHeight - VisibleGridHeight) / 15.0) * 15.0;
    GridTopOffset = static_cast<int>(RoundHalfEven(DayHeaderHeight + AllDayStripHeight));
    if (RowCount() - FirstVisibleRow < VisibleRows)
        FirstVisibleRow = RowCount() - VisibleRows; // the last row stays at the bottom
    GridWidth = width - ScrollBarWidth - SidePanelWidth;
    // GridWidth still includes the time column, hence the subtraction. Whole twips only, so a few
    // may stay unused at the right.
    DayColumnWidth = (GridWidth - TimeColumnWidth) / DaysShown;
    FirstVisibleRowAtLayout = FirstVisibleRow;
    return true;
}

GridRect CalendarGeometry::MinutesToGridRect(std::int32_t start, std::int32_t end,
                                             bool allDay) const
{
    using namespace GridTwips;
    const std::int64_t from = static_cast<std::int64_t>(start) - PeriodStartMinutes;
    const std::int64_t to = static_cast<std::int64_t>(end) - PeriodStartMinutes;
    // Integer division and Mod truncate toward zero, as the grid's arithmetic always has.
    const std::int64_t day = from / 1440;
    const std::int64_t s = from % 1440;
    std::int64_t e = to % 1440;
    if (e == 0)
        e = 1440; // an end at midnight is the end of the day
    GridRect rect;
    if (allDay) {
        rect.Top = DayHeaderHeight;
        rect.Height = static_cast<std::int32_t>(RoundHalfEven(AllDayStripHeight));
    } else {
        rect.Top = static_cast<std::int32_t>(RoundHalfEven(RowsPerHour * s / 60.0 * RowHeight));
        if (rect.Top < 0)
            rect.Top = 0;
        rect.Height =
            static_cast<std::int32_t>(RoundHalfEven((e - s) / 60.0 * RowsPerHour * RowHeight));
        // An end after midnight can fall at an earlier minute of the day than the start: 23:00 to
        // 1:00 gives a negative height, and the box becomes 30 twips high.
        if (rect.Height < 0)
            rect.Height = 30;
    }
    rect.Left = static_cast<std::int32_t>(DayColumnWidth * day + TimeColumnWidth);
    rect.Width = DayColumnWidth;
    return rect;
}

std::int32_t CalendarGeometry::GridPositionToMinutes(double x, double y, bool allDay) const
{
    using namespace GridTwips;
    const std::int64_t xr = RoundHalfEven(x - TimeColumnWidth);
    // The width test also prevents a division by zero before the first successful Layout.
    if (xr > GridWidth - TimeColumnWidth || xr < 0 || DayColumnWidth <= 0)
        return 0;
    const auto day =
        static_cast<std::int64_t>(std::floor(static_cast<double>(xr) / DayColumnWidth));
    const std::int64_t midnight = PeriodStartMinutes + day * 1440;
    if (allDay)
        return static_cast<std::int32_t>(midnight);
    // Snaps to the start of the row under y: at 2 rows per hour, y = 5000 lies in row 18, which is
    // minute 540 of the day.
    return static_cast<std::int32_t>(
        RoundHalfEven(std::floor(y / RowHeight) * 60.0 / RowsPerHour + midnight));
}

} // namespace kv
