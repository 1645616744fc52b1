// The calendar window's pointer handling in the day and week views: selecting a time range or a
// day, highlighting boxes, the two pop-up menus, opening and deleting appointments, and moving
// and resizing boxes by dragging them inside the painted grid.
//
// A box drag runs under the grid's implicit mouse grab: a left press on a box arms the 250 ms
// delay timer, after which the box's outline follows the pointer until the release drops it.
// Near the top or bottom of the visible rows the 180 ms scroll timer moves the grid by a row per
// tick. A press on the lower edge of a highlighted box resizes it instead, one row per mouse
// event, and the release stores the new end.
#include "calendar/records/AppointmentArchive.h"
#include "calendar/records/AppointmentDeletion.h"
#include "calendar/view/CalendarEditing.h"
#include "calendar/view/CalendarGrid.h"
#include "calendar/view/frmCalendar.h"
#include "calendar/view/frmEditCalendar.h"
#include "calendar/view/frmInputCalendarDeleteRedo.h"
#include "platform/DaoErrors.h"
#include "records/RecordState.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/UiHooks.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace kv {
namespace {

// floor(value / step) x step for whole numbers of either sign.
std::int64_t FloorTo(std::int64_t value, std::int64_t step)
{
    // C++ division cuts towards zero, so a negative value with a remainder needs one step more:
    // -20 with step 15 gives quotient -1, lowered to -2, hence -30. The step must be above 0.
    const std::int64_t q = value / step;
    return (value % step != 0 && value < 0 ? q - 1 : q) * step;
}

// What the status line says when a drag cannot do what its outline showed.
const QString kSeriesKeepsItsDaysText = QStringLiteral(
    "A recurring appointment keeps its days when it is dragged: open it to change its days.");
const QString kTimedOnStripText = QStringLiteral(
    "An appointment with a time cannot become an all-day event by dragging: open it to change "
    "that.");
const QString kAllDayOnGridText =
    QStringLiteral("An all-day event cannot be given a time by dragging: open it to change that.");

// Whether a point y twips below a box's top lies on its lower edge, where a press resizes the
// box: the lowest 202.5 twips, or the lowest third of a box too short for them to leave room to
// take hold of it for a move.
bool OnLowerEdge(double y, double height)
{
    // A box 900 twips high resizes below 697.5, since 202.5 is less than a third of it. One of 270
    // twips resizes below 180, which leaves two thirds for a move.
    return y > height - std::min(202.5, height / 3);
}

int SlotMinutes()
{
    // The result is used as a divisor, so a duration of 0 or less in the settings is raised to one
    // minute.
    return std::max<int>(1, Session().UserSettings.AppDuration);
}

std::int32_t KeyOf(const AppointmentBox& box)
{
    // A tag that is empty or no number gives 0, the value that stands for no appointment.
    return box.Tag.toInt();
}

} // namespace

QDate frmCalendar::CurrentDay() const
{
    // Until a current date has been stored, the date chosen in the calendar widget stands in for
    // it.
    return currentDate_.isValid() ? currentDate_ : calDate_->selectedDate();
}

AppointmentBox* frmCalendar::BoxOf(int index, bool allDay)
{
    // Timed and all-day boxes are numbered separately, so an index means nothing without allDay.
    // Null answers an index whose box is gone, which can happen between a press and a timer tick.
    // The pointer leads into the vector and must not be kept across a reload.
    std::vector<AppointmentBox>& boxes = allDay ? appoD_ : appo_;
    if (index < 0 || index >= static_cast<int>(boxes.size()))
        return nullptr;
    return &boxes[static_cast<std::size_t>(index)];
}

void frmCalendar::PopupMenu(QMenu* menu)
{
    if (menu && UiHooks().PopupMenu)
        UiHooks().PopupMenu(menu);
}

// ---- Selection ----

void frmCalendar::HideDragAndSelection()
{
    // Key 0 means that nothing is chosen, so a following Delete does nothing. SelectionStart and
    // SelectionEnd are left as they are; callers that need them cleared do so themselves.
    CalendarState().SelectedAppointmentKey = 0;
    selArea_.Visible = false;
    selAreaD_.Visible = false;
    if (weekFrame_)
        weekFrame_->update();
}

void frmCalendar::ShowSelection()
{
    selArea_.Visible = false;
    selAreaD_.Visible = false;
    weekFrame_->update();
    CalendarStateValues& state = CalendarState();
    // An empty or reversed range is given 15 minutes but not drawn by this call, because both
    // labels are already hidden above.
    if (state.SelectionEnd <= state.SelectionStart) {
        state.SelectionEnd = state.SelectionStart + 15;
        return;
    }
    // A range of exactly 1440 minutes is measured as an all-day one; the label used for it still
    // depends on selectionOnAllDayStrip_.
    const GridRect rect =
        geometry_.MinutesToGridRect(state.SelectionStart, state.SelectionEnd,
                                    state.SelectionEnd - state.SelectionStart == 1440);
    if (rect.Height == 0)
        return;
    SelectionLabel& label = selectionOnAllDayStrip_ ? selAreaD_ : selArea_;
    // The label is drawn in from the top and the left, while its bottom and right edges stay put:
    // a rectangle with top 540 and height 270 gives top 555 and height 255, and both end at 810.
    label.Top = rect.Top + 15;
    label.Height = rect.Height - 15;
    label.Left = rect.Left + 75;
    label.Width = rect.Width - 75;
    label.Visible = true;
}

