// Counts and end dates of series, against the calendar's own expansion of the same rules.
#include "calendar/records/RecurrenceCounts.h"

#include "CalendarTestSupport.h"
#include "storage/DateUnits.h"

#include <QDate>
#include <gtest/gtest.h>
#include <random>

using namespace kv;
using namespace kvtest;

namespace {

// Flags of Sunday-based weekdays, in the installed system week's order.
WeekdayFlags FlagsOf(std::initializer_list<int> sundayWeekdays)
{
    // Starts with seven zeros; a weekday's slot is its system weekday minus 1, so the same list
    // fills other slots under a Monday week than under a Sunday week. Call it while the week under
    // test is installed.
    WeekdayFlags flags{};
    for (const int weekday : sundayWeekdays)
        flags[static_cast<std::size_t>(SundayToSystemWeekday(weekday) - 1)] = 1;
    return flags;
}

int MaskOf(const WeekdayFlags& flags)
{
    // Undoes FlagsOf: slot 0 is system weekday 1, which is turned back into a Sunday-based weekday
    // before its bit is set. Both conversions must run under the same installed week.
    int mask = 0;
    for (int position = 0; position < 7; ++position) {
        if (flags[static_cast<std::size_t>(position)])
            mask |= WeekdayMaskBit(SystemToSundayWeekday(position + 1));
    }
    return mask;
}

std::shared_ptr<const SystemCalendarSettings> Week(int firstWeekday)
{
    return firstWeekday == Mon ? MondayFirstWeek() : SundayFirstWeek();
}

} // namespace

TEST(RecurrenceCounts, WeeklyAndWorkdayExamples)
{
    struct Case {
        const char* name;
        int firstWeekday;
        // A function rather than ready flags, because the slots depend on the system week, which
        // is not installed until the loop below reaches the case.
        WeekdayFlags (*flags)();
        int interval;
        QDate start;
        int count;
        QDate movedStart;
        QDate end;
    };
    const Case cases[] = {
        {"Mon+Wed every week from a Tuesday: the start moves to the Wednesday", Sun,
         [] {
             return FlagsOf({Mon, Wed});
         },
         1, QDate(2024, 1, 2), 3, QDate(2024, 1, 3), QDate(2024, 1, 10)},
        {"Friday every 2 weeks from a Friday, 2 occurrences: 14 days later", Sun,
         [] { return FlagsOf({Fri}); }, 2, QDate(2024, 1, 5), 2, QDate(2024, 1, 5),
         QDate(2024, 1, 19)},
        {"workdays from a Saturday: Monday to Friday of the next week", Sun,
         [] {
             return FlagsOf({Mon, Tue, Wed, 5, Fri});
         },
         1, QDate(2024, 1, 6), 5, QDate(2024, 1, 8), QDate(2024, 1, 12)},
        {"Mon+Fri every 2 weeks, Monday weeks: the third is the Friday of the third week", Mon,
         [] {
             return FlagsOf({Mon, Fri});
         },
         2, QDate(2008, 1, 4), 3, QDate(2008, 1, 4), QDate(2008, 1, 18)},
    };
    for (const Case& c : cases) {
        SystemCalendarScope week(Week(c.firstWeekday));
        const WeekdayFlags flags = c.flags();
        QDate start = c.start;
        // start is passed by reference and moved to the first occurrence. For Monday and Wednesday
        // from Tuesday 2 January 2024, three occurrences are 3, 8 and 10 January, so start becomes
        // the 3rd and the end the 10th.
        EXPECT_EQ(CalcWeeklyEndDate(start, c.count, c.interval, flags), c.end) << c.name;
        EXPECT_EQ(start, c.movedStart) << c.name;
        // Put back to the unmoved day, so that the count has to make the same move by itself
        // instead of inheriting the one just made.
        start = c.start;
        EXPECT_EQ(CountWeeklyOccurrences(start, c.end, flags, c.interval), c.count) << c.name;
        EXPECT_EQ(start, c.movedStart) << c.name;
    }
}

TEST(RecurrenceCounts, WeeklyCountsWithIntervalsFollowTheCalendarWeeks)
{
    SystemCalendarScope week(MondayFirstWeek());
    const WeekdayFlags flags = FlagsOf({Mon, Fri});
    // Every 2 weeks on Monday and Friday from Friday 4 January 2008.
    QDate start(2008, 1, 4);
    // With Monday weeks, 4 January lies in the week of 31 December, and the next week of the
    // series is that of 14 January. The end day itself counts, so the 4th and the 14th make 2.
    EXPECT_EQ(CountWeeklyOccurrences(start, QDate(2008, 1, 14), flags, 2), 2)
        << "the start and the Monday 10 days later";
    // Up to Thursday 24 January: 4 Jan, 14 Jan, 18 Jan; the week of 21 January is not one of
    // the series, though its Monday lies before the end.
    start = QDate(2008, 1, 4);
    EXPECT_EQ(CountWeeklyOccurrences(start, QDate(2008, 1, 24), flags, 2), 3);
    // The window runs on to 31 January, so Monday 28 January, which does lie in a week of the
    // series, is kept out by the rule's last day alone.
    EXPECT_EQ(
        Expand(Rule(RedoKind::Weekly, 2, MaskOf(flags), 2, QDate(2008, 1, 4), QDate(2008, 1, 24)),
               QDate(2008, 1, 1), QDate(2008, 1, 31))
            .size(),
        3u);
}

