#pragma once
// Date units shared by the sections: 16-bit day numbers and 5-minute slots counted from the
// fixed base dates (storage/BaseDates.h), the periods of the calendar views, month bounds and
// weekday arithmetic. Every function is pure; none reads program state, so the callers hand in
// the first day of the week and the shown period they use.
//
// Weekdays come in two numberings, both 1 to 7: Sunday-based (1 Sunday ... 7 Saturday, the
// numbering of stored rules and of the first-day-of-week setting) and system-based (1 is the
// first day of the week of the user's locale, read through storage/SystemCalendar.h).
#include "storage/SystemCalendar.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <cstdint>

namespace kv {

// View codes of the calendar.
namespace CalendarView {
inline constexpr int Day = 0;
inline constexpr int WorkWeek = 1;
inline constexpr int Week = 2;
inline constexpr int Month = 3;
inline constexpr int None = 255; // no view chosen yet
} // namespace CalendarView

// Two whole days, both inclusive.
struct ViewPeriod {
    QDate FirstDay;
    QDate LastDay;
    friend bool operator==(const ViewPeriod&, const ViewPeriod&) = default;
};

// The locale's first day of the week, Sunday-based.
int SystemFirstWeekday();

// The weekday of a date counted from a first weekday (1 for that day itself). firstWeekday is
// Sunday-based; 0 stands for the locale's first day of the week.
int WeekdayFrom(const QDate& date, int firstWeekday);
// The Sunday-based weekday of a date.
int SundayWeekday(const QDate& date);

// The period of a view around a date. firstDayOfWeek (Sunday-based, 0 the locale's) starts the
// weeks of views 2 and 3; view 1 always starts on Monday. Views 0, 1 and 2 keep the date's time
// of day in their arithmetic and round to the nearest day, so a time from noon on moves them to
// the following day; view 3 is the 42 days of the month grid; any other code is the whole year.
ViewPeriod GetViewPeriod(const QDateTime& date, int view, int firstDayOfWeek);
ViewPeriod GetViewPeriod(const QDate& date, int view, int firstDayOfWeek);

// Whole 5-minute steps from the base to the date, counting minute boundaries (seconds are
// ignored). Before the base the quotient is rounded down, so that every slot belongs to exactly
// one day there too (a day's 288 slots are DayNumber x 288 to DayNumber x 288 + 287).
std::int32_t DateToSlot5(const QDateTime& date, const QDate& base);

// Calendar days from the base to the date; 0 when that count lies outside -32767..32767.
std::int16_t DateToDayNum(const QDate& date, const QDate& base);
std::int16_t DateToDayNum(const QDateTime& date, const QDate& base);
// The base plus that many days: the inverse of DateToDayNum.
QDate AddDays(std::int16_t dayNumber, const QDate& base);

// Whether a date lies outside the period a calendar view shows. For the month view the period
// is the month of the grid (the month before the one shownEnd lies in); otherwise shownStart
// to shownEnd. Full values are compared: a time of day on the last day counts as outside.
bool IsOutsideShownPeriod(const QDateTime& date, int currentView, const QDate& shownStart,
                          const QDate& shownEnd);

// The first day of the date's week; firstWeekday as for WeekdayFrom.
QDate WeekStart(const QDate& date, int firstWeekday);
QDate FirstOfMonth(const QDate& date);
QDate LastOfMonth(const QDate& date);

// Between the two weekday numberings, for 1 to 7.
int SundayToSystemWeekday(int weekday);
int SystemToSundayWeekday(int weekday);

// The minute of the day of a minute count, 0 to 1439, also for counts before the base.
constexpr int MinuteOfDay(qint64 minutes)
{
    return static_cast<int>(((minutes % 1440) + 1440) % 1440);
}
// The day number (from the minute counts' base) of a minute count, rounded down.
constexpr qint64 DayOfMinuteCount(qint64 minutes)
{
    return (minutes - MinuteOfDay(minutes)) / 1440;
}

// 1 for days 1-7 of a month ... 5 for days 29-31.
int WeekOfMonth(const QDate& date);

// The n-th such weekday (Sunday-based) of the date's month, n 5 meaning the last one. A weekday
// of 0 becomes the date's own weekday and an n of 0 its WeekOfMonth; both are handed back. The
// result may lie before the date.
QDate NthWeekdayOfMonth(int& n, int& weekday, const QDate& date);

// The date, or CalendarMaxDate when the date lies beyond it; `limited` tells the caller to show
// DateLimitMessage().
struct DateLimitResult {
    QDateTime Date;
    bool Limited = false;
};
DateLimitResult CheckDateLimit(const QDateTime& date);
// "Upper range limit for dates is" and CalendarMaxDate in the locale's short date format.
QString DateLimitMessage();

// Day d of month m of year y; day 0 is the last day of the month before, and days or months
// past the end run into the following month or year.
QDate MakeDate(int year, int month, int day);

// The week of the year of a date, weeks starting on firstWeekday (Sunday-based, 0 the locale's
// first day). Week 1 is the one the rule picks; the days before it count in the last week of
// the year before, and a week that holds week 1 of the next year is week 1 on all its days, so
// every day of one week carries one number.
int WeekOfYear(const QDate& date, int firstWeekday, FirstWeekOfYear rule);
// The same under the locale's rule for the first week of the year.
int WeekOfYear(const QDate& date, int firstWeekday);
// The week of the year the locale gives a row of seven days that begins on rowStart, whatever
// day the user's weeks begin on: the locale's number (its first weekday and its rule) of the
// row's fourth day, whose week holds at least four of the row's days. A row that begins on the
// locale's first day of the week is that one week throughout.
int LocaleWeekOfRow(const QDate& rowStart);

// The local wall-clock time of a UTC time (both naive), by the time zone as it stood at that
// instant (the system's when none is given). With applyDaylight the zone's daylight saving at
// that instant applies too; without it only the zone's standard offset.
QDateTime UtcToLocalTime(const QDateTime& utc, bool applyDaylight);
QDateTime UtcToLocalTime(const QDateTime& utc, bool applyDaylight, const QTimeZone& zone);

} // namespace kv