void frmCalendar::HourFrame_MouseDown(int button, double x, double y)
{
    (void)button;
    // This comes before the test of the time column, so a press on the hour names also drops the
    // old choice.
    HideDragAndSelection();
    lastPointerY_ = y;
    if (x < GridTwips::TimeColumnWidth)
        return;
    CalendarStateValues& state = CalendarState();
    const int d = SlotMinutes();
    std::int64_t m = geometry_.GridPositionToMinutes(x, y, false);
    // The minute is cut down to the start of its slot: with d = 30, minute 100 gives floor(100.5 /
    // 30) = 3, so 90. The range below then runs from 90 to 120.
    m = static_cast<std::int64_t>(std::floor((m + 0.5) / d)) * d;
    state.SelectionAllDay = false;
    selectionOnAllDayStrip_ = false;
    const QLocale locale;
    // A press beyond the limits returns before the range is stored, so SelectionStart and
    // SelectionEnd keep their earlier values although the labels are hidden.
    if (m < MinutesOfDate(CalendarMinDate)) {
        ShowOkMessage(GetMessageText(149) + QLatin1Char(' ') +
                      locale.toString(CalendarMinDate, QLocale::ShortFormat));
        return;
    }
    if (m > MinutesOfDate(CalendarMaxDate)) {
        ShowOkMessage(GetMessageText(150) + QLatin1Char(' ') +
                      locale.toString(CalendarMaxDate, QLocale::ShortFormat));
        return;
    }
    state.SelectionStart = static_cast<std::int32_t>(m);
    state.SelectionEnd = static_cast<std::int32_t>(FloorTo(m + d, d));
    const QDate day = DateOfMinutes(state.SelectionStart);
    // The date changes only when the press lands on another day. The range is stored before that
    // and drawn after it, so that ShowSelection measures against the period then on show.
    if (day != CurrentDay())
        calDate_DateClick(day);
    ShowSelection();
}

void frmCalendar::HourFrame_MouseMove(int button, double x, double y)
{
    // A move counts only while a button is held and the timed selection is visible, so it extends
    // a range that HourFrame_MouseDown began.
    if (button == 0 || !selArea_.Visible)
        return;
    weekFrame_->unsetCursor();
    // Zero stands for no earlier position; the first move then compares equal and changes no
    // direction.
    if (lastPointerY_ == 0)
        lastPointerY_ = y;
    const double row = GridTwips::RowHeight;
    if (x < GridTwips::TimeColumnWidth || x > geometry_.GridWidth + GridTwips::TimeColumnWidth ||
        y <= 0 || y >= geometry_.HourFrameHeight())
        return;
    // Within 30 twips of the first or last visible row the scroll timer runs. start() on a running
    // timer begins its interval again, so the grid scrolls when the pointer rests there rather
    // than at each movement.
    if (y <= geometry_.FirstVisibleRow * row + 30) {
        scrollDirection_ = -1;
        tmrScrolldelay_->start();
    } else if (y > (geometry_.VisibleRows + geometry_.FirstVisibleRow) * row - 30) {
        scrollDirection_ = 1;
        tmrScrolldelay_->start();
    } else {
        tmrScrolldelay_->stop();
    }
    CalendarStateValues& state = CalendarState();
    state.SelectionAllDay = false;
    selectionOnAllDayStrip_ = false;
    const std::int64_t d = SlotMinutes();
    const std::int64_t raw = geometry_.GridPositionToMinutes(x, y, false);
    const std::int64_t m = FloorTo(raw, d);
    const std::int64_t s = state.SelectionStart;
    const std::int64_t e = state.SelectionEnd;
    // The selection is held within the day it started in: it neither starts before this midnight
    // nor ends after the next one.
    const std::int64_t dayStart = FloorTo(s, 1440);
    // Below the range the pointer's slot becomes the last one: with a range from 540 to 570 and
    // 30-minute slots, minute 625 falls into slot 600 and the end moves to 630.
    if (m >= e) {
        if (s == 0) {
            state.SelectionEnd = 0;
        } else if (m + d <= dayStart + 1440) {
            state.SelectionEnd = static_cast<std::int32_t>(m + d);
            ShowSelection();
        }
    } else if (m < s) {
        // Above the range the pointer's slot becomes the first one and the end stays, so the range
        // grows upward from where it was.
        if (m >= dayStart) {
            state.SelectionStart = static_cast<std::int32_t>(m);
            ShowSelection();
        }
    } else if (y > lastPointerY_) {
        // Moving down inside a selection grown upward gives up its top slot.
        if (raw > s && raw <= s + d && e - s > 2 * d)
            state.SelectionStart = static_cast<std::int32_t>(s + d);
        ShowSelection();
    } else if (y < lastPointerY_) {
        // Moving up gives up the bottom slot once the pointer is in the slot before it: with 540
        // to 630 and d = 30, minute 580 lies between 570 and 600, so the end becomes 600. A range
        // of one slot is left whole.
        if (raw < e - d && raw >= e - 2 * d && e - s > d)
            state.SelectionEnd = static_cast<std::int32_t>(e - d);
        ShowSelection();
    } else {
        ShowSelection();
    }
    lastPointerY_ = y;
}

void frmCalendar::HourFrame_MouseUp(int button)
{
    tmrScrolldelay_->stop();
    // Button 2 is the right one. The key -1 makes the menu's commands work on a new appointment,
    // with the range the press has set.
    if (button == 2) {
        CalendarState().SelectedAppointmentKey = -1;
        PopupMenu(links_.GridMenu);
    }
}