TEST(RecurrenceCounts, WeeklyResultsAreTheExpansionsOccurrences)
{
    std::mt19937 random(20240314);
    for (const int firstWeekday : {Sun, Mon}) {
        SystemCalendarScope week(Week(firstWeekday));
        for (int round = 0; round < 400; ++round) {
            WeekdayFlags flags{};
            // Draws again until a weekday is ticked, which about 6 draws in 100 miss; without one
            // there would be no occurrences to compare.
            while (std::count(flags.begin(), flags.end(), 1) == 0) {
                for (auto& flag : flags)
                    flag = random() % 3 == 0 ? 1 : 0;
            }
            const int interval = 1 + static_cast<int>(random() % 4);
            const QDate start = QDate(2010, 1, 1).addDays(random() % 3000);
            const int count = 1 + static_cast<int>(random() % 40);

            QDate moved = start;
            const QDate end = CalcWeeklyEndDate(moved, count, interval, flags);
            // The rule starts on the moved day. The window reaches 400 days past the end, and
            // intervals are at most 4 weeks, so a surplus occurrence would show up in that margin.
            const ByteString rule = Rule(RedoKind::Weekly, 2, MaskOf(flags), interval, moved, end);
            const std::vector<QDate> days = Expand(rule, start.addDays(-10), end.addDays(400));
            ASSERT_EQ(days.size(), static_cast<std::size_t>(count))
                << start.toString().toStdString();
            EXPECT_EQ(days.front(), moved);
            EXPECT_EQ(days.back(), end);

            // Any end: the count is the number of the expansion's occurrences up to it.
            const QDate anyEnd = start.addDays(random() % 200);
            QDate from = start;
            // The end can fall before the first ticked weekday; then the count and the expansion
            // must both be 0. The rule below takes from after this call has moved it.
            const std::int32_t counted = CountWeeklyOccurrences(from, anyEnd, flags, interval);
            const std::vector<QDate> upTo =
                Expand(Rule(RedoKind::Weekly, 2, MaskOf(flags), interval, from, anyEnd),
                       start.addDays(-10), anyEnd);
            EXPECT_EQ(counted, static_cast<std::int32_t>(upTo.size()))
                << start.toString().toStdString() << " .. " << anyEnd.toString().toStdString()
                << " every " << interval;
        }
    }
}

TEST(RecurrenceCounts, NthWeekdayExamples)
{
    SystemCalendarScope week(SundayFirstWeek());
    // Both go in by reference and may come back changed, hence the variables and their resetting
    // before later cases.
    std::int32_t interval = 2;
    int month = 0;
    // From 10 January 2024, every 2 months, the third occurrence: the last Sunday of May.
    EXPECT_EQ(CalcNthWeekdayEndDate(QDate(2024, 1, 10), 5, SundayToSystemWeekday(Sun), 3,
                                    RedoUnit::Month, interval, month),
              QDate(2024, 5, 26));

    interval = 1;
    month = 3;
    // From November, month March: the second Tuesday of March of the next year.
    EXPECT_EQ(CalcNthWeekdayEndDate(QDate(2023, 11, 20), 2, SundayToSystemWeekday(Tue), 1,
                                    RedoUnit::Year, interval, month),
              QDate(2024, 3, 12));

    interval = 0;
    month = 0;
    // The first Monday of July 2024 is the 1st, three days before the date passed in: the result
    // is that month's occurrence even where it precedes the date.
    const QDate first = CalcNthWeekdayEndDate(QDate(2024, 7, 4), 1, SundayToSystemWeekday(Mon), 1,
                                              RedoUnit::Year, interval, month);
    EXPECT_EQ(first, QDate(2024, 7, 1));
    EXPECT_EQ(interval, 1) << "an interval of 0 is handed back as 1";
    EXPECT_EQ(month, 7) << "month 0 is handed back as the month of the date";

    // A start on the 31st and the month February: February's occurrence, not March's.
    interval = 1;
    month = 2;
    EXPECT_EQ(CalcNthWeekdayEndDate(QDate(2024, 1, 31), 1, SundayToSystemWeekday(Fri), 1,
                                    RedoUnit::Year, interval, month),
              QDate(2024, 2, 2));

    // The first Monday of March 2024 is 4 March; an end on 3 March.
    const int monday = SundayToSystemWeekday(Mon);
    EXPECT_EQ(CountNthWeekdayOccurrences(QDate(2023, 3, 6), 1, monday, QDate(2024, 3, 3),
                                         RedoUnit::Year, 1),
              2)
        << "an end in the occurrence's month counts that year's occurrence";
    // 1 January and 5 February count, while 4 March lies one day past the end. The yearly count
    // above includes that same 4 March.
    EXPECT_EQ(CountNthWeekdayOccurrences(QDate(2024, 1, 1), 1, monday, QDate(2024, 3, 3),
                                         RedoUnit::Month, 1),
              2)
        << "months do not";
}

