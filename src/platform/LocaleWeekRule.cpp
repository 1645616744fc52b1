#include "platform/LocaleWeekRule.h"

#include <QStringList>
#include <langinfo.h>
#include <locale.h>

namespace kv {
namespace {

std::optional<int> MinimalDaysOf(const QByteArray& name)
{
    locale_t locale = newlocale(LC_TIME_MASK, name.constData(), static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr))
        return std::nullopt;
    // The byte of the "week" keyword's third value; the C library hands it back as the first
    // character of the item's text.
    const char* item = nl_langinfo_l(_NL_TIME_WEEK_1STWEEK, locale);
    std::optional<int> days;
    if (item != nullptr && item[0] >= 1 && item[0] <= 7)
        days = item[0];
    freelocale(locale);
    return days;
}

} // namespace

std::optional<int> LocaleFirstWeekMinimalDays(const QString& localeName)
{
    const QString name = localeName.trimmed();
    const QString bare = name.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (bare.isEmpty() || bare == QLatin1String("C") || bare == QLatin1String("POSIX"))
        return std::nullopt;
    // The name as given, then with the encodings a system installs its locales under.
    QStringList candidates{name};
    for (const char* encoding : {".UTF-8", ".utf8", ""})
        candidates << bare + QLatin1String(encoding);
    candidates.removeDuplicates();
    for (const QString& candidate : candidates)
        if (const auto days = MinimalDaysOf(candidate.toLocal8Bit()))
            return days;
    return std::nullopt;
}

} // namespace kv
