#pragma once
// The month view of the calendar window without a screen: six weeks of seven day cells, each a
// day number over a list of the day's appointments, with the week numbers on the left and the
// weekday names on top. The layout is in twips (shell/services/Twips.h turns it into pixels where
// it is painted, MonthView.h); the dates, week numbers and colours follow the month shown, the
// current date and today.
#include "calendar/view/CalendarBoxes.h"

#include <QColor>
#include <QDate>
#include <QLocale>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

namespace MonthTwips {
inline constexpr int GridLeft = 600;     // the week-number column
inline constexpr int GridTop = 600;      // above the weekday header
inline constexpr int HeaderHeight = 225; // the weekday names
inline constexpr int DayLabelHeight = 240;
inline constexpr int WeekLabelWidth = 960;
inline constexpr int WeekLabelHeight = 390;
inline constexpr int Overlap = 15; // labels and lists are this much wider than their column
} // namespace MonthTwips

inline constexpr int MonthCellCount = 42;

// Where everything of the grid stands, twips from the month frame's top left.
struct MonthLayout {
    int CellWidth = 0;
    int CellHeight = 0;
    std::array<QRectF, 7> WeekdayHeader{};
    std::array<QRectF, 6> WeekLabel{};
    std::array<QRectF, MonthCellCount> DayLabel{};
    std::array<QRectF, MonthCellCount> DayList{};
};
// The grid for a client width and a month-frame height (twips).
MonthLayout BuildMonthGrid(int clientWidth, int frameHeight);

// One entry of a day's list: its text and the appointment's key (the entry's item data). A busy
// month holds far more entries than its cells show, so the text is made when the entry is first
// shown, pointed at or chosen (MonthView::TextOf), from what the entry keeps of its row; until
// then it is null.
struct MonthEntry {
    QString Text;
    std::int32_t Key = 0;
    std::int32_t Start = 0;
    std::int32_t End = 0;
    bool AllDay = false;
    bool Masked = false; // a private row shown as " ***"
    QString Subject;
    // What the cell shows where Text is too wide for it (a shorter time text, the subject cut
    // short), for the width it was fitted to; null when Text fits. Made when first painted.
    QString Shown;
    int ShownWidth = -1;
};
// The entry of a row in its day's list, its text not made yet.
MonthEntry MonthEntryOf(const OccurrenceRow& row, bool showPrivate);

// A cell's date and look.
struct MonthCell {
    QDate Date;
    QString Caption; // the day of the month, without a leading zero
    bool InMonth = false;
    QColor LabelBack;
    QColor LabelText;
    QColor ListBack;
};

// The month shown and what FillMonthDates derives from it.
struct MonthDates {
    QDate MonthFirstDay;
    int MonthFirstColumn = 1; // 1..7 from the user's first day of the week
    int MonthDayCount = 0;
    QDate MonthGridStart;
    std::array<int, 6> WeekNumbers{};
    std::array<MonthCell, MonthCellCount> Cells{};
};

// What the colours depend on besides the month.
struct MonthMarks {
    QDate Date;             // the date to mark (blue while it lies in the month shown)
    QDate Today;            // red: background when it is the date marked, else its number
    int FirstDayOfWeek = 1; // Sunday-based
};

// Writes the dates, week numbers and colours of the grid for the month of monthFirstDay.
void FillMonthDates(MonthDates& dates, const QDate& monthFirstDay, const MonthMarks& marks);

// The weekday names of the header, from the user's first day of the week, in the locale's
// language, in its long form unless another is asked for.
std::array<QString, 7> MonthWeekdayNames(int firstDayOfWeek,
                                         QLocale::FormatType format = QLocale::LongFormat);

// An appointment's entry text in its day's list: the time range, or "---" for an all-day row,
// then one blank and the subject, or " ***" in place of the subject while a private row is
// hidden. Nothing when the hidden private row is not to be shown at all (hideTotally).
std::optional<QString> MonthEntryText(const OccurrenceRow& row, bool showPrivate, bool hideTotally,
                                      const std::function<QString(std::int32_t)>& formatTime);

// The cell (0..41) an occurrence row belongs in, or -1 outside the grid.
int MonthCellOf(const OccurrenceRow& row, std::int32_t periodStartMinutes);

// The start and end minute of the selection a right click on an empty cell makes: the work-day
// start (08:00 when that start plus the appointment duration passes midnight) for the duration.
std::pair<std::int32_t, std::int32_t>
MonthCellSelection(const QDate& day, const QTime& workdayStart, int appDuration);

} // namespace kv
