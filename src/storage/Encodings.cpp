/*
 * Converts numbers, amounts and floats to and from little-endian bytes, and dates to and from
 * minute counts that it also splits into days, hours and minutes. Encoders build a 64-bit pattern
 * that LittleEndian cuts to the width; decoders reassemble it with LittleEndianBits and then
 * restore the sign. Values that do not fit come back as a CodecError, while some unusable input,
 * such as a non-date, gives zero instead. The helpers for the end minute share EndMinuteOf, which
 * can change the caller's end, so the end hour has to be taken first.
 */
#include "storage/Encodings.h"

#include "platform/DateTime.h"
#include "storage/BaseDates.h"
#include "storage/FloorDivision.h"
#include "storage/ValueConvert.h"

#include <cmath>
#include <cstdint>

namespace kv {
namespace {

constexpr qint64 kTwoTo31 = qint64(1) << 31;
constexpr qint64 kMinutesPerDay = 1440;

// A whole number rounded half to even, before the width is applied.
CodecResult<qint64> RoundedWhole(const QVariant& value)
{
    // Amounts are rounded in integer arithmetic, with no detour through a double. 2.5 leaves a
    // rest of exactly half and an even 2, so it stays 2; -3.5 has an odd -3 and becomes -4.
    if (value.metaType() == QMetaType::fromType<Currency>()) {
        const qint64 scaled = value.value<Currency>().scaled;
        qint64 whole = scaled / Currency::Scale;
        const qint64 rest = scaled % Currency::Scale;
        const qint64 half = Currency::Scale / 2;
        if (rest > half || (rest == half && whole % 2 != 0))
            ++whole;
        else if (rest < -half || (rest == -half && whole % 2 != 0))
            --whole;
        return whole;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        // Not range-checked here; NumberToBytes does that for the signed types.
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Checked before the cast, because the largest 64-bit values would turn negative and pass
        // the caller's range check.
        if (u >= static_cast<qulonglong>(kTwoTo31))
            return CodecError::Overflow;
        return static_cast<qint64>(u);
    }
    default:
        break;
    }
    const auto number = ValueToNumber(value);
    if (!number)
        return CodecError::TypeMismatch;
    // The default rounding mode rounds halves to the even neighbour.
    const double rounded = std::nearbyint(*number);
    // Written as a negated comparison so that NaN fails too; the cast below is defined only for a
    // value in range.
    if (!(std::fabs(rounded) < static_cast<double>(kTwoTo31)))
        return CodecError::Overflow;
    return static_cast<qint64>(rounded);
}

ByteString LittleEndian(quint64 bits, int width)
{
    ByteString bytes(static_cast<std::size_t>(width), '\0');
    // Bytes above the width are simply not written: 258 in 2 bytes is 02 01, in 1 byte 02.
    for (int i = 0; i < width; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

quint64 LittleEndianBits(std::string_view bytes)
{
    quint64 bits = 0;
    // The unsigned char step stops bytes from 80 up being sign-extended over the higher bits.
    // Callers pass at most 8 bytes, which keeps the shift below 64.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bits |= static_cast<quint64>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return bits;
}

// The exponent is stored with the bias added, and the leading 1 of the fraction is implied, not
// stored.
struct FloatLayout {
    int fractionBits;
    int bias;
    int maxExponentField; // the largest field of a finite number
};

constexpr FloatLayout kBinary32{23, 127, 254};
constexpr FloatLayout kBinary64{52, 1023, 2046};

QString TwoDigits(qint64 value)
{
    return QString::number(value).rightJustified(2, u'0');
}

QDateTime MinuteBase()
{
    return MakeDateTime(MinuteBaseDate);
}

} // namespace

CodecResult<ByteString> NumberToBytes(const QVariant& value, int width)
{
    if (width < 1 || width > 4)
        return CodecError::InvalidArgument;
    const auto whole = RoundedWhole(value);
    if (!whole)
        return whole.error();
    // The range is tested before the width is applied, so 70000 in 2 bytes is cut while 2^31 fails
    // at any width. -2^31 is refused as well, matching BytesToLong.
    if (whole.value() >= kTwoTo31 || whole.value() <= -kTwoTo31)
        return CodecError::Overflow;
    // The low bytes of a two's complement number are those of the negated magnitude.
    return LittleEndian(static_cast<quint64>(whole.value()), width);
}

CodecResult<qint32> BytesToLong(std::string_view bytes)
{
    if (bytes.empty() || bytes.size() > 4)
        return CodecError::OutOfRange;
    const int width = static_cast<int>(bytes.size());
    const qint64 bits = static_cast<qint64>(LittleEndianBits(bytes));
    const bool negative = static_cast<unsigned char>(bytes.back()) >= 0x80;
    if (!negative)
        return static_cast<qint32>(bits);
    // Subtracting 2^(8 x width) restores the sign: FF alone is 255 - 256 = -1, and FE FF is 65534
    // - 65536 = -2.
    const qint64 value = bits - (qint64(1) << (8 * width));
    if (value < -(kTwoTo31 - 1))
        return CodecError::Overflow;
    return static_cast<qint32>(value);
}

CodecResult<qint32> StringToLong(std::string_view bytes)
{
    if (bytes.size() >= 5)
        return 0;
    return BytesToLong(bytes);
}

ByteString CurrencyToBytes(Currency amount)
{
    return LittleEndian(static_cast<quint64>(amount.scaled), 8);
}

Currency BytesToCurrency(std::string_view bytes)
{
    if (bytes.size() != 8)
        return Currency{};
    return Currency{static_cast<qint64>(LittleEndianBits(bytes))};
}

Currency StringToCurrency(std::string_view bytes)
{
    return BytesToCurrency(bytes);
}

CodecResult<ByteString> FloatToBytes(double value, int bits)
{
    if (bits != 32 && bits != 64)
        return CodecError::InvalidArgument;
    const FloatLayout& layout = bits == 32 ? kBinary32 : kBinary64;
    const int width = bits / 8;
    // Negative zero ends here too and loses its sign.
    if (std::isnan(value) || std::fabs(value) < 1E-30)
        return ByteString(static_cast<std::size_t>(width), '\0');
    if (std::isinf(value))
        return CodecError::Overflow;

    // frexp splits exactly: magnitude = m * 2^e with m in [0.5, 1), so floor(log2) is e - 1
    // with no rounding trouble next to powers of two.
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);
    // For -6.5 in 32 bits, m is 0.8125 and e is 3, so the field is 129 and the fraction 0.625 x
    // 2^23. The bytes are 00 00 D0 C0.
    const int exponentField = e - 1 + layout.bias;
    // Truncating the fraction can never carry into the exponent, so testing the field alone is
    // enough.
    if (exponentField > layout.maxExponentField)
        return CodecError::Overflow;
    if (exponentField < 1) // not reachable above the 1E-30 floor; kept out of subnormal forms
        return ByteString(static_cast<std::size_t>(width), '\0');
    // (2m - 1) is exact and so is its scaling; the cast truncates the bits beyond the field.
    const quint64 fraction = static_cast<quint64>(std::ldexp(2.0 * m - 1.0, layout.fractionBits));
    const quint64 sign = value < 0 ? 1 : 0;
    const quint64 pattern = (sign << (bits - 1)) |
                            (static_cast<quint64>(exponentField) << layout.fractionBits) | fraction;
    return LittleEndian(pattern, width);
}

CodecResult<double> TextToFloat(std::string_view bytes)
{
    if (bytes.size() != 4 && bytes.size() != 8)
        return CodecError::InvalidArgument;
    const FloatLayout& layout = bytes.size() == 4 ? kBinary32 : kBinary64;
    const int bits = static_cast<int>(bytes.size()) * 8;
    const quint64 pattern = LittleEndianBits(bytes);
    // Zero needs its own case, since the implied leading 1 below would turn it into a tiny nonzero
    // number.
    if (pattern == 0)
        return 0.0;
    const bool negative = (pattern >> (bits - 1)) & 1;
    const int exponentField = static_cast<int>(
        (pattern >> layout.fractionBits) & ((quint64(1) << (bits - 1 - layout.fractionBits)) - 1));
    const quint64 fraction = pattern & ((quint64(1) << layout.fractionBits) - 1);
    // 00 00 D0 C0 has field 129 and fraction 0.625, giving 1.625 x 2^2 = 6.5 before the sign.
    const double magnitude =
        std::ldexp(1.0 + std::ldexp(static_cast<double>(fraction), -layout.fractionBits),
                   exponentField - layout.bias);
    if (std::isinf(magnitude))
        return CodecError::Overflow;
    return negative ? -magnitude : magnitude;
}

CodecResult<QString> BytesToFloat(std::string_view bytes)
{
    const auto value = TextToFloat(bytes);
    if (!value)
        return value.error();
    return FormatGeneralNumber(value.value());
}

CodecResult<QDateTime> MinutesToDate(qint32 m)
{
    // Widened first, because the seconds of a 32-bit minute count can exceed 32 bits.
    const QDateTime date = MinuteBase().addSecs(static_cast<qint64>(m) * 60);
    const int year = date.date().year();
    if (!date.isValid() || year < 100 || year > 9999)
        return CodecError::OutOfRange;
    return date;
}

CodecResult<qint32> DateToMinutes(const QVariant& value)
{
    const auto date = ValueToDate(value);
    if (!date)
        return 0;
    return DateTimeToMinutes(*date);
}

CodecResult<qint32> DateTimeToMinutes(const QDateTime& date)
{
    if (!date.isValid())
        return 0;
    // The date is rebuilt from its calendar day and clock time, so its own time spec plays no
    // part. Thirty seconds before the base gives -1, not 0.
    const qint64 minutes =
        FloorDiv(MinuteBase().msecsTo(MakeDateTime(date.date(), date.time())), 60000);
    if (minutes < -kTwoTo31 || minutes >= kTwoTo31)
        return CodecError::Overflow;
    return static_cast<qint32>(minutes);
}

int HourOfMinutes(qint32 m)
{
    // Minute -1 wraps to 1439 and so reads as 23:59 of day -1.
    return static_cast<int>(FloorMod(m, kMinutesPerDay) / 60);
}

int MinuteOfMinutes(qint32 m)
{
    return static_cast<int>(FloorMod(m, kMinutesPerDay) % 60);
}

qint32 DayOfMinutes(qint32 m)
{
    return static_cast<qint32>(FloorDiv(m, kMinutesPerDay));
}

qint64 DayStartMinutes(qint32 m)
{
    // The result is 64-bit because the day start of the lowest counts lies below the 32-bit range.
    return FloorDiv(m, kMinutesPerDay) * kMinutesPerDay;
}

int EndHourOf(qint32 start, qint32 end)
{
    // Widened because the distance between two 32-bit counts may not fit 32 bits.
    if (static_cast<qint64>(end) - start >= kMinutesPerDay)
        return 24;
    return HourOfMinutes(end);
}

// With start 600 and end 2100 the span is 1500, so end becomes 1440 and the minute 0. The span is
// then only 840, and EndHourOf would answer 0 instead of 24 if called afterwards.
int EndMinuteOf(qint32 start, qint32& end)
{
    if (static_cast<qint64>(end) - start >= kMinutesPerDay) {
        // end is at least 1440 above a 32-bit start, so its day start fits 32 bits too.
        end = static_cast<qint32>(DayStartMinutes(end));
        return 0;
    }
    return MinuteOfMinutes(end);
}

int HourIndex(qint32 m, int step)
{
    if (step <= 0)
        return 0;
    // The index lies within the hour, not the day: minute 45 with a step of 15 is slot 3.
    return MinuteOfMinutes(m) / step;
}

int MinuteIndex(qint32 start, qint32& end, int step)
{
    // Runs before the step is checked, so end is moved even when the result is 0 for a bad step.
    const int minute = EndMinuteOf(start, end);
    if (step <= 0)
        return 0;
    return minute / step;
}

QString HourText(qint32 m)
{
    return TwoDigits(HourOfMinutes(m));
}

QString EndHourText(qint32 start, qint32 end)
{
    return TwoDigits(EndHourOf(start, end));
}

QString MinuteText(qint32 m)
{
    return TwoDigits(MinuteOfMinutes(m));
}

// May move end as EndMinuteOf does, so EndHourText has to be called before it.
QString EndMinuteText(qint32 start, qint32& end)
{
    return TwoDigits(EndMinuteOf(start, end));
}

int TimeToMinutes(const QDateTime& date)
{
    return TimeToMinutes(date.time());
}

int TimeToMinutes(const QTime& time)
{
    if (!time.isValid())
        return 0;
    const int ms = time.msecsSinceStartOfDay();
    int minutes = ms / 60000;
    const int rest = ms % 60000;
    // 08:30:30 stays at the even 510, while 08:31:30 goes from 511 up to 512.
    if (rest > 30000 || (rest == 30000 && minutes % 2 != 0))
        ++minutes;
    return minutes;
}

QString NullToString(const QVariant& value)
{
    return ValueText(value);
}

} // namespace kv
