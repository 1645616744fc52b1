/*
 * Checks the calendar arithmetic of DateUnits: day and five-minute slot numbers, month and week
 * bounds, the periods the calendar views show, and the upper date limit. Weekdays are numbered
 * from Sunday = 1, and a first weekday of 0 means the one of the default locale. Where that locale
 * matters, a scope object sets it and puts the old one back, so no test leaves it changed for the
 * next.
 */
#include "storage/DateUnits.h"

#include "platform/DateTime.h"
#include "storage/BaseDates.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// Sets the default locale for the test's lifetime.
class LocaleScope {
public:
    // The initialiser runs before the body, so previous_ holds the old default; a
    // default-constructed QLocale takes whatever default is set at that moment.
    explicit LocaleScope(const QLocale& locale) : previous_(QLocale())
    {
        QLocale::setDefault(locale);
    }
    ~LocaleScope() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

const QLocale kMondayFirst(QLocale::German, QLocale::Germany);
const QLocale kSundayFirst(QLocale::English, QLocale::UnitedStates);

QDateTime At(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return MakeDateTime(QDate(y, m, d), QTime(h, min, s));
}

} // namespace

TEST(DateUnits, DayNumbersFitSixteenBitsAroundTheBase)
{
    const QDate base(2000, 1, 1);
    // The range is symmetric: up to 32767 days either side of the base are numbered, and one more
    // gives 0. That includes -32768, which sixteen bits could hold. A result of 0 therefore means
    // the base day, a date out of range or a null date.
    EXPECT_EQ(DateToDayNum(base.addDays(32767), base), 32767);
    EXPECT_EQ(DateToDayNum(base.addDays(32768), base), 0);
    EXPECT_EQ(DateToDayNum(base.addDays(-32767), base), -32767);
    EXPECT_EQ(DateToDayNum(base.addDays(-32768), base), 0);
    EXPECT_EQ(DateToDayNum(At(2000, 1, 2, 23, 59), base), 1); // the time of day is ignored
    EXPECT_EQ(DateToDayNum(QDate(), base), 0);
    for (const int n : {-32767, -1, 0, 1, 12345, 32767})
        EXPECT_EQ(DateToDayNum(AddDays(static_cast<std::int16_t>(n), base), base), n);
}

TEST(DateUnits, EveryAcceptedDateHasItsOwnDayNumber)
{
    // The day column's base keeps every accepted date inside 16 bits; none falls back to 0.
    const std::int16_t first = DateToDayNum(CalendarMinDate, DayColumnBaseDate);
    const std::int16_t last = DateToDayNum(CalendarMaxDate, DayColumnBaseDate);
    EXPECT_NE(first, 0);
    EXPECT_NE(last, 0);
    EXPECT_EQ(AddDays(first, DayColumnBaseDate), CalendarMinDate);
    EXPECT_EQ(AddDays(last, DayColumnBaseDate), CalendarMaxDate);
    EXPECT_EQ(last - first, CalendarMinDate.daysTo(CalendarMaxDate));
}

TEST(DateUnits, SlotsCountWholeFiveMinuteStepsIgnoringSeconds)
{
    const QDate base(1992, 1, 1);
    EXPECT_EQ(DateToSlot5(At(2004, 3, 5, 10, 4, 59), base), DateToSlot5(At(2004, 3, 5, 10), base));
    EXPECT_EQ(DateToSlot5(At(2004, 3, 5, 10, 5), base), DateToSlot5(At(2004, 3, 5, 10), base) + 1);
    EXPECT_EQ(DateToSlot5(At(1992, 1, 1, 0, 10), base), 2);
    // Before the base the quotient is rounded down, so the last slot of the day before the base
    // is -1 and slot 0 belongs to the base day alone.
    EXPECT_EQ(DateToSlot5(At(1991, 12, 31, 23, 57), base), -1);
    EXPECT_EQ(DateToSlot5(At(1991, 12, 31, 23, 53), base), -2);
    // Dropping the seconds leaves 23:59, one minute before the base. C++ integer division would
    // truncate -1 / 5 to 0 and merge this slot with the first one of the base day.
    EXPECT_EQ(DateToSlot5(At(1991, 12, 31, 23, 59, 30), base), -1);
    EXPECT_EQ(DateToSlot5(At(1991, 12, 31), base), -288);
}

