/*
 * Pins down the conversions between loosely typed values and their text, number, currency and date
 * forms. Currency is a 64-bit integer counting ten-thousandths, so 1.5 is held as 15000, and dates
 * map to days counted from 1899-12-30. Most tests run a table of inputs through a conversion, and
 * several also parse the formatted text back. Refused input shows up as an empty optional or as an
 * error code, depending on the function.
 */
#include "storage/ValueConvert.h"

#include "platform/DateTime.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace kv;

// Trailing zeros are dropped and a leading zero is kept, so 1230 gives 0.123. The two limits
// matter because the smallest value has a magnitude one larger than the largest, so it cannot be
// negated within 64 bits.
TEST(Currency, TextRoundTrip)
{
    struct Case {
        qint64 scaled;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-15000, "-1.5"},
        {1, "0.0001"},
        {-1, "-0.0001"},
        {123456789, "12345.6789"},
        {100000, "10"},
        {-5000, "-0.5"},
        {1230, "0.123"},
        {std::numeric_limits<qint64>::min(), "-922337203685477.5808"},
        {std::numeric_limits<qint64>::max(), "922337203685477.5807"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CurrencyToText(Currency{c.scaled}), c.text);
        const auto parsed = ParseAmount(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->scaled, c.scaled) << c.text;
    }
}

