#include "storage/SystemCalendar.h"

#include "platform/LocaleWeekRule.h"

#include <QLocale>

namespace kv {
namespace {

class LocaleCalendar final : public SystemCalendarSettings {
public:
    int FirstWeekday() const override
    {
        return static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1;
    }
    FirstWeekOfYear FirstWeek() const override
    {
        const QLocale locale;
        return LocaleFirstWeek(locale.name(), static_cast<int>(locale.firstDayOfWeek()) % 7 + 1);
    }
    QString ShortDateFormat() const override { return QLocale().dateFormat(QLocale::ShortFormat); }
    QString LongDateFormat() const override { return QLocale().dateFormat(QLocale::LongFormat); }
};

// The C library's answer for the last locale asked about: the month view asks once per week row.
struct RuleCache {
    QString Name;
    std::optional<int> MinimalDays;
    bool Filled = false;
};

std::shared_ptr<const SystemCalendarSettings>& Installed()
{
    static std::shared_ptr<const SystemCalendarSettings> installed;
    return installed;
}

} // namespace

std::optional<FirstWeekOfYear> FirstWeekFromMinimalDays(int minimalDays)
{
    switch (minimalDays) {
    case 1:
        return FirstWeekOfYear::ContainsJanuary1;
    case 4:
        return FirstWeekOfYear::FirstFourDayWeek;
    case 7:
        return FirstWeekOfYear::FirstFullWeek;
    default:
        return std::nullopt;
    }
}

FirstWeekOfYear LocaleFirstWeek(const QString& localeName, int firstWeekday)
{
    thread_local RuleCache cache;
    if (!cache.Filled || cache.Name != localeName) {
        cache.Name = localeName;
        cache.MinimalDays = LocaleFirstWeekMinimalDays(localeName);
        cache.Filled = true;
    }
    if (cache.MinimalDays)
        if (const auto rule = FirstWeekFromMinimalDays(*cache.MinimalDays))
            return *rule;
    // Where the system does not know the locale's rule: weeks that begin on Monday follow the
    // ISO rule, the others count the week of 1 January as the first.
    return firstWeekday == 2 ? FirstWeekOfYear::FirstFourDayWeek
                             : FirstWeekOfYear::ContainsJanuary1;
}

const SystemCalendarSettings& SystemCalendar()
{
    static const LocaleCalendar locale;
    const auto& installed = Installed();
    return installed ? *installed : static_cast<const SystemCalendarSettings&>(locale);
}

void SetSystemCalendar(std::shared_ptr<const SystemCalendarSettings> settings)
{
    Installed() = std::move(settings);
}

SystemCalendarScope::SystemCalendarScope(std::shared_ptr<const SystemCalendarSettings> settings)
    : previous_(Installed())
{
    SetSystemCalendar(std::move(settings));
}

SystemCalendarScope::~SystemCalendarScope()
{
    SetSystemCalendar(std::move(previous_));
}

} // namespace kv
