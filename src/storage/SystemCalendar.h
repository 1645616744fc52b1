#pragma once
// The regional settings that the date code reads: the first day of the week, the rule for the
// first week of the year and the short and long date formats. They reach the date units and the
// calendar through this one interface, so that a test can run the same code under a week that
// begins on Sunday and one that begins on Monday without touching the process's locale.
//
// Until something is installed, the settings are those of the default QLocale, read at each call;
// the rule for the first week comes from the system's data for that locale (LocaleFirstWeek).
#include <QString>
#include <memory>
#include <optional>

namespace kv {

// Which week is week 1 of a year.
enum class FirstWeekOfYear {
    ContainsJanuary1, // the week that holds 1 January
    FirstFourDayWeek, // the first week with at least four days in the new year
    FirstFullWeek,    // the first week that lies wholly in the new year
};

class SystemCalendarSettings {
public:
    virtual ~SystemCalendarSettings() = default;
    // 1 Sunday ... 7 Saturday.
    virtual int FirstWeekday() const = 0;
    virtual FirstWeekOfYear FirstWeek() const = 0;
    // QLocale date format patterns.
    virtual QString ShortDateFormat() const = 0;
    virtual QString LongDateFormat() const = 0;
};

// The rule of a week 1 that holds at least minimalDays days of the new year, where one of the
// three above is; nothing for the others.
std::optional<FirstWeekOfYear> FirstWeekFromMinimalDays(int minimalDays);
// The rule of a locale (its name, as "pt_PT"): the one the system's locale data gives it, or,
// where the system does not know it, the first four-day week for weeks that begin on Monday and
// the week of 1 January for the others. firstWeekday is Sunday-based.
FirstWeekOfYear LocaleFirstWeek(const QString& localeName, int firstWeekday);

// Fixed values, for tests and for settings taken from elsewhere.
class FixedSystemCalendar final : public SystemCalendarSettings {
public:
    FixedSystemCalendar(int firstWeekday, FirstWeekOfYear firstWeek,
                        QString shortFormat = QStringLiteral("dd/MM/yyyy"),
                        QString longFormat = QStringLiteral("dddd, d MMMM yyyy"))
        : firstWeekday_(firstWeekday), firstWeek_(firstWeek), shortFormat_(std::move(shortFormat)),
          longFormat_(std::move(longFormat))
    {
    }
    int FirstWeekday() const override { return firstWeekday_; }
    FirstWeekOfYear FirstWeek() const override { return firstWeek_; }
    QString ShortDateFormat() const override { return shortFormat_; }
    QString LongDateFormat() const override { return longFormat_; }

private:
    int firstWeekday_;
    FirstWeekOfYear firstWeek_;
    QString shortFormat_;
    QString longFormat_;
};

// The settings in force.
const SystemCalendarSettings& SystemCalendar();
// Installs other settings; nullptr returns to the default QLocale's. Not for use while another
// thread reads the settings.
void SetSystemCalendar(std::shared_ptr<const SystemCalendarSettings> settings);

// Installs settings for its lifetime and puts back the ones before.
class SystemCalendarScope {
public:
    explicit SystemCalendarScope(std::shared_ptr<const SystemCalendarSettings> settings);
    ~SystemCalendarScope();
    SystemCalendarScope(const SystemCalendarScope&) = delete;
    SystemCalendarScope& operator=(const SystemCalendarScope&) = delete;

private:
    std::shared_ptr<const SystemCalendarSettings> previous_;
};

} // namespace kv
