/*
 * Edits one appointment in a modal dialog, from reading the record to writing it back.
 * Form_Activate puts the record or a proposed time into values_ and the controls. From then on
 * start_, end_ and dayStart_, all in minutes, hold the appointment's time: boxes, sliders,
 * duration buttons, the all-day box and the date picker each compute new values for them, and the
 * time controls are redrawn by ShowTimes. cmdOK_Click checks the input and SaveRecord compares it
 * with values_ and writes it. Closing then publishes key, selection and outcome to the shared
 * calendar and dialog state.
 */
#include "calendar/view/frmEditCalendar.h"

#include "calendar/records/AppointmentEditing.h"
#include "calendar/records/CalendarState.h"
#include "calendar/records/Recurrence.h"
#include "calendar/view/CalendarEditing.h"
#include "calendar/view/RedoNumberBox.h"
#include "platform/DaoErrors.h"
#include "platform/DateTime.h"
#include "records/RecordState.h"
#include "records/TypedDates.h"
#include "shell/controls/Controls.h"
#include "shell/controls/InputNote.h"
#include "shell/controls/TextLimit.h"
#include "shell/controls/WholeDateEdit.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/PayloadCodec.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kv {
namespace {

constexpr int kDurationRepeatMs = 180;
constexpr int kDay = 1440;

constexpr int kIdConflictMessage = 11;
constexpr int kNoSubjectMessage = 369;
constexpr int kUpdateImpossibleMessage = 16;
constexpr int kNoDateMessage = 49;

// One entry of the reminder list: the shown caption and the lead in minutes. The minutes become
// the combo box's item data, by which Form_Activate finds a stored lead and SaveRecord reads the
// chosen one.
struct Lead {
    const char* Caption;
    int Minutes;
};
// The first entry carries 1, not 0: a lead of 0 means that no alarm is set.
constexpr Lead kTimedLeads[] = {
    {"on time", 1},           {"5 min before", 5},     {"10 min before", 10},
    {"15 min before", 15},    {"30 min before", 30},   {"1 hour before", 60},
    {"2 hours before", 120},  {"3 hours before", 180}, {"6 hours before", 360},
    {"12 hours before", 720}, {"1 day before", 1440},
};
// An all-day appointment has no time of day to count from, so apart from the first entry its leads
// are whole days: 10080 is 7 * 1440.
constexpr Lead kAllDayLeads[] = {
    {"same day", 1},         {"1 day before", 1440},   {"2 days before", 2880},
    {"3 days before", 4320}, {"1 week before", 10080},
};

std::int32_t MidnightOf(qint64 minutes)
{
    // Takes off the minutes since the day began: 2055 is 10:15 on its day, so 615 goes and 1440 is
    // left.
    return static_cast<std::int32_t>(minutes - MinuteOfDay(minutes));
}

QString TwoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

qint64 FloorTo5(qint64 value)
{
    // The remainder is brought into 0 to 4 before it is subtracted, because % keeps the sign of a
    // negative value in C++. 47 gives 45 and -3 gives -5, not 0.
    return value - (((value % 5) + 5) % 5);
}

// The number a time box holds: an integer or a decimal in the locale's or the C form. Nothing
// for any other text.
std::optional<double> TimeBoxNumber(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The user's locale is tried first, so that a decimal comma is understood; the C form with a
    // point is only the fallback.
    double value = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        value = QLocale::c().toDouble(trimmed, &ok);
    // The conversion may also yield infinity or NaN, which no box value may be, as later sums and
    // casts rely on a finite number.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A time box's value in whole units, held to a range no sum of the editor can overflow.
qint64 TimeBoxValue(const QLineEdit* box)
{
    const auto value = TimeBoxNumber(box->text());
    if (!value)
        return 0;
    // The clamp stands before the cast, since converting a double beyond the integer's range is
    // undefined. Decimals are rounded down, so 7.9 counts as 7.
    return static_cast<qint64>(std::floor(std::clamp(*value, -1.0e6, 1.0e6)));
}

QDateEdit* NewDatePicker(QWidget* parent, const QString& name)
{
    auto* picker = Named<WholeDateEdit>(parent, name);
    picker->setCalendarPopup(true);
    // The range keeps the user from picking a day outside the dates the calendar handles.
    picker->setDateRange(CalendarMinDate, CalendarMaxDate);
    picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    return picker;
}

QSlider* NewSlider(QWidget* parent, const QString& name, int maximum)
{
    auto* slider = Named<QSlider>(parent, name);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, maximum);
    // A click beside the handle moves by one step, one hour or five minutes, instead of Qt's
    // default page of ten.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    return slider;
}

QLineEdit* NewTimeBox(QWidget* parent, const QString& name)
{
    auto* box = Named<QLineEdit>(parent, name);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    return box;
}

} // namespace

AppointmentEditorRequest AppointmentEditorRequest::FromCalendarState(const QDate& calendarDate)
{
    const CalendarStateValues& state = CalendarState();
    AppointmentEditorRequest request;
    request.Key = state.SelectedAppointmentKey;
    request.SelectionStart = state.SelectionStart;
    request.SelectionEnd = state.SelectionEnd;
    request.SelectionAllDay = state.SelectionAllDay;
    request.CalendarDate = calendarDate;
    return request;
}

// The key stays at the struct's default here; Form_Activate takes -1 as the sign of a new
// appointment.
AppointmentEditorRequest AppointmentEditorRequest::NewAppointment(std::int32_t selectionStart,
                                                                  std::int32_t selectionEnd,
                                                                  bool allDay,
                                                                  const QDate& calendarDate)
{
    AppointmentEditorRequest request;
    request.SelectionStart = selectionStart;
    request.SelectionEnd = selectionEnd;
    request.SelectionAllDay = allDay;
    request.CalendarDate = calendarDate;
    return request;
}

// The selection serves as a fallback. A record that loads replaces it with its own times, while
// for a record that is gone it becomes the proposal for a new appointment.
AppointmentEditorRequest AppointmentEditorRequest::StoredAppointment(std::int32_t key,
                                                                     std::int32_t selectionStart,
                                                                     std::int32_t selectionEnd)
{
    AppointmentEditorRequest request;
    request.Key = key;
    request.SelectionStart = selectionStart;
    request.SelectionEnd = selectionEnd;
    return request;
}

