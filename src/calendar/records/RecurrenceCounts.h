#pragma once
// Counts and end dates of a series for the recurrence settings of the appointment editor: the
// day of the count-th occurrence, and the number of occurrences up to a day. They follow the
// expansion of Recurrence.h: weekly rules run in calendar weeks that begin on the system's first
// day of the week (SystemCalendar), the n-th weekday rules in calendar months or years, so that
// the count and the end date the editor shows are the dates the calendar shows.
//
// Weekday flags are indexed 0..6 by the system-based weekday minus 1 (storage/DateUnits.h);
// weekdays given to the n-th weekday operations are system-based too. None of these operations
// fails or loops on odd input: an interval below 1 counts as 1, a count below 1 as 1, and a
// result beyond what dates can hold is kept a little past CalendarMaxDate, where the callers
// clamp it.
#include <QDate>
#include <array>
#include <cstdint>

namespace kv {

using WeekdayFlags = std::array<std::uint8_t, 7>;

enum class RedoUnit { Month, Year };

// Occurrences of a weekly rule from the series start to its end, both days included. The start
// first moves to the first flagged weekday among it and the six days after it (handed back; it
// stays when no flag is set). 0 without a flag or when the end lies before the (moved) start.
std::int32_t CountWeeklyOccurrences(QDate& seriesStart, const QDate& seriesEnd,
                                    const WeekdayFlags& flags, std::int32_t interval);

// The day of the count-th occurrence of a weekly rule, counted from the (moved) start. Without a
// flag the start itself.
QDate CalcWeeklyEndDate(QDate& seriesStart, std::int32_t count, std::int32_t interval,
                        const WeekdayFlags& flags);

// The day of the count-th occurrence of the n-th (1..5, 5 the last) weekday rule: the date count
// - 1 intervals of months or years after the start, in that month (Month) or, for years, in the
// given month (0: the month that date falls in, handed back). An interval below 1 becomes 1 and
// is handed back.
QDate CalcNthWeekdayEndDate(const QDate& seriesStart, int n, int systemWeekday, std::int32_t count,
                            RedoUnit unit, std::int32_t& interval, int& month);

// Occurrences of the n-th weekday rule from the start up to the end. For years, an end in the
// occurrence's month counts that year's occurrence even when it falls after the end.
std::int32_t CountNthWeekdayOccurrences(const QDate& seriesStart, int n, int systemWeekday,
                                        const QDate& seriesEnd, RedoUnit unit,
                                        std::int32_t interval);

// Date arithmetic of the settings that never leaves QDate's range: results are held within a few
// centuries of the calendar's limits.
QDate AddDaysCapped(const QDate& date, qint64 days);
QDate AddMonthsCapped(const QDate& date, qint64 months);
// The date of a year, month and day, a day beyond the month's end carried into the next month.
QDate DateSerial(int year, int month, int day);

} // namespace kv
