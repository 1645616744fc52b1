/*
 * Checks the byte forms in which integers, money and floating-point values are stored, and the
 * errors given for values that have none. Bytes run from the lowest to the highest and are
 * compared as hex text. Calls that can fail return a result object; its value() throws on failure,
 * so ok() or error() is looked at first where failure is possible. The later tests cover minute
 * counts from 1 January 1992: their conversion to and from dates, their split into day, hour and
 * minute, and the rule that an end on the next day shows as 24:00.
 */
#include "storage/Encodings.h"

#include "platform/DateTime.h"
#include "storage/BaseDates.h"
#include "support/TestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// The base is midnight, so BasePlus(-30) is 23:59:30 on the day before.
QDateTime BasePlus(qint64 seconds)
{
    return MakeDateTime(MinuteBaseDate).addSecs(seconds);
}

} // namespace

TEST(Encodings, NumberToBytesForms)
{
    // The value is first rounded to a whole number, halves to even, and then cut to its low bytes
    // without an error: 70000 is 0x11170, so two bytes keep 0x1170, which reads back as 4464. True
    // counts as -1, hence all bits set.
    struct Case {
        QVariant value;
        int width;
        const char* bytes;
    } cases[] = {
        {-1, 2, "FF FF"},
        {2.5, 2, "02 00"}, // halves go to the even neighbour
        {3.5, 2, "04 00"},
        {-2.5, 2, "FE FF"},
        {-0.4, 2, "00 00"},
        {70000, 2, "70 11"}, // stored modulo 2^16
        {7, 4, "07 00 00 00"},
        {2147483647, 4, "FF FF FF 7F"},
        {-2147483647, 4, "01 00 00 80"},
        {255, 1, "FF"},
        {true, 2, "FF FF"},
        {false, 2, "00 00"},
        {QStringLiteral(" 12 "), 1, "0C"},
        {QStringLiteral("-3.5"), 2, "FC FF"},
        {QVariant::fromValue(Currency{25000}), 2, "02 00"},
        {QVariant::fromValue(Currency{-35000}), 2, "FC FF"},
        {qlonglong(-32768), 2, "00 80"},
        {2147483646.5, 4, "FE FF FF 7F"},
    };
    for (const auto& c : cases) {
        const auto bytes = NumberToBytes(c.value, c.width);
        ASSERT_TRUE(bytes.ok()) << c.value.toString().toStdString();
        EXPECT_EQ(ToHex(bytes.value()), c.bytes) << c.value.toString().toStdString();
    }
    EXPECT_EQ(StringToLong(NumberToBytes(70000, 2).value()).value(), 4464);
}

TEST(Encodings, NumberToBytesFailures)
{
    // The 32-bit range is checked after rounding, so 2147483647.5 becomes 2^31 and fails. The
    // lower limit is -2147483647; -2^31 fails although four bytes could hold it. Numeric text that
    // is too large is an overflow, while other text, an empty variant and NaN are type mismatches.
    struct Case {
        QVariant value;
        int width;
        CodecError error;
    } cases[] = {
        {qlonglong(2147483648LL), 4, CodecError::Overflow},
        {qlonglong(-2147483648LL), 4, CodecError::Overflow},
        {2147483647.5, 4, CodecError::Overflow}, // rounds up to 2^31
        {uint(4000000000u), 4, CodecError::Overflow},
        {std::numeric_limits<double>::infinity(), 4, CodecError::Overflow},
        {QVariant::fromValue(Currency{std::numeric_limits<qint64>::min()}), 4,
         CodecError::Overflow},
        {QStringLiteral("3000000000"), 4, CodecError::Overflow},
        {QStringLiteral("12abc"), 2, CodecError::TypeMismatch},
        {QVariant(), 2, CodecError::TypeMismatch},
        {std::numeric_limits<double>::quiet_NaN(), 2, CodecError::TypeMismatch},
        {7, 0, CodecError::InvalidArgument},
        {7, 5, CodecError::InvalidArgument},
    };
    for (const auto& c : cases) {
        const auto bytes = NumberToBytes(c.value, c.width);
        ASSERT_FALSE(bytes.ok()) << c.value.toString().toStdString();
        EXPECT_EQ(bytes.error(), c.error) << c.value.toString().toStdString();
    }
}