frmEditCalendar::frmEditCalendar(const AppointmentEditorRequest& request, QWidget* parent,
                                 Options options)
    : EditorFrame(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("frmEditCalendar"));
    // The caller can supply its own timer through the options; otherwise one is made with this
    // dialog as its parent.
    tmrDuration_ = options_.DurationTimer ? std::move(options_.DurationTimer)
                                          : MakeQtRepeatTimer(this, "tmrDuration");
    tmrDuration_->Tick = [this] { DurationStep(); };
    redo_.Layout = [this] { LayoutRedoPanel(); };
    BuildControls();
    // Times and counts are read into numbers; none of them is stored as typed.
    for (std::size_t i = 0; i < ctlHH_.size(); ++i) {
        StoresNoText(ctlHH_[i]);
        StoresNoText(ctlNN_[i]);
    }
    for (QLineEdit* box : QQ_)
        StoresNoText(box);
    StoresNoText(occ_);
    guard_ = ProtectedEntry::Attach(this);
    // The order matters: Form_Load fills the lists from which Form_Activate then selects the
    // record's values.
    Form_Load();
    Form_Activate(request);
}

// The callbacks capture this, so the timer is stopped and both are cleared before the members are
// destroyed.
frmEditCalendar::~frmEditCalendar()
{
    tmrDuration_->Stop();
    tmrDuration_->Tick = nullptr;
    redo_.Layout = nullptr;
}

AppointmentEditorResult frmEditCalendar::Edit(const AppointmentEditorRequest& request,
                                              QWidget* parent)
{
    frmEditCalendar dialog(request, parent);
    ShowModalDialog(dialog);
    // The dialog lives on this stack frame, so its result has to be fetched after the modal run
    // and before the return.
    return dialog.Result();
}

int frmEditCalendar::DesignX(double twips) const
{
    // Design twips become pixels and are then spread by designScale_, which BuildControls must
    // have set before the first call.
    return static_cast<int>(std::lround(TwipsToPixelsX(twips, this) * designScale_));
}

int frmEditCalendar::DesignY(double twips) const
{
    return static_cast<int>(std::lround(TwipsToPixelsY(twips, this) * designScale_));
}

QDate frmEditCalendar::AppointmentDay() const
{
    return ctlDate_->date();
}

// ---- Building ----

