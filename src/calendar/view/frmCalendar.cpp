/*
 * Drives the calendar window: it places the day and month grids beside a side panel, keeps the
 * shown period and turns the records read for it into boxes or month entries. Switching the view
 * or picking a date stores the view and period in CalendarState() before LoadAppointments, which
 * reads both. RecordState().DataChanged is a shared flag on this path: set, it makes
 * LoadAppointments query the database; clear, the day views redraw from the table already held.
 * The first view opens only when the window is visible and large enough, and firstLayoutPending_
 * holds back date clicks until then.
 */
#include "calendar/view/frmCalendar.h"

#include "calendar/view/CalendarEditing.h"
#include "calendar/view/CalendarGrid.h"
#include "calendar/view/MonthView.h"
#include "calendar/view/SmallMonth.h"
#include "platform/DaoErrors.h"
#include "records/RecordState.h"
#include "shell/controls/DateControl.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/SystemServices.h"
#include "shell/services/Twips.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace kv {
namespace {

// The geometry counts in twips while Qt counts in pixels, so window sizes pass through here on the
// way in and through PixelRect on the way out. At 96 dots per inch a pixel is 15 twips, so 100
// pixels become 1500.
int TwipsX(int pixels, const QWidget* widget)
{
    return static_cast<int>(RoundHalfEven(PixelsToTwipsX(pixels, widget)));
}

int TwipsY(int pixels, const QWidget* widget)
{
    return static_cast<int>(RoundHalfEven(PixelsToTwipsY(pixels, widget)));
}

// Position and size are converted each on its own. A neighbour that must meet such a rectangle
// exactly is placed from the resulting pixel geometry, as PlaceSidePanel does with calFrame_.
QRect PixelRect(double left, double top, double width, double height, const QWidget* widget)
{
    return QRect(TwipsToPixelsX(left, widget), TwipsToPixelsY(top, widget),
                 TwipsToPixelsX(width, widget), TwipsToPixelsY(height, widget));
}

// The calendar's view codes as the days each shows.
int DaysOfView(int view)
{
    switch (view) {
    case CalendarView::Day:
        return 1;
    case CalendarView::WorkWeek:
        return 5;
    case CalendarView::Week:
        return 7;
    default:
        return 30;
    }
}

} // namespace

// The order of the steps counts: the controls exist before they are configured, InitViewSettings
// supplies the rows per hour for the scroll bar, and the month control is measured before
// BuildTimeGrid places the side panel from calendarSize_. The links used here may be empty and are
// tested first. The appointments come later, once Form_Resize opens the first view.
frmCalendar::frmCalendar(QWidget* parent, std::function<QDate()> today, CalendarWindowLinks links)
    : QWidget(parent), today_(std::move(today)), links_(std::move(links))
{
    setObjectName(QStringLiteral("frmCalendar"));
    setFocusPolicy(Qt::StrongFocus);
    // Loading: hidden until the section switch shows it, the main window off meanwhile.
    if (links_.MainEnabled)
        links_.MainEnabled(false);
    BuildControls();
    ApplyFormTexts(this);
    calDate_->setMaximumDate(CalendarMaxDate);
    calDate_->setMinimumDate(CalendarMinDate);
    calDate_->setFirstDayOfWeek(SmallMonthFirstDay());
    FitSmallMonthHeadings(*calDate_);
    firstLayoutPending_ = true;
    InitViewSettings();
    // The date control's size is measured once, as it is drawn (the program's style and fonts
    // come with the polish): the side panel is laid out from it at every resize, and measuring
    // it again gives the same size at a cost. It differs by a few pixels with the month shown
    // (its title measures its margin from that month's name): the largest keeps every month's
    // name whole.
    calDate_->ensurePolished();
    {
        // Turning the pages would otherwise emit currentPageChanged, and calDate_GetDayBold would
        // take each page for a move by the user. The page shown before is restored after the loop.
        const QSignalBlocker quiet(calDate_);
        const int year = calDate_->yearShown();
        const int month = calDate_->monthShown();
        for (int m = 1; m <= 12; ++m) {
            calDate_->setCurrentPage(year, m);
            calendarSize_ = calendarSize_.expandedTo(calDate_->sizeHint());
        }
        calDate_->setCurrentPage(year, month);
    }
    // Both widths are in twips. The side panel is 60 wider than the date panel, which leaves 30 on
    // either side of it where PlaceSidePanel puts it.
    geometry_.SidePanelWidth = TwipsX(calendarSize_.width(), this) + 30 + 60;
    datePanelWidth_ = TwipsX(calendarSize_.width(), this) + 30;
    // The sum follows PlaceSidePanel from top to bottom: 105 above the month control, its height,
    // a gap of 60, the today button and 60 below. A distance changed here has to change there too.
    datePanelHeight_ = 105 + TwipsY(calendarSize_.height(), this) + 60 +
                       TwipsY(cmdToday_->sizeHint().height(), this) + 60;
    if (vScroll1_->singleStep() != geometry_.RowsPerHour)
        vScroll1_->setSingleStep(geometry_.RowsPerHour);
    DialogState().ProgrammaticChange = true;
    currentDate_ = QDate();
    HideDragAndSelection();
    BuildTimeGrid();
    SetTodoListColumns();
    LoadTodoList();
    ConnectSideLists();
    // The side lists' category choice hears the user only, so the guard set for the load is
    // ended here and cannot swallow the first date click.
    DialogState().ProgrammaticChange = false;
    if (links_.ViewButtons)
        links_.ViewButtons(true, this);
    if (links_.MainEnabled)
        links_.MainEnabled(true);
    if (links_.CalendarMenu)
        links_.CalendarMenu->menuAction()->setVisible(true);
}

