#pragma once
// The rule for the first week of the year that the C library's locale data gives a locale: the
// fewest days of the new year that its week 1 holds (1 the week of 1 January, 4 the first week
// with four days, 7 the first full week). The toolkit's locale knows the first day of the week
// but not this rule, and the two are not tied: Russia starts its weeks on Monday and counts the
// week of 1 January, Portugal starts them on Sunday and counts the first four-day week.
#include <QString>
#include <optional>

namespace kv {

// The minimal days of week 1 for a locale name such as "ru_RU" (an encoding suffix and a
// modifier may follow); nothing when the system has no such locale or no value in it for the
// week, and for the C and POSIX locales, which only carry a placeholder.
std::optional<int> LocaleFirstWeekMinimalDays(const QString& localeName);

} // namespace kv
