// The time grid's twips without a screen: rows of a time, where lines start, the captions of the
// hour column, the layout of the day columns and the conversions between grid and minutes.
#include "calendar/view/CalendarGeometry.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(CalendarGeometry, TimeToGridRowRoundsHalvesToEven)
{
    struct Case {
        QTime time;
        int rowsPerHour;
        int row;
    };
    const Case cases[] = {
        {QTime(8, 15), 2, 16}, {QTime(8, 45), 2, 18},  {QTime(7, 30), 2, 15}, {QTime(8, 0), 4, 32},
        {QTime(8, 10), 3, 24}, {QTime(23, 59), 1, 24}, {QTime(0, 0), 2, 0},   {QTime(), 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeToGridRow(c.time, c.rowsPerHour), c.row)
            << c.time.toString().toStdString() << " at " << c.rowsPerHour;
    EXPECT_EQ(RowsPerHourOf(15), 4);
    EXPECT_EQ(RowsPerHourOf(20), 3);
    EXPECT_EQ(RowsPerHourOf(30), 2);
    EXPECT_EQ(RowsPerHourOf(60), 1);
    // Durations above an hour have no rows of their own; the grid shows hourly rows.
    EXPECT_EQ(RowsPerHourOf(90), 0);
    EXPECT_EQ(GridRowsPerHour(120), 1);
}

TEST(CalendarGeometry, LinesStartByTheirPlaceInTheHour)
{
    EXPECT_EQ(RowLineStart(0, 2), 45);
    EXPECT_EQ(RowLineStart(1, 2), 461.25);
    EXPECT_EQ(RowLineStart(4, 4), 45);
    EXPECT_EQ(RowLineStart(1, 4), 538.125);
    EXPECT_EQ(RowLineStart(2, 4), 461.25);
    EXPECT_EQ(RowLineStart(3, 4), 538.125);
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(RowLineStart(row, 1), 45);
    CalendarGeometry g;
    g.RowsPerHour = 2;
    EXPECT_EQ(g.RowCount(), 48);
    EXPECT_EQ(g.HourFrameHeight(), 12960);
}

TEST(CalendarGeometry, HourColumnCaptions)
{
    // 12-hour clock: 12, 1 ... 11, 12, 1 ... 11, with am beside midnight and pm beside noon, and
    // the first whole hour at the top of the scrolled grid marked too.
    EXPECT_EQ(HourCaption(0, 0), "12");
    EXPECT_EQ(HourCaption(1, 0), "1");
    EXPECT_EQ(HourCaption(12, 0), "12");
    EXPECT_EQ(HourCaption(13, 0), "1");
    EXPECT_EQ(HourCaption(23, 0), "11");
    EXPECT_EQ(MinuteMarkCaption(0, 0, 15, 2), "am");
    EXPECT_EQ(MinuteMarkCaption(12, 0, 15, 2), "pm");
    EXPECT_EQ(MinuteMarkCaption(8, 0, 15, 2), "am"); // row 15 is 7:30: 8 is the first whole hour
    EXPECT_EQ(MinuteMarkCaption(7, 0, 15, 2), "00");
    EXPECT_EQ(MinuteMarkCaption(14, 0, 28, 2), "pm");
    // 24-hour clock: 00 ... 23, every mark 00.
    EXPECT_EQ(HourCaption(0, 1), "00");
    EXPECT_EQ(HourCaption(9, 1), "09");
    EXPECT_EQ(HourCaption(23, 1), "23");
    EXPECT_EQ(MinuteMarkCaption(0, 1, 0, 2), "00");
}

namespace {

CalendarGeometry WeekGeometry(int days = 7)
{
    CalendarGeometry g;
    g.RowsPerHour = 2;
    g.SidePanelWidth = 3000;
    g.DaysShown = days;
    g.FirstVisibleRow = 15;
    return g;
}

} // namespace

TEST(CalendarGeometry, LayoutOfTheDayColumns)
{
    CalendarGeometry g = WeekGeometry();
    ASSERT_TRUE(g.Layout(15000, 8000));
    EXPECT_EQ(g.VisibleRows, (8000 - 420 - 270) / 270); // 27
    EXPECT_EQ(g.VisibleGridHeight, 27 * 270);
    EXPECT_EQ(g.AllDayStripHeight, 285); // 8000 - 420 - 7290 = 290, down to a multiple of 15
    EXPECT_EQ(g.GridTopOffset, 420 + 285);
    EXPECT_EQ(g.GridWidth, 15000 - 270 - 3000);
    EXPECT_EQ(g.DayColumnWidth, (11730 - 615) / 7);
    EXPECT_EQ(g.FirstVisibleRowAtLayout, 15);
    EXPECT_EQ(g.HourFrameTop(), -15 * 270 + g.GridTopOffset);
    EXPECT_EQ(g.ScrollMaximum(), 48 - 27);

    // Too narrow for 300 twips of content per column, or no height: the last layout stays.
    const CalendarGeometry before = g;
    EXPECT_FALSE(g.Layout(0 + 615 + 270 + 3000 + 7 * 359, 8000));
    EXPECT_FALSE(g.Layout(15000, 0));
    EXPECT_EQ(g.DayColumnWidth, before.DayColumnWidth);
    EXPECT_TRUE(g.Layout(615 + 270 + 3000 + 7 * 360, 8000));

    // Scrolled near the end, a taller window keeps the last row at the bottom; with hourly rows
    // a window taller than the grid scrolls to a negative row.
    g = WeekGeometry();
    g.FirstVisibleRow = 40;
    ASSERT_TRUE(g.Layout(15000, 8000));
    EXPECT_EQ(g.FirstVisibleRow, 48 - 27);
    g.RowsPerHour = 1;
    g.FirstVisibleRow = 0;
    ASSERT_TRUE(g.Layout(15000, 9000));
    EXPECT_EQ(g.FirstVisibleRow, 24 - g.VisibleRows);
    EXPECT_LT(g.FirstVisibleRow, 0);
}

TEST(CalendarGeometry, MinutesToGridRectAndBack)
{
    CalendarGeometry g = WeekGeometry();
    ASSERT_TRUE(g.Layout(15000, 8000));
    g.PeriodStartMinutes = 1440 * 1000;
    const std::int32_t day2 = g.PeriodStartMinutes + 2 * 1440;
    const GridRect nine = g.MinutesToGridRect(day2 + 9 * 60, day2 + 10 * 60 + 30, false);
    EXPECT_EQ(nine.Top, 18 * 270);
    EXPECT_EQ(nine.Height, 3 * 270);
    EXPECT_EQ(nine.Left, 2 * g.DayColumnWidth + 615);
    EXPECT_EQ(nine.Width, g.DayColumnWidth);
    // An end at midnight reaches the bottom of the day; an end before the start gets 30 twips.
    const GridRect late = g.MinutesToGridRect(day2 + 23 * 60, day2 + 1440, false);
    EXPECT_EQ(late.Top + late.Height, g.HourFrameHeight());
    EXPECT_EQ(g.MinutesToGridRect(day2 + 600, day2 + 500, false).Height, 30);
    const GridRect allDay = g.MinutesToGridRect(day2, day2 + 1440, true);
    EXPECT_EQ(allDay.Top, 420);
    EXPECT_EQ(allDay.Height, 285);

    // Points: the hour column and beyond the grid give 0, the strip gives midnight.
    EXPECT_EQ(g.GridPositionToMinutes(300, 1000, false), 0);
    EXPECT_EQ(g.GridPositionToMinutes(g.GridWidth + 10, 1000, false), 0);
    const double x = nine.Left + 100;
    EXPECT_EQ(g.GridPositionToMinutes(x, nine.Top + 10, false), day2 + 9 * 60);
    EXPECT_EQ(g.GridPositionToMinutes(x, nine.Top + 280, false), day2 + 9 * 60 + 30);
    EXPECT_EQ(g.GridPositionToMinutes(x, 0, true), day2);
}

TEST(CalendarGeometry, WorkWeekHasFiveColumns)
{
    CalendarGeometry g = WeekGeometry(5);
    ASSERT_TRUE(g.Layout(15000, 8000));
    EXPECT_EQ(g.DayColumnWidth, (11730 - 615) / 5);
    EXPECT_EQ(g.ColumnLeft(4) + g.DayColumnWidth, 615 + 5 * g.DayColumnWidth);
}