frmCalendar::~frmCalendar()
{
    // Unloading: the calendar's toolbar buttons go with the window, none left pressed.
    if (links_.ViewButtons)
        links_.ViewButtons(false, this);
    WipeOccurrences(result_);
    WipeBoxes(appo_);
    WipeBoxes(appoD_);
}

void frmCalendar::WipeBoxes(std::vector<AppointmentBox>& boxes)
{
    // A box's texts share their buffers with the occurrences read: whichever lets go last
    // overwrites them.
    for (AppointmentBox& box : boxes) {
        WipeString(box.Text);
        WipeString(box.Subject);
    }
    // Only now may the boxes go: cleared first, they would release their texts without overwriting
    // them.
    boxes.clear();
}

// Creates the child widgets and timers and connects their signals, but places nothing;
// PlaceSidePanel and LayoutDayColumns do that. Each widget and timer has this window or one of its
// frames as parent, so Qt deletes it with the window.
void frmCalendar::BuildControls()
{
    const auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    weekFrame_ = new CalendarGrid(*this, this);
    vScroll1_ = weekFrame_->VScroll1();

    calFrame_ = new QFrame(this);
    named(calFrame_, "calFrame");
    calDate_ = new DateControl(calFrame_);
    named(calDate_, "calDate");
    calDate_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calDate_->setGridVisible(false);
    picture1_ = new QWidget(calFrame_);
    named(picture1_, "Picture1");
    cmdToday_ = new QPushButton(picture1_);
    named(cmdToday_, "cmdToday");
    // Index 0 is the down arrow and goes a week ahead, index 1 the up arrow and goes a week back.
    // cmdWeek_MouseDown and PlaceSidePanel rely on the same numbering.
    for (int i = 0; i < 2; ++i) {
        auto* button = new QToolButton(calFrame_);
        button->setObjectName(QStringLiteral("cmdWeek_%1").arg(i));
        button->setArrowType(i == 1 ? Qt::UpArrow : Qt::DownArrow);
        button->setAutoRaise(true);
        cmdWeek_[static_cast<std::size_t>(i)] = button;
        connect(button, &QToolButton::pressed, this, [this, i] { cmdWeek_MouseDown(i); });
    }
    connect(cmdToday_, &QPushButton::clicked, this, [this] { mnuGotoToday(); });
    connect(calDate_, &QCalendarWidget::clicked, this,
            [this](QDate date) { calDate_DateClick(date); });
    // Qt emits activated on Enter and also on a double click, there after clicked for the same
    // date. The second call then ends in calDate_DateClick at the comparison with currentDate_.
    connect(calDate_, &QCalendarWidget::activated, this,
            [this](QDate date) { calDate_DateClick(date); });
    connect(calDate_, &QCalendarWidget::currentPageChanged, this,
            [this](int year, int month) { calDate_GetDayBold(year, month); });

    monFrame_ = new MonthView(this);
    monFrame_->hide();
    monFrame_->DayLabelClick = [this](int i) { monDayLabel_Click(i); };
    monFrame_->DayLabelDblClick = [this](int i) { monDayLabel_DblClick(i); };
    monFrame_->DayListDblClick = [this](int i) { monDayList_DblClick(i); };
    monFrame_->DayListMouseDown = [this](int i, Qt::MouseButton button, int entry) {
        monDayList_MouseDown(i, button, entry);
    };

    listFrame_ = new QFrame(this);
    named(listFrame_, "ListFrame");
    for (int i = 0; i < 2; ++i) {
        auto* option = new QRadioButton(listFrame_);
        option->setObjectName(QStringLiteral("optList_%1").arg(i));
        optList_[static_cast<std::size_t>(i)] = option;
    }
    // The first option stands for the tasks, the second for the contacts. ShowSideList looks at
    // optList_[0] alone to choose the list, so one of the two has to be checked from the start.
    optList_[0]->setChecked(true);
    cboCat_ = new QComboBox(this);
    named(cboCat_, "cboCat");
    todoList_ = new QTreeWidget(this);
    named(todoList_, "TodoList");
    todoList_->setRootIsDecorated(false);
    todoList_->setHeaderHidden(true);
    addressList_ = new QListWidget(this);
    named(addressList_, "AddressList");
    addressList_->hide();
    line1_ = new QFrame(this);
    named(line1_, "Line1");
    line1_->setFrameShape(QFrame::HLine);
    line1_->setFrameShadow(QFrame::Sunken);

    // Gives the timer its interval in milliseconds but does not start it.
    const auto timer = [this](const char* name, int interval) {
        auto* t = new QTimer(this);
        t->setObjectName(QLatin1String(name));
        t->setInterval(interval);
        return t;
    };
    tmrDelayBegin_ = timer("tmrDelayBegin", 250);
    tmrCheckButtonState_ = timer("tmrCheckButtonState", 50);
    tmrScrolldelay_ = timer("tmrScrolldelay", 180);
    connect(tmrDelayBegin_, &QTimer::timeout, this, [this] { tmrDelayBegin_Timer(); });
    connect(tmrScrolldelay_, &QTimer::timeout, this, [this] { tmrScrolldelay_Timer(); });
}

