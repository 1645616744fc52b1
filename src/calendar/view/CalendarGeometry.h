#pragma once
// The geometry of the calendar window's time grid, in twips, without a screen: the hour grid's
// rows, the day columns, the day headers and the all-day strip, and the conversions between
// grid positions and minute counts that the boxes, the selection and dragging rest on. The
// painted grid (CalendarGrid.h) turns these twips into pixels through shell/services/Twips.h and
// nowhere else.
#include <QString>
#include <QTime>
#include <cstdint>
#include <vector>

namespace kv {

namespace GridTwips {
inline constexpr int RowHeight = 270;
inline constexpr int TimeColumnWidth = 615;
inline constexpr int ScrollBarWidth = 270;
inline constexpr int DayHeaderHeight = 420; // Int(432 / 15) x 15
inline constexpr int DividerWidth = 60;     // also the gap between a column's edge and its header
inline constexpr int MinColumnContent = 300;
inline constexpr int HourLabelLeft = 45;
inline constexpr int HourLabelWidth = 300;
inline constexpr int MinuteLabelLeft = 375;
inline constexpr int MinuteLabelWidth = 210;
inline constexpr int MinuteLabelDrop = 15;
inline constexpr double FullHourLine = 45;
inline constexpr double HalfHourLine = 615.0 / 4 * 3;  // 461.25
inline constexpr double OtherSlotLine = 615.0 / 8 * 7; // 538.125
inline constexpr int AllDayLabelTop = DayHeaderHeight + 30;
inline constexpr int StripeWidth = 60;
inline constexpr double BoxWidthMargin = 60 * 1.3; // 78: stripe and the gap right of the boxes
} // namespace GridTwips

// Where a box stands, twips.
struct GridRect {
    std::int32_t Top = 0;
    std::int32_t Left = 0;
    std::int32_t Height = 0;
    std::int32_t Width = 0;
    friend bool operator==(const GridRect&, const GridRect&) = default;
};

// Rounds to the nearest whole number, halves to the even one.
std::int64_t RoundHalfEven(double value);

// Hour-grid rows per hour for an appointment duration (the grid slot); 0 for durations above 60
// minutes, which the grid treats as 60 (see GridRowsPerHour).
int RowsPerHourOf(int appDuration);
// The rows per hour the grid is built with: durations above an hour show hourly rows.
int GridRowsPerHour(int appDuration);

// The grid row of a time of day: (hour x 60 + minute) x rowsPerHour / 60, halves to even.
int TimeToGridRow(const QTime& value, int rowsPerHour);

// Where row i's line starts: full hours at 45, half hours at 461.25, other slots at 538.125.
double RowLineStart(int row, int rowsPerHour);

// Caption of hour label i (0-23) and of minute mark i, for a 12-hour (clockKind 0) or 24-hour
// (1) clock; firstVisibleRow decides which mark carries "am"/"pm" on a 12-hour clock.
QString HourCaption(int hour, int clockKind);
QString MinuteMarkCaption(int hour, int clockKind, int firstVisibleRow, int rowsPerHour);

// The grid's layout state: what the window keeps between layouts.
class CalendarGeometry {
public:
    // Fixed for the life of the window.
    int RowsPerHour = 2;
    int WorkdayStartRow = 16;
    int WorkdayEndRow = 34;
    int SidePanelWidth = 0; // the month control's width + 90

    // Recomputed by Layout.
    int DaysShown = 7;
    int FirstVisibleRow = 0;
    int FirstVisibleRowAtLayout = 0;
    int VisibleRows = 0;
    int VisibleGridHeight = 0;
    double AllDayStripHeight = 0;
    int GridTopOffset = 0;
    int GridWidth = 0;
    int DayColumnWidth = 0;
    int WindowWidth = 0; // the inner size the layout was made for
    int WindowHeight = 0;

    // Minute count of the first shown day's midnight.
    std::int32_t PeriodStartMinutes = 0;

    int RowCount() const { return RowsPerHour * 24; }
    int HourFrameHeight() const { return RowCount() * GridTwips::RowHeight; }
    // Top of the hour grid inside the week frame for the current scroll position.
    int HourFrameTop() const { return -FirstVisibleRow * GridTwips::RowHeight + GridTopOffset; }
    // The scroll bar's largest value.
    int ScrollMaximum() const { return RowCount() - VisibleRows; }
    // Left edge of day column i.
    int ColumnLeft(int day) const { return DayColumnWidth * day + GridTwips::TimeColumnWidth; }

    // Lays out the columns for an inner window size (twips) and DaysShown. False, with nothing
    // changed, when the height is 0 or a column's content would be narrower than 300 twips.
    bool Layout(int width, int height);
    // Scrolls to a row (the scroll bar's value).
    void ScrollTo(int row) { FirstVisibleRow = row; }

    // Where a box from start to end stands: in the hour grid (its coordinates), or over the
    // whole all-day strip.
    GridRect MinutesToGridRect(std::int32_t start, std::int32_t end, bool allDay) const;

    // The minute under a point of the hour grid (its coordinates), or the midnight of the day
    // under x in the all-day strip; 0 left of the day columns or right of the grid.
    std::int32_t GridPositionToMinutes(double x, double y, bool allDay) const;
};

} // namespace kv
