/*
 * Turns typed text and variant values into numbers and dates, and gives nothing rather than a
 * guess when no reading fits. Numbers go through the locale first and PlainNumberText second.
 * Dates go through a list of formats in a fixed order, where the first match wins, and years
 * written with two digits are then moved into the window of TwoDigitYear.
 */
#include "shell/services/LocaleParsing.h"

#include "platform/DateTime.h"
#include "records/LocaleNumbers.h"

#include <QLocale>
#include <QStringList>
#include <cmath>

namespace kv {
namespace {

// The formats to try for a locale: each as the locale writes it, and where it writes a
// two-digit year also with four digits, since users type either.
QStringList DateFormats(const QLocale& locale, bool withTime)
{
    QStringList formats;
    for (const auto kind : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QString format = withTime ? locale.dateTimeFormat(kind) : locale.dateFormat(kind);
        // "yyyy" contains "yy" as well, so both tests are needed. "M/d/yy" yields "M/d/yyyy" and
        // then "M/d/yy", so 3/5/2004 and 3/5/04 can both be read.
        if (!format.contains(QLatin1String("yyyy")) && format.contains(QLatin1String("yy"))) {
            QString fourDigits = format;
            fourDigits.replace(QLatin1String("yy"), QLatin1String("yyyy"));
            formats << fourDigits;
        }
        formats << format;
    }
    return formats;
}

bool HasTwoDigitYear(const QString& format)
{
    return format.contains(QLatin1String("yy")) && !format.contains(QLatin1String("yyyy"));
}

// Qt reads "yy" as 1900 to 1999; the system's window decides instead.
QDate WithYearWindow(const QDate& date, const QString& format)
{
    if (!HasTwoDigitYear(format))
        return date;
    // Typed 04 arrives as 1904; the remainder 4 goes through the window and gives 2004. Typed 45
    // arrives as 1945 and stays so.
    return QDate(TwoDigitYear(date.year() % 100), date.month(), date.day());
}

} // namespace

std::optional<double> SystemNumberFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = QLocale().toDouble(trimmed, &ok);
    // What the program writes the toolkit may not read back: the locale's own minus between
    // direction marks, a four-digit number grouped in a locale that writes none there.
    if (!ok) {
        // The plain form is read with the C locale, whose decimal separator is the point whatever
        // the user's locale is.
        if (const std::optional<QString> plain = PlainNumberText(trimmed))
            value = QLocale::c().toDouble(*plain, &ok);
    }
    // A successful reading is not enough, since the toolkit also accepts words for infinity and
    // NaN.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> NumericValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        // True counts as -1, not 1, so an amount made from it is negative.
        return value.toBool() ? -1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return number;
    }
    case QMetaType::QString:
        return SystemNumberFromText(value.toString());
    case QMetaType::QByteArray:
        return SystemNumberFromText(QString::fromLatin1(value.toByteArray()));
    // Dates and other types end here, even those that QVariant itself could convert to a number.
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> SystemDateFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QLocale locale;

    // Date formats come before those with a time. The year is corrected according to the format
    // that matched, so a year typed with four digits is kept: 1904 stays 1904.
    for (const QString& format : DateFormats(locale, false)) {
        const QDate date = locale.toDate(trimmed, format);
        if (date.isValid())
            return MakeDateTime(WithYearWindow(date, format));
    }
    for (const QString& format : DateFormats(locale, true)) {
        const QDateTime dateTime = locale.toDateTime(trimmed, format);
        if (dateTime.isValid())
            return MakeDateTime(WithYearWindow(dateTime.date(), format), dateTime.time());
    }
    // ISO 8601 comes last, so a text that a locale format also fits gets the locale's reading. Its
    // years have four digits and skip the window.
    const QDate isoDate = QDate::fromString(trimmed, Qt::ISODate);
    if (isoDate.isValid())
        return MakeDateTime(isoDate);
    const QDateTime isoDateTime = QDateTime::fromString(trimmed, Qt::ISODate);
    if (isoDateTime.isValid())
        return MakeDateTime(isoDateTime.date(), isoDateTime.time());
    return std::nullopt;
}

int TwoDigitYear(int year)
{
    if (year >= 0 && year <= 29)
        return 2000 + year;
    if (year >= 30 && year <= 99)
        return 1900 + year;
    // Full years such as 2004 pass through, and so do negative ones, so callers need not test
    // first.
    return year;
}

} // namespace kv