// Digits past the fourth decimal are rounded half to even, looking at all of them: 1.23445 is
// 12344.5 units and goes to 12344, while 1.234451 is just above the half and goes to 12345. The
// range is checked after rounding: 922337203685477.58075 ends in half a unit, rounds up to the
// even neighbour and no longer fits.
TEST(Currency, ParseAmountForms)
{
    struct Case {
        const char* text;
        std::optional<qint64> scaled;
    } cases[] = {
        {" 12 ", 120000},
        {"+3", 30000},
        {"12.", 120000},
        {".25", 2500},
        {"-.5", -5000},
        {"007.10", 71000},
        {"1.23455", 12346}, // past the fourth decimal: halves to even
        {"1.23445", 12344},
        {"1.234451", 12345},
        {"1.23449999", 12345},
        {"0.99995", 10000},
        {"-0.00005", 0},
        {"922337203685477.58075", std::nullopt}, // rounds past the largest amount
        {"922337203685477.5808", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1,5", std::nullopt},
        {"1e3", std::nullopt},
        {"--1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"12 EUR", std::nullopt},
        {"\xd9\xa3", std::nullopt}, // a non-ASCII digit
    };
    for (const auto& c : cases) {
        // UTF-8 is needed for the last case, whose two bytes form one character.
        const auto parsed = ParseAmount(QString::fromUtf8(c.text));
        ASSERT_EQ(parsed.has_value(), c.scaled.has_value()) << c.text;
        if (c.scaled) {
            EXPECT_EQ(parsed->scaled, *c.scaled) << c.text;
        }
    }
}

TEST(Currency, FromAndToDouble)
{
    EXPECT_EQ(CurrencyFromDouble(-1.5).value(), Currency{-15000});
    // 0.12345678 is 1234.5678 units, which rounds to 1235.
    EXPECT_EQ(CurrencyFromDouble(0.12345678).value(), Currency{1235});
    // 1e15 would need 1e19 units, above the 64-bit limit of about 9.22e18.
    EXPECT_EQ(CurrencyFromDouble(1e15).error(), CodecError::Overflow);
    EXPECT_EQ(CurrencyFromDouble(std::numeric_limits<double>::infinity()).error(),
              CodecError::Overflow);
    // Infinity counts as too large, but NaN is no amount at all, hence the different error.
    EXPECT_EQ(CurrencyFromDouble(std::nan("")).error(), CodecError::TypeMismatch);
    EXPECT_DOUBLE_EQ(CurrencyToDouble(Currency{-15000}), -1.5);
}

// QVariant relies on the equality operator of Currency; without one, Qt 6 would report equal
// amounts as different.
TEST(Currency, LivesInVariants)
{
    const QVariant a = QVariant::fromValue(Currency{5});
    EXPECT_EQ(a, QVariant::fromValue(Currency{5}));
    EXPECT_NE(a, QVariant::fromValue(Currency{6}));
    EXPECT_EQ(a.value<Currency>().scaled, 5);
    EXPECT_LT(Currency{-1}, Currency{0});
}

TEST(ValueConvert, GeneralNumbers)
{
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {double(1.0f / 3.0f), "0.333333343267441"},
        {-2.5, "-2.5"},
        {0.0, "0"},
        {1e20, "1e+20"},
        {123456789012345.0, "123456789012345"},
        {0.1, "0.1"},
        {36526.75, "36526.75"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatGeneralNumber(c.value), c.text);
        const auto parsed = ParseGeneralNumber(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed) << c.text;
        // The text holds 15 significant digits, so the third parses back a few last-place units
        // off; this comparison tolerates up to four.
        EXPECT_DOUBLE_EQ(*parsed, c.value) << c.text;
    }
    for (const char* good : {" 2.5 ", "1E+20", ".5", "5.", "+7", "-1e-5"})
        EXPECT_TRUE(ParseGeneralNumber(QString::fromLatin1(good))) << good;
    // Names such as inf and nan are refused, and so are an exponent without digits, a mantissa
    // without digits and 1e999, which exceeds the range of a double.
    for (const char* bad :
         {"", " ", "inf", "nan", "1,5", "0x10", "abc", "1e", "e5", ".", "-", "1 000", "1e999"})
        EXPECT_FALSE(ParseGeneralNumber(QString::fromLatin1(bad))) << bad;
}

TEST(ValueConvert, GeneralDates)
{
    const QDateTime date = MakeDateTime(QDate(1992, 1, 1), QTime(1, 30));
    EXPECT_EQ(FormatGeneralDate(date), "1992-01-01 01:30:00");
    EXPECT_EQ(FormatGeneralDate(QDateTime()), "");
    // A year below 1000 has to be padded to four digits, or the strict parser could not read it
    // back.
    const QDateTime early = MakeDateTime(QDate(100, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(FormatGeneralDate(early), "0100-03-04 05:06:07");
    EXPECT_EQ(ParseGeneralDate(FormatGeneralDate(early)), early);

    // Seconds may be left out and a T may stand for the space, but fields need their full width
    // and the day must exist, so 2024-1-5 and 2024-02-30 both fail.
    struct Case {
        const char* text;
        std::optional<QDateTime> date;
    } cases[] = {
        {"1992-01-01 01:30:00", date},          {" 1992-01-01 01:30 ", date},
        {"1992-01-01T01:30:00", date},          {"1992-01-01", MakeDateTime(QDate(1992, 1, 1))},
        {"2024-02-30", std::nullopt},           {"2024-1-5", std::nullopt},
        {"2024-01-05 25:00", std::nullopt},     {"2024-01-05 10:00:", std::nullopt},
        {"2024-01-05 10:00:00x", std::nullopt}, {"", std::nullopt},
        {"01/05/2024", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseGeneralDate(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed, c.date) << c.text;
        if (parsed) {
            // QDateTime equality compares moments in time, so the UTC setting needs a check of its
            // own.
            EXPECT_EQ(parsed->timeSpec(), Qt::UTC) << c.text;
        }
    }
}

// Values out of range stop at the nearest limit instead of wrapping. 2^40 shows the difference
// clearly: its low 16 bits are all zero, so plain truncation would give 0.
TEST(ValueConvert, WholeNumbersClampToSixteenBits)
{
    const struct {
        qint64 value;
        std::int16_t expected;
    } cases[] = {
        {0, 0},
        {-1, -1},
        {32767, 32767},
        {32768, 32767},
        {-32768, -32768},
        {-32769, -32768},
        {1099511627776, 32767},   // 2^40
        {-1099511627776, -32768}, // -2^40
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToInteger16(c.value), c.expected) << c.value;
}

TEST(ValueConvert, LooseConversions)
{
    EXPECT_EQ(ValueToBoolean(QStringLiteral("true")), true);
    EXPECT_EQ(ValueToBoolean(QStringLiteral("False")), false);
    EXPECT_EQ(ValueToBoolean(QStringLiteral("0")), false);
    EXPECT_EQ(ValueToBoolean(-1), true);
    EXPECT_EQ(ValueToBoolean(QStringLiteral("yes")), std::nullopt);
    EXPECT_EQ(ValueToBoolean(QVariant()), std::nullopt);

    // True becomes -1, not 1.
    EXPECT_EQ(ValueToNumber(true), -1.0);
    EXPECT_EQ(ValueToNumber(QStringLiteral("x")), std::nullopt);
    // 2000-01-01 is day 36526 after 1899-12-30, and 18:00 adds three quarters of a day.
    EXPECT_EQ(ValueToNumber(MakeDateTime(QDate(2000, 1, 1), QTime(18, 0))), 36526.75);
    EXPECT_EQ(ValueToNumber(QTime(6, 0)), 0.25);

    EXPECT_EQ(ValueToCurrency(QStringLiteral("-1.5")).value(), Currency{-15000});
    // Exponents are accepted here although ParseAmount refuses them: 1000 times 10000 units.
    EXPECT_EQ(ValueToCurrency(QStringLiteral("1e3")).value(), Currency{10000000});
    // The largest whole amount that fits: one more, as in the next check, would need
    // 9223372036854780000 units, past the limit of 9223372036854775807.
    EXPECT_EQ(ValueToCurrency(qlonglong(922337203685477LL)).value().scaled,
              922337203685477LL * 10000);
    EXPECT_EQ(ValueToCurrency(qlonglong(922337203685478LL)).error(), CodecError::Overflow);
    EXPECT_EQ(ValueToCurrency(QStringLiteral("99999999999999999999")).error(),
              CodecError::Overflow);
    EXPECT_EQ(ValueToCurrency(QStringLiteral("abc")).error(), CodecError::TypeMismatch);
    EXPECT_EQ(ValueToCurrency(QVariant()).error(), CodecError::TypeMismatch);

    // A time without a date lands on day zero. The reverse of ValueToNumber is not offered for
    // plain numbers, so 12.5 gives no date.
    EXPECT_EQ(ValueToDate(QTime(6, 0)), MakeDateTime(QDate(1899, 12, 30), QTime(6, 0)));
    EXPECT_EQ(ValueToDate(12.5), std::nullopt);

    // Only a null variant and a string without characters count as empty; false, 0 and a single
    // space are real values.
    EXPECT_TRUE(IsEmptyValue(QVariant()));
    EXPECT_TRUE(IsEmptyValue(QString()));
    EXPECT_TRUE(IsEmptyValue(QStringLiteral("")));
    EXPECT_FALSE(IsEmptyValue(false));
    EXPECT_FALSE(IsEmptyValue(0));
    EXPECT_FALSE(IsEmptyValue(QStringLiteral(" ")));
}