void frmCalendar::DayFrame_MouseDown(int button, double x, double y)
{
    (void)button;
    // The test of the column width also protects the division below, which would otherwise divide
    // by 0 before the grid has been laid out.
    if (x < GridTwips::TimeColumnWidth || y < GridTwips::DayHeaderHeight ||
        geometry_.DayColumnWidth <= 0)
        return;
    // A day chosen here is no longer the box pressed before: Delete must not reach that one.
    HideDragAndSelection();
    CalendarStateValues& state = CalendarState();
    selectionOnAllDayStrip_ = true;
    state.SelectionAllDay = true;
    // Whole-number division gives the day's column counted from 0: 3200 twips right of the time
    // column with columns of 1500 is column 2, two days after the first day shown.
    const auto column =
        static_cast<int>(RoundHalfEven(x - GridTwips::TimeColumnWidth) / geometry_.DayColumnWidth);
    const QDate day = state.ShownPeriodStart.addDays(column);
    state.SelectionStart = MinutesOfDate(day);
    // A length of exactly 1440 is what ShowSelection recognises as an all-day range.
    state.SelectionEnd = state.SelectionStart + 1440;
    if (day != CurrentDay())
        calDate_DateClick(day);
    ShowSelection();
}

void frmCalendar::DLabel_MouseUp(double x, double y)
{
    HideDragAndSelection();
    const std::int32_t m = geometry_.GridPositionToMinutes(x, y, true);
    CalendarState().SelectionAllDay = true;
    selectionOnAllDayStrip_ = true;
    {
        // The widget gets the new date silently, so its change signal does not start the date
        // handling. The current date and the day headers are therefore brought up to date by hand
        // below.
        const ProgrammaticChangeGuard quiet;
        const QSignalBlocker blocked(calDate_);
        calDate_->setSelectedDate(DateOfMinutes(m));
    }
    currentDate_ = calDate_->selectedDate();
    ShowDayHeaders(currentDate_);
}

void frmCalendar::selArea_MouseDown(int button, bool allDay)
{
    CalendarStateValues& state = CalendarState();
    // A left press on the selection takes it back: the label goes and the range becomes empty. A
    // right press leaves the range alone, since the menu's command may need it.
    if (button == 1) {
        (allDay ? selAreaD_ : selArea_).Visible = false;
        state.SelectionEnd = state.SelectionStart;
        weekFrame_->update();
    } else if (button == 2) {
        state.SelectedAppointmentKey = -1;
        PopupMenu(links_.GridMenu);
    }
}

void frmCalendar::selArea_DblClick()
{
    mnuNewAppointment();
}

void frmCalendar::selAreaD_DblClick()
{
    mnuNewAlldayEvent();
    selAreaD_.Visible = false;
    weekFrame_->update();
}

// ---- Boxes ----

void frmCalendar::appo_MouseDown(int index, bool allDay, int button, double x, double y)
{
    AppointmentBox* box = BoxOf(index, allDay);
    if (!box || !box->Enabled)
        return; // a hidden private appointment cannot be used
    // An all-day box without a key belongs to no appointment; the press just hides it and nothing
    // can be chosen, dragged or opened through it.
    if (allDay && box->Tag.isEmpty()) {
        box->Visible = false;
        weekFrame_->update();
        return;
    }
    AppointmentMouseDown(index, allDay, button, x, y);
}

void frmCalendar::AppointmentMouseDown(int index, bool allDay, int button, double x, double y)
{
    HideDragAndSelection();
    boxPressX_ = x;
    boxPressY_ = y;
    // -1 marks that no drag position is known yet; DragOverFeedback takes the first one it sees as
    // its starting point.
    lastDragTop_ = -1;
    // BoxOf is not tested for null here. Both callers, appo_MouseDown and appo_MouseMove, have
    // already found a box under the same index, and a new caller must do so too.
    AppointmentBox& box = *BoxOf(index, allDay);
    CalendarStateValues& state = CalendarState();
    // The times are worked out from the box's place in the grid, not read from a row, and
    // CommitBoxMove does the same. That lets it compare the two starts to see whether the box has
    // moved.
    draggedBoxStart_ = geometry_.GridPositionToMinutes(box.Place.Left, box.Place.Top, false);
    state.SelectedAppointmentKey = KeyOf(box);
    if (allDay) {
        draggedBoxEnd_ = draggedBoxStart_ + 1440;
    } else {
        tmrScrolldelay_->stop();
        // The bottom edge is turned into minutes and cut down to a multiple of 5, so an end
        // measured as 603 counts as 600.
        draggedBoxEnd_ = static_cast<std::int32_t>(
            FloorTo(geometry_.GridPositionToMinutes(box.Place.Left,
                                                    box.Place.Top + box.Place.Height, false),
                    5));
    }
    if (!box.Highlighted) {
        // A press on a box without highlight takes the highlight from the others. The pressed box
        // gets its own in appo_MouseUp, not here, so a press that turns into a drag leaves it
        // without one. The break leaves just the inner loop, so both kinds of box are searched.
        for (std::vector<AppointmentBox>* boxes : {&appo_, &appoD_})
            for (AppointmentBox& other : *boxes)
                if (other.Highlighted) {
                    other.Highlighted = false;
                    break;
                }
    }
    draggedBoxIsRecurring_ = false;
    // The pressed occurrence is the chosen one, whichever button: Delete acts on it.
    state.SelectionStart = draggedBoxStart_;
    state.SelectionEnd = draggedBoxEnd_;
    if (button == 1) {
        // A glyph with the letter C marks the box as one of a series. This is looked up for a left
        // press alone, since the flag matters to dragging.
        for (const StatusGlyph& glyph : box.Glyphs)
            if (glyph.Letter == QLatin1Char('C'))
                draggedBoxIsRecurring_ = true;
        dragSourceIndex_ = index;
        dragSourceAllDay_ = allDay;
        // The end at the moment of the press is kept apart from draggedBoxEnd_, which follows the
        // resizing; appo_MouseUp compares the two to see whether there is anything to store.
        pressedBoxEnd_ = draggedBoxEnd_;
        // The lower edge resizes whether the box was highlighted first or not.
        resizing_ = !allDay && OnLowerEdge(y, box.Place.Height);
        if (resizing_)
            box.MousePointer = BoxPointer::SizeNorthSouth;
        // A press either resizes or arms the drag delay, not both. A delay already running is left
        // alone: appo_MouseMove calls this method again for each movement, and a restart would put
        // the drag off for as long as the pointer moves.
        if (!resizing_ && !tmrDelayBegin_->isActive())
            tmrDelayBegin_->start();
    } else if (button == 2) {
        {
            const ProgrammaticChangeGuard quiet;
            const QSignalBlocker blocked(calDate_);
            // The date follows the right press without running the date handling, which could
            // reload the boxes while this method still holds a reference to one of them.
            calDate_->setSelectedDate(DateOfMinutes(state.SelectionStart));
        }
        currentDate_ = calDate_->selectedDate();
        ShowDayHeaders(currentDate_);
        state.SelectedAppointmentKey = KeyOf(box);
        PopupMenu(links_.AppointmentMenu);
    }
    weekFrame_->update();
}