// The settings whose change alters the grid or the shown period. They fill AppliedSettings by
// position, so their order must match its fields, and a further setting that should take effect at
// once has to be added in both places.
frmCalendar::AppliedSettings frmCalendar::CurrentSettings()
{
    const UserSettingsValues& settings = Session().UserSettings;
    return {settings.AppDuration, settings.WorkdayStart, settings.WorkdayEnd, settings.DisplayFrom,
            settings.FirstDayOfWeek};
}

// Compares the settings with those last applied and, on a difference, recomputes the rows, the
// scroll position and the period. It lays out and labels the grid but reads no records itself: it
// sets DataChanged, and RequeryForm calls LoadAppointments next, which then queries for the new
// period.
void frmCalendar::ApplyChangedSettings()
{
    const AppliedSettings now = CurrentSettings();
    if (now == appliedSettings_)
        return;
    const bool newDisplayFrom = now.DisplayFrom != appliedSettings_.DisplayFrom;
    appliedSettings_ = now;
    const UserSettingsValues& settings = Session().UserSettings;
    const int oldRows = geometry_.RowsPerHour;
    geometry_.RowsPerHour = GridRowsPerHour(settings.AppDuration);
    // Multiplying before dividing loses no fraction on the way: row 16 at 2 rows an hour becomes
    // 16 * 4 / 2 = 32 at 4 rows. The test of oldRows keeps a zero out of the division.
    if (oldRows > 0 && oldRows != geometry_.RowsPerHour)
        // The same time of day stays at the top of the grid.
        geometry_.FirstVisibleRow = geometry_.FirstVisibleRow * geometry_.RowsPerHour / oldRows;
    // A new hour to show from is scrolled to, as the window opens there.
    if (newDisplayFrom)
        geometry_.FirstVisibleRow = TimeToGridRow(settings.DisplayFrom, geometry_.RowsPerHour);
    geometry_.WorkdayStartRow = TimeToGridRow(settings.WorkdayStart, geometry_.RowsPerHour);
    geometry_.WorkdayEndRow = TimeToGridRow(settings.WorkdayEnd, geometry_.RowsPerHour);
    vScroll1_->setSingleStep(geometry_.RowsPerHour);
    if (calDate_->firstDayOfWeek() != SmallMonthFirstDay()) {
        // Turning the month control's columns is no move to another month.
        const QSignalBlocker quiet(calDate_);
        calDate_->setFirstDayOfWeek(SmallMonthFirstDay());
    }
    CalendarStateValues& state = CalendarState();
    // Before the first layout there is no period to move. The rows stored above are enough, since
    // calView_Click works out the period when the view opens.
    if (firstLayoutPending_ || state.CurrentView > CalendarView::Month)
        return;
    const QDate date = calDate_->selectedDate();
    const ViewPeriod period = GetViewPeriod(date, state.CurrentView, settings.FirstDayOfWeek);
    state.ShownPeriodStart = period.FirstDay;
    state.ShownPeriodEnd = period.LastDay;
    RecordState().DataChanged = true;
    if (state.CurrentView == CalendarView::Month) {
        BuildMonthGrid();
        FillMonthDates(date, true);
    } else {
        LayoutDayColumns();
        ShowDayHeaders(date);
    }
}