void frmEditCalendar::BuildControls()
{
    // The design places are for a font of 13 pixels' line height; a larger font spreads them.
    designScale_ = std::max(1.0, fontMetrics().height() / 13.0);

    ctlSubject_ = Named<QLineEdit>(this, QStringLiteral("ctlSubject"));
    // Subject and location are limited while typing. The notes box gets no such limit, so
    // cmdOK_Click checks its length.
    LimitText(ctlSubject_, MaxTextLength);
    ctlLocation_ = Named<QLineEdit>(this, QStringLiteral("ctlLocation"));
    LimitText(ctlLocation_, MaxTextLength);
    ctlNotes_ = Named<QPlainTextEdit>(this, QStringLiteral("ctlNotes"));
    // Tab would otherwise be typed into the notes and end the walk through the controls there.
    ctlNotes_->setTabChangesFocus(true);
    ctlNotes_->setFixedHeight(ctlNotes_->fontMetrics().lineSpacing() * 5 + 12);
    ctlPrivate_ = Named<QCheckBox>(this, QStringLiteral("ctlPrivate"));
    ctlDate_ = NewDatePicker(this, QStringLiteral("ctlDate"));
    ctlAllday_ = Named<QCheckBox>(this, QStringLiteral("ctlAllday"));
    cmdOK_ = NewButton(this, QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);
    cmdEsc_ = NewButton(this, QStringLiteral("cmdEsc"));

    auto* texts = new QGridLayout;
    texts->addWidget(Named<QLabel>(this, QStringLiteral("lblSubject")), 0, 0);
    texts->addWidget(ctlSubject_, 0, 1);
    texts->addWidget(cmdOK_, 0, 2);
    texts->addWidget(Named<QLabel>(this, QStringLiteral("lblLocation")), 1, 0);
    texts->addWidget(ctlLocation_, 1, 1);
    texts->addWidget(cmdEsc_, 1, 2);
    texts->setColumnStretch(1, 1);

    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(ctlDate_);
    dateRow->addSpacing(DesignX(240));
    dateRow->addWidget(ctlAllday_);
    dateRow->addSpacing(DesignX(240));
    dateRow->addWidget(ctlPrivate_);
    dateRow->addStretch(1);

    auto* alarmFrame = Named<QGroupBox>(this, QStringLiteral("AlarmFrame"));
    ctlAlarmYN_ = Named<QCheckBox>(alarmFrame, QStringLiteral("ctlAlarmYN"));
    ctlAlarmAnticipate_ = Named<QComboBox>(alarmFrame, QStringLiteral("ctlAlarmAnticipate"));
    ctlAlarmAnticipate_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* alarm = new QVBoxLayout(alarmFrame);
    alarm->addWidget(ctlAlarmYN_);
    alarm->addWidget(ctlAlarmAnticipate_);
    alarm->addStretch(1);

    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(BuildTimeFrame());
    timeRow->addWidget(alarmFrame);
    timeRow->addStretch(1);

    auto* redoFrame = Named<QGroupBox>(this, QStringLiteral("RedoFrame"));
    auto* kinds = new QVBoxLayout(redoFrame);
    // Shown top to bottom as None, Daily, Weekly, Monthly, Yearly.
    for (int i = 0; i < 5; ++i)
        Redo_[static_cast<std::size_t>(i)] =
            Named<QRadioButton>(redoFrame, QStringLiteral("Redo_%1").arg(i));
    // The array index is the kind, with 1 weekly and 2 daily; only the display order differs.
    // Redo_Click and the later checks go by the index.
    for (const int i : {0, 2, 1, 3, 4})
        kinds->addWidget(Redo_[static_cast<std::size_t>(i)]);
    Redo_[0]->setChecked(true);
    auto* notes = new QVBoxLayout;
    notes->addWidget(Named<QLabel>(this, QStringLiteral("lblNotes")));
    notes->addWidget(ctlNotes_);
    notes->addStretch(1);
    auto* lowerRow = new QHBoxLayout;
    lowerRow->addWidget(redoFrame, 0, Qt::AlignTop);
    lowerRow->addLayout(notes, 1);

    Line1_ = Named<QFrame>(this, QStringLiteral("Line1"));
    Line1_->setFrameShape(QFrame::HLine);
    Line1_->setFrameShadow(QFrame::Sunken);
    Line4_ = Named<QFrame>(this, QStringLiteral("Line4"));
    Line4_->setFrameShape(QFrame::HLine);
    Line4_->setFrameShadow(QFrame::Sunken);

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(texts);
    outer->addLayout(dateRow);
    outer->addLayout(timeRow);
    outer->addLayout(lowerRow);
    outer->addWidget(Line1_);
    outer->addWidget(BuildRedoArea());
    outer->addWidget(Line4_);
    // The dialog follows its contents: without a recurrence its inner area ends at Line1.
    outer->setSizeConstraint(QLayout::SetFixedSize);
    outer->setContentsMargins(DesignX(120), DesignY(120), DesignX(120), DesignY(60));

    // Comes after BuildTimeFrame and BuildRedoArea, since the order names controls that those two
    // create.
    SetReadingTabOrder();

    connect(cmdOK_, &QPushButton::clicked, this, &frmEditCalendar::cmdOK_Click);
    connect(cmdEsc_, &QPushButton::clicked, this, &frmEditCalendar::cmdEsc_Click);
    // clicked fires for the user's action and not for setChecked. Code that ticks this box or the
    // alarm box therefore calls the handler itself, as Form_Activate and cmdOK_Click do.
    connect(ctlAllday_, &QCheckBox::clicked, this, [this] { ctlAllday_Click(); });
    connect(ctlAlarmYN_, &QCheckBox::clicked, this, [this] { ctlAlarmYN_Click(); });
    // dateChanged, unlike clicked, also fires when code sets the date, so ctlDate_Change must cope
    // with both cases.
    connect(ctlDate_, &QDateEdit::dateChanged, this, [this] { ctlDate_Change(); });
    for (int i = 0; i < 5; ++i)
        connect(Redo_[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
                [this, i] { Redo_Click(i); });
}

void frmEditCalendar::SetReadingTabOrder()
{
    // As read: the texts, the date row, the times row by row with their sliders, the reminder,
    // the recurrence kinds with the notes beside them, then the recurrence panel's rows and its
    // end; OK and Esc last.
    std::vector<QWidget*> order{ctlSubject_, ctlLocation_, ctlDate_, ctlAllday_, ctlPrivate_};
    for (std::size_t i = 0; i < 2; ++i)
        order.insert(order.end(), {ctlHH_[i], ctlNN_[i], SliderHH_[i], SliderNN_[i]});
    // The third time row is the duration, which has the two step buttons where the other rows have
    // sliders.
    order.insert(order.end(), {ctlHH_[2], ctlNN_[2], cmdDuration_[0], cmdDuration_[1], ctlAlarmYN_,
                               ctlAlarmAnticipate_});
    for (const std::size_t i : {0, 2, 1, 3, 4})
        order.push_back(Redo_[i]);
    order.insert(order.end(), {ctlNotes_, RedoAlt_[0], QQ_[0], QQ_[1]});
    order.insert(order.end(), RedoWD_.begin(), RedoWD_.end());
    order.insert(order.end(),
                 {QQ_[2], RedoAlt_[1], cboRedoWhen_[0], cboRedoWeekday_[0], QQ_[3], cboRedoWhen_[1],
                  cboRedoWeekday_[1], cboRedoMonth_, ctlDateStartRedo_, RedoEnd_[0], RedoEnd_[1],
                  occ_, RedoEnd_[2], ctlDateEndRedo_, cmdOK_, cmdEsc_});
    SetTabOrder(order);
}

QWidget* frmEditCalendar::BuildTimeFrame()
{
    auto* frame = Named<QGroupBox>(this, QStringLiteral("TimeFrame"));
    TimeFrame_ = frame;
    auto* grid = new QGridLayout(frame);
    // Row 0 is the start, row 1 the end and row 2 the duration. The same index runs through ctlHH_
    // and ctlNN_ and reaches ApplyBoxes.
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<std::size_t>(i);
        grid->addWidget(Named<QLabel>(frame, QStringLiteral("lblTime_%1").arg(i)), i, 0);
        ctlHH_[k] = NewTimeBox(frame, QStringLiteral("ctlHH_%1").arg(i));
        ctlNN_[k] = NewTimeBox(frame, QStringLiteral("ctlNN_%1").arg(i));
        auto* colon = Named<QLabel>(frame, QStringLiteral("lblHHNN_%1").arg(i));
        colon->setAlignment(Qt::AlignCenter);
        grid->addWidget(ctlHH_[k], i, 1);
        grid->addWidget(colon, i, 2);
        grid->addWidget(ctlNN_[k], i, 3);
        // The filter sees the focus leave the box and runs ValidateTimeBox on it.
        ctlHH_[k]->installEventFilter(this);
        ctlNN_[k]->installEventFilter(this);
    }
    for (int i = 0; i < 2; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The end may be 24:00, the midnight that closes the day, so its hour slider goes one
        // further than the start's.
        SliderHH_[k] = NewSlider(frame, QStringLiteral("SliderHH_%1").arg(i), i == 0 ? 23 : 24);
        // The minute sliders count steps of five minutes: position 11 is 55.
        SliderNN_[k] = NewSlider(frame, QStringLiteral("SliderNN_%1").arg(i), 11);
        SliderHH_[k]->setMinimumWidth(DesignX(2000));
        SliderNN_[k]->setMinimumWidth(DesignX(1100));
        grid->addWidget(SliderHH_[k], i, 4);
        grid->addWidget(SliderNN_[k], i, 5);
        // ShowTimes also moves the sliders; its guard makes Slider_Change ignore those changes.
        connect(SliderHH_[k], &QSlider::valueChanged, this, [this, i] { Slider_Change(i); });
        connect(SliderNN_[k], &QSlider::valueChanged, this, [this, i] { Slider_Change(i); });
    }
    auto* buttons = new QHBoxLayout;
    const char* captions[2] = {"<", ">"};
    for (int i = 0; i < 2; ++i) {
        auto* button =
            NewButton(frame, QStringLiteral("cmdDuration_%1").arg(i), QLatin1String(captions[i]));
        button->setFixedWidth(DesignX(450));
        // Press and release are needed separately for the repeat while the button is held, so the
        // filter handles them instead of a clicked signal.
        button->installEventFilter(this);
        cmdDuration_[static_cast<std::size_t>(i)] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    grid->addLayout(buttons, 2, 4, 1, 2);
    grid->setColumnStretch(4, 2);
    grid->setColumnStretch(5, 1);
    return frame;
}

void frmEditCalendar::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    // The lists of the recurrence panel, in the system's week order.
    const QLocale locale;
    // The item data counts the months from 0, so January carries 0 and December 11.
    for (int month = 1; month <= 12; ++month)
        cboRedoMonth_->addItem(locale.monthName(month, QLocale::LongFormat), month - 1);
    for (int position = 1; position <= 7; ++position) {
        // The position is the day's place in the system's week, and the weekday counts from Sunday
        // = 1. Sunday becomes QLocale's 7 and Monday, 2, becomes 1.
        const int weekday = SystemToSundayWeekday(position);
        // QLocale numbers the days from Monday (1) to Sunday (7).
        const QString name = locale.dayName(weekday == 1 ? 7 : weekday - 1, QLocale::LongFormat);
        for (QComboBox* list : cboRedoWeekday_)
            list->addItem(name, position - 1);
        // The check boxes follow the same week order as the lists above, so box position - 1 and
        // list entry position - 1 mean the same weekday.
        RedoWD_[static_cast<std::size_t>(position - 1)]->setText(name.left(1).toUpper());
    }
    for (int n = 1; n <= 5; ++n) {
        // The captions are the five consecutive messages 284 to 288; the item data is the number 1
        // to 5.
        for (QComboBox* list : cboRedoWhen_)
            list->addItem(GetMessageText(static_cast<std::int16_t>(283 + n)), n);
    }
    // Qt selects the first entry when items are added to an empty list. No choice is shown until
    // the recurrence panel makes one.
    for (QComboBox* list :
         {cboRedoWhen_[0], cboRedoWhen_[1], cboRedoWeekday_[0], cboRedoWeekday_[1], cboRedoMonth_})
        list->setCurrentIndex(-1);
    for (QFrame* row :
         {RedoFrW_, RedoFrD0_, RedoFrD1_, RedoFrM0_, RedoFrM1_, RedoFrY0_, RedoFrY1_}) {
        row->setVisible(false);
    }
    ShowRedoFrames();
}