void frmCalendar::appo_MouseMove(int index, int button, double x, double y)
{
    AppointmentBox* box = BoxOf(index, false);
    // Once the outline is being dragged, DragOver follows the pointer and the box itself no longer
    // reacts.
    if (!box || !box->Enabled || dragging_)
        return;
    const auto pointerFor = [&] {
        // The edge is tested first, so a highlighted box also shows the resize pointer there; the
        // move pointer appears on the rest of it.
        box->MousePointer = OnLowerEdge(y, box->Place.Height) ? BoxPointer::SizeNorthSouth
                            : box->Highlighted                ? BoxPointer::Move
                                                              : BoxPointer::Arrow;
    };
    if (!box->Highlighted && !resizing_) {
        // Any box shows, over its lower edge, that the edge can be pulled.
        if (button == 0)
            pointerFor();
        else
            box->MousePointer = BoxPointer::Arrow;
        return;
    }
    // A box that has just been highlighted still carries the arrow. Its pointer is chosen anew
    // when no button is down, so a press under way does not change its meaning.
    if (box->MousePointer != BoxPointer::SizeNorthSouth && box->MousePointer != BoxPointer::Move) {
        if (button == 0)
            pointerFor();
        return;
    }
    if (button == 1 && box->MousePointer == BoxPointer::Move && !resizing_) {
        // Until the drag begins the press follows the pointer, so the box does not jump.
        AppointmentMouseDown(index, false, 1, x, y);
        return;
    }
    // From here on the press is a resize. Height and draggedBoxEnd_ change together, one row and
    // one slot per event, so the box catches up with a fast pointer over several movements.
    if (button == 1 && resizing_ && y > 0) {
        const double row = GridTwips::RowHeight;
        const int d = SlotMinutes();
        BoxPlacement& place = box->Place;
        bool changed = false;
        if (y > place.Height) {
            place.Height += row;
            draggedBoxEnd_ += d;
            // When the pulled edge comes within 15 twips of the last visible row, the grid begins
            // to scroll down so that the pull can go on.
            if (place.Top + y + 15 >= (geometry_.VisibleRows + geometry_.FirstVisibleRow) * row) {
                scrollDirection_ = 1;
                tmrScrolldelay_->start();
            } else {
                tmrScrolldelay_->stop();
            }
            changed = true;
        } else if (y < place.Height - row) {
            if (y >= (geometry_.VisibleRows - 2) * row) {
                scrollDirection_ = -1;
                tmrScrolldelay_->start();
            } else {
                tmrScrolldelay_->stop();
            }
            draggedBoxEnd_ -= d;
            // The height is worked out again from the minutes: 540 to 600 with 30-minute slots
            // gives two rows. The branch is reached only with the pointer more than one row above
            // the lower edge and y above 0, so the box was taller than one row.
            place.Height = static_cast<double>(draggedBoxEnd_ - draggedBoxStart_) * row / d;
            changed = true;
        }
        if (changed) {
            // The stripe is 15 twips shorter than the box and has to follow it whenever the height
            // changes.
            place.StripeHeight = place.Height - 15;
            weekFrame_->update();
        }
        return;
    }
    if (button != 1 && button != 2)
        pointerFor();
}