TEST(Encodings, ReadingIntegerForms)
{
    // The top bit of the last byte is the sign at any length from one to four: C8 is 200 and reads
    // as 200 - 256 = -56.
    struct Case {
        const char* bytes;
        qint32 value;
    } cases[] = {
        {"FF FF", -1},
        {"C8", -56},
        {"7F", 127},
        {"80", -128},
        {"00 80", -32768},
        {"FF 7F", 32767},
        {"FF FF FF 7F", 2147483647},
        {"01 00 00 80", -2147483647},
        {"70 11", 4464},
        {"FF FF FF", -1},
        {"00 00 80", -8388608},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringToLong(Hex(c.bytes)).value(), c.value) << c.bytes;
        EXPECT_EQ(BytesToLong(Hex(c.bytes)).value(), c.value) << c.bytes;
    }

    // The two readers differ above four bytes: StringToLong succeeds with 0, BytesToLong reports
    // an error. Empty input is an error in both.
    EXPECT_EQ(StringToLong(Hex("01 02 03 04 05")).value(), 0);
    EXPECT_EQ(BytesToLong(Hex("01 02 03 04 05")).error(), CodecError::OutOfRange);
    EXPECT_EQ(StringToLong("").error(), CodecError::OutOfRange);
    EXPECT_EQ(BytesToLong("").error(), CodecError::OutOfRange);
    // The pattern of -2^31 is refused here just as NumberToBytes refuses the number.
    EXPECT_EQ(StringToLong(Hex("00 00 00 80")).error(), CodecError::Overflow);
}

TEST(Encodings, UncheckedFailureThrows)
{
    const auto result = StringToLong(Hex("00 00 00 80"));
    EXPECT_THROW((void)result.value(), CodecFailure);
    EXPECT_EQ(result.valueOr(42), 42);
}

TEST(Encodings, CurrencyForm)
{
    EXPECT_EQ(ToHex(CurrencyToBytes(Currency{-15000})), "68 C5 FF FF FF FF FF FF");
    EXPECT_EQ(StringToCurrency(Hex("68 C5 FF FF FF FF FF FF")), Currency{-15000});
    EXPECT_EQ(BytesToCurrency(Hex("68 C5 FF FF FF FF FF FF")), Currency{-15000});
    // Seven, nine or no bytes give a zero amount instead of an error, so a zero alone does not
    // prove that eight bytes were read.
    EXPECT_EQ(StringToCurrency(Hex("68 C5 FF FF FF FF FF")), Currency{});
    EXPECT_EQ(StringToCurrency(Hex("68 C5 FF FF FF FF FF FF FF")), Currency{});
    EXPECT_EQ(StringToCurrency(""), Currency{});
    // The extremes would not survive a detour through double, which rounds the largest qint64 up
    // to 2^63.
    for (qint64 v : {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                     qint64(0), qint64(1), qint64(-1), qint64(123456789012345)}) {
        EXPECT_EQ(StringToCurrency(CurrencyToBytes(Currency{v})).scaled, v);
    }
}

TEST(Encodings, FloatEncoderTruncates)
{
    // The 32-bit form drops the surplus fraction bits: the double just below 2 stays below it,
    // where rounding would give 2. A tiny value such as 1E-31 is written as zero, and its sign is
    // lost too.
    struct Case {
        double value;
        int bits;
        const char* bytes;
    } cases[] = {
        {0.1, 32, "CC CC CC 3D"}, // truncated, not rounded to ...CD
        {1.0 / 3.0, 32, "AA AA AA 3E"},
        {-2.5, 32, "00 00 20 C0"},
        {1.0, 32, "00 00 80 3F"},
        {std::nextafter(2.0, 0.0), 32, "FF FF FF 3F"},
        {2.0, 32, "00 00 00 40"},
        {1E-31, 32, "00 00 00 00"},
        {-1E-31, 64, "00 00 00 00 00 00 00 00"},
        {0.0, 32, "00 00 00 00"},
        {0.0, 64, "00 00 00 00 00 00 00 00"},
        {std::numeric_limits<double>::quiet_NaN(), 32, "00 00 00 00"},
        {0.1, 64, "9A 99 99 99 99 99 B9 3F"},
        {-2.5, 64, "00 00 00 00 00 00 04 C0"},
        {3.4028235677973366e38, 32, "FF FF 7F 7F"}, // above the largest float, same exponent
    };
    for (const auto& c : cases) {
        const auto bytes = FloatToBytes(c.value, c.bits);
        ASSERT_TRUE(bytes.ok()) << c.value;
        EXPECT_EQ(ToHex(bytes.value()), c.bytes) << c.value << " in " << c.bits;
    }

    EXPECT_EQ(FloatToBytes(3.5e38, 32).error(), CodecError::Overflow);
    EXPECT_EQ(FloatToBytes(-std::numeric_limits<double>::infinity(), 64).error(),
              CodecError::Overflow);
    EXPECT_EQ(FloatToBytes(1.0, 16).error(), CodecError::InvalidArgument);
    EXPECT_TRUE(FloatToBytes(std::numeric_limits<double>::max(), 64).ok());
}

