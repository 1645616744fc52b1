#include "calendar/view/CalendarModule.h"

#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "exchange/view/OutlookImportView.h"
#include "shell/frmMDI.h"

#include <QAction>
#include <QMenu>

namespace kv {

template <class... Args>
void CalendarModule::OnWindow(void (frmCalendar::*command)(Args...), Args... args)
{
    if (window_)
        (window_.data()->*command)(args...);
}

int CalendarModule::Code() const
{
    return CalendarSectionCode;
}

void CalendarModule::RegisterRecords()
{
    AppointmentCache();
}

QWidget* CalendarModule::CreateWindow(frmMDI& main)
{
    (void)main;
    auto* window = new frmCalendar(nullptr, {}, links_);
    window_ = window;
    return window;
}

void CalendarModule::RefreshPrivate(QWidget* window)
{
    if (auto* calendar = dynamic_cast<frmCalendar*>(window))
        calendar->RequeryForm();
}

void CalendarModule::ConnectActions(SectionActions& actions)
{
    const auto on = [&](const char* entry, auto handler) {
        connect(&actions.Action(entry), &QAction::triggered, this, handler);
    };
    on("mnuCalendarNewApp", [this] { OnWindow(&frmCalendar::mnuNewAppointment); });
    on("mnuCalendarRCNewAppo", [this] { OnWindow(&frmCalendar::mnuNewAppointment); });
    on("mnuCalendarNewAllday", [this] { OnWindow(&frmCalendar::mnuNewAlldayEvent); });
    on("mnuCalendarRCNewAllday", [this] { OnWindow(&frmCalendar::mnuNewAlldayEvent); });
    on("mnuCalendarGotoToday", [this] { OnWindow(&frmCalendar::mnuGotoToday); });
    on("mnuCalendarGotoDate", [this] { OnWindow(&frmCalendar::mnuGotoDate); });
    on("mnuCalendarArchive", [this] { OnWindow(&frmCalendar::mnuArchive); });
    on("mnuCalendarAppoRCOpen", [this] { OnWindow(&frmCalendar::mnuCalendarRCAppoOpen); });
    on("mnuCalendarAppoRCDelete", [this] { OnWindow(&frmCalendar::mnuCalendarRCAppoDelete); });
    for (const char* source : {"Outlook", "Palm"}) {
        const QByteArray entry = QByteArray("mnuCalendarImport") + source;
        on(entry.constData(), [this, source] {
            if (window_)
                window_->Import(QLatin1String(source));
        });
    }

    // What the main window's own controls ask of the calendar.
    frmMDI* main = &actions.Window();
    connect(main, &frmMDI::calendarViewChosen, this,
            [this](int view) { OnWindow(&frmCalendar::calView_Click, view); });
    connect(main, &frmMDI::newAppointmentRequested, this,
            [this] { OnWindow(&frmCalendar::mnuNewAppointment); });
    connect(main, &frmMDI::newAlldayEventRequested, this,
            [this] { OnWindow(&frmCalendar::mnuNewAlldayEvent); });
    connect(main, &frmMDI::todoListEditRequested, this,
            [this] { OnWindow(&frmCalendar::mnuTodolistEdit); });

    // What the window itself switches of the main window.
    links_.CalendarMenu = &actions.Menu("mnuCalendar");
    QPointer<frmMDI> window = main;
    links_.ViewButtons = [window](bool visible) {
        if (window)
            window->SetCalendarButtonsVisible(visible);
    };
    links_.MainEnabled = [window](bool enabled) {
        if (window)
            window->setEnabled(enabled);
    };
    links_.PressViewButton = [window](int view) {
        if (window)
            window->mnuCalendarView_Click(view);
    };
    // The window sets the busy state around the import and reloads the shown period after it.
    links_.Import = [this](const QString& source) {
        if (source != QLatin1String("Outlook"))
            return false;
        ImportOutlookCalendar(window_, {});
        return true;
    };
}

} // namespace kv