// Puts the window into its unopened state. CurrentView starts at None so that the first
// calView_Click counts as a change, and appliedSettings_ keeps the values used here so that
// ApplyChangedSettings reacts only to later ones. OpenAt has to come after this, because
// FirstVisibleRow is set here from DisplayFrom.
void frmCalendar::InitViewSettings()
{
    appliedSettings_ = CurrentSettings();
    const UserSettingsValues& settings = Session().UserSettings;
    geometry_.RowsPerHour = GridRowsPerHour(settings.AppDuration);
    geometry_.FirstVisibleRow = TimeToGridRow(settings.DisplayFrom, geometry_.RowsPerHour);
    geometry_.WorkdayStartRow = TimeToGridRow(settings.WorkdayStart, geometry_.RowsPerHour);
    geometry_.WorkdayEndRow = TimeToGridRow(settings.WorkdayEnd, geometry_.RowsPerHour);
    geometry_.FirstVisibleRowAtLayout = 0;
    CalendarStateValues& state = CalendarState();
    state.SelectionStart = 0;
    state.SelectionEnd = 0;
    state.CurrentView = CalendarView::None;
    currentDate_ = QDate();
    firstLayoutPending_ = true;
    timeSeparator_ = GetLocaleString(LocaleItem::TimeSeparator);
    if (timeSeparator_.isEmpty())
        timeSeparator_ = QStringLiteral(":");
    // Kind 0 is the 12-hour clock; any answer other than "0" selects the 24-hour one.
    clockKind_ = GetLocaleString(LocaleItem::TimeFormat) == QLatin1String("0") ? 0 : 1;
}

// With a colon as separator, minute 545 gives "9:05a" on the 12-hour clock and "09:05" on the
// 24-hour clock. Hours 0 and 12 are both written as 12 on the former, so midnight is "12:00a" and
// noon "12:00p".
QString frmCalendar::FormatTime(std::int32_t minutes) const
{
    const int minute = MinuteOfDay(minutes);
    const int hour = minute / 60;
    const QString mm = QStringLiteral("%1").arg(minute % 60, 2, 10, QLatin1Char('0'));
    if (clockKind_ == 0) {
        const int h12 = hour % 12 == 0 ? 12 : hour % 12;
        return QString::number(h12) + timeSeparator_ + mm +
               (hour < 12 ? QStringLiteral("a") : QStringLiteral("p"));
    }
    return QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')) + timeSeparator_ + mm;
}

QString frmCalendar::HLabel(int hour) const
{
    return HourCaption(hour, clockKind_);
}

QString frmCalendar::NLabel(int hour) const
{
    return MinuteMarkCaption(hour, clockKind_, geometry_.FirstVisibleRow, geometry_.RowsPerHour);
}

// A date source handed to the constructor goes before the system date, so a caller can decide
// which day counts as today.
QDate frmCalendar::Today() const
{
    return today_ ? today_() : QDate::currentDate();
}

void frmCalendar::BuildTimeGrid()
{
    // The grid's rows, hour labels and lines are painted from the geometry; what is placed here
    // is the date panel and the side list.
    PlaceSidePanel();
}

// Works from the window's right edge and from the top down. Most parts take their place from the
// pixel geometry of a part set just before, so the order of the calls matters. The constructor
// must have set calendarSize_ and the date panel's size already.
void frmCalendar::PlaceSidePanel()
{
    const int width = TwipsX(this->width(), this);
    const int x = static_cast<int>(RoundHalfEven(width - datePanelWidth_ - 30.0));
    calFrame_->setGeometry(PixelRect(x, 0, datePanelWidth_, datePanelHeight_, this));
    calDate_->setGeometry(TwipsToPixelsX(15, this), TwipsToPixelsY(105, this),
                          calendarSize_.width(), calendarSize_.height());
    // The today button and the week buttons under the month control.
    const int buttonsTop = calDate_->geometry().bottom() + TwipsToPixelsY(60, this);
    const QSize todaySize = cmdToday_->sizeHint();
    picture1_->setGeometry(calDate_->x(), buttonsTop, todaySize.width(), todaySize.height());
    cmdToday_->setGeometry(0, 0, todaySize.width(), todaySize.height());
    // The two week buttons share the height of the today button, the up arrow above the down
    // arrow. An odd height of 25 gives each 12 and leaves one pixel over.
    const int half = todaySize.height() / 2;
    for (int i = 0; i < 2; ++i)
        cmdWeek_[static_cast<std::size_t>(i)]->setGeometry(
            picture1_->geometry().right() + TwipsToPixelsX(90, this),
            buttonsTop + (i == 1 ? 0 : half), TwipsToPixelsX(300, this), half);

    const int listTop = datePanelHeight_ + 90;
    const QSize optionSize = optList_[0]->sizeHint();
    listFrame_->setGeometry(TwipsToPixelsX(x, this), TwipsToPixelsY(listTop, this),
                            optionSize.width() * 2 + 4, optionSize.height());
    for (int i = 0; i < 2; ++i)
        optList_[static_cast<std::size_t>(i)]->setGeometry(i * (optionSize.width() + 4), 0,
                                                           optionSize.width(), optionSize.height());
    const int comboLeft = listFrame_->geometry().right() + TwipsToPixelsX(30, this);
    cboCat_->setGeometry(comboLeft, listFrame_->y(), calFrame_->geometry().right() - comboLeft,
                         cboCat_->sizeHint().height());
    // The option buttons and the category box can differ in height, so the lists begin below the
    // lower edge of the two. In a low window the height of the lists stops at 0 instead of turning
    // negative.
    const int listsTop = std::max(listFrame_->geometry().bottom(), cboCat_->geometry().bottom()) +
                         TwipsToPixelsY(90, this);
    const QRect lists(TwipsToPixelsX(x, this), listsTop, calFrame_->width(),
                      std::max(0, this->height() - listsTop - TwipsToPixelsY(30, this)));
    // Both lists take the same place, because ShowSideList makes just one of them visible.
    todoList_->setGeometry(lists);
    addressList_->setGeometry(lists);
    line1_->setGeometry(calFrame_->x(), calFrame_->geometry().bottom() + TwipsToPixelsY(30, this),
                        calFrame_->width(), 2);
}

