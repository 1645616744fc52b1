/*
 * Resets the shared dialog, calendar and record state around each test, so nothing leaks from one
 * test to the next. A test stores its appointments with Add, then calls Open, which shows the
 * window in the given view. From then on the menus the window pops up and its section bar calls
 * land in plain lists that the test can compare.
 */
#pragma once
// The calendar window on a real keyed database with a fixed today, for the tests of its month
// view, side lists and commands: appointments stored through the record code, the menus the
// window pops up recorded by name.
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/CalendarState.h"
#include "calendar/view/frmCalendar.h"
#include "records/RecordState.h"
#include "shell/services/DialogState.h"
#include "shell/services/UiHooks.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/KeyedDatabaseFixture.h"
#include "storage/SectionHooks.h"

#include <QApplication>
#include <QLocale>
#include <QMenu>
#include <memory>

namespace kvtest {

class CalendarWindowFixture : public KeyedDatabaseTest {
protected:
    // Wednesday.
    const QDate today{2008, 6, 4};

    CalendarWindowFixture()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        kv::DialogState() = kv::DialogStateValues();
        kv::CalendarState() = kv::CalendarStateValues();
        kv::RecordState() = kv::RecordStateValues();
        path = NewFile();
        OpenCurrentDatabase();
        kv::Session().ShowPrivate = true;
        kv::Session().UserSettings.FirstDayOfWeek = 2; // Monday
        kv::WipeSectionCaches();
    }
    ~CalendarWindowFixture() override
    {
        // The window goes first, while the menus it was linked to still exist: they are declared
        // after it, so member destruction alone would end them before it.
        window.reset();
        kv::UiHooks() = kv::DefaultUiHooks();
        kv::WipeSectionCaches();
        kv::DialogState() = kv::DialogStateValues();
        kv::CalendarState() = kv::CalendarStateValues();
        kv::RecordState() = kv::RecordStateValues();
        QLocale::setDefault(QLocale::c());
    }

    kv::frmCalendar& Open(int view, QSize size = QSize(1200, 700))
    {
        // The view is chosen through the stored user setting, so it has to be written before the
        // window is constructed.
        kv::Session().UserSettings.CalView = static_cast<std::uint8_t>(view);
        kv::CalendarWindowLinks links;
        for (auto& [menu, name] : {std::pair{&gridMenu, "mnuCalendarRC"},
                                   std::pair{&appointmentMenu, "mnuCalendarAppoRC"},
                                   std::pair{&taskMenu, "mnuCalendarTodoRC"}})
            menu->setObjectName(QLatin1String(name));
        links.GridMenu = &gridMenu;
        links.AppointmentMenu = &appointmentMenu;
        links.TaskMenu = &taskMenu;
        // The hook is global and captures this fixture, which is why the destructor puts the
        // default hooks back.
        kv::UiHooks().PopupMenu = [this](QMenu* menu) {
            menus << menu->objectName();
            if (duringMenu)
                duringMenu(menu->objectName());
        };
        links.SectionBarEnabled = [this](bool on) { sectionBar << on; };
        const QDate fixed = today;
        // On a second call the new window is built before the old one is destroyed; reset window
        // first where the two must not overlap.
        window = std::make_unique<kv::frmCalendar>(
            nullptr, [fixed] { return fixed; }, links);
        window->resize(size);
        window->show();
        // Delivers the pending show and resize events, so that callers get a window already laid
        // out at its size.
        QApplication::processEvents();
        return *window;
    }

    static std::int32_t Minutes(const QDate& day, int hour = 0, int minute = 0)
    {
        // Whole days count 1440 minutes each, so 9:30 adds 570 to the day's midnight.
        return static_cast<std::int32_t>(kv::MinuteBaseDate.daysTo(day) * 1440 + hour * 60 +
                                         minute);
    }

    std::int32_t Add(const QDate& day, int hour, int minute, int length, const QString& subject,
                     bool allDay = false, bool isPrivate = false)
    {
        kv::AppointmentRecord record;
        record.Owner = 1;
        record.Start = Minutes(day, hour, minute);
        record.End = record.Start + length;
        record.AllDay = allDay ? 1 : 0;
        record.Private = isPrivate;
        record.Subject = subject;
        // A failed save marks the test as failed but does not stop it; the key is still returned.
        EXPECT_EQ(kv::SaveAppointment(kv::Session().CurrentDatabase, record), 0);
        return record.Key;
    }

    QString path;
    std::unique_ptr<kv::frmCalendar> window;
    QMenu gridMenu;
    QMenu appointmentMenu;
    QMenu taskMenu;
    QStringList menus;
    // Runs inside the popup call, after the name is recorded, so a test can act while the window
    // still waits for its menu.
    std::function<void(const QString&)> duringMenu;
    QList<bool> sectionBar;
};

} // namespace kvtest