TEST(DateUnits, MonthBounds)
{
    EXPECT_EQ(LastOfMonth(QDate(2008, 2, 10)), QDate(2008, 2, 29));
    EXPECT_EQ(LastOfMonth(QDate(2007, 2, 28)), QDate(2007, 2, 28));
    EXPECT_EQ(LastOfMonth(QDate(2007, 12, 1)), QDate(2007, 12, 31));
    EXPECT_EQ(FirstOfMonth(QDate(2007, 12, 31)), QDate(2007, 12, 1));
    // These weeks are blocks of seven days from the 1st, whatever its weekday: the 7th gives (7 -
    // 1) / 7 + 1 = 1, the 8th gives 2 and the 29th gives 5.
    EXPECT_EQ(WeekOfMonth(QDate(2007, 12, 7)), 1);
    EXPECT_EQ(WeekOfMonth(QDate(2007, 12, 8)), 2);
    EXPECT_EQ(WeekOfMonth(QDate(2007, 12, 29)), 5);
}

// A work week asked for on a Sunday is the Monday to Friday just past, even with weeks from
// Sunday, where the 16th opens a new week.
TEST(DateUnits, ViewPeriods)
{
    // 2007-12-16 is a Sunday.
    EXPECT_EQ(GetViewPeriod(QDate(2007, 12, 16), CalendarView::WorkWeek, 1),
              (ViewPeriod{QDate(2007, 12, 10), QDate(2007, 12, 14)}));
    EXPECT_EQ(GetViewPeriod(QDate(2007, 12, 13), CalendarView::Week, 1),
              (ViewPeriod{QDate(2007, 12, 9), QDate(2007, 12, 15)}));
    EXPECT_EQ(GetViewPeriod(QDate(2007, 12, 13), CalendarView::Week, 2),
              (ViewPeriod{QDate(2007, 12, 10), QDate(2007, 12, 16)}));
    EXPECT_EQ(GetViewPeriod(QDate(2007, 12, 13), CalendarView::Day, 1),
              (ViewPeriod{QDate(2007, 12, 13), QDate(2007, 12, 13)}));
    // A month starting on a Monday starts its grid on that day with Monday weeks; a month
    // starting on a Sunday six days earlier.
    EXPECT_EQ(GetViewPeriod(QDate(2007, 10, 20), CalendarView::Month, 2).FirstDay,
              QDate(2007, 10, 1));
    EXPECT_EQ(GetViewPeriod(QDate(2008, 6, 20), CalendarView::Month, 2).FirstDay,
              QDate(2008, 5, 26));
    // The grid has six rows of seven days whatever the month's length, so its ends lie 41 days
    // apart. February 2009 starts on a Sunday and fills just four rows, yet its grid runs on to 14
    // March.
    for (const QDate d : {QDate(2007, 10, 20), QDate(2008, 6, 1), QDate(2009, 2, 28)}) {
        const ViewPeriod grid = GetViewPeriod(d, CalendarView::Month, 1);
        EXPECT_EQ(grid.FirstDay.daysTo(grid.LastDay), 41);
        EXPECT_EQ(grid.LastDay.month(), d.addMonths(1).month());
    }
    EXPECT_EQ(GetViewPeriod(QDate(2007, 5, 5), CalendarView::None, 1),
              (ViewPeriod{QDate(2007, 1, 1), QDate(2007, 12, 31)}));
    EXPECT_EQ(GetViewPeriod(QDate(2007, 5, 5), 7, 1),
              (ViewPeriod{QDate(2007, 1, 1), QDate(2007, 12, 31)}));
}

TEST(DateUnits, ViewPeriodsRoundATimeFromNoonToTheNextDay)
{
    EXPECT_EQ(GetViewPeriod(At(2007, 12, 13, 11, 59), CalendarView::Day, 1).FirstDay,
              QDate(2007, 12, 13));
    EXPECT_EQ(GetViewPeriod(At(2007, 12, 13, 12, 0), CalendarView::Day, 1).FirstDay,
              QDate(2007, 12, 14));
    // The rounding acts on the bounds, not on the date: moving the date to the 14th would leave
    // the Sunday week at 9 to 15 December, while the period expected here is that week shifted by
    // one day.
    EXPECT_EQ(GetViewPeriod(At(2007, 12, 13, 18, 0), CalendarView::Week, 1),
              (ViewPeriod{QDate(2007, 12, 10), QDate(2007, 12, 16)}));
    EXPECT_EQ(GetViewPeriod(At(2007, 12, 13, 18, 0), CalendarView::Month, 1).FirstDay,
              QDate(2007, 11, 25));
}