// Fits the day grid to the window and brings the scroll bar into line with the geometry. If Layout
// gives false, the widgets keep their places and nothing is repainted.
void frmCalendar::LayoutDayColumns()
{
    const int width = TwipsX(this->width(), this);
    const int height = TwipsY(this->height(), this);
    if (!geometry_.Layout(width, height))
        return;
    // The scroll bar follows the grid; a change of its value scrolls through VScroll1_Change.
    weekFrame_->setGeometry(PixelRect(0, 0, width - geometry_.SidePanelWidth, height, this));
    {
        // A lower maximum can make Qt pull the value down and report it, which would scroll the
        // geometry while the range is still being set. The value is compared and put right
        // afterwards, with signals on again.
        const QSignalBlocker quiet(vScroll1_);
        vScroll1_->setMaximum(std::max(0, geometry_.ScrollMaximum()));
        vScroll1_->setPageStep(std::max(1, geometry_.VisibleRows));
    }
    weekFrame_->PlaceScrollBar();
    if (vScroll1_->value() != geometry_.FirstVisibleRow)
        vScroll1_->setValue(geometry_.FirstVisibleRow);
    PlaceSidePanel();
    weekFrame_->update();
}

void frmCalendar::VScroll1_Change(int value)
{
    geometry_.ScrollTo(value);
    weekFrame_->update();
}

// Fills all seven headers from ShownPeriodStart, which must be set already, but shows only the
// first DaysShown. Today's colour goes before that of currentDate_, the date last picked; the
// parameter serves only for the week number.
void frmCalendar::ShowDayHeaders(const QDate& day)
{
    const CalendarStateValues& state = CalendarState();
    const QDate today = Today();
    const QLocale locale;
    for (int i = 0; i < 7; ++i) {
        DayHeader& header = dLabel_[static_cast<std::size_t>(i)];
        const QDate d = state.ShownPeriodStart.addDays(i);
        if (d == today)
            header.Back = WindowsColour(255);
        else if (d == currentDate_)
            header.Back = WindowsColour(0xC00000);
        else
            header.Back = WindowsColour(0x808080);
        header.Date = d;
        header.Caption = locale.dayName(d.dayOfWeek(), QLocale::LongFormat) + QLatin1Char('\n') +
                         locale.toString(d, QLocale::ShortFormat);
        header.Visible = i < geometry_.DaysShown;
    }
    // The locale's week of the day, whatever day the user's weeks begin on.
    weekNr_ = QStringLiteral("W ") + QString::number(WeekOfYear(day, 0));
    weekFrame_->update();
}

void frmCalendar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

// Form_Resize passes over sizes that arrive while the window is hidden, so showing it has to run
// the layout again. This is normally also where the first view opens.
void frmCalendar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Form_Resize();
}

// Opens the first view, or fits the open one to the new size. DataChanged is cleared because a new
// size alone calls for no query; on opening, calView_Click sets it again.
void frmCalendar::Form_Resize()
{
    const QWidget* main = window();
    if (!isVisible() || main->width() < 656 || TwipsY(main->height(), main) < 470)
        return;
    RecordState().DataChanged = false;
    if (firstLayoutPending_) {
        // The pending flag is still set here, so a page change caused by this selection ends in
        // calDate_DateClick without loading anything. It is cleared only at the end, because
        // calView_Click also reads it to decide whether to hide the panes.
        calDate_->setSelectedDate(openAt_ ? openAt_->Shown : Today());
        if (openAt_)
            currentDate_ = openAt_->Current;
        openAt_.reset();
        PressViewButton(Session().UserSettings.CalView);
    } else if (CalendarState().CurrentView == CalendarView::Month) {
        BuildMonthGrid();
    } else {
        LayoutDayColumns();
        ShowSelection();
        // A new size changes where the boxes lie, not what they hold, so they are placed again
        // without being rebuilt.
        ArrangeAppointmentBoxes();
    }
    firstLayoutPending_ = false;
}

frmCalendar::Place frmCalendar::ShownPlace() const
{
    return {calDate_->selectedDate(), currentDate_, geometry_.FirstVisibleRow};
}

// Takes a place as ShownPlace gives it, for a window not yet laid out. The dates wait in openAt_
// until Form_Resize uses them, while the scroll row at once replaces the one from DisplayFrom.
// After the first layout, or with an invalid shown date, the call does nothing.
void frmCalendar::OpenAt(const Place& place)
{
    if (!firstLayoutPending_ || !place.Shown.isValid())
        return;
    openAt_ = place;
    geometry_.FirstVisibleRow = place.FirstVisibleRow;
}