void frmEditCalendar::FillAlarmList(bool allDay)
{
    ctlAlarmAnticipate_->clear();
    // Generic because the two lists are arrays of different lengths and therefore of different
    // types.
    const auto fill = [this](const auto& leads) {
        for (const Lead& lead : leads)
            ctlAlarmAnticipate_->addItem(QLatin1String(lead.Caption), lead.Minutes);
    };
    if (allDay)
        fill(kAllDayLeads);
    else
        fill(kTimedLeads);
    // Undoes the selection Qt made with the first added item and leaves the choice of a lead to
    // the caller.
    ctlAlarmAnticipate_->setCurrentIndex(-1);
}

void frmEditCalendar::Form_Activate(const AppointmentEditorRequest& request)
{
    key_ = request.Key;
    selectionStart_ = request.SelectionStart;
    selectionEnd_ = request.SelectionEnd;
    selectionAllDay_ = request.SelectionAllDay;
    WipeAppointment(values_);
    // 0 means that no times are remembered yet; ctlAllday_Click tests for it.
    rememberedStart_ = 0;
    rememberedEnd_ = 0;
    redo_.State.KindOption = RedoKindOption::None;

    if (key_ != -1) {
        AppointmentLoad load = AppointmentLoad::Unreadable;
        try {
            load = LoadAppointment(Session().CurrentDatabase, key_, values_);
        } catch (const DaoError& error) {
            ShowOkMessage(error.description());
        }
        if (load == AppointmentLoad::NotFound) {
            // The record is gone. Yes turns the dialog into one for a new appointment at the
            // requested times; any other answer leaves before the controls are filled.
            if (Shell().ShowMessage(GetMessageText(kIdConflictMessage), MessageButtons::YesNo,
                                    MessageIcon::None) != MessageAnswer::Yes)
                return; // the controls keep what they hold
            key_ = -1;
        } else if (load == AppointmentLoad::Loaded) {
            // The stored times win over the selection with which the dialog was called.
            selectionStart_ = values_.Start;
            selectionEnd_ = values_.End;
        }
    }
    if (key_ == -1) {
        // A start of 0 stands for no selection, and a time is proposed instead.
        if (selectionStart_ == 0) {
            qint64 start = 0;
            if (!request.CalendarDate.isValid()) {
                const QDateTime now = options_.Now ? options_.Now() : NaiveNow();
                // The present time is rounded down to the half hour by integer division: 14:47 is
                // minute 887, 887 / 30 is 29, and 29 * 30 is 870, or 14:30.
                start = qint64{MinutesOfDate(now.date())} +
                        (now.time().msecsSinceStartOfDay() / 60000 / 30 * 30);
            } else {
                // A given calendar day gets 9:00 as its start, 540 minutes after midnight.
                start = MinutesOfDate(request.CalendarDate) + 540;
            }
            const qint64 midnight = MidnightOf(start) + kDay;
            selectionStart_ = static_cast<std::int32_t>(start);
            // The proposal lasts 30 minutes but never runs past the end of its day. A start at
            // 23:30 ends exactly at 24:00.
            selectionEnd_ = static_cast<std::int32_t>(std::min(start + 30, midnight));
        }
        values_.Start = selectionStart_;
        values_.End = selectionEnd_;
        values_.AlarmDelay = 0;
        values_.AllDay = selectionAllDay_ ? 1 : 0;
    }

    ctlSubject_->setText(values_.Subject);
    ctlLocation_->setText(values_.Location);
    ctlNotes_->setPlainText(values_.Notes);
    // Start and end are set before the date picker. Its change handler shifts them by the days
    // between the start's date and the picker's, which is 0 in this order.
    start_ = selectionStart_;
    end_ = selectionEnd_;
    dayStart_ = MidnightOf(start_);
    ctlDate_->setDate(DateOfMinutes(start_));
    ShowTimes(selectionStart_, selectionEnd_);

    const bool allDay = values_.AllDay != 0;
    if (ctlAllday_->isChecked() != allDay) {
        // setChecked does not run the handler, so it is called here. It replaces the times with
        // the whole day and hides the time frame.
        ctlAllday_->setChecked(allDay);
        ctlAllday_Click();
    }
    // The list has to suit the all-day state just shown, and it must be filled before the stored
    // lead is looked up in it below.
    if (ctlAlarmAnticipate_->count() == 0 || selectionAllDay_ != ctlAllday_->isChecked())
        FillAlarmList(ctlAllday_->isChecked());
    const bool alarm = values_.Alarm != 0;
    if (ctlAlarmYN_->isChecked() != alarm) {
        ctlAlarmYN_->setChecked(alarm);
        // The handler selects the first lead, so it has to run before the stored lead is selected.
        ctlAlarmYN_Click();
    }
    ctlAlarmAnticipate_->setEnabled(ctlAlarmYN_->isChecked());
    const int lead = ctlAlarmAnticipate_->findData(values_.AlarmDelay);
    if (lead >= 0)
        ctlAlarmAnticipate_->setCurrentIndex(lead);

    if (values_.RedoString.empty()) {
        Redo_[0]->setChecked(true);
        ShowRedoFrames();
        ctlDate_->setEnabled(true);
    } else {
        redo_.LoadRedoString(values_.RedoString, ctlDate_->date());
        ShowRedoFrames();
        // With a recurrence the panel decides the appointment's date. Only the yearly kind on a
        // fixed date takes it from this picker, so only there can the picker be used.
        ctlDate_->setEnabled(redo_.State.Kind == RedoKind::YearlyDate);
    }
    ctlPrivate_->setChecked(values_.Private);
}

