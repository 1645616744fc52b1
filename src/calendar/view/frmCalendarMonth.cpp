// The calendar window's month view: laying out the month frame, writing its dates and colours,
// filling the day lists from the loaded occurrences, and what a click, a press or a double click
// in a cell does.
#include "calendar/records/CalendarState.h"
#include "calendar/view/MonthView.h"
#include "calendar/view/TextFitting.h"
#include "calendar/view/frmCalendar.h"
#include "records/RecordState.h"
#include "shell/services/DialogState.h"
#include "shell/services/Twips.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCalendarWidget>
#include <QLocale>
#include <array>
#include <utility>
#include <vector>

namespace kv {

void frmCalendar::PlaceMonthFrame()
{
    // The subtraction is done in twips because SidePanelWidth is kept in twips. A window narrower
    // than the panel would give a negative width, which is raised to 0: 2500 less 3000 twips
    // becomes 0, not -500.
    const int width = static_cast<int>(PixelsToTwipsX(this->width(), this));
    monFrame_->setGeometry(
        0, 0, std::max(0, TwipsToPixelsX(width - geometry_.SidePanelWidth, this)), this->height());
}

void frmCalendar::BuildMonthGrid()
{
    PlaceSidePanel();
    PlaceMonthFrame();
    // The frame is measured after PlaceMonthFrame has sized it; taken earlier, the layout would
    // fit the frame's previous size.
    const int clientWidth = static_cast<int>(PixelsToTwipsX(monFrame_->width(), monFrame_));
    const int frameHeight = static_cast<int>(PixelsToTwipsY(monFrame_->height(), monFrame_));
    // The kv:: prefix is needed: inside this method the bare name means the member function, which
    // takes no arguments and hides the free one.
    monFrame_->Layout = kv::BuildMonthGrid(clientWidth, frameHeight);
    // Three lengths of the weekday names are handed over together, and each list begins with the
    // user's first day of the week, the same setting FillMonthDates passes on for the dates.
    monFrame_->WeekdayNames = MonthWeekdayNames(Session().UserSettings.FirstDayOfWeek);
    monFrame_->ShortWeekdayNames =
        MonthWeekdayNames(Session().UserSettings.FirstDayOfWeek, QLocale::ShortFormat);
    monFrame_->NarrowWeekdayNames =
        MonthWeekdayNames(Session().UserSettings.FirstDayOfWeek, QLocale::NarrowFormat);
    monFrame_->update();
}

void frmCalendar::FillMonthDates(const QDate& date, bool setMonth)
{
    MonthDates& dates = monFrame_->Dates;
    // With setMonth false the month on show stays and just the marked date moves, even to a day of
    // a neighbouring month. Before the first fill there is no month to keep, so the date's own
    // month is taken.
    const QDate first =
        setMonth || !dates.MonthFirstDay.isValid() ? FirstOfMonth(date) : dates.MonthFirstDay;
    MonthMarks marks;
    marks.Date = date;
    marks.Today = Today();
    marks.FirstDayOfWeek = Session().UserSettings.FirstDayOfWeek;
    kv::FillMonthDates(dates, first, marks);
    monFrame_->update();
}

void frmCalendar::FillMonthEntries()
{
    // The lists are filled in two passes: the first finds the cell of a row and counts per cell,
    // the second reserves by those counts and appends. Rows keep the order of table_.Rows within a
    // cell.
    monFrame_->ClearEntries();
    if (!monFrame_->FormatTime)
        monFrame_->FormatTime = [this](std::int32_t minutes) { return FormatTime(minutes); };
    // The lambda reads clockKind_ and timeSeparator_ when it is called, not when it is made, so it
    // need not be installed again after those change.
    if (!monFrame_->FormatBriefTime)
        monFrame_->FormatBriefTime = [this](std::int32_t minutes) {
            return BriefTime(MinuteOfDay(minutes), clockKind_, timeSeparator_);
        };
    const bool showPrivate = Session().ShowPrivate;
    // This decides between two treatments of private rows while they are not to be shown: set,
    // they are left out of the grid; unset, they stay and MonthEntryOf is told through showPrivate
    // to build them accordingly.
    const bool hideTotally = Session().UserSettings.CalendarDisplayPrivate;
    const std::vector<OccurrenceRow>& rows = table_.Rows;
    // A negative cell means that the row has no place in the grid; both passes skip it.
    std::vector<int> cells(rows.size());
    std::array<std::size_t, MonthCellCount> counts{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OccurrenceRow& row = rows[i];
        cells[i] = MonthCellOf(row, geometry_.PeriodStartMinutes);
        if (row.Private && !showPrivate && hideTotally)
            cells[i] = -1;
        if (cells[i] >= 0)
            ++counts[static_cast<std::size_t>(cells[i])];
    }
    for (std::size_t k = 0; k < counts.size(); ++k)
        monFrame_->Entries[k].reserve(counts[k]);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (cells[i] >= 0)
            monFrame_->Entries[static_cast<std::size_t>(cells[i])].push_back(
                MonthEntryOf(rows[i], showPrivate));
    // A busy month lists tens of thousands of entries, a cell shows a few: those get their
    // texts now, the rest when they are scrolled to, pointed at or chosen.
    for (int i = 0; i < MonthCellCount; ++i) {
        // The smaller number is used because a cell may have room for more lines than it has
        // entries. TextOf is called here for the text it prepares, so its result is dropped.
        const auto shown = std::min(monFrame_->Entries[static_cast<std::size_t>(i)].size(),
                                    static_cast<std::size_t>(monFrame_->LinesShown(i)));
        for (std::size_t e = 0; e < shown; ++e)
            (void)monFrame_->TextOf(i, static_cast<int>(e));
    }
    monFrame_->update();
}

void frmCalendar::monDayLabel_Click(int index)
{
    const MonthDates& dates = monFrame_->Dates;
    // MonthFirstColumn counts from 1 and index from 0, hence the + 1. With the first of the month
    // in column 3, cell 2 gives the first and cell 0 gives the day two days before it.
    calDate_DateClick(dates.MonthFirstDay.addDays(index - dates.MonthFirstColumn + 1));
}

void frmCalendar::monDayLabel_DblClick(int index)
{
    const MonthDates& dates = monFrame_->Dates;
    // The click before this one has made the cell's date the current date; this one only
    // checks the limits and turns to the day view.
    DialogState().ProgrammaticChange = true;
    calDate_DateClick(dates.MonthFirstDay.addDays(index - dates.MonthFirstColumn + 1));
    DialogState().ProgrammaticChange = false;
    PressViewButton(CalendarView::Day);
}

void frmCalendar::monDayList_DblClick(int index)
{
    // The remembered press is taken and cleared in one step, so it serves a single double click.
    // When the press turned the grid, index names the cell now under the pointer, which is another
    // day, so the remembered key is opened instead.
    if (const MonthEntryPress pressed = std::exchange(monthEntryPressed_, {});
        pressed.Turned && pressed.Key != 0) {
        monFrame_->ClearSelections();
        OpenAppointment(pressed.Key);
        return;
    }
    const auto k = static_cast<std::size_t>(index);
    const int selected = monFrame_->Selected[k];
    // With no entry chosen in the cell, the double click makes a new appointment.
    if (selected < 0) {
        mnuNewAppointment();
        return;
    }
    if (monFrame_->TextOf(index, selected).contains(QLatin1String("***")))
        return;
    // The key is copied before anything else happens: opening can reload the month, after which
    // this entry number may name another row.
    const std::int32_t key = monFrame_->Entries[k][static_cast<std::size_t>(selected)].Key;
    monFrame_->ClearSelections();
    OpenAppointment(key);
}

void frmCalendar::monDayList_MouseDown(int index, Qt::MouseButton button, int entry)
{
    CalendarStateValues& state = CalendarState();
    const QDate shownDate = state.ShownPeriodStart.addDays(index);
    // The pressed day is marked at once without turning the month, so index still fits the grid
    // while the limits are checked and the menu is open.
    FillMonthDates(shownDate, false);
    // The start of the shown period is kept for comparison: calDate_DateClick may turn the grid,
    // and a different start afterwards is how that is noticed.
    const QDate shownStart = state.ShownPeriodStart;
    const QLocale locale;
    if (shownDate < CalendarMinDate) {
        ShowOkMessage(GetMessageText(149) + QLatin1Char(' ') +
                      locale.toString(CalendarMinDate, QLocale::ShortFormat));
        return;
    }
    if (shownDate > CalendarMaxDate) {
        ShowOkMessage(GetMessageText(150) + QLatin1Char(' ') +
                      locale.toString(CalendarMaxDate, QLocale::ShortFormat));
        return;
    }
    const auto k = static_cast<std::size_t>(index);
    if (button == Qt::LeftButton) {
        // A press in a cell of the month before or after turns the grid, which moves the
        // pressed entry to another cell under another point: a double click goes to the entry
        // pressed, and the entry stays chosen where its day now stands.
        monthEntryPressed_ = {};
        // The key is read before calDate_DateClick, which may refill the lists. An entry masked
        // with asterisks leaves no key, so the double click cannot open it this way.
        if (entry >= 0 && !monFrame_->TextOf(index, entry).contains(QLatin1String("***")))
            monthEntryPressed_.Key = monFrame_->Entries[k][static_cast<std::size_t>(entry)].Key;
        const MonthDates& dates = monFrame_->Dates;
        calDate_DateClick(dates.MonthFirstDay.addDays(index - dates.MonthFirstColumn + 1));
        monthEntryPressed_.Turned = state.ShownPeriodStart != shownStart;
        if (monthEntryPressed_.Turned && entry >= 0)
            SelectEntryOfCurrentDate(entry);
        return;
    }
    monthEntryPressed_ = {};
    if (button != Qt::RightButton)
        return;
    const UserSettingsValues& settings = Session().UserSettings;
    // A right press beside the entries offers the grid's menu. The key -1 stands for a new
    // appointment, and the range comes from the start of the working day and the default duration.
    if (entry < 0) {
        state.SelectedAppointmentKey = -1;
        const auto [start, end] =
            MonthCellSelection(shownDate, settings.WorkdayStart, settings.AppDuration);
        state.SelectionStart = start;
        state.SelectionEnd = end;
        PopupMenu(links_.GridMenu);
    } else {
        const QString text = monFrame_->TextOf(index, entry);
        const MonthEntry chosen = monFrame_->Entries[k][static_cast<std::size_t>(entry)];
        if (text.contains(QLatin1String("***")))
            return;
        // The range starts at the day's midnight, not at the entry's own time: a day 10 days after
        // MinuteBaseDate gives 14400.
        state.SelectionStart = static_cast<std::int32_t>(MinuteBaseDate.daysTo(shownDate) * 1440);
        state.SelectionEnd = state.SelectionStart + settings.AppDuration;
        state.SelectionAllDay = false;
        monFrame_->Selected[k] = entry;
        state.SelectedAppointmentKey = chosen.Key;
        PopupMenu(links_.AppointmentMenu);
    }
    // The chosen command has run; the pressed day becomes the current date.
    monFrame_->ClearSelections();
    calDate_DateClick(shownDate);
    if (state.ShownPeriodStart != shownStart && entry >= 0)
        SelectEntryOfCurrentDate(entry);
}

void frmCalendar::SelectEntryOfCurrentDate(int entry)
{
    // The date may lie outside the grid, and its list may have grown shorter since the press; in
    // either case nothing is chosen and no index runs past the list.
    const qint64 cell = CalendarState().ShownPeriodStart.daysTo(calDate_->selectedDate());
    if (cell >= 0 && cell < MonthCellCount &&
        entry < static_cast<int>(monFrame_->Entries[static_cast<std::size_t>(cell)].size())) {
        monFrame_->Selected[static_cast<std::size_t>(cell)] = entry;
        monFrame_->update();
    }
}

} // namespace kv
