// The date units as the calendar uses them: the base dates' 16-bit property, minute counts
// before a base, and the week of the system's regional settings, injected.
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/SystemCalendar.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;

namespace {

std::shared_ptr<const SystemCalendarSettings> Week(int firstWeekday)
{
    return std::make_shared<FixedSystemCalendar>(firstWeekday, FirstWeekOfYear::ContainsJanuary1,
                                                 QStringLiteral("yyyy-MM-dd"));
}

} // namespace

TEST(CalendarDateUnits, EveryAcceptedDayHasItsOwnDayNumberFromEachBase)
{
    // Limits and bases are chosen together: every day the calendar accepts, the lowest
    // included, has a 16-bit day number from every base, never the 0 of a count out of range.
    for (const QDate& base : {MinuteBaseDate, SeriesStartBaseDate, DayColumnBaseDate}) {
        EXPECT_GE(base.daysTo(CalendarMinDate), -32767);
        EXPECT_LE(base.daysTo(CalendarMaxDate), 32767);
        for (const QDate& day : {CalendarMinDate, CalendarMaxDate}) {
            const std::int16_t number = DateToDayNum(day, base);
            EXPECT_NE(number, 0);
            EXPECT_EQ(AddDays(number, base), day);
        }
    }
}

TEST(CalendarDateUnits, MinuteCountsBeforeTheBaseSplitByFloorDivision)
{
    struct Case {
        qint64 minutes;
        qint64 day;
        int minuteOfDay;
    };
    const Case cases[] = {
        {0, 0, 0}, {1439, 0, 1439}, {1440, 1, 0}, {-1, -1, 1439}, {-1440, -1, 0}, {-1441, -2, 1439},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DayOfMinuteCount(c.minutes), c.day) << c.minutes;
        EXPECT_EQ(MinuteOfDay(c.minutes), c.minuteOfDay) << c.minutes;
    }
}

TEST(CalendarDateUnits, TheSystemWeekComesThroughTheInjectedSettings)
{
    // 2007-12-16 is a Sunday.
    struct Case {
        int firstWeekday;
        int systemOfSunday;  // SundayToSystemWeekday(1)
        QDate weekStart;     // WeekStart(2007-12-16, 0)
        QDate weekViewStart; // GetViewPeriod(2007-12-13, week view, 0)
    };
    const Case cases[] = {
        {1, 1, QDate(2007, 12, 16), QDate(2007, 12, 9)},
        {2, 7, QDate(2007, 12, 10), QDate(2007, 12, 10)},
    };
    for (const Case& c : cases) {
        SystemCalendarScope week(Week(c.firstWeekday));
        EXPECT_EQ(SystemFirstWeekday(), c.firstWeekday);
        EXPECT_EQ(SundayToSystemWeekday(1), c.systemOfSunday);
        for (int w = 1; w <= 7; ++w)
            EXPECT_EQ(SystemToSundayWeekday(SundayToSystemWeekday(w)), w);
        EXPECT_EQ(WeekStart(QDate(2007, 12, 16), 0), c.weekStart);
        EXPECT_EQ(GetViewPeriod(QDate(2007, 12, 13), CalendarView::Week, 0).FirstDay,
                  c.weekViewStart);
        // The work week is Monday to Friday whatever the system says.
        EXPECT_EQ(GetViewPeriod(QDate(2007, 12, 16), CalendarView::WorkWeek, 0),
                  (ViewPeriod{QDate(2007, 12, 10), QDate(2007, 12, 14)}));
    }
    {
        SystemCalendarScope week(Week(2));
        EXPECT_TRUE(DateLimitMessage().endsWith(QStringLiteral(" 2076-03-31")));
    }
    // Without injected settings the default locale's week applies again.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(SystemFirstWeekday(), 1);
    QLocale::setDefault(previous);
}
