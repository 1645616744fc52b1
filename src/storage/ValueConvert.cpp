/*
 * Converts loosely typed QVariants to and from one fixed text form, and between numbers, dates,
 * Booleans and amounts. The parsers step through the text by hand and report failure as nullopt; a
 * date or number must use up the whole trimmed text. The Value functions share one order: Currency
 * and whole numbers are picked out first, then the remaining types are told apart by type id. They
 * lean on one another, so a change in ValueToNumber also reaches ValueToBoolean and
 * ValueToCurrency, and one in ValueText reaches IsEmptyValue.
 */
#include "storage/ValueConvert.h"

#include "platform/DateTime.h"

#include <cmath>
#include <limits>

namespace kv {
namespace {

// Day 0 of OLE dates; a time without a date is placed on this day by ValueToDate.
const QDate kOleDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// QChar::isDigit would also accept digits of other scripts, for which subtracting u'0' gives no
// digit value.
bool IsAsciiDigit(QChar ch)
{
    return ch.unicode() >= u'0' && ch.unicode() <= u'9';
}

// Reads exactly `count` digits at `pos`, moving past them.
std::optional<int> ReadDigits(QStringView text, qsizetype& pos, int count)
{
    if (pos + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar ch = text[pos + i];
        if (!IsAsciiDigit(ch))
            return std::nullopt;
        // For "2024" the value runs 2, 20, 202, 2024. Callers ask for at most four digits, so int
        // cannot overflow.
        value = value * 10 + (ch.unicode() - u'0');
    }
    // The position moves only after all digits were read; a failed call leaves it where it was.
    pos += count;
    return value;
}

// Moves past the character only on a match, so a caller can try another character at the same
// place.
bool ReadChar(QStringView text, qsizetype& pos, char16_t expected)
{
    if (pos >= text.size() || text[pos] != QChar(expected))
        return false;
    ++pos;
    return true;
}

// Whole numbers held in the value exactly, whatever their integer type.
std::optional<qint64> IntegerValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const qulonglong u = value.toULongLong();
        // Larger values, such as 18446744073709551615, would turn negative in the cast. They are
        // refused here, and callers handle them as double or through QVariant's own text.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    // Bool ends up here too, so callers reach their own Bool case and true does not become 1.
    default:
        return std::nullopt;
    }
}

bool IsCurrency(const QVariant& value)
{
    // Currency is no built-in Qt type, so it has no constant id that could serve as a case label.
    return value.metaType() == QMetaType::fromType<Currency>();
}

} // namespace

QString FormatGeneralNumber(double value)
{
    // Fifteen digits hide binary rounding noise: 0.1 + 0.2 gives "0.3". The text therefore need
    // not read back as the identical double.
    return QString::number(value, 'g', 15);
}

