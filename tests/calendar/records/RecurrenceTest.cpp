/*
 * Pins down how a stored recurrence rule becomes a list of days. Tables run through RunCases give
 * a rule, a window and the exact days expected; further tests cover the limits of a series,
 * malformed bytes, the time of day and the byte layout. The last test draws rules with RandomRule
 * and holds the expansion against IsOccurrence, which judges one day at a time. Weekly rules
 * depend on the installed system week, so a SystemCalendarScope has to be alive while such a rule
 * is expanded.
 */
#include "CalendarTestSupport.h"
#include "storage/DateUnits.h"

#include <QDate>
#include <gtest/gtest.h>
#include <random>

using namespace kv;
using namespace kvtest;

namespace {

// One table row. Weekdays inside redo are Sunday-based, while firstWeekday decides how days group
// into weeks: 2 selects Monday weeks, other values Sunday weeks. expected is compared as a whole,
// so order and repeats matter too.
struct Case {
    const char* name;
    int firstWeekday; // of the system week
    ByteString redo;
    QDate from, to;
    std::vector<QDate> expected;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        SystemCalendarScope week(c.firstWeekday == 2 ? MondayFirstWeek() : SundayFirstWeek());
        EXPECT_EQ(Expand(c.redo, c.from, c.to), c.expected) << c.name;
    }
}

// The bit of Sunday-based weekday w is 1 << w, so Monday and Friday give 4 + 64 = 68, and Sunday
// and Monday 2 + 4 = 6; bit 0 belongs to no weekday.
const int kMonFri = WeekdayMaskBit(Mon) | WeekdayMaskBit(Fri);
const int kSunMon = WeekdayMaskBit(Sun) | WeekdayMaskBit(Mon);

} // namespace

TEST(Recurrence, WeeklyRulesRunInTheSystemsCalendarWeeks)
{
    // 2008-01-04 is a Friday.
    RunCases({
        {"every 2 weeks Mon+Fri from a Friday, Monday weeks: the second week after, not the one "
         "between",
         2,
         Rule(RedoKind::Weekly, 0, kMonFri, 2, D(2008, 1, 4)),
         D(2008, 1, 7),
         D(2008, 1, 27),
         {D(2008, 1, 14), D(2008, 1, 18)}},
        {"every 2 weeks Sun+Mon, Sunday weeks",
         1,
         Rule(RedoKind::Weekly, 0, kSunMon, 2, D(2008, 1, 6)),
         D(2008, 1, 1),
         D(2008, 1, 31),
         {D(2008, 1, 6), D(2008, 1, 7), D(2008, 1, 20), D(2008, 1, 21)}},
        {"every 2 weeks Sun+Mon, Monday weeks: the Sunday closes another week",
         2,
         Rule(RedoKind::Weekly, 0, kSunMon, 2, D(2008, 1, 6)),
         D(2008, 1, 1),
         D(2008, 1, 31),
         {D(2008, 1, 6), D(2008, 1, 14), D(2008, 1, 20), D(2008, 1, 28)}},
        {"workdays ignore bytes 2 and 3",
         1,
         Rule(RedoKind::Workdays, 0, 0, 9, D(2008, 1, 5)),
         D(2008, 1, 1),
         D(2008, 1, 9),
         {D(2008, 1, 7), D(2008, 1, 8), D(2008, 1, 9)}},
    });
}

