#include "calendar/view/CalendarModule.h"

#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "calendar/records/Recurrence.h"
#include "notes/records/NoteRows.h"
#include "records/StoreSearch.h"
#include "shell/window/frmMDI.h"
#include "storage/DateUnits.h"
#include "storage/Encodings.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"

#include <QAction>
#include <QLocale>
#include <QMenu>

namespace kv {
namespace {

// The start an appointment's row keeps as its first (fT1): a single appointment's own start;
// for a series its first day at the time of day of every occurrence. Nothing for a start no
// date can hold.
std::optional<QDateTime> FirstStart(const AppointmentRecord& record)
{
    const CodecResult<QDateTime> start = MinutesToDate(record.Start);
    if (!start)
        return std::nullopt;
    if (!record.IsRecurring())
        return start.value();
    const std::optional<RedoRule> rule = DecodeRedoString(record.RedoString);
    if (!rule)
        return start.value();
    const QDate first = RedoDayDate(rule->FirstDay);
    if (!first.isValid())
        return std::nullopt;
    return QDateTime(first, QTime(0, 0).addSecs(60 * MinuteOfDay(record.Start)));
}

} // namespace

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

QWidget* CalendarModule::CreateWindowInPlaceOf(frmMDI& main, QWidget* replaced)
{
    auto* window = static_cast<frmCalendar*>(CreateWindow(main));
    if (auto* before = dynamic_cast<frmCalendar*>(replaced))
        window->OpenAt(before->ShownPlace());
    return window;
}

void CalendarModule::RefreshPrivate(QWidget* window)
{
    if (auto* calendar = dynamic_cast<frmCalendar*>(window))
        calendar->RequeryForm();
}

void CalendarModule::CoverRecords(QWidget* window, TextSeal&)
{
    if (auto* calendar = dynamic_cast<frmCalendar*>(window))
        calendar->CoverRecords();
}

void CalendarModule::UncoverRecords(QWidget* window)
{
    if (auto* calendar = dynamic_cast<frmCalendar*>(window))
        calendar->UncoverRecords();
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
    links_.GridMenu = &actions.Menu("mnuCalendarRC");
    links_.AppointmentMenu = &actions.Menu("mnuCalendarAppoRC");
    QPointer<frmMDI> window = main;
    links_.ViewButtons = [this, window](bool visible, const QWidget* asking) {
        // A window goes only after the one that takes its place has come (the calendar chosen
        // again, made anew at the lock or for a search hit): the buttons are the new one's.
        if (!visible && window_ && window_.data() != asking)
            return;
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
    links_.SectionBarEnabled = [window](bool enabled) {
        if (window)
            window->OutlookBarEnabled(enabled);
    };
    links_.TaskMenu = &actions.Menu("mnuCalendarTodoRC");
    // A task of the side list opens in the task section, which the switch shows first.
    links_.EditTask = [](std::int32_t key) {
        Shell().SelectSection(TaskSectionCode);
        if (Session().CurrentSection != TaskSectionCode)
            return;
        if (SectionModule* tasks = FindSectionModule(TaskSectionCode))
            tasks->EditRecord(key);
    };
}

QWidget* CalendarModule::ShownWindow() const
{
    return window_.data();
}

void CalendarModule::RunImport(const SectionImport& import)
{
    if (window_)
        window_->RunImport(import);
}

void CalendarModule::SearchRecords(const SearchVisitor& visit)
{
    const QLocale locale;
    SearchStore(AppointmentCache(), Session().CurrentDatabase, RecordScope(), visit,
                AppointmentFields,
                [&](const CachedAppointment& row) -> std::optional<SearchCandidate> {
                    const AppointmentRecord& record = row.Value;
                    SearchCandidate candidate;
                    candidate.Key = row.Key;
                    candidate.Private = record.Private;
                    candidate.Item = record.Subject;
                    if (const std::optional<QDateTime> start = FirstStart(record)) {
                        candidate.Date = start->date();
                        candidate.Spec = locale.toString(*start, QLocale::ShortFormat);
                    }
                    return candidate;
                });
}

void CalendarModule::OpenSearchHit(const SearchHit& hit)
{
    if (!window_ || !hit.Date.isValid())
        return;
    // The hit's day is shown in the day view; the view the user chose last stays the one the
    // calendar opens with next time.
    std::uint8_t& chosenView = Session().UserSettings.CalView;
    const std::uint8_t kept = chosenView;
    if (links_.PressViewButton)
        links_.PressViewButton(CalendarView::Day);
    else
        window_->calView_Click(CalendarView::Day);
    chosenView = kept;
    if (window_)
        window_->calDate_DateClick(hit.Date);
}

} // namespace kv