// ---- Times ----

void frmEditCalendar::ShowTimes(std::int32_t start, std::int32_t& end)
{
    // Setting the sliders emits valueChanged. Under the guard Slider_Change returns at once
    // instead of computing new times from half-updated controls.
    const ProgrammaticChangeGuard filling;
    const qint64 d = dayStart_;
    const int startMinute = MinuteOfDay(start);
    ctlHH_[0]->setText(TwoDigits(startMinute / 60));
    ctlNN_[0]->setText(TwoDigits(startMinute % 60));
    int endHour = 0;
    int endMinute = 0;
    // end is a reference, so the cut also reaches the caller's end_. An end 1500 minutes after
    // dayStart_ becomes 1440. The hour 24 is set by hand because the minute of the day at that
    // point is 0 again.
    if (qint64{end} - d >= kDay) {
        // Every end is shown, and kept, at most at 24:00 of the appointment's day.
        end = static_cast<std::int32_t>(d + kDay);
        endHour = 24;
    } else {
        endHour = MinuteOfDay(end) / 60;
        endMinute = MinuteOfDay(end) % 60;
    }
    ctlHH_[1]->setText(TwoDigits(endHour));
    ctlNN_[1]->setText(TwoDigits(endMinute));
    // Taken after the cut, so the duration shown always fits the start and end shown.
    const qint64 length = std::llabs(qint64{end} - start);
    ctlHH_[2]->setText(TwoDigits(length / 60));
    ctlNN_[2]->setText(TwoDigits(length % 60));
    SliderHH_[0]->setValue(startMinute / 60);
    SliderHH_[1]->setValue(endHour);
    // A minute between two steps goes to the lower one: 47 puts the slider on 9, that is 45, while
    // the box goes on showing 47.
    SliderNN_[0]->setValue(startMinute % 60 / 5);
    SliderNN_[1]->setValue(endMinute / 5);
    // Marks the texts as filled by code. ValidateTimeBox applies only boxes that have been
    // modified since.
    for (QLineEdit* box : {ctlHH_[0], ctlHH_[1], ctlHH_[2], ctlNN_[0], ctlNN_[1], ctlNN_[2]})
        box->setModified(false);
}

// The check of a time box as the focus leaves it: false keeps the focus there.
bool frmEditCalendar::ValidateTimeBox(QLineEdit* box)
{
    // Finds the row and whether it is the hour or the minute box. Any other line edit leaves index
    // at -1 and is accepted unchecked.
    int index = -1;
    bool hour = false;
    for (int i = 0; i < 3; ++i) {
        if (box == ctlHH_[static_cast<std::size_t>(i)]) {
            index = i;
            hour = true;
        } else if (box == ctlNN_[static_cast<std::size_t>(i)]) {
            index = i;
        }
    }
    if (index < 0)
        return true;
    // A whole time typed into an hour box ("1830", "18:30", "6:30 PM") is the hour and the
    // minute a person means, not a number of hours.
    if (hour && box->isModified()) {
        // Applies only if the text carried a minute of its own; a plain hour goes on as a number
        // below.
        if (const auto typed = TimeFromTypedText(box->text(), index < 2); typed && typed->Minute)
            return TakeTypedTime(index, typed->Hour, *typed->Minute);
    }
    // An empty or unreadable box is rejected, even an untouched one, and the caller brings the
    // focus back to it.
    const auto value = TimeBoxNumber(box->text());
    if (!value)
        return false;
    // Only what the user typed is taken; leaving a box untouched changes nothing.
    if (!box->isModified())
        return true;
    QString replacement;
    // A number out of range is only replaced in the box: 30 in the start's hour box shows 23, and
    // start_ and end_ stay as they were. The duration's hours have no upper limit here, because
    // ApplyBoxes clamps the end.
    if (*value < 0)
        replacement = QStringLiteral("00");
    else if (hour && index == 0 && *value > 23)
        replacement = QStringLiteral("23");
    else if (hour && index == 1 && *value > 24)
        replacement = QStringLiteral("24");
    else if (!hour && *value > 59)
        replacement = QStringLiteral("55");
    if (!replacement.isEmpty()) {
        const ProgrammaticChangeGuard filling;
        box->setText(replacement);
        box->setModified(false);
        return true;
    }
    ApplyBoxes(index);
    return true;
}

