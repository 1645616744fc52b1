// The slot pass and the placement of overlapping boxes, and the status glyphs of a box.
#include "calendar/view/CalendarBoxes.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

// Minutes count from a fixed origin, so a multiple of 1440 falls on midnight; day n of the period
// starts at kPeriod + n * 1440.
constexpr std::int32_t kPeriod = 1440 * 5000; // midnight of the first shown day

// Both times are counted from the midnight of `day`, so a toHour above 24 runs into the next day:
// Timed(0, 23, 0, 25, 0) ends at 1:00 on day 1.
OccurrenceRow Timed(int day, int fromHour, int fromMinute, int toHour, int toMinute)
{
    OccurrenceRow row;
    row.Start = kPeriod + day * 1440 + fromHour * 60 + fromMinute;
    row.End = kPeriod + day * 1440 + toHour * 60 + toMinute;
    return row;
}

// The end is the next midnight, so all-day rows of neighbouring days touch without overlapping.
OccurrenceRow AllDay(int day)
{
    OccurrenceRow row;
    row.AllDay = true;
    row.Start = kPeriod + day * 1440;
    row.End = row.Start + 1440;
    return row;
}

// Rows are taken in the order given and not sorted here; the tests list them by start time. The
// two index lists hold positions in table.Rows, so they, the rows and the period must all be in
// place before AssignSlots runs.
OccurrenceTable TableOf(std::vector<OccurrenceRow> rows)
{
    OccurrenceTable table;
    table.PeriodStartMinutes = kPeriod;
    table.PeriodEndMinutes = kPeriod + 7 * 1440;
    for (std::size_t i = 0; i < rows.size(); ++i)
        (rows[i].AllDay ? table.AllDayBoxOccurrence : table.TimedBoxOccurrence)
            .push_back(static_cast<int>(i));
    table.Rows = std::move(rows);
    AssignSlots(table);
    return table;
}

using Slots = std::vector<std::pair<int, int>>;

// Pairs of slot, counted from 1, and slot count, in the order the rows were given.
Slots SlotsOf(const OccurrenceTable& table)
{
    Slots result;
    for (const OccurrenceRow& row : table.Rows)
        result.emplace_back(row.Slot, row.SlotCount);
    return result;
}

// Layout takes 270 and the 615 of the hour column off the window's width: for 1500 the window is
// 2385, the grid 2115 and the column 1500. The period's start must match kPeriod for the boxes to
// land in that column.
CalendarGeometry OneColumn(int width)
{
    CalendarGeometry g;
    g.RowsPerHour = 2;
    g.DaysShown = 1;
    g.SidePanelWidth = 0;
    // A layout whose single day column is exactly `width` twips wide.
    EXPECT_TRUE(g.Layout(width + 615 + 270, 8000));
    g.PeriodStartMinutes = kPeriod;
    return g;
}

} // namespace

TEST(CalendarBoxes, TheArrangementExample)
{
    // 9:00-11:00, 9:30-10:00 and 10:00-10:30 in one column 1500 twips wide: the first takes
    // column 1 of 2, the second opens column 2, the third reuses it; each is 711 wide.
    const OccurrenceTable table =
        TableOf({Timed(0, 9, 0, 11, 0), Timed(0, 9, 30, 10, 0), Timed(0, 10, 0, 10, 30)});
    // The third row starts just as the second ends, so column 2 is free again. It still belongs to
    // the group, because the first row runs on to 11:00.
    EXPECT_EQ(SlotsOf(table), (Slots{{1, 2}, {2, 2}, {2, 2}}));
    const CalendarGeometry g = OneColumn(1500);
    ASSERT_EQ(g.DayColumnWidth, 1500);
    std::vector<BoxPlacement> timed, allDay;
    ArrangeBoxes(table, g, timed, allDay);
    ASSERT_EQ(timed.size(), 3u);
    // The slots share the column less 78 twips: (1500 - 78) / 2 = 711.
    EXPECT_DOUBLE_EQ(timed[0].Width, 711);
    EXPECT_DOUBLE_EQ(timed[0].Left, 615 + 60);
    EXPECT_DOUBLE_EQ(timed[1].Left, 615 + 60 + 711);
    EXPECT_DOUBLE_EQ(timed[2].Left, 615 + 60 + 711);
    EXPECT_DOUBLE_EQ(timed[0].StripeLeft, 615);
    // Heights from the grid: two hours of 2 rows of 270, plus 15; the stripe 15 lower.
    EXPECT_DOUBLE_EQ(timed[0].Top, 18 * 270);
    EXPECT_DOUBLE_EQ(timed[0].Height, 4 * 270 + 15);
    EXPECT_DOUBLE_EQ(timed[0].StripeTop, 18 * 270 + 15);
    EXPECT_DOUBLE_EQ(timed[0].StripeHeight, 4 * 270);

    // After a resize the boxes keep their slots and take the new width.
    const CalendarGeometry wider = OneColumn(2078);
    // The vectors still hold the first arrangement, so this also checks that old placements are
    // replaced: with appending, timed[1] would keep its width of 711.
    ArrangeBoxes(table, wider, timed, allDay);
    EXPECT_DOUBLE_EQ(timed[1].Width, 1000);
    EXPECT_DOUBLE_EQ(timed[1].Left, 615 + 60 + 1000);
}

