#include "calendar/records/RecurrenceCounts.h"

#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/FloorDivision.h"

#include <algorithm>
#include <cstdint>

namespace kv {
namespace {

// Results are held this many days around the calendar's limits: far enough that a clamped
// result is still recognisably beyond them, near enough that no arithmetic overflows.
constexpr qint64 kSlackDays = 400 * 366;

// The position (0..6) of a date's weekday in the system week.
int SystemPosition(const QDate& date)
{
    return Mod7(SundayWeekday(date) - SystemFirstWeekday());
}

int FlagCount(const WeekdayFlags& flags)
{
    return static_cast<int>(std::count(flags.begin(), flags.end(), std::uint8_t{1}));
}

bool Flagged(const WeekdayFlags& flags, int position)
{
    return flags[static_cast<std::size_t>(Mod7(position))] == 1;
}

// The first flagged weekday among the date and the six days after it; the date itself when no
// flag is set.
QDate FirstFlaggedDay(const QDate& date, const WeekdayFlags& flags)
{
    const int position = SystemPosition(date);
    for (int k = 0; k < 7; ++k) {
        if (Flagged(flags, position + k))
            return date.addDays(k);
    }
    return date;
}

// Flagged days from day `from` to day `to` (Julian days, both included, at most a week apart),
// where `weekStart` begins the system week that holds `from`.
qint64 FlaggedDaysBetween(qint64 from, qint64 to, qint64 weekStart, const WeekdayFlags& flags)
{
    qint64 count = 0;
    for (qint64 day = from; day <= to; ++day) {
        if (Flagged(flags, static_cast<int>(day - weekStart)))
            ++count;
    }
    return count;
}

qint64 MonthIndexOfDate(const QDate& date)
{
    return qint64{date.year()} * 12 + (date.month() - 1);
}

QDate AddUnits(const QDate& date, qint64 units, RedoUnit unit)
{
    return AddMonthsCapped(date, unit == RedoUnit::Year ? units * 12 : units);
}

} // namespace

QDate AddDaysCapped(const QDate& date, qint64 days)
{
    if (!date.isValid())
        return date;
    const qint64 low = CalendarMinDate.toJulianDay() - kSlackDays;
    const qint64 high = CalendarMaxDate.toJulianDay() + kSlackDays;
    const qint64 from = date.toJulianDay();
    // Compared before adding, so that no sum overflows.
    const qint64 target = days > high - from ? high : (days < low - from ? low : from + days);
    return QDate::fromJulianDay(std::clamp(target, low, high));
}

QDate AddMonthsCapped(const QDate& date, qint64 months)
{
    if (!date.isValid())
        return date;
    const qint64 low = MonthIndexOfDate(CalendarMinDate) - kSlackDays / 30;
    const qint64 high = MonthIndexOfDate(CalendarMaxDate) + kSlackDays / 30;
    const qint64 from = MonthIndexOfDate(date);
    const qint64 target = months > high - from ? high : (months < low - from ? low : from + months);
    const qint64 year = target >= 0 ? target / 12 : (target - 11) / 12;
    const int month = static_cast<int>(target - year * 12) + 1;
    const QDate first(static_cast<int>(year), month, 1);
    return first.addDays(std::min(date.day(), first.daysInMonth()) - 1);
}

QDate DateSerial(int year, int month, int day)
{
    const qint64 index = qint64{year} * 12 + (month - 1);
    const qint64 y = index >= 0 ? index / 12 : (index - 11) / 12;
    const QDate first(static_cast<int>(y), static_cast<int>(index - y * 12) + 1, 1);
    return first.addDays(day - 1);
}

std::int32_t CountWeeklyOccurrences(QDate& seriesStart, const QDate& seriesEnd,
                                    const WeekdayFlags& flags, std::int32_t interval)
{
    if (!seriesStart.isValid() || !seriesEnd.isValid())
        return 0;
    seriesStart = FirstFlaggedDay(seriesStart, flags);
    const int perWeek = FlagCount(flags);
    if (perWeek == 0 || seriesEnd < seriesStart)
        return 0;
    // The weeks of the expansion: the start's calendar week and every interval-th week after it.
    const qint64 step = qint64{std::max(interval, 1)} * 7;
    const qint64 start = seriesStart.toJulianDay();
    const qint64 end = seriesEnd.toJulianDay();
    const qint64 firstWeek = start - SystemPosition(seriesStart);
    qint64 count = FlaggedDaysBetween(start, std::min(end, firstWeek + 6), firstWeek, flags);
    const qint64 lastActive = (end - firstWeek) / step; // the last active week's index
    if (lastActive >= 1) {
        count += (lastActive - 1) * perWeek;
        const qint64 week = firstWeek + lastActive * step;
        count += FlaggedDaysBetween(week, std::min(end, week + 6), week, flags);
    }
    return static_cast<std::int32_t>(std::min<qint64>(count, INT32_MAX));
}

QDate CalcWeeklyEndDate(QDate& seriesStart, std::int32_t count, std::int32_t interval,
                        const WeekdayFlags& flags)
{
    if (!seriesStart.isValid())
        return seriesStart;
    seriesStart = FirstFlaggedDay(seriesStart, flags);
    const int perWeek = FlagCount(flags);
    if (perWeek == 0)
        return seriesStart;
    const qint64 step = std::max(interval, 1);
    qint64 left = std::max(count, 1);
    qint64 days = 0;
    // The rest of the start's week.
    for (int position = SystemPosition(seriesStart); position <= 6; ++position) {
        ++days;
        if (Flagged(flags, position) && --left == 0)
            return AddDaysCapped(seriesStart, days - 1);
    }
    // Whole active weeks, then the active week that holds the last occurrence.
    const qint64 weeks = left / perWeek;
    qint64 rest = left - weeks * perWeek;
    days += weeks * step * 7;
    if (rest > 0) {
        days += (step - 1) * 7;
        for (int position = 0; position <= 6; ++position) {
            ++days;
            if (Flagged(flags, position) && --rest == 0)
                break;
        }
    } else {
        for (int position = 6; position >= 0 && !Flagged(flags, position); --position)
            --days;
    }
    return AddDaysCapped(seriesStart, days - 1);
}

QDate CalcNthWeekdayEndDate(const QDate& seriesStart, int n, int systemWeekday, std::int32_t count,
                            RedoUnit unit, std::int32_t& interval, int& month)
{
    if (interval < 1)
        interval = 1;
    if (!seriesStart.isValid())
        return seriesStart;
    int weekday = SystemToSundayWeekday(std::clamp(systemWeekday, 1, 7));
    QDate d = AddUnits(seriesStart, (qint64{std::max(count, 1)} - 1) * interval, unit);
    if (unit == RedoUnit::Year) {
        if (month < 1 || month > 12)
            month = d.month();
        if (month < d.month())
            d = AddMonthsCapped(d, 12);
        // Only the month matters from here on: the first day keeps a long month's day from
        // carrying the date into the month after the chosen one.
        d = QDate(d.year(), month, 1);
    }
    const QDate c = NthWeekdayOfMonth(n, weekday, d);
    if (MonthIndexOfDate(c) != MonthIndexOfDate(d))
        return AddUnits(c, 1, unit);
    return c;
}

std::int32_t CountNthWeekdayOccurrences(const QDate& seriesStart, int n, int systemWeekday,
                                        const QDate& seriesEnd, RedoUnit unit,
                                        std::int32_t interval)
{
    if (!seriesStart.isValid() || !seriesEnd.isValid())
        return 0;
    const qint64 boundaries = unit == RedoUnit::Year
                                  ? qint64{seriesEnd.year()} - seriesStart.year()
                                  : MonthIndexOfDate(seriesEnd) - MonthIndexOfDate(seriesStart);
    if (boundaries < 0)
        return 0;
    std::int32_t step = std::max(interval, 1);
    const auto count = static_cast<std::int32_t>(boundaries / step + 1);
    int month = 0;
    const QDate e = CalcNthWeekdayEndDate(seriesStart, n, systemWeekday, count, unit, step, month);
    if (e > seriesEnd) {
        if (unit == RedoUnit::Month || e.month() != seriesEnd.month())
            return count - 1;
    }
    return count;
}

} // namespace kv