void frmCalendar::appo_MouseUp(int index, bool allDay, bool releasedOnBox)
{
    tmrScrolldelay_->stop();
    // A press released before its drag began is no drag, wherever it was released.
    tmrDelayBegin_->stop();
    if (resizing_) {
        resizing_ = false;
        // Nothing is stored if the edge ended where it began. That press then counts as a click
        // and falls through to the highlight below.
        if (draggedBoxEnd_ != pressedBoxEnd_) {
            // Resizing is started for timed boxes alone, hence the fixed false.
            CommitBoxMove(index, false);
            return;
        }
    }
    if (!allDay && releasedOnBox) {
        // The click: the box's highlight toggles.
        if (AppointmentBox* box = BoxOf(index, false)) {
            box->Highlighted = !box->Highlighted;
            weekFrame_->update();
        }
    }
}

void frmCalendar::appo_DblClick(int index, bool allDay)
{
    AppointmentBox* box = BoxOf(index, allDay);
    if (!box || !box->Enabled)
        return;
    // The second press of the double click may have armed the delay; left running, it would begin
    // a drag while the editor is open.
    tmrDelayBegin_->stop();
    if (dragging_)
        CancelDrag();
    box->Highlighted = false;
    // The key is copied out of the box before the editor opens, because the reload after it can
    // replace the boxes.
    const std::int32_t key = KeyOf(*box);
    OpenAppointment(key);
}

// ---- Opening and creating ----

void frmCalendar::AfterEditor(const QDateTime& firstStart)
{
    if (!firstStart.isValid())
        return; // Esc: neither the date moves nor anything is read
    // This is a reference to the shared flag, so it also shows a change that was signalled while
    // the editor was open.
    bool& dataChanged = RecordState().DataChanged;
    const QDate date = firstStart.date();
    if (date != calDate_->selectedDate()) {
        {
            // The widget is moved with its signals blocked and calDate_DateClick is then called
            // directly, so the date handling runs once and not a second time through the signal.
            const QSignalBlocker blocked(calDate_);
            calDate_->setSelectedDate(date);
        }
        calDate_DateClick(date);
        // Raised here so that the new day is read below even when nothing else has reported a
        // change.
        dataChanged = true;
    }
    if (dataChanged) {
        currentDate_ = calDate_->selectedDate();
        LoadAppointments();
        dataChanged = false;
    }
}

void frmCalendar::mnuNewAppointment()
{
    CalendarStateValues& state = CalendarState();
    // The editor's request is built from this shared state, so the key and the all-day flag must
    // be set before the call; -1 asks for a new appointment.
    state.SelectedAppointmentKey = -1;
    state.SelectionAllDay = false;
    const AppointmentEditorResult result = frmEditCalendar::Edit(
        AppointmentEditorRequest::FromCalendarState(calDate_->selectedDate()), this);
    // The range has been used up. Cleared, it cannot be carried over into the next new
    // appointment.
    state.SelectionStart = 0;
    state.SelectionEnd = 0;
    selArea_.Visible = false;
    AfterEditor(result.FirstStart);
    weekFrame_->update();
}

void frmCalendar::mnuNewAlldayEvent()
{
    CalendarStateValues& state = CalendarState();
    // The range is widened to the whole day that holds its start: a start of 2000 becomes 1440 and
    // the end 2880.
    state.SelectionStart = static_cast<std::int32_t>(FloorTo(state.SelectionStart, 1440));
    state.SelectionEnd = state.SelectionStart + 1440;
    state.SelectionAllDay = true;
    selectionOnAllDayStrip_ = true;
    state.SelectedAppointmentKey = -1;
    frmEditCalendar::Edit(AppointmentEditorRequest::FromCalendarState(calDate_->selectedDate()),
                          this);
    state.SelectionStart = 0;
    state.SelectionEnd = 0;
    // Unlike mnuNewAppointment, this reads the rows again without looking at the editor's result,
    // so it does so after Esc as well.
    LoadAppointments();
    RecordState().DataChanged = false;
}

void frmCalendar::OpenAppointment(std::int32_t key)
{
    // The key reaches the editor through the shared state, which makes a double click and the menu
    // command follow the same path.
    CalendarState().SelectedAppointmentKey = key;
    mnuCalendarRCAppoOpen();
}

void frmCalendar::mnuCalendarRCAppoOpen()
{
    CalendarStateValues& state = CalendarState();
    // With no appointment chosen the editor is skipped, but the range is still cleared below.
    if (state.SelectedAppointmentKey != 0) {
        const AppointmentEditorResult result = frmEditCalendar::Edit(
            AppointmentEditorRequest::FromCalendarState(calDate_->selectedDate()), this);
        selArea_.Visible = false;
        selAreaD_.Visible = false;
        AfterEditor(result.FirstStart);
    }
    state.SelectionStart = 0;
    state.SelectionEnd = 0;
    weekFrame_->update();
}

// ---- Deleting ----

QString frmCalendar::ShownSubjectOf(std::int32_t key) const
{
    // The first row with the key is enough, since a series has one record and its occurrences
    // carry the same key. A private row that may not be shown gives an empty text, just like a key
    // that is not loaded.
    for (const OccurrenceRow& row : table_.Rows)
        if (row.Key == key)
            return row.Private && !Session().ShowPrivate ? QString() : row.Subject;
    return {};
}

void frmCalendar::mnuCalendarRCAppoDelete()
{
    const CalendarStateValues& state = CalendarState();
    // The start goes along with the key because a series has many occurrences under one key; the
    // start tells which of them was pressed.
    DeleteAppointmentAt(state.SelectedAppointmentKey, state.SelectionStart);
}