bool frmEditCalendar::TakeTypedTime(int index, int hour, int minute)
{
    // Both boxes of the row take it, each held to its range as a number typed into it would be;
    // only a time they hold as typed changes the appointment.
    int shownHour = hour;
    if (index == 0 && hour > 23)
        shownHour = 23;
    else if (index == 1 && hour > 24)
        shownHour = 24;
    // As in ValidateTimeBox, a minute above 59 becomes 55, the last step the minute slider knows.
    const int shownMinute = minute > 59 ? 55 : minute;
    const auto k = static_cast<std::size_t>(index);
    {
        const ProgrammaticChangeGuard filling;
        ctlHH_[k]->setText(TwoDigits(shownHour));
        ctlNN_[k]->setText(TwoDigits(shownMinute));
        ctlHH_[k]->setModified(false);
        ctlNN_[k]->setModified(false);
    }
    // For row 0 with hour 24 and minute 30 the boxes show 23:30 and the appointment keeps its
    // start; 18 and 30 are shown unchanged and applied.
    if (shownHour == hour && shownMinute == minute)
        ApplyBoxes(index);
    return true;
}

void frmEditCalendar::ApplyBoxes(int index)
{
    // Whichever row changed, the start is read again from its boxes with its minutes rounded down
    // to a multiple of five, and the end is then worked out from it.
    const qint64 d = dayStart_;
    // A start beyond its day keeps the day: the boxes hold at most 23 hours.
    const qint64 start = std::clamp<qint64>(
        d + TimeBoxValue(ctlHH_[0]) * 60 + FloorTo5(TimeBoxValue(ctlNN_[0])), d, d + kDay);
    // The duration before this change, as start_ and end_ still hold the old times.
    const qint64 length = qint64{end_} - start_;
    qint64 end = end_;
    enum class Moved { None, EndWithStart, EndRefused } moved = Moved::None;
    if (index == 2) {
        end = start + TimeBoxValue(ctlHH_[2]) * 60 + FloorTo5(TimeBoxValue(ctlNN_[2]));
    } else if (index == 0) {
        // A start at or past the end takes the end with it, the appointment keeping its length;
        // a start before the end leaves the end where it is.
        if (start > end_ || (start == end_ && length > 0)) {
            // For 10:00 to 11:00 a start of 11:30 moves the end to 12:30. A start of 10:30 does
            // not come here, so the end stays at 11:00 and the appointment gets shorter.
            end = start + length;
            moved = Moved::EndWithStart;
        }
    } else {
        end = d + TimeBoxValue(ctlHH_[1]) * 60 + FloorTo5(TimeBoxValue(ctlNN_[1]));
        // An end before the start is refused: the end stays as it was.
        if (end < start) {
            moved = Moved::EndRefused;
            // Kept for the note, since the boxes show the old end again before the user can read
            // why.
            refusedEnd_ = static_cast<std::int32_t>(end);
            end = end_;
        }
    }
    start_ = static_cast<std::int32_t>(start);
    // ShowTimes then cuts end_ to 24:00, while the local end keeps the value asked for, which the
    // note below needs. A start of 23:00 with a duration of 2:00 gives end = d + 1500 and end_ = d
    // + 1440.
    end_ = static_cast<std::int32_t>(std::clamp<qint64>(end, start, d + 2 * kDay));
    ShowTimes(start_, end_);
    // The word stands under the times, all three in sight, until the times change again.
    HideInputNote(ctlHH_[2]);
    if (moved == Moved::EndWithStart)
        ShowInputNote(ctlHH_[2], EndMovedNote(length));
    else if (moved == Moved::EndRefused)
        ShowInputNote(ctlHH_[2], EndRefusedNote());
    else if (index != 0 && end > d + kDay)
        ShowInputNote(ctlHH_[2], EndCappedNote(end, index == 2));
}

QString frmEditCalendar::TimeOfDayText(qint64 minutes) const
{
    // Counted from dayStart_ and not from the time's own midnight, so the end of the day reads
    // 24:00 instead of 00:00 and a typed end beyond it can be named as well.
    const qint64 of = minutes - dayStart_;
    return TwoDigits(of / 60) + QLatin1Char(':') + TwoDigits(of % 60);
}

QString frmEditCalendar::EndMovedNote(qint64 length) const
{
    // Read after ShowTimes may have cut the end. When 22:00 to 23:30 gets the start 23:30, the end
    // would be 25:00 and stops at 24:00, so 30 minutes remain of the 90 and the second wording
    // applies.
    const qint64 now = qint64{end_} - start_;
    QString note =
        QStringLiteral("The start %1 lay at or after the end: the end moved with it to %2")
            .arg(TimeOfDayText(start_), TimeOfDayText(end_));
    if (now == length)
        return note + QStringLiteral(", keeping the duration %1.")
                          .arg(TwoDigits(length / 60) + QLatin1Char(':') + TwoDigits(length % 60));
    return note + QStringLiteral(", the end of the day: the duration is %1 now.")
                      .arg(TwoDigits(now / 60) + QLatin1Char(':') + TwoDigits(now % 60));
}

QString frmEditCalendar::EndCappedNote(qint64 typedEnd, bool fromDuration) const
{
    const qint64 now = qint64{end_} - start_;
    // The duration asked for, before the cut: 2:00 for a start at 23:00 and an end of 25:00,
    // against the 1:00 that now holds.
    const qint64 typed = typedEnd - start_;
    const QString asked =
        fromDuration ? QStringLiteral("The duration %1 would end past 24:00")
                           .arg(TwoDigits(typed / 60) + QLatin1Char(':') + TwoDigits(typed % 60))
                     : QStringLiteral("The end %1 lay past 24:00").arg(TimeOfDayText(typedEnd));
    return asked + QStringLiteral(": the end stops at 24:00, the end of the day: the duration is "
                                  "%1 now.")
                       .arg(TwoDigits(now / 60) + QLatin1Char(':') + TwoDigits(now % 60));
}

QString frmEditCalendar::EndRefusedNote() const
{
    return QStringLiteral("The end %1 lay before the start %2: the end stays %3.")
        .arg(TimeOfDayText(refusedEnd_), TimeOfDayText(start_), TimeOfDayText(end_));
}