TEST(CalendarBoxes, SlotPassCases)
{
    struct Case {
        const char* name;
        std::vector<OccurrenceRow> rows;
        Slots expected;
    };
    // Rows chained by overlap form one group and share its count, even where two of them never
    // meet. In the reuse case the 10:00 row gets column 1, freed at 10:00, and keeps the count of
    // 3 set by the group's busiest moment. In the case across midnight the 23:00 row lasts until
    // 1:00 and so shares the count of 2 with the next day's rows, while the 0:30 row is expected
    // in column 1 again.
    const Case cases[] = {
        {"touching rows are no group",
         {Timed(0, 9, 0, 10, 0), Timed(0, 10, 0, 11, 0)},
         {{1, 1}, {1, 1}}},
        {"a long row beside short consecutive ones",
         {Timed(0, 8, 0, 12, 0), Timed(0, 8, 30, 9, 0), Timed(0, 9, 0, 10, 0),
          Timed(0, 10, 0, 11, 0)},
         {{1, 2}, {2, 2}, {2, 2}, {2, 2}}},
        {"three at once open three columns",
         {Timed(0, 9, 0, 10, 0), Timed(0, 9, 0, 10, 0), Timed(0, 9, 0, 10, 0)},
         {{1, 3}, {2, 3}, {3, 3}}},
        {"a later row reuses the first free column",
         {Timed(0, 9, 0, 10, 0), Timed(0, 9, 0, 12, 0), Timed(0, 9, 30, 11, 0),
          Timed(0, 10, 0, 10, 30)},
         {{1, 3}, {2, 3}, {3, 3}, {1, 3}}},
        {"a new group starts after the last end",
         {Timed(0, 9, 0, 10, 0), Timed(0, 9, 30, 10, 30), Timed(0, 11, 0, 12, 0)},
         {{1, 2}, {2, 2}, {1, 1}}},
        {"other days do not overlap",
         {Timed(0, 9, 0, 10, 0), Timed(1, 9, 0, 10, 0)},
         {{1, 1}, {1, 1}}},
        {"three all-day rows of one day",
         {AllDay(2), AllDay(2), AllDay(2), AllDay(3)},
         {{1, 3}, {2, 3}, {3, 3}, {1, 1}}},
        {"an all-day row inside a timed group keeps its own count",
         {Timed(0, 23, 0, 25, 0), AllDay(1), Timed(1, 0, 30, 2, 0), Timed(1, 0, 45, 1, 0)},
         {{1, 2}, {1, 1}, {1, 2}, {2, 2}}},
        {"all-day rows keep apart from the timed columns",
         {AllDay(0), AllDay(0), Timed(0, 9, 0, 10, 0), Timed(0, 9, 30, 10, 30)},
         {{1, 2}, {2, 2}, {1, 2}, {2, 2}}},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(SlotsOf(TableOf(c.rows)), c.expected) << c.name;
}

TEST(CalendarBoxes, AllDayBoxesShareTheStrip)
{
    // Three rows of one day get slots 1 to 3, so each is (1578 - 78) / 3 = 500 wide and stands 500
    // further right than the one before. They fill the strip from 420 down to the top of the grid.
    const OccurrenceTable table = TableOf({AllDay(0), AllDay(0), AllDay(0)});
    const CalendarGeometry g = OneColumn(1578);
    std::vector<BoxPlacement> timed, allDay;
    ArrangeBoxes(table, g, timed, allDay);
    ASSERT_EQ(allDay.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(allDay[static_cast<std::size_t>(k)].Width, 500);
        EXPECT_DOUBLE_EQ(allDay[static_cast<std::size_t>(k)].Left, 615 + 60 + k * 500);
        EXPECT_DOUBLE_EQ(allDay[static_cast<std::size_t>(k)].Top, 420);
        EXPECT_DOUBLE_EQ(allDay[static_cast<std::size_t>(k)].Height, g.GridTopOffset - 420);
    }
}

TEST(CalendarBoxes, StatusGlyphsPrefixTheSubject)
{
    EXPECT_EQ(AddStatusGlyphs("Dentist", false, false, false, false), "Dentist");
    // A subject holding two blanks has no prefix without a glyph.
    EXPECT_EQ(AddStatusGlyphs("a  b", false, false, false, false), "a  b");
    // Marks keep a fixed order and close up when one is unset: the first and third flags give
    // "AC", then two blanks.
    EXPECT_EQ(AddStatusGlyphs("Dentist", true, false, true, false), "AC  Dentist");
    const QString all = AddStatusGlyphs("Dentist", true, true, true, true);
    EXPECT_EQ(all, "ABCG  Dentist");
    EXPECT_EQ(all.indexOf("Dentist"), 6); // character 7
    // A masked private box: its alarm and private marks and nothing else.
    EXPECT_EQ(AddStatusGlyphs(QString(), true, true, false, false), "AB  ");
    const auto glyphs = StatusGlyphsOf(true, true, true, true);
    ASSERT_EQ(glyphs.size(), 4u);
    EXPECT_EQ(glyphs[0].Colour, QColor(255, 0, 0));
    EXPECT_EQ(glyphs[1].Colour, QColor(255, 0, 0));
    EXPECT_EQ(glyphs[2].Colour, QColor(0, 0, 255));
    // Windows packs red in the lowest byte and blue in the third, so 0xC00000 is a dark blue, not
    // a red.
    EXPECT_EQ(WindowsColour(0xC00000), QColor(0, 0, 0xC0));
}