// The encoder against the bit patterns themselves: a binary64 value is written unchanged, and
// the binary32 form keeps the top 23 of its 52 fraction bits.
TEST(Encodings, FloatEncoderMatchesBitPatterns)
{
    std::mt19937_64 random(20240611);
    // 2^-99 is about 1.58E-30. A lower bound could produce values such as 1E-31, which are written
    // as zero, and the 64-bit comparison would fail because it runs before the skip.
    std::uniform_real_distribution<double> exponent(-99.0, 127.0);
    for (int i = 0; i < 20000; ++i) {
        const double sign = (random() & 1) ? -1.0 : 1.0;
        const double value =
            sign * std::pow(2.0, exponent(random)) * (1.0 + (random() % 1000) / 997.0);
        quint64 bits64 = 0;
        std::memcpy(&bits64, &value, 8);

        const auto wide = FloatToBytes(value, 64);
        ASSERT_TRUE(wide.ok());
        quint64 written = 0;
        // Plain char may be signed; without the cast a byte such as CC would be sign-extended and
        // set all the higher bits.
        for (int b = 0; b < 8; ++b)
            written |= quint64(static_cast<unsigned char>(wide.value()[b])) << (8 * b);
        ASSERT_EQ(written, bits64) << value;
        ASSERT_EQ(TextToFloat(wide.value()).value(), value);

        // The random factor reaches 1 + 999 / 997, so with an exponent near 127 a value can pass
        // 2^128, where binary32 ends.
        if (std::fabs(value) < 1E-30 || std::fabs(value) >= 3.4e38)
            continue;
        const quint64 exponent64 = (bits64 >> 52) & 0x7FF;
        // The exponent bias changes from 1023 to 127 and the fraction loses its low 52 - 23 = 29
        // bits. For -2.5 the exponent 1024 becomes 128 and the result is C0200000. The unsigned
        // subtraction may wrap, but adding 127 brings it back: 924 - 1023 + 127 = 28.
        const quint32 expected = quint32((bits64 >> 63) << 31) |
                                 quint32((exponent64 - 1023 + 127) << 23) |
                                 quint32((bits64 & ((quint64(1) << 52) - 1)) >> 29);
        const auto narrow = FloatToBytes(value, 32);
        ASSERT_TRUE(narrow.ok());
        quint32 narrowBits = 0;
        for (int b = 0; b < 4; ++b)
            narrowBits |= quint32(static_cast<unsigned char>(narrow.value()[b])) << (8 * b);
        ASSERT_EQ(narrowBits, expected) << value;
        float asFloat = 0;
        std::memcpy(&asFloat, &expected, 4);
        ASSERT_EQ(TextToFloat(narrow.value()).value(), double(asFloat));
        // Cutting off fraction bits moves a value toward zero, so its magnitude cannot grow.
        ASSERT_LE(std::fabs(double(asFloat)), std::fabs(value));
    }
}

TEST(Encodings, FloatDecoders)
{
    EXPECT_EQ(TextToFloat(Hex("00 00 00 00")).value(), 0.0);
    EXPECT_EQ(BytesToFloat(Hex("00 00 00 00")).value(), "0");
    EXPECT_EQ(TextToFloat(Hex("00 00 00 00 00 00 00 00")).value(), 0.0);
    EXPECT_EQ(BytesToFloat(Hex("AB AA AA 3E")).value(), "0.333333343267441");
    EXPECT_EQ(BytesToFloat(Hex("00 00 20 C0")).value(), "-2.5");
    EXPECT_EQ(TextToFloat(Hex("FF FF 7F 7F")).value(), 3.4028234663852886e38);
    // Patterns the encoder never writes still read as numbers, except past the double range.
    EXPECT_EQ(TextToFloat(Hex("00 00 80 7F")).value(), std::ldexp(1.0, 128));
    // Zero needs all bits clear. Otherwise an exponent field of 0 is read like any other, with the
    // implied leading 1, so the sign bit alone is -2^(0 - 127). In the same way a field of 255
    // gave 2^128 above, not infinity.
    EXPECT_EQ(TextToFloat(Hex("00 00 00 80")).value(), -std::ldexp(1.0, -127));
    EXPECT_EQ(TextToFloat(Hex("00 00 00 00 00 00 F0 7F")).error(), CodecError::Overflow);
    for (const char* bad : {"", "00", "00 00 00", "00 00 00 00 00"})
        EXPECT_EQ(TextToFloat(Hex(bad)).error(), CodecError::InvalidArgument) << bad;
    EXPECT_FALSE(BytesToFloat(Hex("00 00 00 00 00 00")).ok());
}