// A stored view outside 0 to 3 falls back to the week. Where no link is given, the view is
// switched directly.
void frmCalendar::PressViewButton(int view)
{
    if (view < 0 || view > 3)
        view = CalendarView::Week;
    if (links_.PressViewButton)
        links_.PressViewButton(view);
    else
        calView_Click(view);
}

// Switches to the view with this code. Picking the one already shown only drops the selection and
// clears DataChanged. Otherwise the view, its number of days and its period are stored before the
// layout, the headers and LoadAppointments, all of which depend on them.
void frmCalendar::calView_Click(int index)
{
    if (index < 0 || index > 3)
        return;
    HideDragAndSelection();
    CalendarStateValues& state = CalendarState();
    bool& dataChanged = RecordState().DataChanged;
    // The name is a reference, so this writes the shared flag itself. A new view sets it, and
    // LoadAppointments then queries for the new period instead of redrawing the old table.
    dataChanged = state.CurrentView != index;
    if (!dataChanged)
        return;
    const int previous = state.CurrentView;
    geometry_.DaysShown = DaysOfView(index);
    const bool toMonth = index == CalendarView::Month;
    const bool fromMonth = previous == CalendarView::Month;
    // The day views share weekFrame_, so the panes are hidden only on the first opening or on a
    // change between those views and the month. ShowSideList brings back the ones that belong to
    // the new view.
    if (firstLayoutPending_ || toMonth != fromMonth) {
        for (QWidget* w : {static_cast<QWidget*>(calFrame_), static_cast<QWidget*>(weekFrame_),
                           static_cast<QWidget*>(todoList_), static_cast<QWidget*>(addressList_),
                           static_cast<QWidget*>(monFrame_)})
            w->hide();
    }
    Session().UserSettings.CalView = static_cast<std::uint8_t>(index);
    state.CurrentView = static_cast<std::uint8_t>(index);
    // The period comes from the date alone: a time of day must not move it.
    const ViewPeriod period =
        GetViewPeriod(calDate_->selectedDate(), index, Session().UserSettings.FirstDayOfWeek);
    state.ShownPeriodStart = period.FirstDay;
    state.ShownPeriodEnd = period.LastDay;
    if (toMonth) {
        BuildMonthGrid();
        FillMonthDates(calDate_->selectedDate(), true);
    } else {
        LayoutDayColumns();
        ShowSelection();
        ShowDayHeaders(calDate_->selectedDate());
    }
    LoadAppointments();
    dataChanged = false;
    ShowSideList();
}

// Shows the frame of the current view and one of the two side lists. It does not hide the other
// frame; calView_Click has done so when the kind of view changed.
void frmCalendar::ShowSideList()
{
    calFrame_->show();
    line1_->show();
    if (CalendarState().CurrentView == CalendarView::Month) {
        monFrame_->show();
    } else {
        weekFrame_->show();
    }
    todoList_->setVisible(optList_[0]->isChecked());
    addressList_->setVisible(!optList_[0]->isChecked());
}

// Clicks, the week buttons, the today command and page changes of the month control all end here.
// Inside the shown period only the marking moves; outside it, or with DataChanged already set, the
// period is worked out anew and the records are read. In a week from the 2nd to the 8th, picking
// the 5th needs no query, while the 9th does.
void frmCalendar::calDate_DateClick(const QDate& dateClicked)
{
    HideDragAndSelection();
    if (!dateClicked.isValid())
        return;
    const QLocale locale;
    if (dateClicked < CalendarMinDate) {
        ShowOkMessage(GetMessageText(149) + QLatin1Char(' ') +
                      locale.toString(CalendarMinDate, QLocale::ShortFormat));
        return;
    }
    if (dateClicked > CalendarMaxDate) {
        ShowOkMessage(GetMessageText(150) + QLatin1Char(' ') +
                      locale.toString(CalendarMaxDate, QLocale::ShortFormat));
        return;
    }
    if (firstLayoutPending_ || DialogState().ProgrammaticChange)
        return;
    if (dateClicked == currentDate_)
        return;
    CalendarStateValues& state = CalendarState();
    bool& dataChanged = RecordState().DataChanged;
    if (!dataChanged)
        dataChanged = IsOutsideShownPeriod(dateClicked.startOfDay(), state.CurrentView,
                                           state.ShownPeriodStart, state.ShownPeriodEnd);
    if (dataChanged) {
        const ViewPeriod period =
            GetViewPeriod(dateClicked, state.CurrentView, Session().UserSettings.FirstDayOfWeek);
        state.ShownPeriodStart = period.FirstDay;
        state.ShownPeriodEnd = period.LastDay;
    }
    currentDate_ = dateClicked;
    // Selecting a date in another month makes the control report a page change. The flag tells
    // calDate_GetDayBold that the move came from here and not from the user.
    DialogState().ProgrammaticChange = true;
    calDate_->setSelectedDate(dateClicked);
    DialogState().ProgrammaticChange = false;
    if (state.CurrentView != CalendarView::Month)
        ShowDayHeaders(currentDate_);
    else
        FillMonthDates(currentDate_, true);
    if (dataChanged)
        LoadAppointments();
    dataChanged = false;
}

