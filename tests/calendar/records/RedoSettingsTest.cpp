// The recurrence settings of the appointment editor: defaults per kind, the end following the
// count and the count the end, the end modes, and the rule's head built and read back.
#include "calendar/records/RedoSettings.h"

#include "CalendarTestSupport.h"
#include "calendar/records/AppointmentRecord.h"
#include "storage/DateUnits.h"
#include "storage/ScriptedShell.h"
#include "texts/MessageTable.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

// Gives a test its own redo, a shell whose collected messages tell whether an end was recalculated
// or clamped, and a count of the Layout callbacks. The tests work through the panel's input
// methods and read the outcome from State.
class RedoSettingsTest : public testing::Test {
protected:
    RedoSettingsTest()
    {
        // The default locale belongs to the whole process, so the destructor sets it back to C for
        // tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        redo.Layout = [this] { ++layouts; };
    }
    ~RedoSettingsTest() override { QLocale::setDefault(QLocale::c()); }

    QStringList Messages() const { return shell.messageTexts(); }
    static QString EndRecalculated() { return GetMessageText(RedoEndRecalculatedMessage); }

    SystemCalendarScope week{SundayFirstWeek()};
    ScriptedShell shell;
    RedoSettings redo;
    int layouts = 0;
};

} // namespace

TEST_F(RedoSettingsTest, TheEndFollowsTheCount)
{
    // kindOption 1 to 4 is weekly, daily, monthly or yearly, and variant 1 the second form of a
    // kind: workdays, or an n-th weekday. countAfter is the count read back after the end was
    // worked out.
    struct Case {
        const char* name;
        int kindOption;
        int variant;
        QDate day;
        std::int32_t interval;
        std::int32_t count;
        QDate end;
        std::int32_t countAfter;
    };
    // From 31 December 2026 the turns are 31 December, 31 January, 31 February carried to 3 March,
    // 31 March, and 31 April carried to 1 May. The daily row counts 1, 3, 5, 7 and 9 January.
    const Case cases[] = {
        {"daily every 2 days, 5 from 1 January", 2, 0, D(2024, 1, 1), 2, 5, D(2024, 1, 9), 5},
        {"monthly on the 31st, 3 from 31 January", 3, 0, D(2024, 1, 31), 1, 3, D(2024, 3, 31), 3},
        // The calendar carries a day beyond a month's end into the next month, and so does the
        // end of the series.
        {"monthly on the 31st, 2 from 31 January 2023: 31 February is 3 March", 3, 0,
         D(2023, 1, 31), 1, 2, D(2023, 3, 3), 2},
        {"monthly on the 31st, 2 from 31 January 2028: 31 February is 2 March", 3, 0,
         D(2028, 1, 31), 1, 2, D(2028, 3, 2), 2},
        {"monthly on the 31st, 5 from 31 December: the fifth is 31 April, 1 May", 3, 0,
         D(2026, 12, 31), 1, 5, D(2027, 5, 1), 5},
        {"monthly on the 30th every 12 months, 2 from 30 January", 3, 0, D(2027, 1, 30), 12, 2,
         D(2028, 1, 30), 2},
        {"yearly on 29 February, 2: 1 March of the next year", 4, 0, D(2024, 2, 29), 1, 2,
         D(2025, 3, 1), 2},
        {"yearly on 29 February, 5: 29 February again in 2028", 4, 0, D(2024, 2, 29), 1, 5,
         D(2028, 2, 29), 5},
        {"weekly on a Wednesday, 5: four weeks later", 1, 0, D(2024, 1, 3), 1, 5, D(2024, 1, 31),
         5},
        {"every workday from a Saturday: the start and appointment move to Monday", 2, 1,
         D(2024, 1, 6), 1, 5, D(2024, 1, 12), 5},
        {"the last Friday every 3 months, 3 from 26 January", 3, 1, D(2024, 1, 26), 3, 3,
         D(2024, 7, 26), 3},
    };
    for (const Case& c : cases) {
        redo = RedoSettings();
        // Comes first, since it sets the kind and the start from the day. CountChanged comes last
        // and works out the end from State as changed in between.
        redo.SyncRedoDefaults(c.kindOption, c.variant, c.day);
        EXPECT_EQ(redo.State.EndMode, RedoEndMode::AfterCount);
        if (c.kindOption == RedoKindOption::Monthly && c.variant == 1) {
            redo.State.NthWeek = 5;
            redo.State.NthInterval = c.interval;
        } else {
            redo.State.Interval = c.interval;
        }
        redo.CountChanged(c.count);
        EXPECT_EQ(redo.State.SeriesEnd, c.end) << c.name;
        EXPECT_EQ(redo.State.Count, c.countAfter) << c.name;
    }
    EXPECT_EQ(redo.State.AppointmentDate, redo.State.SeriesStart);
    EXPECT_TRUE(Messages().isEmpty());

    redo = RedoSettings();
    redo.SyncRedoDefaults(2, 1, D(2024, 1, 6));
    EXPECT_EQ(redo.State.SeriesStart, D(2024, 1, 8));
    EXPECT_EQ(redo.State.AppointmentDate, D(2024, 1, 8)) << "the second variant moves the day";
}