TEST(Recurrence, DailyMonthlyAndYearlyRules)
{
    // Stepping by 3 from 10 days before gives offsets -10, -7, -4, -1, 2 and 5, so the window's
    // hits are days 2 and 5.
    const QDate windowStart(2008, 3, 10);
    // A day past the end of a month runs on into the next: 31 April is 1 May, and 31 February 2009
    // is 3 March, which a window opening on 1 March must still find. Month intervals count from
    // the month of the first day, so every 3 months from January gives April and July but not May.
    // An n of 5 means the last such weekday, whether the month has four or five.
    RunCases({
        {"daily every 3 days from 10 days before: the window's third day first",
         1,
         Rule(RedoKind::Daily, 0, 0, 3, windowStart.addDays(-10)),
         windowStart,
         windowStart.addDays(6),
         {windowStart.addDays(2), windowStart.addDays(5)}},
        {"monthly on the 31st in the 30 days of April: none",
         1,
         Rule(RedoKind::MonthlyDay, 0, 31, 1, D(2008, 1, 31)),
         D(2008, 4, 1),
         D(2008, 4, 30),
         {}},
        {"monthly on the 31st from 25 April to 5 May: the 1st of May",
         1,
         Rule(RedoKind::MonthlyDay, 0, 31, 1, D(2008, 1, 31)),
         D(2008, 4, 25),
         D(2008, 5, 5),
         {D(2008, 5, 1)}},
        {"monthly on the 31st: the day carried out of February shows in a window from 1 March",
         1,
         Rule(RedoKind::MonthlyDay, 0, 31, 1, D(2009, 1, 31)),
         D(2009, 3, 1),
         D(2009, 3, 10),
         {D(2009, 3, 3)}},
        {"the day of month comes from the first day, not from byte 2",
         1,
         Rule(RedoKind::MonthlyDay, 0, 3, 1, D(2008, 1, 20)),
         D(2008, 2, 1),
         D(2008, 2, 29),
         {D(2008, 2, 20)}},
        {"every 3 months from 15 January: none in May",
         1,
         Rule(RedoKind::MonthlyDay, 0, 15, 3, D(2008, 1, 15)),
         D(2008, 5, 1),
         D(2008, 5, 31),
         {}},
        {"every 3 months from 15 January: April",
         1,
         Rule(RedoKind::MonthlyDay, 0, 15, 3, D(2008, 1, 15)),
         D(2008, 4, 1),
         D(2008, 4, 30),
         {D(2008, 4, 15)}},
        {"every 3 months from 15 January: July",
         1,
         Rule(RedoKind::MonthlyDay, 0, 15, 3, D(2008, 1, 15)),
         D(2008, 7, 1),
         D(2008, 7, 31),
         {D(2008, 7, 15)}},
        {"the last Friday: the fourth in months with four, the fifth in months with five",
         1,
         Rule(RedoKind::MonthlyNth, 0, NthWeekdayParameter(5, Fri), 1, D(2008, 1, 1)),
         D(2008, 1, 1),
         D(2008, 3, 31),
         {D(2008, 1, 25), D(2008, 2, 29), D(2008, 3, 28)}},
        {"the second Monday every 2 months",
         1,
         Rule(RedoKind::MonthlyNth, 0, NthWeekdayParameter(2, Mon), 2, D(2008, 1, 1)),
         D(2008, 1, 1),
         D(2008, 6, 30),
         {D(2008, 1, 14), D(2008, 3, 10), D(2008, 5, 12)}},
        {"29 February yearly falls on 1 March in other years",
         1,
         Rule(RedoKind::YearlyDate, 0, 29, 2, D(2008, 2, 29)),
         D(2009, 3, 1),
         D(2009, 3, 31),
         {D(2009, 3, 1)}},
        {"yearly over several years",
         1,
         Rule(RedoKind::YearlyDate, 0, 12, 5, D(1990, 5, 12)),
         D(2006, 1, 1),
         D(2008, 12, 31),
         {D(2006, 5, 12), D(2007, 5, 12), D(2008, 5, 12)}},
        {"the last Sunday of March yearly",
         1,
         Rule(RedoKind::YearlyNth, 0, NthWeekdayParameter(5, Sun), 3, D(2000, 3, 1)),
         D(2007, 1, 1),
         D(2008, 12, 31),
         {D(2007, 3, 25), D(2008, 3, 30)}},
    });
}