bool frmCalendar::DeleteAppointmentAt(std::int32_t key, std::int32_t occurrenceStart)
{
    // 0 is no choice and -1 the new appointment of the grid's menu: neither names a row.
    if (key == 0 || key == -1)
        return false;
    Database& db = Session().CurrentDatabase;
    bool written = false;
    try {
        // Cancelled is the starting value, so a refused question and a cancelled scope dialog both
        // leave the record alone.
        int scope = DeleteScope::Cancelled;
        // A series needs to be asked how much of it goes; a single appointment needs a plain yes
        // or no and is then deleted whole.
        if (IsRecurringAppointment(db, key)) {
            scope = frmInputCalendarDeleteRedo::Ask(this, ShownSubjectOf(key),
                                                    DateOfMinutes(occurrenceStart));
        } else if (ConfirmLoss(GetMessageText(7), AppointmentNameText(db, key),
                               MessageButtons::YesNo, MessageIcon::Exclamation)) {
            scope = DeleteScope::All;
        }
        if (scope != DeleteScope::Cancelled) {
            const AppointmentChange change =
                DeleteAppointmentInScope(db, key, occurrenceStart, scope);
            written = change == AppointmentChange::Changed;
            if (!written)
                ShowOkMessage(
                    GetMessageText(static_cast<std::int16_t>(ChangeFailureMessage(change))));
            // Raised after a refused deletion as well, so that the boxes are read again and show
            // what the database now holds. A cancelled question does not raise it.
            RecordState().DataChanged = true;
        }
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        RecordState().DataChanged = true;
    }
    if (RecordState().DataChanged) {
        LoadAppointments();
        RecordState().DataChanged = false;
    }
    // Called after the reload, because it clears the chosen key: a second Delete must not reach
    // the record just removed.
    HideDragAndSelection();
    CalendarStateValues& state = CalendarState();
    // A whole-day range is cleared along with the choice, while a shorter one keeps its start and
    // end.
    if (state.SelectionEnd == state.SelectionStart + 1440) {
        state.SelectionStart = 0;
        state.SelectionEnd = 0;
    }
    return written;
}

// ---- Dragging ----

void frmCalendar::tmrDelayBegin_Timer()
{
    // Stopped at its first tick, the timer acts as a single delay.
    tmrDelayBegin_->stop();
    // The box is looked up again by index, as it may have gone during the delay; in that case no
    // drag begins.
    const AppointmentBox* box = BoxOf(dragSourceIndex_, dragSourceAllDay_);
    if (!box)
        return;
    dragging_ = true;
    // The outline is drawn in the coordinates of the whole week frame. A timed box is placed
    // relative to the hour frame, so the frame's top is added: a box at 540 with the hour frame at
    // 900 gives 1440. An all-day box is already in the right coordinates.
    const double top =
        dragSourceAllDay_ ? box->Place.Top : box->Place.Top + geometry_.HourFrameTop();
    dragOutline_ = QPointF(box->Place.Left, top);
    weekFrame_->update();
}

void frmCalendar::tmrScrolldelay_Timer()
{
    ++scrollTickCount_;
    // Counting from the 0 that DragOver sets, four ticks scroll one row each and the fifth stops
    // the timer. Moving the pointer during a drag sets the count back.
    if (scrollTickCount_ == 5) {
        tmrScrolldelay_->stop();
        return;
    }
    const int value = vScroll1_->value();
    // At either end of the scroll range there is nothing left to scroll in that direction, so the
    // timer is stopped rather than left ticking.
    if ((scrollDirection_ == -1 && value == 0) ||
        (value == vScroll1_->maximum() && scrollDirection_ == 1)) {
        tmrScrolldelay_->stop();
        return;
    }
    vScroll1_->setValue(value + (scrollDirection_ == -1 ? -1 : 1));
}

void frmCalendar::DragOverFeedback(double top, double boxHeight)
{
    if (lastDragTop_ == -1) {
        lastDragTop_ = top;
        return;
    }
    const double visibleTop = geometry_.FirstVisibleRow * static_cast<double>(GridTwips::RowHeight);
    // Movements of up to 15 twips are ignored, which keeps a trembling pointer from switching the
    // direction. The old position is kept meanwhile, so slow movement adds up: from 1000, a top of
    // 1010 does nothing and 1016 counts.
    if (top > lastDragTop_ + 15) {
        // Moving down scrolls when the box's bottom passes the last visible row, and moving up
        // when its top passes the first, so the leading edge decides.
        if (top + boxHeight > visibleTop + geometry_.VisibleRows * GridTwips::RowHeight) {
            scrollDirection_ = 1;
            tmrScrolldelay_->start();
        } else if (scrollDirection_ == -1) {
            // Turning back inside the visible rows ends a scroll that was still running the other
            // way.
            scrollDirection_ = 1;
            tmrScrolldelay_->stop();
        }
        lastDragTop_ = top;
    } else if (top < lastDragTop_ - 15) {
        if (top < visibleTop) {
            scrollDirection_ = -1;
            tmrScrolldelay_->start();
        } else if (scrollDirection_ == 1) {
            scrollDirection_ = -1;
            tmrScrolldelay_->stop();
        }
        lastDragTop_ = top;
    }
}