// Runs when the month control turns to another page. A set ProgrammaticChange marks a turn made by
// the code: it is cleared and the call ends, so one setting of the flag covers one page change.
void frmCalendar::calDate_GetDayBold(int year, int month)
{
    DialogStateValues& dialog = DialogState();
    if (dialog.ProgrammaticChange) {
        dialog.ProgrammaticChange = false;
        return;
    }
    // Scrolling the month control moves the window to the control's new date: the same day of
    // the new month, or its last day.
    const QDate selected = calDate_->selectedDate();
    const QDate first(year, month, 1);
    // The day is held to the length of the new month: from 31 January, a step to February gives
    // the 28th, or the 29th in a leap year.
    QDate date(year, month, std::min(selected.day(), first.daysInMonth()));
    if (date < CalendarMinDate)
        date = CalendarMinDate;
    if (date > CalendarMaxDate)
        date = CalendarMaxDate;
    {
        // With signals on, a date moved back into the calendar's range could turn the page again
        // and enter this method a second time.
        const QSignalBlocker quiet(calDate_);
        calDate_->setSelectedDate(date);
    }
    calDate_DateClick(date);
}

void frmCalendar::cmdWeek_MouseDown(int index)
{
    const QDate date = calDate_->selectedDate().addDays(index == 0 ? 7 : -7);
    // A step past the calendar's range is refused by the date path's messages.
    if (date >= CalendarMinDate && date <= CalendarMaxDate) {
        // A step across the end of a month would turn the page and send the date through
        // calDate_GetDayBold before the call below. Blocked, it takes the date path once.
        const QSignalBlocker quiet(calDate_);
        calDate_->setSelectedDate(date);
    }
    calDate_DateClick(date);
}

void frmCalendar::mnuGotoToday()
{
    calDate_DateClick(Today());
}

void frmCalendar::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // With the flag clear, the day views are redrawn from the table already held, without a
        // query, and LoadAppointments drops the selection on the way.
        RecordState().DataChanged = false;
        LoadAppointments();
        event->accept();
        return;
    case Qt::Key_Delete:
        mnuCalendarRCAppoDelete();
        event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a shown selection opens a new appointment over it, as a double click does.
        if (selArea_.Visible)
            selArea_DblClick();
        else if (selAreaD_.Visible)
            selAreaD_DblClick();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

// Brings the window up to date after a change elsewhere. DataChanged is cleared only after
// LoadAppointments, which still has to see it. In the day views a caller that wants fresh records
// must set the flag first, as UncoverRecords does; otherwise only a changed setting leads to a
// query.
void frmCalendar::RequeryForm()
{
    // The preferences dialog ends here too: what it changed shows at once.
    ApplyChangedSettings();
    LoadAppointments();
    RecordState().DataChanged = false;
    LoadTodoList();
    LoadContactList();
}

// Takes the record texts off the window and overwrites them, from the painted copies back to the
// occurrences they came from. UncoverRecords reads them again.
void frmCalendar::CoverRecords()
{
    HideDragAndSelection();
    weekFrame_->ForgetSubjects();
    WipeBoxes(appo_);
    WipeBoxes(appoD_);
    // The number rises here, in LoadAppointments and in DrawBoxes, so a different value means that
    // the boxes seen before have been dropped or replaced.
    ++boxGeneration_;
    for (auto& entries : monFrame_->Entries)
        for (MonthEntry& entry : entries) {
            WipeString(entry.Text);
            WipeString(entry.Subject);
            WipeString(entry.Shown);
        }
    monFrame_->ClearEntries();
    // The table's rows share their texts with the occurrences read: those go last, overwriting.
    table_.Clear();
    WipeOccurrences(result_);
    // Makes the month view read the occurrences again even when DataChanged is clear. The day
    // views test only that flag and would draw the emptied table, which is why UncoverRecords sets
    // it.
    resultFilled_ = false;
    weekFrame_->update();
}

void frmCalendar::UncoverRecords()
{
    RecordState().DataChanged = true;
    RequeryForm();
}

// Calls the import with this window as its first argument and then reads the shown period again,
// since new records may fall into it. An empty function does nothing. Qt stacks override cursors,
// so the one set here has to be restored once.
void frmCalendar::RunImport(const SectionImport& import)
{
    if (!import)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    import(this, {});
    RecordState().DataChanged = true;
    LoadAppointments();
    RecordState().DataChanged = false;
    QApplication::restoreOverrideCursor();
}