TEST(Recurrence, SeriesBoundsAndExcludedDays)
{
    const QDate from(2008, 6, 1), to(2008, 6, 7);
    // The last day is read for end modes 1 and 2 but not for 0: the series without end carries 31
    // May as its last day and still runs through the window. Listing 3 June twice removes it just
    // once.
    RunCases({
        {"first day on the window's last day",
         1,
         Rule(RedoKind::Daily, 0, 0, 1, to),
         from,
         to,
         {to}},
        {"last day on the window's first day",
         1,
         Rule(RedoKind::Daily, RedoEndMode::OnDate, 0, 1, D(2008, 5, 1), from),
         from,
         to,
         {from}},
        {"end after a count: the last day is read",
         1,
         Rule(RedoKind::Daily, RedoEndMode::AfterCount, 0, 1, D(2008, 5, 1), D(2008, 6, 2)),
         from,
         to,
         {from, D(2008, 6, 2)}},
        {"no end: bytes 6-7 are not read",
         1,
         Rule(RedoKind::Daily, RedoEndMode::NoEnd, 0, 2, D(2008, 5, 30), D(2008, 5, 31)),
         from,
         to,
         {D(2008, 6, 1), D(2008, 6, 3), D(2008, 6, 5), D(2008, 6, 7)}},
        {"an excluded day, listed twice",
         1,
         Rule(RedoKind::Daily, 0, 0, 1, from, to, {D(2008, 6, 3), D(2008, 6, 3), D(2008, 6, 6)}),
         from,
         to,
         {D(2008, 6, 1), D(2008, 6, 2), D(2008, 6, 4), D(2008, 6, 5), D(2008, 6, 7)}},
        {"an excluded day of a weekly rule",
         1,
         Rule(RedoKind::Weekly, 0, WeekdayMaskBit(Mon), 1, D(2008, 5, 5), to, {D(2008, 6, 2)}),
         D(2008, 5, 26),
         D(2008, 6, 10),
         {D(2008, 5, 26), D(2008, 6, 9)}},
    });
}

TEST(Recurrence, EveryKindAndEndModeBeforeAcrossAndAfterItsSeries)
{
    // Series from 2010-03-10 to 2010-09-20 (end modes 1 and 2) or without end (0).
    const QDate first(2010, 3, 10), last(2010, 9, 20);
    const ByteString rules[] = {
        Rule(RedoKind::Weekly, 0, WeekdayMaskBit(4), 1, first, last),
        Rule(RedoKind::Daily, 0, 0, 1, first, last),
        Rule(RedoKind::Workdays, 0, WorkdayMask, 0, first, last),
        Rule(RedoKind::MonthlyDay, 0, 10, 1, first, last),
        Rule(RedoKind::MonthlyNth, 0, NthWeekdayParameter(1, 2), 1, first, last),
        Rule(RedoKind::YearlyDate, 0, 15, 6, first, last),
        Rule(RedoKind::YearlyNth, 0, NthWeekdayParameter(3, 2), 6, first, last),
    };
    SystemCalendarScope week(MondayFirstWeek());
    for (const ByteString& base : rules) {
        for (const int endMode :
             {RedoEndMode::NoEnd, RedoEndMode::AfterCount, RedoEndMode::OnDate}) {
            ByteString redo = base;
            // Byte 1 is the kind plus 8 times the end mode, so MonthlyNth with an end on a date is
            // 5 + 16 = 21. The rules above were built with end mode 0, which lets the mode be
            // added here.
            redo[0] = static_cast<char>(redo[0] + 8 * endMode);
            const int kind = redo[0] % 8;
            EXPECT_TRUE(Expand(redo, D(2009, 1, 1), D(2010, 3, 9)).empty()) << kind;
            const std::vector<QDate> across = Expand(redo, D(2010, 1, 1), D(2010, 12, 31));
            ASSERT_FALSE(across.empty()) << kind << '/' << endMode;
            EXPECT_GE(across.front(), first);
            if (endMode == RedoEndMode::NoEnd) {
                EXPECT_FALSE(Expand(redo, D(2030, 1, 1), D(2030, 12, 31)).empty()) << kind;
            } else {
                EXPECT_LE(across.back(), last);
                EXPECT_TRUE(Expand(redo, D(2010, 9, 21), D(2011, 12, 31)).empty()) << kind;
            }
        }
    }
}