TEST(DateUnits, SystemFirstDayOfWeek)
{
    {
        LocaleScope locale(kMondayFirst);
        EXPECT_EQ(SystemFirstWeekday(), 2);
        EXPECT_EQ(SundayToSystemWeekday(1), 7);
        // The 16th is a Sunday, the last day of a week from Monday, so the start lies six days
        // back.
        EXPECT_EQ(WeekStart(QDate(2007, 12, 16), 0), QDate(2007, 12, 10));
        EXPECT_EQ(GetViewPeriod(QDate(2007, 12, 13), CalendarView::Week, 0).FirstDay,
                  QDate(2007, 12, 10));
        for (int w = 1; w <= 7; ++w)
            EXPECT_EQ(SystemToSundayWeekday(SundayToSystemWeekday(w)), w);
    }
    {
        LocaleScope locale(kSundayFirst);
        EXPECT_EQ(SystemFirstWeekday(), 1);
        EXPECT_EQ(SundayToSystemWeekday(1), 1);
        EXPECT_EQ(WeekStart(QDate(2007, 12, 16), 0), QDate(2007, 12, 16));
        for (int w = 1; w <= 7; ++w)
            EXPECT_EQ(SystemToSundayWeekday(SundayToSystemWeekday(w)), w);
    }
    EXPECT_EQ(WeekStart(QDate(2007, 12, 19), 4), QDate(2007, 12, 19)); // a Wednesday
}

TEST(DateUnits, NthWeekdayOfMonth)
{
    // An n of 5 asks for the fifth such weekday or, in a month with four, the last. The date just
    // selects the month, so the result may lie before it.
    struct Case {
        int n, weekday;
        QDate date, expected;
    };
    const Case cases[] = {
        {5, 1, QDate(2008, 3, 3), QDate(2008, 3, 30)},   // last Sunday of March
        {5, 1, QDate(2009, 2, 27), QDate(2009, 2, 22)},  // February 2009 has four Sundays
        {5, 1, QDate(2008, 8, 15), QDate(2008, 8, 31)},  // August 2008 has five: the fifth
        {1, 2, QDate(2007, 12, 20), QDate(2007, 12, 3)}, // before the date itself
        {2, 7, QDate(2007, 12, 1), QDate(2007, 12, 8)},
    };
    for (const Case& c : cases) {
        // NthWeekdayOfMonth takes both numbers by reference and may write to them, so the const
        // case needs copies.
        int n = c.n, weekday = c.weekday;
        EXPECT_EQ(NthWeekdayOfMonth(n, weekday, c.date), c.expected)
            << c.date.toString().toStdString();
    }
    // Zeroes are filled in from the date and handed back.
    int n = 0, weekday = 0;
    // The 20th is a Thursday, weekday 5, in the third block of seven days: (20 - 1) / 7 + 1 = 3.
    EXPECT_EQ(NthWeekdayOfMonth(n, weekday, QDate(2007, 12, 20)), QDate(2007, 12, 20));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(weekday, 5);
}

TEST(DateUnits, OutsideTheShownPeriod)
{
    // The month grid of December 2007 (Sunday weeks) runs from 25 Nov to 5 Jan.
    const QDate start(2007, 11, 25), end(2008, 1, 5);
    // In the month view the test is against the month, not the grid: 2 January and 30 November lie
    // within the bounds passed in but belong to the neighbouring months.
    EXPECT_TRUE(IsOutsideShownPeriod(At(2008, 1, 2), CalendarView::Month, start, end));
    EXPECT_TRUE(IsOutsideShownPeriod(At(2007, 11, 30), CalendarView::Month, start, end));
    for (int d = 1; d <= 31; ++d)
        EXPECT_FALSE(IsOutsideShownPeriod(At(2007, 12, d), CalendarView::Month, start, end));
    // A time of day on the last day lies after it.
    EXPECT_TRUE(IsOutsideShownPeriod(At(2007, 12, 31, 9), CalendarView::Month, start, end));
    EXPECT_FALSE(IsOutsideShownPeriod(At(2007, 12, 10), CalendarView::Week, QDate(2007, 12, 9),
                                      QDate(2007, 12, 15)));
    EXPECT_TRUE(IsOutsideShownPeriod(At(2007, 12, 16), CalendarView::Week, QDate(2007, 12, 9),
                                     QDate(2007, 12, 15)));
}

TEST(DateUnits, UpperDateLimit)
{
    // The limit day itself is accepted; a later date is replaced by the limit and flagged.
    const auto inside = CheckDateLimit(MakeDateTime(CalendarMaxDate));
    EXPECT_FALSE(inside.Limited);
    EXPECT_EQ(inside.Date, MakeDateTime(CalendarMaxDate));
    const auto beyond = CheckDateLimit(At(2080, 1, 1));
    EXPECT_TRUE(beyond.Limited);
    EXPECT_EQ(beyond.Date, MakeDateTime(CalendarMaxDate));
    LocaleScope locale(kSundayFirst);
    EXPECT_TRUE(DateLimitMessage().startsWith(QStringLiteral("Upper range limit for dates is ")));
}