// What the editor counts is what the calendar draws: the saved rule, expanded over its own
// series, gives Count occurrences, the last on SeriesEnd, and reopens without recalculation.
TEST_F(RedoSettingsTest, TheSavedRuleExpandsToTheCountAndEndShown)
{
    struct Case {
        const char* name;
        int kindOption;
        int variant;
        QDate day;
        std::int32_t count;
    };
    const Case cases[] = {
        {"monthly on the 31st from January", 3, 0, D(2027, 1, 31), 2},
        {"monthly on the 31st from January, leap year", 3, 0, D(2028, 1, 31), 2},
        {"monthly on the 31st from December", 3, 0, D(2026, 12, 31), 5},
        {"monthly on the 29th from January", 3, 0, D(2027, 1, 29), 2},
        {"monthly on the 30th, a year", 3, 0, D(2027, 1, 30), 13},
        {"yearly on 29 February", 4, 0, D(2028, 2, 29), 2},
        {"yearly on 29 February, eight years", 4, 0, D(2028, 2, 29), 8},
        {"weekly", 1, 0, D(2027, 1, 6), 5},
        {"every workday", 2, 1, D(2027, 1, 2), 7},
        {"the fifth weekday every month", 3, 1, D(2027, 1, 29), 4},
        {"the n-th weekday of a month yearly", 4, 1, D(2027, 3, 31), 3},
    };
    for (const Case& c : cases) {
        redo = RedoSettings();
        redo.SyncRedoDefaults(c.kindOption, c.variant, c.day);
        redo.CountChanged(c.count);
        // Copied before the rule is built, so the checks compare with what the panel showed.
        const RedoPanelState saved = redo.State;
        ASSERT_EQ(saved.Count, c.count) << c.name;
        const ByteString rule = redo.BuildRedoString();
        std::vector<std::int32_t> starts;
        // The window reaches 400 days past the shown end, more than a year, so an occurrence too
        // many would be found even for the yearly kinds.
        ExpandRedo(saved.SeriesStart.addDays(-40), saved.SeriesEnd.addDays(400), 0, rule, starts);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(c.count)) << c.name;
        EXPECT_EQ(RedoDayDate(starts.back() / 1440), saved.SeriesEnd) << c.name;

        RedoSettings reopened;
        // Opening the rule again has to find the same count from its first and last day, for the 7
        // bytes hold no count. A recalculation message here would be caught after the loop.
        reopened.LoadRedoString(rule, saved.AppointmentDate);
        EXPECT_EQ(reopened.State.Count, c.count) << c.name;
        EXPECT_EQ(reopened.State.SeriesEnd, saved.SeriesEnd) << c.name;
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join("|").toStdString();
}

