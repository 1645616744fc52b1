// The week and month arithmetic the sections share (MakeDate, WeekOfYear in DateUnits).
#include "platform/LocaleWeekRule.h"
#include "storage/DateUnits.h"
#include "storage/SystemCalendar.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

using namespace kv;

TEST(MakeDate, DayZeroAndOverflowRunIntoTheNeighbours)
{
    EXPECT_EQ(MakeDate(2024, 3, 0), QDate(2024, 2, 29));
    EXPECT_EQ(MakeDate(2023, 13, 0), QDate(2023, 12, 31));
    EXPECT_EQ(MakeDate(2023, 2, 30), QDate(2023, 3, 2));
    EXPECT_EQ(MakeDate(2024, 1, 1), QDate(2024, 1, 1));
}

// Week numbers written out by hand from a printed calendar. 1 January 2027 is a Friday,
// 1 January 2026 a Thursday, 1 January 2023 a Sunday, 1 January 2022 a Saturday.
TEST(WeekOfYear, WeekOneFollowsTheRuleAndTheFirstWeekday)
{
    using R = FirstWeekOfYear;
    constexpr int sunday = 1;
    constexpr int monday = 2;
    struct Case {
        QDate date;
        int firstWeekday; // Sunday-based
        R rule;
        int week;
    };
    const Case cases[] = {
        // Weeks from Monday, 2027: the week of 1 January runs 28 Dec to 3 Jan and holds three
        // days of the new year.
        {{2026, 12, 28}, monday, R::ContainsJanuary1, 1},
        {{2027, 1, 3}, monday, R::ContainsJanuary1, 1},
        {{2027, 1, 4}, monday, R::ContainsJanuary1, 2},
        {{2027, 1, 11}, monday, R::ContainsJanuary1, 3},
        {{2026, 12, 28}, monday, R::FirstFourDayWeek, 53}, // 2026 began on a Thursday
        {{2027, 1, 3}, monday, R::FirstFourDayWeek, 53},
        {{2027, 1, 4}, monday, R::FirstFourDayWeek, 1},
        {{2027, 1, 11}, monday, R::FirstFourDayWeek, 2},
        {{2027, 1, 31}, monday, R::FirstFourDayWeek, 4},
        {{2027, 12, 27}, monday, R::FirstFourDayWeek, 52}, // 2028 begins on a Saturday
        {{2027, 1, 3}, monday, R::FirstFullWeek, 52},
        {{2027, 1, 4}, monday, R::FirstFullWeek, 1},
        {{2027, 1, 11}, monday, R::FirstFullWeek, 2},
        // Weeks from Sunday, 2027: the week of 1 January runs 27 Dec to 2 Jan.
        {{2026, 12, 27}, sunday, R::ContainsJanuary1, 1},
        {{2027, 1, 2}, sunday, R::ContainsJanuary1, 1},
        {{2027, 1, 3}, sunday, R::ContainsJanuary1, 2},
        {{2027, 1, 10}, sunday, R::ContainsJanuary1, 3},
        {{2027, 1, 2}, sunday, R::FirstFourDayWeek, 52},
        {{2027, 1, 3}, sunday, R::FirstFourDayWeek, 1},
        {{2027, 1, 10}, sunday, R::FirstFourDayWeek, 2},
        {{2027, 1, 2}, sunday, R::FirstFullWeek, 52},
        {{2027, 1, 3}, sunday, R::FirstFullWeek, 1},
        // 2023 begins on a Sunday: a one-day week from Monday, a full week from Sunday.
        {{2023, 1, 1}, monday, R::ContainsJanuary1, 1},
        {{2023, 1, 2}, monday, R::ContainsJanuary1, 2},
        {{2023, 1, 1}, monday, R::FirstFourDayWeek, 52},
        {{2023, 1, 2}, monday, R::FirstFourDayWeek, 1},
        {{2023, 1, 1}, monday, R::FirstFullWeek, 52},
        {{2023, 1, 2}, monday, R::FirstFullWeek, 1},
        {{2023, 1, 1}, sunday, R::ContainsJanuary1, 1},
        {{2023, 1, 1}, sunday, R::FirstFourDayWeek, 1},
        {{2023, 1, 1}, sunday, R::FirstFullWeek, 1},
        {{2022, 12, 31}, sunday, R::ContainsJanuary1, 53},
        {{2022, 12, 31}, sunday, R::FirstFourDayWeek, 52},
        {{2022, 12, 31}, sunday, R::FirstFullWeek, 52},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeekOfYear(c.date, c.firstWeekday, c.rule), c.week)
            << c.date.toString(Qt::ISODate).toStdString() << " first weekday " << c.firstWeekday
            << " rule " << static_cast<int>(c.rule);
}

TEST(WeekOfYear, TakesTheLocalesRuleAndFirstWeekday)
{
    {
        SystemCalendarScope iso(
            std::make_shared<FixedSystemCalendar>(2, FirstWeekOfYear::FirstFourDayWeek));
        EXPECT_EQ(WeekOfYear(QDate(2027, 1, 11), 0), 2);
        EXPECT_EQ(WeekOfYear(QDate(2027, 1, 11), 2), 2);
        EXPECT_EQ(WeekOfYear(QDate(2027, 1, 10), 1), 2); // Sunday weeks, four-day rule
    }
    SystemCalendarScope us(
        std::make_shared<FixedSystemCalendar>(1, FirstWeekOfYear::ContainsJanuary1));
    EXPECT_EQ(WeekOfYear(QDate(2027, 1, 10), 0), 3);
    EXPECT_EQ(WeekOfYear(QDate(2026, 12, 27), 0), 1);
}