void frmCalendar::DragOver(double x, double y)
{
    if (!dragging_)
        return;
    const AppointmentBox* box = BoxOf(dragSourceIndex_, dragSourceAllDay_);
    if (!box)
        return;
    // Subtracting the point of the press keeps the box under the pointer where it was taken hold
    // of.
    dragOutline_ = QPointF(x - boxPressX_, y - boxPressY_);
    weekFrame_->update();
    if (dragSourceAllDay_)
        return;
    // The pointer has moved, so the scroll timer gets its full number of ticks again.
    scrollTickCount_ = 0;
    // Over the header, the all-day strip or outside the columns the outline still follows, but the
    // grid does not scroll.
    if (y < geometry_.GridTopOffset || x < 0 || x >= geometry_.GridWidth)
        return;
    // A series keeps its days: its box leaves its column only to be dropped at once.
    if (draggedBoxIsRecurring_ && (x < box->Place.Left || x > box->Place.Left + box->Place.Width)) {
        DragDrop(x, y, true);
        return;
    }
    // The top is passed in hour-frame coordinates, the ones in which the visible rows are counted.
    DragOverFeedback(static_cast<double>(RoundHalfEven(y - geometry_.HourFrameTop() - boxPressY_)),
                     box->Place.Height);
}

void frmCalendar::DragDrop(double x, double y, bool insideFrame)
{
    if (!dragging_)
        return;
    // A release outside the frame or its columns gives the drag up, and nothing is written.
    if (!insideFrame || x < 0 || x >= geometry_.GridWidth) {
        CancelDrag();
        return;
    }
    // The height of the release picks the target: the hour grid, the all-day strip above it, or
    // the day header at the top, where a drop is taken back. The grid's handler gets y relative to
    // the hour frame.
    if (y >= geometry_.GridTopOffset)
        HourFrame_DragDrop(x, y - geometry_.HourFrameTop());
    else if (y >= GridTwips::DayHeaderHeight)
        DayFrame_DragDrop(x);
    else
        CancelDrag();
}

void frmCalendar::CancelDrag()
{
    // The box itself was not moved during the drag, only its outline, so dropping the flag and
    // painting again shows it in its old place.
    dragging_ = false;
    tmrDelayBegin_->stop();
    tmrScrolldelay_->stop();
    weekFrame_->update();
}

std::optional<frmCalendar::DropPlace> frmCalendar::DroppedBoxPlace(double x, bool allDay)
{
    tmrScrolldelay_->stop();
    AppointmentBox* box = BoxOf(dragSourceIndex_, allDay);
    if (!box) {
        CancelDrag();
        return std::nullopt;
    }
    // The middle of the box decides the column, not the pointer, so a box lands on the day that
    // holds the greater part of it.
    const std::int64_t c = RoundHalfEven(x - boxPressX_ + box->Place.Width / 2);
    if (c < GridTwips::TimeColumnWidth || c > geometry_.GridWidth ||
        geometry_.DayColumnWidth <= 0) {
        CancelDrag();
        return std::nullopt;
    }
    const std::int64_t column = geometry_.DayColumnWidth;
    // Whole-number division snaps to the column's left edge: 3400 twips into the columns, with a
    // width of 1500, gives column 2 and a left edge 3000 twips right of the time column.
    return DropPlace{box, (c - GridTwips::TimeColumnWidth) / column * column +
                              GridTwips::TimeColumnWidth};
}

void frmCalendar::HourFrame_DragDrop(double x, double y)
{
    if (dragSourceAllDay_) {
        CancelDrag();
        HideDragAndSelection();
        // The comment is set after the drag has been taken back, to say why the box returned to
        // its place.
        SetStatusComment(kAllDayOnGridText);
        return;
    }
    const std::optional<DropPlace> dropped = DroppedBoxPlace(x, false);
    if (!dropped)
        return;
    AppointmentBox* box = dropped->Box;
    double t = y - boxPressY_ + 135 - 1;
    if (t < 0) {
        t = 0;
    } else {
        // The top is cut down to a whole row by whole-number division; the amount added above
        // makes a box dropped a little short of a row go on to it.
        t = static_cast<double>(RoundHalfEven(t) / GridTwips::RowHeight * GridTwips::RowHeight);
        const double gridHeight = geometry_.HourFrameHeight();
        // A box may reach 15 twips past the grid's end: with a grid of 10000 and a box of 1000, a
        // top of 9300 leaves 700 for 985 and is moved back to 9015.
        if (box->Place.Height - 15 > gridHeight - t)
            t = gridHeight - box->Place.Height + 15; // the box ends at midnight
    }
    box->Place.Left = static_cast<double>(dropped->Left);
    box->Place.Top = t;
    // CommitBoxMove reads the new times from the box's place, so Left and Top have to be set
    // before it is called.
    CommitBoxMove(dragSourceIndex_, false);
}

void frmCalendar::DayFrame_DragDrop(double x)
{
    HideDragAndSelection();
    if (!dragSourceAllDay_) {
        CancelDrag(); // a timed box keeps its place
        HideDragAndSelection();
        SetStatusComment(kTimedOnStripText);
        return;
    }
    const std::optional<DropPlace> dropped = DroppedBoxPlace(x, true);
    if (!dropped)
        return;
    dropped->Box->Place.Left = static_cast<double>(dropped->Left);
    // The top is fixed, since on the strip the column alone decides the day.
    dropped->Box->Place.Top = GridTwips::DayHeaderHeight;
    CommitBoxMove(dragSourceIndex_, true);
    HideDragAndSelection();
}