TEST(RecurrenceCounts, MonthlyNthResultsAreTheExpansionsOccurrences)
{
    SystemCalendarScope week(SundayFirstWeek());
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + static_cast<int>(random() % 5);
        const int sundayWeekday = 1 + static_cast<int>(random() % 7);
        const int weekday = SundayToSystemWeekday(sundayWeekday);
        std::int32_t interval = 1 + static_cast<std::int32_t>(random() % 6);
        const int count = 1 + static_cast<int>(random() % 30);
        int month = 0;
        // A count of 1 turns the random day into a real occurrence, which then serves as the first
        // day for the call with the full count.
        const QDate first = CalcNthWeekdayEndDate(QDate(2005, 1, 1).addDays(random() % 4000), n,
                                                  weekday, 1, RedoUnit::Month, interval, month);
        const QDate end =
            CalcNthWeekdayEndDate(first, n, weekday, count, RedoUnit::Month, interval, month);
        const ByteString rule = Rule(RedoKind::MonthlyNth, 2, NthWeekdayParameter(n, sundayWeekday),
                                     interval, first, end);
        const std::vector<QDate> days = Expand(rule, first, end);
        ASSERT_EQ(days.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(days.back(), end);
        EXPECT_EQ(CountNthWeekdayOccurrences(first, n, weekday, end, RedoUnit::Month, interval),
                  count);
        // One day less drops exactly the last occurrence; with a count of 1 the end then precedes
        // the start and 0 is expected.
        EXPECT_EQ(CountNthWeekdayOccurrences(first, n, weekday, end.addDays(-1), RedoUnit::Month,
                                             interval),
                  count - 1);
    }
}

TEST(RecurrenceCounts, OddInputNeitherFailsNorHangs)
{
    SystemCalendarScope week(SundayFirstWeek());
    const WeekdayFlags none{};
    QDate start(2024, 1, 2);
    // With no weekday ticked there is no occurrence to look for: the start comes back as the end,
    // the count is 0, and neither call may keep searching.
    EXPECT_EQ(CalcWeeklyEndDate(start, 5, 1, none), QDate(2024, 1, 2));
    EXPECT_EQ(CountWeeklyOccurrences(start, QDate(2024, 3, 1), none, 1), 0);

    const WeekdayFlags friday = FlagsOf({Fri});
    start = QDate(2024, 1, 5);
    EXPECT_EQ(CalcWeeklyEndDate(start, 2, 0, friday), QDate(2024, 1, 12)) << "interval 0 as 1";
    EXPECT_EQ(CountWeeklyOccurrences(start, QDate(2024, 1, 12), friday, -3), 2);
    EXPECT_EQ(CalcWeeklyEndDate(start, 0, 1, friday), start) << "count 0 as 1";
    EXPECT_EQ(CountWeeklyOccurrences(start, QDate(2023, 12, 1), friday, 1), 0)
        << "an end before the start";

    // The largest counts end beyond the calendar's limit, where the settings clamp them.
    const QDate far = CalcWeeklyEndDate(start, INT32_MAX, 255, FlagsOf({Sun, Sat}));
    EXPECT_TRUE(far.isValid());
    EXPECT_GT(far, CalendarMaxDate);
    std::int32_t interval = 255;
    int month = 0;
    // INT32_MAX times 255 years is about 5.5 × 10^11, more than the int year of a QDate can hold,
    // so plain year arithmetic would overflow here.
    const QDate farNth =
        CalcNthWeekdayEndDate(start, 5, 1, INT32_MAX, RedoUnit::Year, interval, month);
    EXPECT_TRUE(farNth.isValid());
    EXPECT_GT(farNth, CalendarMaxDate);
    // With seven weekdays ticked each day counts, both ends included. start is already an
    // occurrence, so this call leaves it where it is and the expected value can read it in the
    // same statement.
    EXPECT_EQ(CountWeeklyOccurrences(start, CalendarMaxDate,
                                     FlagsOf({Sun, Mon, Tue, Wed, 5, Fri, Sat}), 1),
              start.daysTo(CalendarMaxDate) + 1);
}