void frmEditCalendar::Slider_Change(int index)
{
    // Slider movements made by ShowTimes end here.
    if (Programmatic())
        return;
    // Both values are minutes of the day. They come from the sliders alone, so a minute that is no
    // multiple of five is rounded down once a slider is moved.
    const int s = SliderHH_[0]->value() * 60 + SliderNN_[0]->value() * 5;
    int e = SliderHH_[1]->value() * 60 + SliderNN_[1]->value() * 5;
    const qint64 length = TimeBoxValue(ctlHH_[2]) * 60 + TimeBoxValue(ctlNN_[2]);
    // The sliders still agree with the shown duration, so there is nothing to adjust.
    if (e - s == length)
        return;
    // Moving the start keeps the duration up to the end of the day: 10:00 to 11:00 with the start
    // at 11:00 gives s = 660 and e = 660 + 60 = 720. Moving the end changes the duration instead.
    if (index == 0)
        e = static_cast<int>(std::min<qint64>(s + length, kDay));
    else
        e = std::min(e, kDay);
    // An end slider at or before the start gives a duration of zero, never a negative one.
    end_ = e <= s ? dayStart_ + s : dayStart_ + e;
    start_ = dayStart_ + s;
    ShowTimes(start_, end_);
}

void frmEditCalendar::ctlAllday_Click()
{
    // With nothing remembered yet, the present times are taken, so that unticking the box restores
    // them and not minute 0.
    if (rememberedStart_ == 0) {
        rememberedStart_ = start_;
        rememberedEnd_ = end_;
    }
    if (ctlAllday_->isChecked()) {
        // Saved before the whole day overwrites them, so that unticking can bring the typed times
        // back.
        rememberedStart_ = start_;
        rememberedEnd_ = end_;
        start_ = dayStart_;
        end_ = dayStart_ + kDay;
        TimeFrame_->setVisible(false);
    } else {
        start_ = rememberedStart_;
        end_ = rememberedEnd_;
        TimeFrame_->setVisible(true);
    }
    ShowTimes(start_, end_);
}

void frmEditCalendar::ctlAlarmYN_Click()
{
    // The first lead is selected on ticking and on unticking alike, so a caller that wants another
    // one has to select it after this call.
    if (ctlAlarmAnticipate_->count() > 0)
        ctlAlarmAnticipate_->setCurrentIndex(0);
    ctlAlarmAnticipate_->setEnabled(ctlAlarmYN_->isChecked());
}

void frmEditCalendar::cmdDuration_Press(int index)
{
    pressedDuration_ = index;
    // The first step comes at once on the press; the timer adds further steps until the release
    // stops it.
    DurationStep();
    tmrDuration_->Start(kDurationRepeatMs);
}

void frmEditCalendar::DurationStep()
{
    const qint64 d = dayStart_;
    const qint64 start = d + TimeBoxValue(ctlHH_[0]) * 60 + TimeBoxValue(ctlNN_[0]);
    qint64 end = d + TimeBoxValue(ctlHH_[1]) * 60 + TimeBoxValue(ctlNN_[1]);
    // Button 0 shortens and button 1 lengthens, both along the five-minute grid: from 10:47 the
    // end goes to 10:40 or to 10:50. Shortening stops at the start.
    if (pressedDuration_ == 0) {
        if (end - start != 0)
            end = std::max(FloorTo5(end) - 5, start);
    } else {
        end = FloorTo5(end) + 5;
    }
    start_ = static_cast<std::int32_t>(std::clamp<qint64>(start, d, d + kDay));
    // The upper limit of two days keeps the value in range; ShowTimes then cuts the end to 24:00.
    end_ = static_cast<std::int32_t>(std::clamp<qint64>(end, start_, d + 2 * kDay));
    ShowTimes(start_, end_);
}

void frmEditCalendar::ctlDate_Change()
{
    const QDate date = ctlDate_->date();
    // The appointment moves by whole days, so time of day and length survive. When Form_Activate
    // sets the picker to the start's own date, the shift is 0.
    const qint64 days = DateOfMinutes(start_).daysTo(date);
    const std::int32_t length = end_ - start_;
    start_ = static_cast<std::int32_t>(start_ + days * kDay);
    end_ = start_ + length;
    // Updated even when code changed the date, because all time boxes are reckoned from dayStart_.
    dayStart_ = MinutesOfDate(date);
    if (Programmatic() || Redo_[0]->isChecked())
        return;
    RedoPanelState& state = redo_.State;
    // The panel's redraw writes its appointment date back into this picker: for the kinds that
    // never move it themselves it follows the user's date here. A yearly series runs on the
    // appointment's date, whose own picker is the only way to choose it.
    if (state.KindOption == RedoKindOption::Weekly || state.KindOption == RedoKindOption::Daily)
        state.AppointmentDate = date;
    // The series begins anew at the chosen date if it is a yearly one or if the date lies outside
    // the panel's present start and end.
    if (state.KindOption == RedoKindOption::Yearly || date < ctlDateStartRedo_->date() ||
        date > ctlDateEndRedo_->date()) {
        {
            const ProgrammaticChangeGuard filling;
            ctlDateStartRedo_->setDate(date);
        }
        // Called after the block, when the guard is gone, so the handler runs as it would for a
        // change by the user.
        ctlDateStartRedo_Change();
    }
}

// ---- Keys, mouse and focus ----

bool frmEditCalendar::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != cmdDuration_[static_cast<std::size_t>(i)])
            continue;
        // Qt delivers the second press of a quick pair as a double click. Without it every other
        // click in fast clicking would make no step.
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            cmdDuration_Press(i);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            tmrDuration_->Stop();
        }
        return EditorFrame::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Leaving the window (a message box, another program) is no move to another control.
        if (box && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !ValidateTimeBox(box)) {
            // The focus change is still under way inside FocusOut, so the focus is fetched back on
            // the next turn of the event loop. The box is the timer's context, which drops the
            // call if the box is destroyed, and the time frame may have been hidden meanwhile.
            QTimer::singleShot(0, box, [box] {
                if (box->isVisible())
                    box->setFocus();
            });
        }
    }
    return EditorFrame::eventFilter(watched, event);
}

// ---- OK and Esc ----