TEST(Recurrence, ByteOneAndValidity)
{
    const ByteString daily = Rule(RedoKind::Daily, 0, 0, 1, D(2008, 6, 1));
    ByteString high = daily;
    high[0] = static_cast<char>(255 - RedoKind::Daily); // stored as 255 minus the value
    EXPECT_EQ(Expand(high, D(2008, 6, 1), D(2008, 6, 3)),
              Expand(daily, D(2008, 6, 1), D(2008, 6, 3)));
    EXPECT_EQ(Expand(high, D(2008, 6, 1), D(2008, 6, 3)).size(), 3u);

    ByteString none = daily;
    // 255 is read as 255 minus the value, which is 0: kind 0 without an end mode, no rule rather
    // than a broken one. An empty string counts the same.
    none[0] = static_cast<char>(255);
    EXPECT_EQ(CheckRedoString(none), RedoCheck::NoRule);
    EXPECT_EQ(CheckRedoString(""), RedoCheck::NoRule);

    struct Bad {
        const char* name;
        ByteString redo;
    };
    // A head takes 7 bytes and an excluded day 2 more, so 8 bytes leave half a day over and 6 cut
    // the head. The weekly mask of 1 sets the bit that no weekday uses. Other rows step just
    // outside a range: n ends at 5, months at 12, intervals and days begin at 1.
    const Bad bad[] = {
        {"8 bytes", daily + ByteString(1, '\0')},
        {"6 bytes", daily.substr(0, 6)},
        {"end mode 3", Rule(RedoKind::Daily, 3, 0, 1, D(2008, 6, 1))},
        {"kind 0 with an end mode", Rule(0, 2, 0, 1, D(2008, 6, 1))},
        {"daily every 0 days", Rule(RedoKind::Daily, 0, 0, 0, D(2008, 6, 1))},
        {"weekly every 0 weeks", Rule(RedoKind::Weekly, 0, kMonFri, 0, D(2008, 6, 1))},
        {"weekly without weekday", Rule(RedoKind::Weekly, 0, 1, 1, D(2008, 6, 1))},
        {"monthly every 0 months", Rule(RedoKind::MonthlyDay, 0, 1, 0, D(2008, 6, 1))},
        {"n 6", Rule(RedoKind::MonthlyNth, 0, NthWeekdayParameter(6, 2), 1, D(2008, 6, 1))},
        {"weekday 0", Rule(RedoKind::MonthlyNth, 0, NthWeekdayParameter(2, 0), 1, D(2008, 6, 1))},
        {"month 0", Rule(RedoKind::YearlyNth, 0, NthWeekdayParameter(1, 1), 0, D(2008, 6, 1))},
        {"month 13", Rule(RedoKind::YearlyDate, 0, 1, 13, D(2008, 6, 1))},
        {"day 0", Rule(RedoKind::YearlyDate, 0, 0, 5, D(2008, 6, 1))},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(CheckRedoString(b.redo), RedoCheck::Invalid) << b.name;
        std::vector<std::int32_t> starts;
        EXPECT_EQ(ExpandRedo(D(2000, 1, 1), D(2020, 12, 31), 0, b.redo, starts), RedoCheck::Invalid)
            << b.name;
        EXPECT_TRUE(starts.empty()) << b.name;
    }
}

TEST(Recurrence, StartsCarryTheTimeOfDay)
{
    std::vector<std::int32_t> starts = {7}; // appended to, never cleared
    // The offset holds 3 whole days on top of 1439 minutes; just the remainder by 1440, 23:59, may
    // reach the results.
    ExpandRedo(D(1991, 12, 30), D(1992, 1, 1), 1439 + 1440 * 3,
               Rule(RedoKind::Daily, 0, 0, 1, D(1991, 12, 1)), starts);
    // A start is the day number times 1440 plus the minute of the day. Day 0 is 1 January 1992, so
    // 30 December is day -2 and its 23:59 is -2880 + 1439 = -1441.
    EXPECT_EQ(starts, (std::vector<std::int32_t>{7, -2 * 1440 + 1439, -1440 + 1439, 1439}));
}

