#pragma once
// The one text form of stored values, and the conversions of loosely typed values.
//
// Payload readers get every value as text (booleans, numbers, amounts, dates) and convert it
// back. So that this round trip never depends on the user's regional settings, all of those
// texts use the fixed form defined here: "." as decimal point, no grouping, dates as
// "yyyy-MM-dd HH:mm:ss". Forms for the user are the business of the windows, not of storage.
//
// Loosely typed values are QVariants: an invalid or null QVariant is Null; texts are QString;
// numbers int, uint, qlonglong, qulonglong, double or float; amounts kv::Currency; dates
// QDateTime (naive, see platform/DateTime.h) or QDate; times of day QTime; Booleans bool.
#include "storage/CodecResult.h"
#include "storage/Currency.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace kv {

// Numbers: up to 15 significant digits, exponent form only for very large or small magnitudes
// ("0.333333343267441", "-2.5", "1e+20").
QString FormatGeneralNumber(double value);
// Reads a number in the form above (blanks around it allowed); nothing for other texts and for
// infinities and NaN.
std::optional<double> ParseGeneralNumber(QStringView text);
// A whole number read in that form that T can hold; nothing for fractions, for numbers
// outside T's range and for other texts. Decoded numbers become integers only through this:
// converting an out-of-range float is undefined behaviour, and payloads come from files.
template <typename T> std::optional<T> ParseWholeNumber(QStringView text)
{
    const auto number = ParseGeneralNumber(text);
    // The upper bound is a power of two and so exact as a double, unlike T's maximum itself.
    constexpr double kLowest = double(std::numeric_limits<T>::min());
    constexpr double kAboveHighest = (double(std::numeric_limits<T>::max() / 2) + 1.0) * 2.0;
    if (!number || std::trunc(*number) != *number || *number < kLowest || *number >= kAboveHighest)
        return std::nullopt;
    return static_cast<T>(*number);
}

// A stored whole number as a 16-bit column or field takes it: clamped to the type's range.
inline std::int16_t ToInteger16(qint64 value)
{
    return static_cast<std::int16_t>(std::clamp<qint64>(value, INT16_MIN, INT16_MAX));
}

// Dates: "yyyy-MM-dd HH:mm:ss"; an invalid date gives the empty text.
QString FormatGeneralDate(const QDateTime& date);
// Reads "yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss" or "yyyy-MM-dd" as a
// naive date-time; nothing for other texts.
std::optional<QDateTime> ParseGeneralDate(QStringView text);

// The words of a Boolean slot.
QString BooleanText(bool value); // "True" or "False"

// The value's text in the forms above; the empty text for Null.
QString ValueText(const QVariant& value);
// True for Null and for a value whose text is empty.
bool IsEmptyValue(const QVariant& value);

// A value as a number: numbers as they are, true -1 and false 0, amounts, dates as OLE day
// numbers, times as fractions of a day, numeric texts. Nothing for Null and other values.
std::optional<double> ValueToNumber(const QVariant& value);
// A value as a naive date-time: dates, date texts, times on the OLE day 0 (1899-12-30).
// Nothing for numbers, other texts and Null.
std::optional<QDateTime> ValueToDate(const QVariant& value);
// A value as a Boolean: Booleans, numbers (true when not 0), the texts "True" and "False" in
// any case, numeric texts. Nothing for other values.
std::optional<bool> ValueToBoolean(const QVariant& value);
// A value as an amount: amounts, whole numbers exactly, other numbers rounded to four decimals,
// amount and number texts, dates as day numbers. TypeMismatch for other values, Overflow
// outside the range of the form.
CodecResult<Currency> ValueToCurrency(const QVariant& value);

} // namespace kv