TEST_F(RedoSettingsTest, AnEndDateCountsTheOccurrencesTheCalendarDraws)
{
    // Monthly on the 31st from 31 January 2028: the second falls on 2 March.
    redo.SyncRedoDefaults(RedoKindOption::Monthly, 0, D(2028, 1, 31));
    // 31 February 2028 is 1 February plus 30 days, 2 March in a leap year, so this end is an
    // occurrence and is left alone without a message.
    redo.SeriesEndChanged(D(2028, 3, 2));
    EXPECT_EQ(redo.State.Count, 2);
    EXPECT_EQ(redo.State.SeriesEnd, D(2028, 3, 2));
    EXPECT_TRUE(Messages().isEmpty());
    // An end of 1 March comes before it: one occurrence, the end snaps back to it.
    redo.SeriesEndChanged(D(2028, 3, 1));
    EXPECT_EQ(redo.State.Count, 1);
    EXPECT_EQ(redo.State.SeriesEnd, D(2028, 1, 31));
    EXPECT_EQ(Messages(), QStringList{EndRecalculated()});

    shell.messages.clear();
    redo.SyncRedoDefaults(RedoKindOption::Yearly, 0, D(2028, 2, 29));
    redo.SeriesEndChanged(D(2029, 3, 1));
    EXPECT_EQ(redo.State.Count, 2);
    EXPECT_EQ(redo.State.SeriesEnd, D(2029, 3, 1));
    redo.SeriesEndChanged(D(2029, 2, 28));
    EXPECT_EQ(redo.State.Count, 1);
    EXPECT_EQ(redo.State.SeriesEnd, D(2028, 2, 29));
    EXPECT_EQ(Messages(), QStringList{EndRecalculated()});
}

// A series whose end is fixed on its start before the rule moves off that day (weekly: Thursday
// ticked and Wednesday unticked after the end date was set; monthly: another n-th weekday
// chosen) would save a rule of no occurrence, which no view shows. It keeps one.
TEST_F(RedoSettingsTest, AnEndOnAStartThatLeavesTheRuleKeepsOneOccurrence)
{
    const auto occurrences = [this](const QDate& from, const QDate& to) {
        const ByteString rule = redo.BuildRedoString();
        std::vector<std::int32_t> starts;
        ExpandRedo(from, to, 0, rule, starts);
        std::vector<QDate> days;
        for (const std::int32_t start : starts)
            days.push_back(RedoDayDate(start / 1440));
        return days;
    };
    // Wednesday 6 January 2027.
    redo.SyncRedoDefaults(RedoKindOption::Weekly, 0, D(2027, 1, 6));
    redo.SeriesEndChanged(D(2027, 1, 6));
    // WeekdayClicked takes a position from 0 in the system week, hence the minus 1. Thursday is
    // ticked before Wednesday is unticked because the last ticked weekday cannot be removed.
    ASSERT_TRUE(redo.WeekdayClicked(SundayToSystemWeekday(5) - 1, true));
    EXPECT_TRUE(Messages().isEmpty()) << "Wednesday still holds the one occurrence";
    // Without Wednesday the first occurrence is Thursday 7 January, past the end on the 6th. The
    // count is held at 1 and the end follows the start to the 7th, with the message.
    ASSERT_TRUE(redo.WeekdayClicked(SundayToSystemWeekday(4) - 1, false));
    EXPECT_EQ(redo.State.Count, 1);
    EXPECT_EQ(redo.State.SeriesStart, D(2027, 1, 7));
    EXPECT_EQ(redo.State.SeriesEnd, D(2027, 1, 7));
    EXPECT_EQ(Messages(), QStringList{EndRecalculated()});
    EXPECT_EQ(occurrences(D(2026, 12, 1), D(2027, 3, 31)), std::vector<QDate>{D(2027, 1, 7)});

    shell.messages.clear();
    redo = RedoSettings();
    redo.SyncRedoDefaults(RedoKindOption::Monthly, 1, D(2027, 1, 6)); // the first Wednesday
    redo.SeriesEndChanged(D(2027, 1, 6));
    // Writing State directly recalculates nothing, so RecalcRedoEnd has to be called by hand. The
    // Wednesdays are 6, 13 and 20 January, which puts the single occurrence on the 20th.
    redo.State.NthWeek = 3;
    redo.RecalcRedoEnd();
    EXPECT_EQ(redo.State.Count, 1);
    EXPECT_EQ(redo.State.SeriesEnd, D(2027, 1, 20));
    EXPECT_EQ(occurrences(D(2026, 12, 1), D(2027, 3, 31)), std::vector<QDate>{D(2027, 1, 20)})
        << "the third Wednesday";
}