// A row of seven days that begins on another day than the locale's weeks carries the locale's
// number of the week that holds most of its days: the calendar's and the diary's weeks from the
// user's first day of the week are numbered as the locale numbers its own.
TEST(WeekOfYear, ARowFromAnotherFirstDayTakesTheLocalesWeekOfMostOfItsDays)
{
    {
        // Spain: weeks from Monday, the first four-day week.
        SystemCalendarScope iso(
            std::make_shared<FixedSystemCalendar>(2, FirstWeekOfYear::FirstFourDayWeek));
        EXPECT_EQ(LocaleWeekOfRow(QDate(2026, 12, 14)), 51); // Monday to Sunday: one week
        EXPECT_EQ(LocaleWeekOfRow(QDate(2026, 12, 13)), 51); // from Sunday: six days of 51
        EXPECT_EQ(LocaleWeekOfRow(QDate(2026, 12, 19)), 52); // from Saturday: five days of 52
        EXPECT_EQ(LocaleWeekOfRow(QDate(2027, 1, 3)), 1);    // Sunday 3 January: into week 1
        EXPECT_EQ(LocaleWeekOfRow(QDate(2026, 12, 27)), 53); // Sunday 27 December
    }
    // The United States: weeks from Sunday, the week of 1 January; a Monday-first row at the
    // turn of the year holds four days of the new year's week 1.
    SystemCalendarScope us(
        std::make_shared<FixedSystemCalendar>(1, FirstWeekOfYear::ContainsJanuary1));
    EXPECT_EQ(LocaleWeekOfRow(QDate(2026, 12, 28)), 1);
    EXPECT_EQ(LocaleWeekOfRow(QDate(2026, 12, 21)), 52);
}

// The locales' own first weeks, as their countries print them, for the turns of 2026/27 and
// 2027/28 (1 January 2027 a Friday, 1 January 2028 a Saturday). Germany: weeks from Monday, the
// first four-day week. Russia and Turkey: weeks from Monday, the week of 1 January. Portugal:
// weeks from Sunday, the first four-day week. United States: weeks from Sunday, the week of
// 1 January. A guess from the first weekday alone got Russia, Turkey and Portugal wrong.
TEST(WeekOfYear, FollowsEachLocalesOwnFirstWeek)
{
    constexpr std::size_t kDates = 9;
    const QDate dates[kDates] = {{2026, 12, 31}, {2027, 1, 1},  {2027, 1, 3},
                                 {2027, 1, 4},   {2027, 3, 15}, {2027, 12, 31},
                                 {2028, 1, 1},   {2028, 1, 2},  {2028, 1, 3}};
    struct Case {
        const char* locale;
        int weeks[kDates];
    };
    const Case cases[] = {
        {"de_DE", {53, 53, 53, 1, 11, 52, 52, 52, 1}}, {"ru_RU", {1, 1, 1, 2, 12, 1, 1, 1, 2}},
        {"tr_TR", {1, 1, 1, 2, 12, 1, 1, 1, 2}},       {"pt_PT", {52, 52, 1, 1, 11, 52, 52, 1, 1}},
        {"en_US", {1, 1, 2, 2, 12, 1, 1, 2, 2}},
    };
    std::string missing;
    for (const Case& c : cases)
        if (!LocaleFirstWeekMinimalDays(QString::fromLatin1(c.locale)))
            missing += std::string(" ") + c.locale;
    if (!missing.empty())
        GTEST_SKIP() << "locales not installed on this system (locales-all):" << missing;
    const QLocale before;
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        for (std::size_t i = 0; i < std::size(dates); ++i)
            EXPECT_EQ(WeekOfYear(dates[i], 0), c.weeks[i])
                << c.locale << " " << dates[i].toString(Qt::ISODate).toStdString();
    }
    QLocale::setDefault(before);
}

// Where the system has no rule for a locale, the first weekday decides as before.
TEST(WeekOfYear, GuessesTheRuleOnlyWhereTheSystemHasNone)
{
    using R = FirstWeekOfYear;
    struct Case {
        const char* locale;
        int firstWeekday;
        R rule;
    };
    const Case cases[] = {
        {"xx_XX", 2, R::FirstFourDayWeek},
        {"xx_XX", 1, R::ContainsJanuary1},
        {"xx_XX", 7, R::ContainsJanuary1},
        {"C", 2, R::FirstFourDayWeek}, // the C locale's week is a placeholder
        {"C", 1, R::ContainsJanuary1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocaleFirstWeek(QString::fromLatin1(c.locale), c.firstWeekday), c.rule)
            << c.locale << " first weekday " << c.firstWeekday;

    EXPECT_EQ(FirstWeekFromMinimalDays(1), R::ContainsJanuary1);
    EXPECT_EQ(FirstWeekFromMinimalDays(4), R::FirstFourDayWeek);
    EXPECT_EQ(FirstWeekFromMinimalDays(7), R::FirstFullWeek);
    EXPECT_FALSE(FirstWeekFromMinimalDays(3));
    EXPECT_FALSE(FirstWeekFromMinimalDays(0));
}
