#pragma once
// The system's own reading of numbers and dates typed by the user: the rules of the user's
// locale (QLocale(), which tests may set with QLocale::setDefault), as the forms' numeric and
// date tests apply them.
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>

namespace kv {

// The number a text denotes under the locale's rules (blanks around it ignored, group
// separators allowed, exponents allowed), or as PlainNumberText reads it; nothing for any other
// text, infinity and NaN included.
std::optional<double> SystemNumberFromText(const QString& text);

// The number a value denotes: numbers as they are (true is -1, false 0), texts through
// SystemNumberFromText; nothing for Null, dates, non-finite numbers and anything else.
std::optional<double> NumericValue(const QVariant& value);

// The date (with its time, naive) a text denotes under the locale's short and long date and
// date-time formats or ISO 8601; nothing otherwise. A two-digit year follows TwoDigitYear.
std::optional<QDateTime> SystemDateFromText(const QString& text);

// The system's two-digit-year window: 0 to 29 are 2000 to 2029, 30 to 99 are 1930 to 1999;
// other years are returned unchanged.
int TwoDigitYear(int year);

} // namespace kv