TEST_F(RedoSettingsTest, DefaultsOfANewKind)
{
    // In a Sunday week, Wednesday's flag is at position 3. The new series gets an interval of 1
    // and 5 occurrences, starting on the day given.
    redo.SyncRedoDefaults(RedoKindOption::Weekly, 0, D(2024, 1, 3));
    const RedoPanelState weekly = redo.State;
    EXPECT_EQ(weekly.Kind, RedoKind::Weekly);
    EXPECT_EQ(weekly.Flags, (WeekdayFlags{0, 0, 0, 1, 0, 0, 0})) << "only Wednesday";
    EXPECT_EQ(weekly.Interval, 1);
    EXPECT_EQ(weekly.Count, 5);
    EXPECT_EQ(weekly.SeriesStart, D(2024, 1, 3));
    EXPECT_GE(layouts, 1);

    redo.SyncRedoDefaults(RedoKindOption::Daily, 1, D(2024, 1, 3));
    EXPECT_EQ(redo.State.Kind, RedoKind::Workdays);
    EXPECT_EQ(redo.State.Flags, (WeekdayFlags{0, 1, 1, 1, 1, 1, 0}));

    // 14 March 2024 is the second Thursday of its month, so n is 2 and the weekday 5, counted from
    // Sunday as 1.
    redo.SyncRedoDefaults(RedoKindOption::Yearly, 1, D(2024, 3, 14));
    EXPECT_EQ(redo.State.Kind, RedoKind::YearlyNth);
    EXPECT_EQ(redo.State.NthWeek, 2);
    EXPECT_EQ(redo.State.NthWeekday, 5) << "Thursday";
    EXPECT_EQ(redo.State.Month, 3);

    // None keeps every other value, and builds no rule.
    redo.SyncRedoDefaults(RedoKindOption::Weekly, 0, D(2024, 1, 3));
    const int before = layouts;
    // The expected state is the old one with two fields changed: the date 1 February passed with
    // None is ignored, and no new layout is asked for.
    RedoPanelState expected = redo.State;
    redo.SyncRedoDefaults(RedoKindOption::None, 0, D(2024, 2, 1));
    expected.KindOption = 0;
    expected.Kind = 0;
    EXPECT_EQ(redo.State, expected);
    EXPECT_EQ(layouts, before);
    EXPECT_TRUE(redo.BuildRedoString().empty());
}

