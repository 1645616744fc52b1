/*
 * Draws many values from the random helpers and checks the range of each draw, then judges the
 * spread by a mean, a largest value or the set of values seen. No fixed seed is set, so those
 * spread checks rest on the number of draws: fewer draws or tighter limits can make them fail by
 * chance. The scaling to a range is also tested with given fractions, since its extremes hardly
 * ever come up by themselves.
 */
#include "storage/RandomValues.h"

#include "storage/Hashes.h"

#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace kv;

TEST(RandomValues, DrawsStayBelowOneEvenAsFloat)
{
    double sum = 0;
    for (int i = 0; i < 20000; ++i) {
        const double draw = RandomDraw();
        ASSERT_GE(draw, 0.0);
        ASSERT_LT(draw, 1.0);
        // A double just below 1, such as 1 - 2^-30, becomes exactly 1 when narrowed to float, so
        // the check on the double does not cover this one.
        ASSERT_LT(static_cast<float>(draw), 1.0f);
        sum += draw;
    }
    // The mean of 20000 even draws has a standard deviation of about 0.002, so the tolerance is
    // some ten times that.
    EXPECT_NEAR(sum / 20000, 0.5, 0.02);
}

TEST(RandomValues, ReseedGivesFreshDraws)
{
    std::set<double> seen;
    for (int i = 0; i < 50; ++i) {
        ReseedRandomDraw();
        seen.insert(RandomDraw());
    }
    // At least 46 of the 50 draws must differ, which leaves room for a few repeats.
    EXPECT_GT(seen.size(), 45u);
}

TEST(RandomValues, Random32AndRandomLongRanges)
{
    std::int32_t largest = 0;
    for (int i = 0; i < 20000; ++i) {
        const double fraction = Random32();
        ASSERT_GE(fraction, 0.0);
        // Unlike RandomDraw, the fraction 1 itself is allowed here.
        ASSERT_LE(fraction, 1.0);
        const std::int32_t value = RandomLong();
        ASSERT_GE(value, 0);
        largest = std::max(largest, value);
    }
    EXPECT_GT(largest, 1 << 30); // the top bit of the 31 is drawn too
}

TEST(RandomValues, InRangeKeepsWithinBothBounds)
{
    std::set<std::int32_t> zeroOne, small;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(RandomInRange(5, 5), 5);
        const std::int32_t bit = RandomInRange(0, 1);
        ASSERT_TRUE(bit == 0 || bit == 1) << bit;
        zeroOne.insert(bit);
        // Bounds in the wrong order count as the same range, so -3 to 3 gives the seven values
        // expected below.
        const std::int32_t v = RandomInRange(3, -3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        small.insert(v);
        RandomInRange(INT32_MIN, INT32_MAX); // the widest span must not overflow
    }
    EXPECT_EQ(zeroOne.size(), 2u);
    EXPECT_EQ(small.size(), 7u);
}

// Random32 reaches exactly 1 once in 2^31 draws; the scaling must still stay in range.
TEST(RandomValues, ScaleToRangeClampsTheFractionOne)
{
    // The range 0 to 9 has ten values: 0.5 * 10 gives 5 and 0.99999 * 10 is cut to 9, but 1.0 * 10
    // gives 10 and must be brought back to 9. The full range has 2^32 values, more than an int32
    // can count.
    struct Case {
        std::int32_t lower, upper;
        double fraction;
        std::int32_t expected;
    } cases[] = {{0, 1, 1.0, 1},
                 {5, 5, 1.0, 5},
                 {0, 9, 0.0, 0},
                 {0, 9, 0.99999, 9},
                 {0, 9, 0.5, 5},
                 {-10, -1, 1.0, -1},
                 {9, 0, 0.0, 0},
                 {INT32_MIN, INT32_MAX, 1.0, INT32_MAX},
                 {INT32_MIN, INT32_MAX, 0.0, INT32_MIN}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaleToRange(c.lower, c.upper, c.fraction), c.expected)
            << c.lower << ".." << c.upper << " @ " << c.fraction;
}

TEST(RandomValues, ByteStringsHaveTheirLengths)
{
    EXPECT_EQ(RandomByteString(0), "");
    // A negative length acts like 0 and must not turn into a huge unsigned size.
    EXPECT_EQ(RandomByteString(-4), "");
    EXPECT_EQ(RandomKeyBlocks(0), "");
    // Three blocks of eight bytes.
    EXPECT_EQ(RandomKeyBlocks(3).size(), 24u);
    EXPECT_EQ(RandomByteString(43).size(), 43u);
    EXPECT_NE(RandomByteString(16), RandomByteString(16));

    std::set<std::size_t> saltLengths;
    for (int i = 0; i < 500; ++i)
        saltLengths.insert(RandomSaltString().size());
    // Comparing whole sets demands that every length from 9 to 16 turns up and no other does.
    EXPECT_EQ(saltLengths, (std::set<std::size_t>{9, 10, 11, 12, 13, 14, 15, 16}));
}

// Draws keep per-thread state and hashing shares nothing; both must hold up under threads.
TEST(RandomValues, DrawsAndHashesFromSeveralThreadsAtOnce)
{
    const ByteString expected = HashString256(QStringLiteral("thread passphrase"));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const double draw = RandomDraw();
                const std::int32_t value = RandomInRange(0, 9);
                // Four reseeds in each thread, while the others are drawing.
                if (i % 50 == 0)
                    ReseedRandomDraw();
                const bool ok = draw >= 0 && draw < 1 && value >= 0 && value <= 9 &&
                                RandomSaltString().size() >= 9 &&
                                HashString256(QStringLiteral("thread passphrase")) == expected;
                // Threads only count failures; the one assertion runs after all have been joined.
                if (!ok)
                    ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(RandomValues, KeyGradeRangeReachesEveryValueAndNoOther)
{
    std::set<std::int32_t> seen;
    for (int i = 0; i < 400; ++i) {
        const std::int32_t value = kv::RandomKeyGradeInRange(8, 5); // bounds swapped
        ASSERT_GE(value, 5);
        ASSERT_LE(value, 8);
        seen.insert(value);
    }
    // 5, 6, 7 and 8 must each turn up within the 400 draws.
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(kv::RandomKeyGradeInRange(7, 7), 7);
    // The whole 32-bit range is one span: no overflow, and draws differ.
    std::set<std::int32_t> wide;
    for (int i = 0; i < 4; ++i)
        wide.insert(kv::RandomKeyGradeInRange(INT32_MIN, INT32_MAX));
    EXPECT_GT(wide.size(), 1u);
}
