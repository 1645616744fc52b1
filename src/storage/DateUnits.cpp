/*
 * Turns dates into day numbers, 5-minute slots, the bounds of calendar views, week numbers and
 * local times. Weekday work rests on WeekdayFrom: WeekStart uses it, and the month grid and
 * week-of-year code build on WeekStart in turn. A first weekday of 0 is resolved to the locale's
 * in WeekdayFrom, so the other functions pass it on unchanged. Nothing is kept between calls, but
 * NthWeekdayOfMonth writes to its arguments.
 */
#include "storage/DateUnits.h"

#include "platform/DateTime.h"
#include "storage/BaseDates.h"
#include "storage/FloorDivision.h"
#include "storage/SystemCalendar.h"
#include "texts/MessageTable.h"

#include <QLocale>
#include <QTimeZone>

namespace kv {
namespace {

constexpr int kSunday = 1; // Sunday-based weekday numbers
constexpr int kMonday = 2;

// The computed day of a date-time moved by `days`, rounded to the nearest whole day.
QDate RoundedDay(const QDateTime& date, qint64 days)
{
    const QDate day = date.date().addDays(days);
    return date.time() >= QTime(12, 0) ? day.addDays(1) : day;
}

// The system-based number of any day minus its Sunday-based number.
int SystemWeekdayOffset()
{
    // With a Monday-first locale this is Mod7(1 - 2) = 6, so Sunday-based 1 becomes system-based
    // 7.
    return Mod7(kSunday - SystemFirstWeekday());
}

} // namespace

int SystemFirstWeekday()
{
    return SystemCalendar().FirstWeekday();
}

int SundayWeekday(const QDate& date)
{
    // Qt counts Monday 1 to Sunday 7; the remainder turns Sunday into 0 before the shift to 1.
    return date.dayOfWeek() % 7 + 1;
}

int WeekdayFrom(const QDate& date, int firstWeekday)
{
    const int first = firstWeekday == 0 ? SystemFirstWeekday() : firstWeekday;
    // Wednesday (4) counted from Monday (2) gives 3; Sunday (1) gives Mod7(-1) + 1 = 7.
    return Mod7(SundayWeekday(date) - first) + 1;
}

ViewPeriod GetViewPeriod(const QDateTime& date, int view, int firstDayOfWeek)
{
    const QDate day = date.date();
    ViewPeriod period;
    switch (view) {
    case CalendarView::Day:
        period.FirstDay = RoundedDay(date, 0);
        period.LastDay = period.FirstDay;
        break;
    case CalendarView::WorkWeek:
        // The weekday comes from the unrounded day and the rounding follows, so Wednesday at 13:00
        // yields Tuesday to Saturday.
        period.FirstDay = RoundedDay(date, 1 - WeekdayFrom(day, kMonday));
        period.LastDay = period.FirstDay.addDays(4);
        break;
    case CalendarView::Week:
        period.FirstDay = RoundedDay(date, 1 - WeekdayFrom(day, firstDayOfWeek));
        period.LastDay = period.FirstDay.addDays(6);
        break;
    case CalendarView::Month:
        // Six whole rows always hold the month: at most 6 leading days plus 31 make 37.
        period.FirstDay = WeekStart(FirstOfMonth(day), firstDayOfWeek);
        period.LastDay = period.FirstDay.addDays(41);
        break;
    default:
        period.FirstDay = QDate(day.year(), 1, 1);
        period.LastDay = QDate(day.year(), 12, 31);
        break;
    }
    return period;
}

ViewPeriod GetViewPeriod(const QDate& date, int view, int firstDayOfWeek)
{
    return GetViewPeriod(MakeDateTime(date), view, firstDayOfWeek);
}

std::int32_t DateToSlot5(const QDateTime& date, const QDate& base)
{
    // Both divisions round down: 23:58 on the day before the base is minute -2 and slot -1, that
    // day's last.
    const qint64 minutes = FloorDiv(MakeDateTime(base).msecsTo(date), 60000);
    return static_cast<std::int32_t>(FloorDiv(minutes, 5));
}

std::int16_t DateToDayNum(const QDate& date, const QDate& base)
{
    const qint64 days = base.daysTo(date);
    // A result of 0 is ambiguous: it also stands for the base day itself.
    if (!date.isValid() || days < -32767 || days > 32767)
        return 0;
    return static_cast<std::int16_t>(days);
}

std::int16_t DateToDayNum(const QDateTime& date, const QDate& base)
{
    return DateToDayNum(date.date(), base);
}

QDate AddDays(std::int16_t dayNumber, const QDate& base)
{
    return base.addDays(dayNumber);
}

bool IsOutsideShownPeriod(const QDateTime& date, int currentView, const QDate& shownStart,
                          const QDate& shownEnd)
{
    QDate low = shownStart;
    QDate high = shownEnd;
    if (currentView == CalendarView::Month) {
        high = FirstOfMonth(shownEnd).addDays(-1);
        low = FirstOfMonth(high);
    }
    return !(MakeDateTime(low) <= date && date <= MakeDateTime(high));
}

QDate WeekStart(const QDate& date, int firstWeekday)
{
    return date.addDays(1 - WeekdayFrom(date, firstWeekday));
}

QDate FirstOfMonth(const QDate& date)
{
    return QDate(date.year(), date.month(), 1);
}

QDate LastOfMonth(const QDate& date)
{
    return FirstOfMonth(date).addMonths(1).addDays(-1);
}

int SundayToSystemWeekday(int weekday)
{
    return Mod7(weekday + SystemWeekdayOffset() - 1) + 1;
}

int SystemToSundayWeekday(int weekday)
{
    return Mod7(weekday - SystemWeekdayOffset() - 1) + 1;
}

int WeekOfMonth(const QDate& date)
{
    return (date.day() - 1) / 7 + 1;
}

QDate NthWeekdayOfMonth(int& n, int& weekday, const QDate& date)
{
    if (weekday == 0)
        weekday = SundayWeekday(date);
    if (n == 0)
        n = WeekOfMonth(date);
    const QDate first = FirstOfMonth(date);
    const int firstWeekday = SundayWeekday(first);
    // The Mod7 part is the distance from the 1st to the first such weekday. In a month starting on
    // Wednesday (4), the fifth Monday (2) comes to 5 + 1 + 28 = 34.
    const qint64 day = Mod7(weekday + 7 - firstWeekday) + 1 + (static_cast<qint64>(n) - 1) * 7;
    const QDate candidate = first.addDays(day - 1);
    // Counting months across years keeps January greater than the December before it.
    const auto monthIndex = [](const QDate& d) { return d.year() * 12 + d.month(); };
    // For n up to 5 the day is at most 35, so one step back of a week is enough: day 34 becomes
    // 27.
    if (monthIndex(candidate) > monthIndex(date))
        return candidate.addDays(-7);
    return candidate;
}

DateLimitResult CheckDateLimit(const QDateTime& date)
{
    const QDateTime limit = MakeDateTime(CalendarMaxDate);
    // An invalid date is handed back unflagged, so Limited being false does not prove the date
    // valid.
    if (!date.isValid() || date <= limit)
        return {date, false};
    return {limit, true};
}

QString DateLimitMessage()
{
    return GetMessageText(150) + QLatin1Char(' ') +
           QLocale().toString(CalendarMaxDate, SystemCalendar().ShortDateFormat());
}

QDate MakeDate(int year, int month, int day)
{
    // Months are added while the day is still the 1st, so no short month can clamp it. Year 2023,
    // month 3, day 0 gives 28 February.
    return QDate(year, 1, 1).addMonths(month - 1).addDays(day - 1);
}

namespace {

// The first day of week 1 of a year.
QDate FirstWeekStart(int year, int firstWeekday, FirstWeekOfYear rule)
{
    const QDate january1(year, 1, 1);
    const QDate start = WeekStart(january1, firstWeekday);
    // Counts the days of 1 January's week that lie in the new year. With Monday weeks and 1
    // January a Friday it is 3, so the four-day rule starts week 1 on 4 January.
    const qint64 daysInYear = 7 - start.daysTo(january1);
    switch (rule) {
    case FirstWeekOfYear::FirstFourDayWeek:
        return daysInYear >= 4 ? start : start.addDays(7);
    case FirstWeekOfYear::FirstFullWeek:
        return daysInYear == 7 ? start : start.addDays(7);
    case FirstWeekOfYear::ContainsJanuary1:
        break;
    }
    return start;
}

} // namespace

int WeekOfYear(const QDate& date, int firstWeekday, FirstWeekOfYear rule)
{
    const QDate week = WeekStart(date, firstWeekday);
    // The week belongs to the latest year whose week 1 does not begin after it: the next year's
    // for the last days of December, the year before's for early January before week 1.
    int year = date.year() + 1;
    QDate first = FirstWeekStart(year, firstWeekday, rule);
    while (first > week)
        first = FirstWeekStart(--year, firstWeekday, rule);
    // For 1 January 2021 with Monday weeks and the four-day rule, week is 28 December 2020 and
    // first ends up at 30 December 2019: 364 / 7 + 1 = 53.
    return static_cast<int>(first.daysTo(week) / 7) + 1;
}

int WeekOfYear(const QDate& date, int firstWeekday)
{
    return WeekOfYear(date, firstWeekday, SystemCalendar().FirstWeek());
}

int LocaleWeekOfRow(const QDate& rowStart)
{
    return WeekOfYear(rowStart.addDays(3), 0);
}

QDateTime UtcToLocalTime(const QDateTime& utc, bool applyDaylight)
{
    return UtcToLocalTime(utc, applyDaylight, QTimeZone::systemTimeZone());
}

QDateTime UtcToLocalTime(const QDateTime& utc, bool applyDaylight, const QTimeZone& zone)
{
    if (!utc.isValid() || !zone.isValid())
        return utc;
    // Shifted as a naive time whatever its spec: a local one would be moved again by the
    // system zone's own change, or be invalid inside its gap.
    const QDateTime instant = MakeDateTime(utc.date(), utc.time());
    // Offsets are seconds east of UTC. Where summer time is two hours ahead and standard time one,
    // 10:00 becomes 12:00 with applyDaylight and 11:00 without.
    const int offset =
        applyDaylight ? zone.offsetFromUtc(instant) : zone.standardTimeOffset(instant);
    return instant.addSecs(offset);
}

} // namespace kv