TEST_F(RedoSettingsTest, EndModes)
{
    redo.SyncRedoDefaults(RedoKindOption::Weekly, 0, D(2024, 1, 3));
    // A weekday that NoEndBaseDate is not, so that the end could snap.
    redo.WeekdayClicked(SundayToSystemWeekday(SundayWeekday(NoEndBaseDate.addDays(1))) - 1, true);
    redo.WeekdayClicked(3, false);

    // Without an end, the series end is the fixed NoEndBaseDate even though no ticked weekday
    // falls on it, and the count comes out above 10.
    redo.RedoEnd_Click(RedoEndMode::NoEnd);
    EXPECT_EQ(redo.State.SeriesEnd, NoEndBaseDate) << "no end date keeps its end";
    EXPECT_GT(redo.State.Count, 10);
    EXPECT_TRUE(Messages().isEmpty()) << "nothing is recalculated for a series without end";

    // Leaving NoEnd drops the count above 10 and brings back 5 occurrences, the fifth 28 days
    // after the start.
    redo.RedoEnd_Click(RedoEndMode::OnDate);
    EXPECT_EQ(redo.State.Count, 5) << "end date from no end date: five occurrences";
    EXPECT_EQ(redo.State.SeriesEnd, redo.State.SeriesStart.addDays(28));

    redo.RedoEnd_Click(RedoEndMode::NoEnd);
    redo.RedoEnd_Click(RedoEndMode::AfterCount);
    EXPECT_EQ(redo.State.Count, 5) << "after N from a count of 11 or more";
    // 63 days are 9 weeks, so 10 occurrences. That is the largest count AfterCount keeps; from 11
    // on it goes back to 5.
    redo.SeriesEndChanged(redo.State.SeriesStart.addDays(63));
    EXPECT_EQ(redo.State.Count, 10);
    redo.RedoEnd_Click(RedoEndMode::AfterCount);
    EXPECT_EQ(redo.State.Count, 10) << "a count of 10 stays";

    redo.SeriesEndChanged(redo.State.SeriesStart);
    EXPECT_EQ(redo.State.EndMode, RedoEndMode::OnDate);
    EXPECT_EQ(redo.State.Count, 1);
    EXPECT_TRUE(Messages().isEmpty()) << "an end on the start is no recalculation";

    redo.SeriesEndChanged(redo.State.SeriesStart.addDays(-5));
    EXPECT_EQ(redo.State.SeriesEnd, redo.State.SeriesStart) << "an end before the start";
    EXPECT_EQ(redo.State.Count, 1);

    // 10 days after the start is no occurrence, so the end goes back to day 7. This is the one
    // message of the test: pulling an end from before the start up to the start gave none.
    redo.SeriesEndChanged(redo.State.SeriesStart.addDays(10));
    EXPECT_EQ(redo.State.SeriesEnd, redo.State.SeriesStart.addDays(7)) << "snapped";
    EXPECT_EQ(redo.State.Count, 2);
    EXPECT_EQ(Messages(), QStringList{EndRecalculated()});
}

TEST_F(RedoSettingsTest, DatesBeyondTheCalendarAreClamped)
{
    // 100000 days from 2070 would pass the calendar's last day, so the end is cut to it and the
    // count becomes the days from start to limit, both included. The limit message comes first;
    // others may follow.
    redo.SyncRedoDefaults(RedoKindOption::Daily, 0, D(2070, 1, 1));
    redo.CountChanged(100000);
    EXPECT_EQ(redo.State.SeriesEnd, CalendarMaxDate);
    EXPECT_EQ(redo.State.Count, D(2070, 1, 1).daysTo(CalendarMaxDate) + 1);
    ASSERT_FALSE(Messages().isEmpty());
    EXPECT_EQ(Messages().front(), DateLimitMessage());

    for (const int kindOption : {1, 3, 4}) {
        shell.messages.clear();
        redo = RedoSettings();
        redo.SyncRedoDefaults(kindOption, 0, D(2070, 5, 20));
        redo.CountChanged(INT32_MAX);
        // Weekly, monthly and yearly series need not have an occurrence on the limit itself, so
        // the end may lie before it. The count must have been worked out again: INT32_MAX would
        // fail the bound of 5000.
        EXPECT_LE(redo.State.SeriesEnd, CalendarMaxDate) << kindOption;
        EXPECT_GT(redo.State.Count, 1) << kindOption;
        EXPECT_LT(redo.State.Count, 5000) << kindOption;
        EXPECT_TRUE(Messages().contains(DateLimitMessage())) << kindOption;
    }
}