void frmEditCalendar::cmdOK_Click()
{
    // Ctrl+Enter may come while a date is still being typed.
    if (!WholeDateEdit::TakeTypedIn(this)) {
        ShowOkMessage(GetMessageText(kNoDateMessage));
        return;
    }
    // Enter reaches OK without leaving the time box it was typed in.
    if (auto* box = qobject_cast<QLineEdit*>(focusWidget()); box && !ValidateTimeBox(box))
        return;
    // The only length check on the notes; the dialog stays open with the focus in them.
    if (ctlNotes_->toPlainText().size() > MaxTextLength) {
        ShowOkMessage(GetMessageText(kUpdateImpossibleMessage));
        ctlNotes_->setFocus();
        return;
    }
    // Return on the question goes back to the subject: an untitled appointment is stored only
    // when the user says so.
    if (ctlSubject_->text().isEmpty() &&
        Shell().ShowMessageWithDefault(GetMessageText(kNoSubjectMessage), MessageButtons::YesNo,
                                       MessageIcon::None,
                                       MessageAnswer::No) != MessageAnswer::Yes) {
        ctlSubject_->setFocus();
        return;
    }
    // A weekly series needs at least one ticked weekday to have any occurrence.
    if (Redo_[RedoKindOption::Weekly]->isChecked() &&
        std::none_of(RedoWD_.begin(), RedoWD_.end(), [](QCheckBox* b) { return b->isChecked(); })) {
        ShowOkMessage(GetMessageText(NoWeekdayMessage));
        return;
    }
    // A timed appointment that fills its day exactly, 0:00 to 24:00, is turned into an all-day
    // one. The handler is called by hand, as setChecked does not run it.
    if (end_ == start_ + kDay && MinuteOfDay(start_) == 0 && !ctlAllday_->isChecked()) {
        ctlAllday_->setChecked(true);
        ctlAllday_Click();
    }
    if (ctlAllday_->isChecked()) {
        start_ = MidnightOf(start_);
        end_ = start_ + kDay;
    }
    if (Redo_[0]->isChecked()) {
        selectionStart_ = start_;
        selectionEnd_ = end_;
    } else {
        // A series may begin on another day than start_: the date comes from the recurrence panel,
        // the time of day and the length from the time boxes.
        selectionStart_ = MinutesOfDate(redo_.State.AppointmentDate) + MinuteOfDay(start_);
        selectionEnd_ = selectionStart_ + (end_ - start_);
    }
    // The editor writes the record itself: what cannot be stored is named before it does.
    if (!ConfirmStoredTexts() || !SaveRecord())
        return;
    // Set only after the record was written or found unchanged; Closing treats the dialog as
    // accepted only with this flag.
    result_.Accepted = true;
    result_.FirstStart = MakeDateTime(DateOfMinutes(selectionStart_),
                                      QTime(0, 0).addSecs(MinuteOfDay(selectionStart_) * 60));
    Accept();
}

// Steps 5 to 12 of OK: the record from the controls, written when anything changed. False, with
// the dialog left as it is, when it could not be written.
bool frmEditCalendar::SaveRecord()
{
    AppointmentEdit edit;
    // The owner written is the logged-in user.
    edit.Owner = Session().CurrentUser.Number;
    edit.Start = start_;
    edit.End = end_;
    edit.AllDay = ctlAllday_->isChecked();
    edit.Alarm = ctlAlarmYN_->isChecked();
    if (edit.Alarm) {
        // A stored lead that no entry offers stays as it was.
        const QVariant lead = ctlAlarmAnticipate_->currentData();
        edit.AlarmLead =
            lead.isValid() ? static_cast<std::int16_t>(lead.toInt()) : values_.AlarmDelay;
    }
    edit.Head = redo_.BuildRedoString();
    edit.Private = ctlPrivate_->isChecked();
    edit.Subject = ctlSubject_->text();
    edit.Location = ctlLocation_->text();
    edit.Notes = ctlNotes_->toPlainText();

    AppointmentRecord record;
    // A result of 0 means that the controls match what was read. OK then succeeds without a write,
    // and stored_ stays false.
    if (ApplyAppointmentEdit(values_, key_, edit, record) == 0) {
        WipeAppointment(record);
        return true;
    }
    int code = 0;
    try {
        // Seam: once the calendar registers its record store, this write goes inside its
        // RecordWriteGuard; until then the cache reads the changed file again at its next Sync.
        code = StoreEditedAppointment(Session().CurrentDatabase, record, selectionStart_);
    } catch (const DaoError& error) {
        WipeAppointment(record);
        ShowOkMessage(error.description());
        return false;
    }
    // Negative codes are refusals. As with a database error, the new record is wiped and values_
    // stays untouched, so the user can correct the input and press OK again.
    if (code < 0) {
        WipeAppointment(record);
        ShowOkMessage(AppointmentRefusalText(code));
        return false;
    }
    // The old texts are wiped before the move replaces them. From here on values_ is the stored
    // state that a later comparison uses.
    WipeAppointment(values_);
    values_ = std::move(record);
    stored_ = true;
    result_.Stored = true;
    return true;
}

void frmEditCalendar::TakeHeldTexts(TextSeal& seal)
{
    // The appointment as it was read, which OK compares the boxes with.
    TakeFieldTexts(seal, AppointmentFields, values_);
}

QString frmEditCalendar::DiscardedText() const
{
    const QString subject = ctlSubject_->text().trimmed();
    return subject.isEmpty() ? QStringLiteral("The appointment") : subject;
}

QString frmEditCalendar::CoveredText() const
{
    return QStringLiteral("a changed appointment");
}

void frmEditCalendar::Closing(bool accepted)
{
    // The dialog can close while a duration button is still held, and no step may run after that.
    tmrDuration_->Stop();
    result_.SelectionStart = selectionStart_;
    result_.SelectionEnd = selectionEnd_;
    CalendarStateValues& calendar = CalendarState();
    // Key and selection are handed back after a cancel too, so the calendar keeps its place.
    calendar.SelectedAppointmentKey = key_;
    calendar.SelectionStart = selectionStart_;
    calendar.SelectionEnd = selectionEnd_;
    DialogStateValues& dialog = DialogState();
    if (accepted && result_.Accepted) {
        // The data counts as changed only if something was written; an OK without changes leaves
        // the flag alone.
        if (stored_)
            RecordState().DataChanged = true;
        dialog.DialogResult = result_.FirstStart;
    } else {
        // Also withdraws an acceptance set earlier if the dialog was not closed as accepted, so
        // the caller sees one consistent outcome.
        result_.Accepted = false;
        RecordState().DataChanged = false;
        dialog.DialogResult = QString();
    }
    // The appointment's texts are cleared last, as nothing in the dialog needs them after this
    // point.
    WipeAppointment(values_);
}

} // namespace kv