TEST(Encodings, MinuteCountsOfDates)
{
    // Seconds are dropped by rounding down, not toward zero: 61 seconds before the base gives -2.
    // A value that is no date gives 0, the same count as the base minute itself.
    struct Case {
        QVariant value;
        qint32 minutes;
    } cases[] = {
        {BasePlus(90 * 60), 90},
        {BasePlus(119), 1},  // seconds dropped
        {BasePlus(-30), -1}, // before the base: back to the start of its minute
        {BasePlus(-60), -1},
        {BasePlus(-61), -2},
        {QDate(1992, 1, 2), 1440},
        {MakeDateTime(QDate(1991, 12, 31), QTime(10, 15)), -1440 + 615},
        {QStringLiteral("1992-01-01 01:30:00"), 90},
        {QStringLiteral("not a date"), 0},
        {33604.5, 0}, // a plain number is not a date
        {QVariant(), 0},
    };
    for (const auto& c : cases) {
        const auto minutes = DateToMinutes(c.value);
        ASSERT_TRUE(minutes.ok()) << c.value.toString().toStdString();
        EXPECT_EQ(minutes.value(), c.minutes) << c.value.toString().toStdString();
    }
    EXPECT_EQ(DateToMinutes(QDate(9999, 12, 31)).error(), CodecError::Overflow);
    // A local-time value counts by its wall-clock fields, like every naive date.
    EXPECT_EQ(DateToMinutes(QDateTime(QDate(1992, 1, 1), QTime(1, 30), Qt::LocalTime)).value(), 90);
}

TEST(Encodings, DatesOfMinuteCounts)
{
    EXPECT_EQ(MinutesToDate(90).value(), MakeDateTime(MinuteBaseDate, QTime(1, 30)));
    EXPECT_EQ(MinutesToDate(-1).value(), MakeDateTime(QDate(1991, 12, 31), QTime(23, 59)));
    EXPECT_EQ(MinutesToDate(std::numeric_limits<qint32>::max()).value().date().year(), 6075);
    // The smallest count lies some 4083 years before 1992, ahead of year 1, and is refused, while
    // the largest is accepted.
    EXPECT_EQ(MinutesToDate(std::numeric_limits<qint32>::min()).error(), CodecError::OutOfRange);
    // The time has no seconds, since the minute count would lose them and the date would not come
    // back equal.
    for (const QDate& d : {CalendarMinDate, CalendarMaxDate, QDate(2024, 2, 29)}) {
        const QDateTime date = MakeDateTime(d, QTime(13, 37));
        EXPECT_EQ(MinutesToDate(DateToMinutes(date).value()).value(), date);
    }
}

TEST(Encodings, MinuteSplitting)
{
    // The split rounds the day down, so hour and minute stay non-negative before the base: -1441
    // is day -2 with 1439 minutes left, which is 23:59.
    struct Case {
        qint32 m;
        int hour, minute;
        qint32 day;
    } cases[] = {
        {0, 0, 0, 0},     {1439, 23, 59, 0}, {1440, 0, 0, 1},     {1441 + 600, 10, 1, 1},
        {-1, 23, 59, -1}, {-1440, 0, 0, -1}, {-1441, 23, 59, -2}, {-2 * 1440 + 61, 1, 1, -2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HourOfMinutes(c.m), c.hour) << c.m;
        EXPECT_EQ(MinuteOfMinutes(c.m), c.minute) << c.m;
        EXPECT_EQ(DayOfMinutes(c.m), c.day) << c.m;
        EXPECT_EQ(DayStartMinutes(c.m), qint64(c.day) * 1440) << c.m;
    }
    EXPECT_EQ(HourText(7 * 60), "07");
    EXPECT_EQ(MinuteText(7), "07");
    // This day starts at -2147484960, below the 32-bit range, so the result has to be 64 bits
    // wide.
    EXPECT_EQ(DayStartMinutes(std::numeric_limits<qint32>::min()), -1491309LL * 1440);
}

