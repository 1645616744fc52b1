#include "storage/SystemCalendar.h"

#include <QLocale>

namespace kv {
namespace {

class LocaleCalendar final : public SystemCalendarSettings {
public:
    int FirstWeekday() const override
    {
        return static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1;
    }
    // The locale has no such setting; weeks that begin on Monday follow the ISO rule, the
    // others count the week of 1 January as the first.
    FirstWeekOfYear FirstWeek() const override
    {
        return QLocale().firstDayOfWeek() == Qt::Monday ? FirstWeekOfYear::FirstFourDayWeek
                                                        : FirstWeekOfYear::ContainsJanuary1;
    }
    QString ShortDateFormat() const override { return QLocale().dateFormat(QLocale::ShortFormat); }
    QString LongDateFormat() const override { return QLocale().dateFormat(QLocale::LongFormat); }
};

std::shared_ptr<const SystemCalendarSettings>& Installed()
{
    static std::shared_ptr<const SystemCalendarSettings> installed;
    return installed;
}

} // namespace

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