// Fills the current view for the shown period. Day views with DataChanged clear reuse the table;
// otherwise the old boxes go, the occurrences are read if needed and the table is filled from
// them. The month then takes its entries from there, while the day views get slots, boxes and
// places, in that order. The flag is left for the caller to clear.
void frmCalendar::LoadAppointments()
{
    HideDragAndSelection();
    const CalendarStateValues& state = CalendarState();
    const bool dataChanged = RecordState().DataChanged;
    const bool gridView = state.CurrentView < CalendarView::Month;
    if (gridView && !dataChanged) {
        DrawBoxes();
        ArrangeAppointmentBoxes();
        return;
    }
    WipeBoxes(appo_);
    WipeBoxes(appoD_);
    ++boxGeneration_;
    table_.Clear();
    // The month view gets this far even with the flag clear and then works from the occurrences
    // still held, unless CoverRecords has dropped them.
    if (dataChanged || !resultFilled_) {
        WipeOccurrences(result_);
        resultFilled_ = true;
        ++queryCount_;
        // A database error is shown as a message, and the view goes on without occurrences instead
        // of keeping those of the previous period.
        try {
            result_ = QueryOccurrences(Session().CurrentDatabase, state.ShownPeriodStart,
                                       state.ShownPeriodEnd);
        } catch (const DaoError& error) {
            WipeOccurrences(result_);
            ShowOkMessage(error.description());
        }
    }
    const std::int32_t periodStart = MinutesOfDate(state.ShownPeriodStart);
    // Both ends count: Monday and the Sunday after it lie 6 days apart and give 7, and a single
    // day gives 1.
    const int days = static_cast<int>(state.ShownPeriodStart.daysTo(state.ShownPeriodEnd)) + 1;
    FillOccurrenceTable(result_, periodStart, std::max(days, 0), table_);
    geometry_.PeriodStartMinutes = periodStart;
    if (!gridView) {
        FillMonthEntries();
        return;
    }
    // The boxes were dropped above, so a repaint is all an empty period needs.
    if (table_.Rows.empty()) {
        weekFrame_->update();
        return;
    }
    AssignSlots(table_);
    DrawBoxes();
    ArrangeAppointmentBoxes();
}

// Builds one box for each row number in the timed and the all-day list, at the same index, which
// ArrangeAppointmentBoxes relies on. The new boxes have no place yet, so that method has to
// follow.
void frmCalendar::DrawBoxes()
{
    const bool showPrivate = Session().ShowPrivate;
    const bool hideTotally = Session().UserSettings.CalendarDisplayPrivate;
    const auto draw = [&](const std::vector<int>& rows, std::vector<AppointmentBox>& boxes) {
        boxes.assign(rows.size(), {});
        for (std::size_t k = 0; k < rows.size(); ++k) {
            OccurrenceRow& row = table_.Rows[static_cast<std::size_t>(rows[k])];
            AppointmentBox& box = boxes[k];
            // An appointment without a subject is named by its time, "00-24" for a whole day or,
            // for example, "8:00a-8:30a". The text is stored in the row, so a later redraw finds
            // it there.
            if (row.Subject.isEmpty())
                row.Subject = row.AllDay
                                  ? QStringLiteral("00-24")
                                  : FormatTime(row.Start) + QLatin1Char('-') + FormatTime(row.End);
            if (row.SlotCount < 1)
                row.SlotCount = 1;
            const bool masked = row.Private && !showPrivate;
            if (!masked) {
                box.Subject = row.Subject;
                box.Glyphs = StatusGlyphsOf(row.Alarm, row.Private, row.Recurring, row.HasNotes);
                box.Text = AddStatusGlyphs(row.Subject, box.Glyphs);
                box.Enabled = true;
            } else {
                // A hidden private appointment shows only that it is there (and its alarm).
                box.Glyphs = StatusGlyphsOf(row.Alarm, row.Private, false, false);
                box.Text = AddStatusGlyphs(QString(), box.Glyphs);
                box.Enabled = false;
            }
            box.Tag = QString::number(row.Key);
            // A box is hidden only when it is masked and the user's setting leaves private
            // appointments out altogether. Without that setting a masked one still shows that the
            // time is taken.
            box.Visible = box.Enabled || !hideTotally;
        }
    };
    draw(table_.TimedBoxOccurrence, appo_);
    draw(table_.AllDayBoxOccurrence, appoD_);
    ++boxGeneration_;
}

// Works out the places from the table and the current geometry and copies them to the boxes by
// index. Each loop stops at the shorter list, so a call before any boxes are built only repaints.
void frmCalendar::ArrangeAppointmentBoxes()
{
    std::vector<BoxPlacement> timed;
    std::vector<BoxPlacement> allDay;
    ArrangeBoxes(table_, geometry_, timed, allDay);
    for (std::size_t k = 0; k < timed.size() && k < appo_.size(); ++k)
        appo_[k].Place = timed[k];
    for (std::size_t k = 0; k < allDay.size() && k < appoD_.size(); ++k)
        appoD_[k].Place = allDay[k];
    weekFrame_->update();
}

} // namespace kv