TEST(Encodings, SpanOfADayEndsAt24)
{
    const qint32 day = 12000;
    // 10:00 to 10:30 of the next day: shown as 24:00, end moved to the next day's midnight.
    qint32 end = (day + 1) * 1440 + 630;
    const qint32 start = day * 1440 + 600;
    // The call also writes to end, moving it back to midnight. The next two calls receive the
    // moved end and must still show 24:00, not 00:00.
    EXPECT_EQ(EndHourOf(start, end), 24);
    EXPECT_EQ(EndHourText(start, end), "24");
    EXPECT_EQ(EndMinuteText(start, end), "00");
    EXPECT_EQ(end, (day + 1) * 1440);

    qint32 end2 = (day + 1) * 1440 + 630;
    EXPECT_EQ(EndMinuteOf(start, end2), 0);
    EXPECT_EQ(end2, (day + 1) * 1440);
    qint32 end3 = (day + 1) * 1440 + 630;
    EXPECT_EQ(MinuteIndex(start, end3, 15), 0);
    EXPECT_EQ(end3, (day + 1) * 1440);

    // Midnight to 23:59 of the same day: the end as it is.
    const qint32 midnight = day * 1440;
    qint32 late = midnight + 1439;
    EXPECT_EQ(EndHourText(midnight, late), "23");
    EXPECT_EQ(EndMinuteText(midnight, late), "59");
    EXPECT_EQ(late, midnight + 1439);
    // The index counts whole steps within the hour: 59 / 15 = 3. The calls below show that a step
    // of zero or less gives 0 instead of being divided by.
    EXPECT_EQ(MinuteIndex(midnight, late, 15), 3);
    EXPECT_EQ(HourIndex(midnight + 10 * 60 + 45, 15), 3);
    EXPECT_EQ(HourIndex(midnight + 45, 0), 0);
    EXPECT_EQ(MinuteIndex(midnight, late, -5), 0);

    // Exactly one day is already the span rule; extreme counts do not overflow.
    qint32 oneDay = midnight + 1440 + 5;
    EXPECT_EQ(EndHourText(midnight + 5, oneDay), "24");
    // The span between the extremes is 2^32 - 1 and does not fit 32 bits. The end moves to the
    // midnight that starts its own day, 1491308 * 1440 = 2147483520.
    qint32 far = std::numeric_limits<qint32>::max();
    EXPECT_EQ(EndMinuteOf(std::numeric_limits<qint32>::min(), far), 0);
    EXPECT_EQ(far, qint64(std::numeric_limits<qint32>::max()) / 1440 * 1440);
}

TEST(Encodings, TimeToMinutesRoundsHalvesToEven)
{
    // Unlike DateToMinutes, this rounds the seconds: 00:00:30 is 0.5 and gives 0, 00:01:30 is 1.5
    // and gives 2. A time late in the last minute gives 1440, so the result can be one past the
    // day's last minute.
    struct Case {
        QTime time;
        int minutes;
    } cases[] = {
        {QTime(23, 59, 40), 1440}, {QTime(0, 0, 30), 0},          {QTime(0, 1, 30), 2},
        {QTime(0, 0, 29), 0},      {QTime(12, 0, 31), 721},       {QTime(0, 0), 0},
        {QTime(23, 59, 29), 1439}, {QTime(10, 30, 29, 999), 630},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeToMinutes(c.time), c.minutes) << c.time.toString().toStdString();
        EXPECT_EQ(TimeToMinutes(MakeDateTime(QDate(2020, 5, 5), c.time)), c.minutes);
    }
    EXPECT_EQ(TimeToMinutes(QTime()), 0);
}

TEST(Encodings, NullToString)
{
    EXPECT_EQ(NullToString(QVariant()), "");
    EXPECT_EQ(NullToString(QString()), "");
    EXPECT_EQ(NullToString(QStringLiteral("abc")), "abc");
    EXPECT_EQ(NullToString(5), "5");
    EXPECT_EQ(NullToString(-2.5), "-2.5");
    EXPECT_EQ(NullToString(true), "True");
    EXPECT_EQ(NullToString(QVariant::fromValue(Currency{-15000})), "-1.5");
    // DateToMinutes accepts text in this form; the same string gives 90 there.
    EXPECT_EQ(NullToString(BasePlus(90 * 60)), "1992-01-01 01:30:00");
    EXPECT_EQ(NullToString(QDateTime()), "");
}
