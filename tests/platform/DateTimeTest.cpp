/*
 * Checks conversion between date-times and OLE day numbers in both directions, and that the
 * current time is local wall-clock time in a UTC-labelled value.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(DateTime, OleDayNumbers)
{
    // Below zero the fraction still counts forward from midnight: 29 December 1899 at 06:00 is
    // -1.25, not -0.75.
    struct Case {
        QDateTime dt;
        double ole;
    } cases[] = {
        {MakeDateTime(QDate(1899, 12, 30)), 0.0},
        {MakeDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {MakeDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
        {MakeDateTime(QDate(2000, 1, 1)), 36526.0},
        {MakeDateTime(QDate(1992, 1, 1), QTime(18, 0)), 33604.75},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ToOleDate(c.dt), c.ole) << c.dt.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(FromOleDate(c.ole), c.dt) << c.ole;
    }
}

TEST(DateTime, NowIsNaiveLocalTime)
{
    const QDateTime now = NaiveNow();
    EXPECT_EQ(now.timeSpec(), Qt::UTC);
    const QDateTime local = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(MakeDateTime(local.date(), local.time()).secsTo(now)), 2);
}