TEST_F(RedoSettingsTest, TheInputsOfThePanel)
{
    redo.SyncRedoDefaults(RedoKindOption::Monthly, 0, D(2024, 1, 10));
    // 21 February 2024 is the third Wednesday, and n and weekday are refreshed even though this
    // series goes by day of month. Five months from February end on 21 June.
    redo.SeriesStartChanged(D(2024, 2, 21));
    EXPECT_EQ(redo.State.AppointmentDate, D(2024, 2, 21)) << "the appointment's day follows";
    EXPECT_EQ(redo.State.NthWeek, 3);
    EXPECT_EQ(redo.State.NthWeekday, 4) << "Wednesday";
    EXPECT_EQ(redo.State.SeriesEnd, D(2024, 6, 21));

    redo.SyncRedoDefaults(RedoKindOption::Weekly, 0, D(2024, 1, 3));
    EXPECT_FALSE(redo.WeekdayClicked(3, false)) << "the last weekday stays";
    EXPECT_EQ(redo.State.Flags[3], 1);
    EXPECT_TRUE(redo.WeekdayClicked(1, true));
    EXPECT_EQ(redo.State.SeriesEnd, D(2024, 1, 17)) << "Mon and Wed: the fifth, a Wednesday";
}

TEST_F(RedoSettingsTest, StoredRules)
{
    redo.SyncRedoDefaults(RedoKindOption::Weekly, 0, D(2024, 1, 3));
    const RedoPanelState before = redo.State;
    redo.LoadRedoString("", D(2024, 5, 5));
    redo.LoadRedoString(ByteString("\x01\x10\x01\x00\x00\x00", 6), D(2024, 5, 5));
    EXPECT_EQ(redo.State, before) << "shorter than 7 bytes";
    // A full head whose first byte is 0 has no kind: just KindOption and Kind are cleared, and the
    // date passed is not taken over.
    redo.LoadRedoString(ByteString(7, '\0'), D(2024, 5, 5));
    RedoPanelState none = before;
    none.KindOption = 0;
    none.Kind = 0;
    EXPECT_EQ(redo.State, none) << "byte 1 of 0";

    // A daily rule every 3 days whose last day is no occurrence (the rest was cut in the window).
    redo = RedoSettings();
    // The days are 1, 4, 7 and 10 January. The stored last day, the 11th, is not among them, so
    // loading pulls the end to the 10th, counts 4 and tells the user.
    redo.LoadRedoString(
        Rule(RedoKind::Daily, RedoEndMode::OnDate, 0, 3, D(2024, 1, 1), D(2024, 1, 11)),
        D(2024, 1, 1));
    EXPECT_EQ(redo.State.KindOption, RedoKindOption::Daily);
    EXPECT_EQ(redo.State.SeriesEnd, D(2024, 1, 10));
    EXPECT_EQ(redo.State.Count, 4);
    EXPECT_EQ(Messages(), QStringList{EndRecalculated()});

    // Byte 1 stored as 255 minus it; a weekly interval of 0 is taken as 1.
    redo = RedoSettings();
    ByteString weekly = Rule(RedoKind::Weekly, RedoEndMode::NoEnd, WeekdayMaskBit(Mon), 0,
                             D(2024, 1, 1), NoEndBaseDate);
    weekly[0] = static_cast<char>(255 - weekly[0]);
    redo.LoadRedoString(weekly, D(2024, 1, 1));
    EXPECT_EQ(redo.State.Kind, RedoKind::Weekly);
    EXPECT_EQ(redo.State.Interval, 1);
    EXPECT_EQ(redo.State.Flags, (WeekdayFlags{0, 1, 0, 0, 0, 0, 0}));

    // n and weekday out of range are the appointment date's.
    redo = RedoSettings();
    // The parameter 56 is n 7 with weekday 0, and 13 is no month. All three come from 14 March
    // 2024 instead: the second Thursday, in March.
    redo.LoadRedoString(
        Rule(RedoKind::YearlyNth, RedoEndMode::NoEnd, 7 * 8, 13, D(2024, 3, 14), NoEndBaseDate),
        D(2024, 3, 14));
    EXPECT_EQ(redo.State.NthWeek, 2);
    EXPECT_EQ(redo.State.NthWeekday, 5);
    EXPECT_EQ(redo.State.Month, 3);

    redo = RedoSettings();
    EXPECT_TRUE(redo.BuildRedoString().empty());
    redo.SyncRedoDefaults(RedoKindOption::Weekly, 0, D(2024, 1, 6));
    redo.WeekdayClicked(0, true);
    const ByteString head = redo.BuildRedoString();
    ASSERT_EQ(head.size(), RedoHeadLength);
    // Sunday is bit 1 and Saturday bit 7, 2 + 128 = 130. The cast is needed because a plain char
    // may be signed and would show 130 as -126.
    EXPECT_EQ(static_cast<unsigned char>(head[1]), 130) << "Sunday and Saturday";
}