TEST(Recurrence, EncodingRoundTripAndSeriesChanges)
{
    RedoRule rule;
    rule.Kind = RedoKind::MonthlyNth;
    rule.EndMode = RedoEndMode::OnDate;
    rule.First = NthWeekdayParameter(5, 1);
    rule.Second = 3;
    rule.FirstDay = -32767;
    rule.LastDay = 32767;
    rule.ExcludedDays = {-1, 0, 300};
    const ByteString redo = EncodeRedoString(rule);
    // 0x15 is 5 + 8 * 2, kind and end mode; 0x29 is 8 * 5 + 1, the last Sunday. Then come month 3
    // and 16-bit day numbers, low byte first: -32767 is 01 80, 32767 is FF 7F, and the excluded
    // day 300, 0x012C, is 2C 01.
    EXPECT_EQ(ToHex(redo), "15 29 03 01 80 FF 7F FF FF 00 00 2C 01");
    EXPECT_EQ(DecodeRedoString(redo), rule);
    EXPECT_EQ(RedoHead(redo), redo.substr(0, 7));
    EXPECT_FALSE(DecodeRedoString(redo.substr(0, 6)));

    ByteString series = Rule(RedoKind::Daily, RedoEndMode::NoEnd, 0, 1, D(2008, 6, 1));
    ASSERT_TRUE(AppendExcludedDay(series, Day(2008, 6, 3)));
    // Ending the series switches it from no end to an end on a date and keeps the excluded day
    // appended before, so 3 June stays missing and 5 June is the last.
    ASSERT_TRUE(EndRedoOnDay(series, Day(2008, 6, 5)));
    const RedoRule changed = *DecodeRedoString(series);
    EXPECT_EQ(changed.EndMode, RedoEndMode::OnDate);
    EXPECT_EQ(changed.LastDay, Day(2008, 6, 5));
    EXPECT_EQ(changed.ExcludedDays, std::vector<std::int16_t>{Day(2008, 6, 3)});
    EXPECT_EQ(Expand(series, D(2008, 6, 1), D(2008, 6, 30)),
              (std::vector<QDate>{D(2008, 6, 1), D(2008, 6, 2), D(2008, 6, 4), D(2008, 6, 5)}));

    ByteString notARule("\x02\x00\x01", 3);
    EXPECT_FALSE(AppendExcludedDay(notARule, 5));
    EXPECT_FALSE(EndRedoOnDay(notARule, 5));
    // 40000 exceeds 32767, the most a stored 16-bit day number can hold, so it is refused instead
    // of wrapping to another day.
    EXPECT_FALSE(AppendExcludedDay(series, 40000));
    EXPECT_EQ(notARule.size(), 3u);
}

