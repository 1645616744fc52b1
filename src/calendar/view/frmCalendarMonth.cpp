// The calendar window's month view: laying out the month frame, writing its dates and colours,
// filling the day lists from the loaded occurrences, and what a click, a press or a double click
// in a cell does.
#include "calendar/records/CalendarState.h"
#include "calendar/view/MonthView.h"
#include "calendar/view/frmCalendar.h"
#include "records/RecordCache.h"
#include "records/RecordState.h"
#include "shell/DialogState.h"
#include "shell/Twips.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCalendarWidget>
#include <QLocale>
#include <optional>
#include <vector>

namespace kv {

void frmCalendar::PlaceMonthFrame()
{
    const int width = static_cast<int>(PixelsToTwipsX(this->width(), this));
    monFrame_->setGeometry(
        0, 0, std::max(0, TwipsToPixelsX(width - geometry_.SidePanelWidth, this)), this->height());
}

void frmCalendar::BuildMonthGrid()
{
    PlaceSidePanel();
    PlaceMonthFrame();
    const int clientWidth = static_cast<int>(PixelsToTwipsX(monFrame_->width(), monFrame_));
    const int frameHeight = static_cast<int>(PixelsToTwipsY(monFrame_->height(), monFrame_));
    monFrame_->Layout = kv::BuildMonthGrid(clientWidth, frameHeight);
    monFrame_->WeekdayNames = MonthWeekdayNames(Session().UserSettings.FirstDayOfWeek);
    monFrame_->update();
}

void frmCalendar::FillMonthDates(const QDate& date, bool setMonth)
{
    MonthDates& dates = monFrame_->Dates;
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
    monFrame_->ClearEntries();
    const bool showPrivate = Session().ShowPrivate;
    const bool hideTotally = Session().UserSettings.CalendarDisplayPrivate;
    const std::vector<OccurrenceRow>& rows = table_.Rows;
    // A busy month lists tens of thousands of entries whose times fall on few minutes of the
    // day: each minute's text is made once, here, and the entries' texts on every core.
    std::vector<QString> times(1440);
    std::vector<int> cells(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const OccurrenceRow& row = rows[i];
        cells[i] = MonthCellOf(row, geometry_.PeriodStartMinutes);
        if (cells[i] < 0 || row.AllDay)
            continue;
        for (const std::int32_t minutes : {row.Start, row.End}) {
            QString& time = times[static_cast<std::size_t>(MinuteOfDay(minutes))];
            if (time.isNull())
                time = FormatTime(minutes);
        }
    }
    const auto format = [&times](std::int32_t minutes) {
        return times[static_cast<std::size_t>(MinuteOfDay(minutes))];
    };
    std::vector<std::optional<QString>> texts(rows.size());
    ForEachOnDecryptPool(rows.size(), [&](std::size_t i) {
        if (cells[i] >= 0)
            texts[i] = MonthEntryText(rows[i], showPrivate, hideTotally, format);
    });
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (texts[i])
            monFrame_->Entries[static_cast<std::size_t>(cells[i])].push_back(
                {std::move(*texts[i]), rows[i].Key});
    monFrame_->update();
}

void frmCalendar::monDayLabel_Click(int index)
{
    const MonthDates& dates = monFrame_->Dates;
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
    const auto k = static_cast<std::size_t>(index);
    const int selected = monFrame_->Selected[k];
    if (selected < 0) {
        mnuNewAppointment();
        return;
    }
    const MonthEntry& entry = monFrame_->Entries[k][static_cast<std::size_t>(selected)];
    if (entry.Text.contains(QLatin1String("***")))
        return;
    const std::int32_t key = entry.Key;
    monFrame_->ClearSelections();
    OpenAppointment(key);
}

void frmCalendar::monDayList_MouseDown(int index, Qt::MouseButton button, int entry)
{
    CalendarStateValues& state = CalendarState();
    const QDate shownDate = state.ShownPeriodStart.addDays(index);
    FillMonthDates(shownDate, false);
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
    if (button == Qt::LeftButton) {
        const MonthDates& dates = monFrame_->Dates;
        calDate_DateClick(dates.MonthFirstDay.addDays(index - dates.MonthFirstColumn + 1));
        return;
    }
    if (button != Qt::RightButton)
        return;
    const auto k = static_cast<std::size_t>(index);
    const UserSettingsValues& settings = Session().UserSettings;
    if (entry < 0) {
        state.SelectedAppointmentKey = -1;
        const auto [start, end] =
            MonthCellSelection(shownDate, settings.WorkdayStart, settings.AppDuration);
        state.SelectionStart = start;
        state.SelectionEnd = end;
        PopupMenu(links_.GridMenu);
    } else {
        const MonthEntry chosen = monFrame_->Entries[k][static_cast<std::size_t>(entry)];
        if (chosen.Text.contains(QLatin1String("***")))
            return;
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
    if (state.ShownPeriodStart != shownStart && entry >= 0) {
        const qint64 cell = state.ShownPeriodStart.daysTo(calDate_->selectedDate());
        if (cell >= 0 && cell < MonthCellCount &&
            entry < static_cast<int>(monFrame_->Entries[static_cast<std::size_t>(cell)].size()))
            monFrame_->Selected[static_cast<std::size_t>(cell)] = entry;
    }
}

} // namespace kv
