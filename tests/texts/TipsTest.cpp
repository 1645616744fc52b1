/*
 * Checks the tip table and the two functions built on it. TipText maps a 1-based number to a text,
 * GetTipText maps a random draw to one of those texts, and SplitTip cuts a text after its first
 * colon into section and hint. The tests share no state and can run in any order.
 */
#include "texts/Tips.h"

#include <QCryptographicHash>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kv;

// The 27 tips joined as "n TAB text LF" and hashed; the digest was taken from the reference texts
// by separate means.
TEST(Tips, WholeTableMatchesReferenceDigest)
{
    QByteArray all;
    for (int n = 1; n <= TipCount; ++n) {
        EXPECT_FALSE(TipText(n).isEmpty()) << n;
        // The digest covers number, tab, UTF-8 text and line feed, so even a changed space or two
        // swapped tips fails here.
        all += QByteArray::number(n) + '\t' + TipText(n).toUtf8() + '\n';
    }
    EXPECT_EQ(QCryptographicHash::hash(all, QCryptographicHash::Sha256).toHex(),
              "0ea350a59f294fa86351a8c7d2a17fe1b2c0322f8792258524bd20565ab2ad2c");
    EXPECT_TRUE(TipText(0).isEmpty());
    EXPECT_TRUE(TipText(28).isEmpty());
}

TEST(Tips, DrawPicksTipByIntegerPart)
{
    // A draw r in [0, 1) selects tip floor(r * 27) + 1: 0.5 gives 13.5, so tip 14, and 1/27 is the
    // border between tips 1 and 2.
    EXPECT_EQ(GetTipText(0.0), TipText(1));
    EXPECT_EQ(GetTipText(1.0 / 27 - 1e-12), TipText(1));
    EXPECT_EQ(GetTipText(1.0 / 27 + 1e-12), TipText(2));
    EXPECT_EQ(GetTipText(0.5), TipText(14));
    // The generator draws single precision; either way the largest draw stays at tip 27.
    EXPECT_EQ(GetTipText(std::nextafter(1.0f, 0.0f)), TipText(27));
    EXPECT_EQ(GetTipText(std::nextafter(1.0, 0.0)), TipText(27));
}

TEST(Tips, DrawOutsideUnitRangeGivesEmptyText)
{
    // 1.0 would land on number 28, while -1e-9 times 27 would truncate to 0 and pass as tip 1
    // unless the sign is tested first. NaN fails every ordered comparison.
    for (double r : {1.0, -1e-9, 2.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()})
        EXPECT_TRUE(GetTipText(r).isEmpty()) << r;
}

TEST(Tips, SplitIntoSectionAndHint)
{
    const auto first = SplitTip(TipText(1));
    // ASSERT leaves the test at once, so an empty result is not dereferenced below.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->section, "CALENDAR:");
    EXPECT_TRUE(first->hint.startsWith("You can switch between different calendar views"));
    EXPECT_TRUE(first->hint.contains("(workday) view,  F3 for week view"));

    const auto compact = SplitTip(TipText(13));
    ASSERT_TRUE(compact);
    EXPECT_EQ(compact->section, "COMPACT DATABASE:");
    EXPECT_TRUE(compact->hint.startsWith("If you do not backup"));

    const auto confidential = SplitTip(TipText(25));
    ASSERT_TRUE(confidential);
    EXPECT_EQ(confidential->section, "CONFIDENTIAL DATA:");
    EXPECT_TRUE(confidential->hint.startsWith("If you copy a stored password"));

    // The second colon of the text stays in the hint.
    const auto twoColons = SplitTip(TipText(6));
    ASSERT_TRUE(twoColons);
    EXPECT_EQ(twoColons->section, "CALENDAR:");
    EXPECT_TRUE(twoColons->hint.contains("Note: recurring events"));
}

TEST(Tips, SplitOfUnusualTexts)
{
    // Empty input yields no result at all, whereas text without a colon yields a result with an
    // empty section.
    EXPECT_FALSE(SplitTip(QString()));

    const auto noColon = SplitTip("plain hint");
    ASSERT_TRUE(noColon);
    EXPECT_EQ(noColon->section, "");
    EXPECT_EQ(noColon->hint, "plain hint");

    const auto colonLast = SplitTip("GENERAL:");
    ASSERT_TRUE(colonLast);
    EXPECT_EQ(colonLast->section, "GENERAL:");
    EXPECT_EQ(colonLast->hint, "");
}

TEST(Tips, SectionsAndEndings)
{
    // Entry n - 1 belongs to tip n. The names omit the colon that SplitTip keeps, so it is
    // appended when comparing.
    const char* sections[TipCount] = {
        "CALENDAR",          "CALENDAR", "CALENDAR", "CALENDAR", "CALENDAR", "CALENDAR",
        "CALENDAR",          "CALENDAR", "CALENDAR", "BACKUP",   "BACKUP",   "BACKUP",
        "COMPACT DATABASE",  "SECURITY", "SECURITY", "SECURITY", "BUDGET",   "SECURITY",
        "CALENDAR",          "CONTACTS", "CONTACTS", "IMPORT",   "TASKS",    "CONTACTS",
        "CONFIDENTIAL DATA", "SECURITY", "GENERAL"};
    for (int n = 1; n <= TipCount; ++n) {
        const QString text = TipText(n);
        EXPECT_EQ(SplitTip(text)->section, QLatin1String(sections[n - 1]) + ':') << n;
        EXPECT_FALSE(text.contains('\r') || text.contains('\n')) << n;
        // The comparison works both ways: tips 14 and 19 must lack the final period, the others
        // must have it.
        EXPECT_EQ(text.endsWith('.'), n != 14 && n != 19) << n;
    }
}