TEST_F(RedoSettingsTest, EveryKindAndEndModeReadsBackAsItWasBuilt)
{
    struct Kind {
        int option;
        int variant;
    };
    const Kind kinds[] = {{1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}};
    for (const int firstWeekday : {Sun, Mon}) {
        SystemCalendarScope scope(firstWeekday == Mon ? MondayFirstWeek() : SundayFirstWeek());
        for (const Kind& kind : kinds) {
            for (const int endMode : {0, 1, 2}) {
                const QDate day(2024, 3, 28);
                RedoSettings built;
                built.SyncRedoDefaults(kind.option, kind.variant, day);
                // Gives the forms values other than their defaults, so that one lost in the bytes
                // is noticed. Position 0 is Sunday or Monday, depending on the week. Workdays have
                // no interval to change.
                if (kind.option == RedoKindOption::Weekly) {
                    built.WeekdayClicked(0, true);
                    built.State.Interval = 3;
                } else if (kind.option == RedoKindOption::Monthly && kind.variant == 1) {
                    built.State.NthWeek = 5;
                    built.State.NthInterval = 2;
                } else if (kind.option == RedoKindOption::Yearly && kind.variant == 1) {
                    built.State.NthWeek = 5;
                    built.State.Month = 10;
                } else if (built.State.Kind != RedoKind::Workdays) {
                    built.State.Interval = 4;
                }
                // Has to follow the direct writes to State, so that the end matches them; the end
                // mode is clicked last and starts from this count of 7.
                built.CountChanged(7);
                built.RedoEnd_Click(endMode);
                const std::string name = "week from " + std::to_string(firstWeekday) + " kind " +
                                         std::to_string(built.State.Kind) + " end mode " +
                                         std::to_string(endMode);
                const ByteString head = built.BuildRedoString();
                ASSERT_EQ(head.size(), RedoHeadLength) << name;
                EXPECT_EQ(CheckRedoString(head), RedoCheck::Valid) << name;

                RedoSettings read;
                read.LoadRedoString(head, built.State.AppointmentDate);
                const RedoPanelState& a = built.State;
                const RedoPanelState& b = read.State;
                EXPECT_EQ(b.KindOption, a.KindOption) << name;
                EXPECT_EQ(b.VariantOption, a.VariantOption) << name;
                EXPECT_EQ(b.Kind, a.Kind) << name;
                EXPECT_EQ(b.EndMode, endMode) << name;
                EXPECT_EQ(b.SeriesStart, a.SeriesStart) << name;
                EXPECT_EQ(b.SeriesEnd, a.SeriesEnd) << name;
                // The count is not stored in the head; without an end the two sides need not agree
                // on it.
                if (endMode != RedoEndMode::NoEnd) {
                    EXPECT_EQ(b.Count, a.Count) << name;
                }
                // Building again from the read state must give the same 7 bytes, which catches a
                // field read back differently but not compared above.
                EXPECT_EQ(read.BuildRedoString(), head) << name;
            }
        }
    }
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}
