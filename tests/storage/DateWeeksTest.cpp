// The week and month arithmetic the sections share (MakeDate, WeekOfYear in DateUnits).
#include "storage/DateUnits.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(MakeDate, DayZeroAndOverflowRunIntoTheNeighbours)
{
    EXPECT_EQ(MakeDate(2024, 3, 0), QDate(2024, 2, 29));
    EXPECT_EQ(MakeDate(2023, 13, 0), QDate(2023, 12, 31));
    EXPECT_EQ(MakeDate(2023, 2, 30), QDate(2023, 3, 2));
    EXPECT_EQ(MakeDate(2024, 1, 1), QDate(2024, 1, 1));
}

TEST(WeekOfYear, WeekOneHoldsTheFirstOfJanuary)
{
    struct Case {
        QDate date;
        int firstWeekday; // Sunday-based
        int week;
    };
    const Case cases[] = {
        {{2024, 1, 1}, 2, 1}, // a Monday, weeks from Monday
        {{2024, 1, 7}, 2, 1},    {{2024, 1, 8}, 2, 2}, {{2024, 12, 30}, 2, 53},
        {{2023, 1, 1}, 2, 1}, // a Sunday: week 1 is its own Monday-started week
        {{2023, 1, 2}, 2, 2},    {{2023, 1, 1}, 1, 1}, {{2023, 1, 8}, 1, 2},
        {{2022, 12, 31}, 1, 53},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WeekOfYear(c.date, c.firstWeekday), c.week)
            << c.date.toString(Qt::ISODate).toStdString() << " " << c.firstWeekday;
}