// The expansion against a plain day-by-day reading of the rules, for rules and windows drawn at
// random (fixed seed) under weeks that begin on Sunday, Monday and Saturday.
namespace {

// Decides one day directly from the rule's fields, with no stepping through the series. The rule
// must be valid: an interval of 0 would divide by zero in the remainders below. firstWeekday has
// to match the installed week, which Expand goes by.
bool IsOccurrence(const RedoRule& r, const QDate& d, int firstWeekday)
{
    const QDate f = RedoDayDate(r.FirstDay);
    if (d < f || (r.EndMode != RedoEndMode::NoEnd && d > RedoDayDate(r.LastDay)))
        return false;
    for (const std::int16_t x : r.ExcludedDays)
        if (RedoDayDate(x) == d)
            return false;
    // Numbers the months without a gap at the new year: December 2023 is 24287 and January 2024 is
    // 24288, so a difference is a count of months.
    const auto monthIndex = [](const QDate& x) { return x.year() * 12 + x.month() - 1; };
    switch (r.Kind) {
    case RedoKind::Weekly:
    case RedoKind::Workdays: {
        const int mask = r.Kind == RedoKind::Workdays ? WorkdayMask : r.First;
        const int interval = r.Kind == RedoKind::Workdays ? 1 : r.Second;
        // Compares week starts, not days: from Friday 4 January 2008 to Monday the 14th is 10
        // days, but with Monday weeks the starts are 31 December and 14 January, 2 weeks apart.
        const qint64 weeks = WeekStart(f, firstWeekday).daysTo(WeekStart(d, firstWeekday)) / 7;
        return (mask & WeekdayMaskBit(SundayWeekday(d))) && weeks % interval == 0;
    }
    case RedoKind::Daily:
        return f.daysTo(d) % r.Second == 0;
    case RedoKind::MonthlyDay:
        // The day can be the previous month's turn, carried over. For a series on the 31st and a d
        // of 3 March 2009, March itself gives the 31st, while 1 February plus 30 days gives 3
        // March.
        for (const int m : {monthIndex(d), monthIndex(d) - 1}) {
            const int k = m - monthIndex(f);
            if (k >= 0 && k % r.Second == 0 &&
                QDate(m / 12, m % 12 + 1, 1).addDays(f.day() - 1) == d)
                return true;
        }
        return false;
    case RedoKind::MonthlyNth: {
        const int k = monthIndex(d) - monthIndex(f);
        // Undoes NthWeekdayParameter: 41 gives n = 5 and weekday 1.
        int n = (r.First % 64) / 8, weekday = r.First % 8;
        return k >= 0 && k % r.Second == 0 && NthWeekdayOfMonth(n, weekday, d) == d;
    }
    case RedoKind::YearlyDate:
        // For 29 February, 2009 gives 1 February plus 28 days, 1 March. Looking at d's own year
        // suffices, since December has 31 days and no carry crosses into the next year.
        return QDate(d.year(), r.Second, 1).addDays(r.First - 1) == d;
    case RedoKind::YearlyNth: {
        int n = (r.First % 64) / 8, weekday = r.First % 8;
        return d.month() == r.Second && NthWeekdayOfMonth(n, weekday, d) == d;
    }
    default:
        return false;
    }
}

RedoRule RandomRule(std::mt19937& random)
{
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    RedoRule r;
    r.Kind = pick(1, 7);
    r.EndMode = pick(0, 2);
    // The ranges keep the 16-bit day numbers from overflowing: 20000 + 6000 = 26000 stays under
    // 32767. A last day drawn before the first gives a series without occurrences.
    r.FirstDay = static_cast<std::int16_t>(pick(-20000, 20000));
    r.LastDay = static_cast<std::int16_t>(r.FirstDay + pick(-10, 6000));
    switch (r.Kind) {
    case RedoKind::Weekly:
        // Shifting 1 to 127 left by one ticks at least one weekday and leaves bit 0 clear.
        r.First = static_cast<std::uint8_t>(pick(1, 127) << 1);
        r.Second = static_cast<std::uint8_t>(pick(1, 5));
        break;
    case RedoKind::Workdays:
        r.First = WorkdayMask;
        break;
    case RedoKind::Daily:
    case RedoKind::MonthlyDay:
        r.Second = static_cast<std::uint8_t>(pick(1, 40));
        break;
    case RedoKind::MonthlyNth:
        r.First = NthWeekdayParameter(pick(1, 5), pick(1, 7));
        r.Second = static_cast<std::uint8_t>(pick(1, 13));
        break;
    case RedoKind::YearlyDate:
        r.First = static_cast<std::uint8_t>(pick(1, 31));
        r.Second = static_cast<std::uint8_t>(pick(1, 12));
        break;
    default:
        r.First = NthWeekdayParameter(pick(1, 5), pick(1, 7));
        r.Second = static_cast<std::uint8_t>(pick(1, 12));
        break;
    }
    if (r.Kind == RedoKind::MonthlyDay) // the series starts on the rule's day of month
        r.FirstDay = RedoDayNumber(RedoDayDate(r.FirstDay).addDays(28 - pick(0, 3)));
    for (int k = pick(0, 3); k > 0; --k)
        r.ExcludedDays.push_back(static_cast<std::int16_t>(r.FirstDay + pick(0, 400)));
    return r;
}

} // namespace

TEST(Recurrence, AgreesWithADayByDayReading)
{
    std::mt19937 random(19);
    int occurrences = 0;
    for (const int firstWeekday : {1, 2, 7}) {
        SystemCalendarScope week(
            std::make_shared<FixedSystemCalendar>(firstWeekday, FirstWeekOfYear::ContainsJanuary1));
        for (int i = 0; i < 700; ++i) {
            const RedoRule rule = RandomRule(random);
            const ByteString redo = EncodeRedoString(rule);
            // An invalid rule would expand to nothing and could divide by zero in IsOccurrence, so
            // the draw is checked first.
            ASSERT_EQ(CheckRedoString(redo), RedoCheck::Valid);
            const int length = std::uniform_int_distribution<int>(1, 120)(random);
            const QDate from = RedoDayDate(rule.FirstDay)
                                   .addDays(std::uniform_int_distribution<int>(-60, 5000)(random));
            const QDate to = from.addDays(length - 1);
            std::vector<QDate> expected;
            for (QDate d = from; d <= to; d = d.addDays(1))
                if (IsOccurrence(rule, d, firstWeekday))
                    expected.push_back(d);
            ASSERT_EQ(Expand(redo, from, to), expected)
                << "kind " << rule.Kind << " rule " << ToHex(redo) << " from "
                << from.toString(Qt::ISODate).toStdString() << " week " << firstWeekday;
            occurrences += static_cast<int>(expected.size());
        }
    }
    EXPECT_GT(occurrences, 1000); // the draw reaches many occurrences, not only empty windows
}