std::optional<double> ParseGeneralNumber(QStringView text)
{
    text = text.trimmed();
    // Only the plain form: sign, digits with at most one point, optional exponent. This keeps
    // out "inf", "nan", hexadecimal and grouped texts that the library parser might take.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    int mantissaDigits = 0;
    while (i < text.size() && IsAsciiDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && IsAsciiDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass this check while "." and "-"
    // fail.
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
            ++i;
        int exponentDigits = 0;
        while (i < text.size() && IsAsciiDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        // An exponent sign needs digits after it: "1e" and "1e+" are refused.
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // The form check lets "1e999" through, but its value is beyond double and is refused here.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FormatGeneralDate(const QDateTime& date)
{
    if (!date.isValid())
        return QString();
    const QDate d = date.date();
    const QTime t = date.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

std::optional<QDateTime> ParseGeneralDate(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    const auto year = ReadDigits(text, pos, 4);
    if (!year || !ReadChar(text, pos, u'-'))
        return std::nullopt;
    const auto month = ReadDigits(text, pos, 2);
    if (!month || !ReadChar(text, pos, u'-'))
        return std::nullopt;
    const auto day = ReadDigits(text, pos, 2);
    if (!day)
        return std::nullopt;
    // The digits alone allow 2024-02-30; QDate knows the month lengths and makes it invalid.
    const QDate date(*year, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    if (pos == text.size())
        return MakeDateTime(date);

    // The second call runs only when the first found no blank, and still looks at the same
    // character.
    if (!ReadChar(text, pos, u' ') && !ReadChar(text, pos, u'T'))
        return std::nullopt;
    const auto hour = ReadDigits(text, pos, 2);
    if (!hour || !ReadChar(text, pos, u':'))
        return std::nullopt;
    const auto minute = ReadDigits(text, pos, 2);
    if (!minute)
        return std::nullopt;
    int second = 0;
    // Seconds may be left out, so "2024-03-05 07:30" gives 07:30:00; once anything follows the
    // minutes, it must be a colon and two digits.
    if (pos < text.size()) {
        if (!ReadChar(text, pos, u':'))
            return std::nullopt;
        const auto s = ReadDigits(text, pos, 2);
        if (!s)
            return std::nullopt;
        second = *s;
    }
    if (pos != text.size())
        return std::nullopt;
    const QTime time(*hour, *minute, second);
    if (!time.isValid())
        return std::nullopt;
    return MakeDateTime(date, time);
}

QString BooleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString ValueText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (IsCurrency(value))
        return CurrencyToText(value.value<Currency>());
    if (const auto whole = IntegerValue(value))
        return QString::number(*whole);
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return BooleanText(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return FormatGeneralNumber(value.toDouble());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        // A time of day gets a date on this path: 06:30 becomes "1899-12-30 06:30:00".
        if (const auto date = ValueToDate(value))
            return FormatGeneralDate(*date);
        return QString();
    default:
        return value.toString();
    }
}

bool IsEmptyValue(const QVariant& value)
{
    return ValueText(value).isEmpty();
}

std::optional<double> ValueToNumber(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (IsCurrency(value))
        return CurrencyToDouble(value.value<Currency>());
    if (const auto whole = IntegerValue(value))
        return static_cast<double>(*whole);
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True is -1, not 1, so code that adds up or compares these numbers must expect the
        // negative sign.
        return value.toBool() ? -1.0 : 0.0;
    case QMetaType::Double:
    case QMetaType::Float:
    // Only ULongLong values above the qint64 range get this far; as doubles they may lose their
    // low digits.
    case QMetaType::ULongLong: {
        const double d = value.toDouble();
        if (std::isnan(d))
            return std::nullopt;
        return d;
    }
    case QMetaType::QString:
        // Only number texts count here. A date text gives nothing, although the same date held as
        // QDate gives its day number.
        return ParseGeneralNumber(value.toString());
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        if (const auto date = ValueToDate(value))
            return ToOleDate(*date);
        return std::nullopt;
    case QMetaType::QTime:
        // 18:00 is 64800000 ms, which gives 0.75.
        return value.toTime().msecsSinceStartOfDay() / kMsPerDay;
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> ValueToDate(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return std::nullopt;
        // Rebuilt from the date and clock time as dt shows them, without converting between time
        // zones.
        return MakeDateTime(dt.date(), dt.time());
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        if (!d.isValid())
            return std::nullopt;
        return MakeDateTime(d);
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        if (!t.isValid())
            return std::nullopt;
        return MakeDateTime(kOleDayZero, t);
    }
    case QMetaType::QString:
        return ParseGeneralDate(value.toString());
    default:
        return std::nullopt;
    }
}

std::optional<bool> ValueToBoolean(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.compare(u"True", Qt::CaseInsensitive) == 0)
            return true;
        if (text.compare(u"False", Qt::CaseInsensitive) == 0)
            return false;
    }
    // Reached by texts other than the two words as well, so "0" is false and "-1" is true, while
    // "yes" gives nothing.
    if (const auto number = ValueToNumber(value))
        return *number != 0.0;
    return std::nullopt;
}

CodecResult<Currency> ValueToCurrency(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return CodecError::TypeMismatch;
    if (IsCurrency(value))
        return value.value<Currency>();
    if (const auto whole = IntegerValue(value)) {
        // Checked before multiplying, because signed overflow is undefined behaviour. The division
        // rounds down, so kMaxWhole * Scale still fits into qint64.
        constexpr qint64 kMaxWhole = std::numeric_limits<qint64>::max() / Currency::Scale;
        if (*whole > kMaxWhole || *whole < -kMaxWhole)
            return CodecError::Overflow;
        return Currency{*whole * Currency::Scale};
    }
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        // The amount form comes first, so a text it accepts is not passed through a double here;
        // other number texts are converted by way of one.
        if (const auto amount = ParseAmount(text))
            return *amount;
        if (const auto number = ParseGeneralNumber(text))
            return CurrencyFromDouble(*number);
        return CodecError::TypeMismatch;
    }
    if (const auto number = ValueToNumber(value))
        return CurrencyFromDouble(*number);
    return CodecError::TypeMismatch;
}

} // namespace kv