bool frmCalendar::DropItem(const QString& subject, double x, double y)
{
    // An item coming from elsewhere ends a box drag that may still be pending, so the two cannot
    // be mixed up.
    CancelDrag();
    bool allDay = false;
    const CalendarGrid* grid = weekFrame_;
    if (subject.isEmpty() || y < GridTwips::DayHeaderHeight || x < GridTwips::TimeColumnWidth ||
        x >= geometry_.GridWidth)
        return false;
    // BoxAt expects pixels while x and y are twips, hence the scaling. It also writes allDay,
    // which is set anew below for the place of the drop.
    const int box = grid->BoxAt(QPoint(static_cast<int>(x * grid->PixelsPerTwipX()),
                                       static_cast<int>(y * grid->PixelsPerTwipY())),
                                allDay);
    if (box >= 0)
        return false; // dropped on an appointment: nothing is created
    std::int32_t start = 0;
    std::int32_t end = 0;
    if (y >= geometry_.GridTopOffset) {
        start = geometry_.GridPositionToMinutes(x, y - geometry_.HourFrameTop(), false);
        end = start + SlotMinutes();
        allDay = false;
    } else {
        // On the strip the start is cut down to midnight and the appointment fills the day; on the
        // grid above it lasts one slot.
        start =
            static_cast<std::int32_t>(FloorTo(geometry_.GridPositionToMinutes(x, y, false), 1440));
        end = start + 1440;
        allDay = true;
    }
    // A point outside the day columns has no day: nothing is made for it.
    if (start == 0)
        return false;
    std::int32_t key = 0;
    bool written = false;
    try {
        const int result =
            InsertDroppedAppointment(Session().CurrentDatabase, Session().CurrentUser.Number, start,
                                     end, allDay, subject, key);
        written = result == 0;
        // A result other than 0 is a message number with its sign turned: -7 would show message 7.
        if (!written)
            ShowOkMessage(GetMessageText(static_cast<std::int16_t>(-result)));
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
    }
    CalendarStateValues& state = CalendarState();
    // The new appointment becomes the chosen one only if it was written; after a failure the
    // earlier choice stays.
    if (written) {
        state.SelectedAppointmentKey = key;
        state.SelectionStart = start;
        state.SelectionEnd = end;
    }
    RecordState().DataChanged = true;
    const QDate day = DateOfMinutes(start);
    if (written && day != CurrentDay()) {
        {
            // As in AfterEditor, the widget is moved silently so that the date handling runs once,
            // through the call below.
            const QSignalBlocker blocked(calDate_);
            calDate_->setSelectedDate(day);
        }
        calDate_DateClick(day);
    }
    // The flag is tested anew because calDate_DateClick may have run since it was raised.
    if (RecordState().DataChanged) {
        LoadAppointments();
        RecordState().DataChanged = false;
    }
    return written;
}

void frmCalendar::CommitBoxMove(int index, bool allDay)
{
    dragging_ = false;
    AppointmentBox* box = BoxOf(index, allDay);
    if (!box)
        return;
    // Place and key are copied while the box still exists; the date change and the reload below
    // can replace it.
    const BoxPlacement place = box->Place;
    const std::int32_t key = KeyOf(*box);
    const std::int32_t s = geometry_.GridPositionToMinutes(place.Left, place.Top, allDay);
    const std::int32_t e =
        allDay ? s + 1440
               : geometry_.GridPositionToMinutes(place.Left, place.Top + place.Height, false);
    // Both sides are whole days, so a move within the current day does not count as a change of
    // date.
    const bool dayChanged = MinutesOfDate(CurrentDay()) / 1440 != DayOfMinuteCount(s);
    // An unchanged start means that at most the end was moved. With a start of 540 at the press, a
    // box now from 540 to 630 goes to ResizeOccurrence; one from 570 to 660 goes to
    // UpdateAppointmentTimes with both times.
    const bool endOnly = !dayChanged && s == draggedBoxStart_;
    // Kept before draggedBoxStart_ is overwritten below: ResizeOccurrence needs the old start to
    // find the occurrence, and the test for a series compares the old day with the new one.
    const std::int32_t occurrenceStart = draggedBoxStart_;
    // A series is one record whose rule gives its days: a drag moves the time of all of them
    // and none to another day, which the box's outline cannot show.
    const bool seriesKeptItsDay =
        draggedBoxIsRecurring_ && DayOfMinuteCount(s) != DayOfMinuteCount(occurrenceStart);
    draggedBoxStart_ = s;
    draggedBoxEnd_ = e;
    try {
        const AppointmentChange change =
            endOnly ? ResizeOccurrence(Session().CurrentDatabase, key, occurrenceStart, e)
                    : UpdateAppointmentTimes(Session().CurrentDatabase, key, s, e);
        // A refused change is reported and the method goes on, since the box already stands at the
        // new place and the reload has to put it back.
        if (change != AppointmentChange::Changed)
            ShowOkMessage(GetMessageText(static_cast<std::int16_t>(ChangeFailureMessage(change))));
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
    }
    // Whatever happened, the boxes are drawn again from the file.
    CalendarStateValues& state = CalendarState();
    // The key and the range stand during the date change and the reload. HideDragAndSelection then
    // clears the key, while the range stays.
    state.SelectedAppointmentKey = key;
    RecordState().DataChanged = true;
    state.SelectionStart = s;
    state.SelectionEnd = e;
    if (dayChanged) {
        calDate_DateClick(DateOfMinutes(s));
    }
    if (RecordState().DataChanged) {
        LoadAppointments();
        RecordState().DataChanged = false;
    }
    HideDragAndSelection();
    // Set last, when the boxes show the series on its old days and the text can explain why.
    if (seriesKeptItsDay)
        SetStatusComment(kSeriesKeepsItsDaysText);
}

} // namespace kv
