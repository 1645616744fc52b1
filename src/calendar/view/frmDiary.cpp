/*
 * Shows a week of diary texts in seven heading and box pairs and stores the edited ones. The
 * constructor builds the controls and loads today's week; after that a choice of date or layout
 * ends in diaPeriod_Click, which reloads when the date's week start differs from weekFirstDay_ and
 * then places the controls for the window's present size. The event filter turns mouse and keys on
 * headings and boxes into day changes and EditDay calls. EditDay saves through keys_ and
 * weekFirstDay_, so the two must belong to the same loaded week as the boxes.
 */
#include "calendar/view/frmDiary.h"

#include "calendar/records/DiaryRecord.h"
#include "calendar/view/SmallMonth.h"
#include "platform/DaoErrors.h"
#include "shell/controls/UpDown.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/TextBoxAccess.h"
#include "shell/services/Twips.h"
#include "storage/FieldCodec.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/SystemCalendar.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <cmath>

namespace kv {
namespace {

constexpr int kDays = 7;
// The layout's fixed unit: twips per unit of the inner size, whatever the screen's.
constexpr double kLayoutTwips = 15.0;
constexpr int kPeriodFrameWidth = 1680;
constexpr int kPeriodFrameHeight = 540;
constexpr int kHeaderHeight = 570;
// The height limit is in twips and the width limit in pixels, so MainWindowLargeEnough converts
// only the height before comparing.
constexpr int kMinimumMainHeightTwips = 470;
constexpr int kMinimumMainWidthPixels = 656;
// The day index of a heading, a box and its viewport, for the event filter.
constexpr const char* kDayProperty = "dayIndex";

// Stored texts keep the line breaks of the system's text boxes.
QString StoredText(const QString& shown)
{
    QString text = shown;
    // Pairs are reduced to a single line feed first. Without this step the next replacement would
    // turn an existing "\r\n" into "\r\r\n"; with it, "a\r\nb" and "a\nb" both end as "a\r\nb".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

} // namespace

frmDiary::frmDiary(QWidget* parent, DiaryWindowLinks links)
    : QWidget(parent), links_(std::move(links))
{
    setObjectName(QStringLiteral("frmDiary"));
    // The link may be an empty std::function, as in the default argument, and calling an empty one
    // would throw.
    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(false);
    keys_.fill(-1);
    // Must be set before LoadDiaryPeriod below, because WeekStartOf counts from this member and
    // not from the session's setting.
    firstWeekday_ = Session().UserSettings.FirstDayOfWeek;
    BuildControls();
    ApplyFormTexts(this);

    // SetDate keeps the month view's handler quiet, so the week has to be loaded explicitly on the
    // next line.
    SetDate(QDate::currentDate());
    LoadDiaryPeriod(Date());
    {
        ProgrammaticChangeGuard quiet;
        // 0 means one day; any other stored value counts as the week. Ticking only picks the
        // layout, and the placing follows from resizeEvent once the window has a size.
        const int shown = Session().UserSettings.DiaryShow == 0 ? 0 : 1;
        diaPeriod_->button(shown)->setChecked(true);
    }
    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(true);
}

void frmDiary::BuildControls()
{
    setAutoFillBackground(true);

    lblTitel_ = new QLabel(this);
    lblTitel_->setObjectName(QStringLiteral("lblTitel"));
    QFont title(QStringLiteral("Verdana"));
    title.setPointSize(16);
    title.setBold(true);
    lblTitel_->setFont(title);
    Place(lblTitel_, 120, 90, 3285, 450);

    for (int i = 0; i < kDays; ++i) {
        auto* margin = new QLabel(this);
        margin->setObjectName(QStringLiteral("txtMargin_%1").arg(i));
        // Small enough for the 270-twip band above the box.
        margin->setFont(QFont(QStringLiteral("Tahoma"), 8));
        margin->setMargin(0);
        margin->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        margin->setStyleSheet(
            QStringLiteral("QLabel { padding-left: %1px; }").arg(TwipsToPixelsX(105, this)));
        margin->setFrameShape(QFrame::Box);
        margin->setAutoFillBackground(true);
        // The event filter finds the day through this property, so it is set before the filter is
        // installed.
        margin->setProperty(kDayProperty, i);
        margin->installEventFilter(this);
        margin->hide();
        txtMargin_[static_cast<std::size_t>(i)] = margin;
    }
    for (int i = 0; i < kDays; ++i) {
        auto* box = new QTextEdit(this);
        box->setObjectName(QStringLiteral("txtInput_%1").arg(i));
        box->setFont(QFont(QStringLiteral("Tahoma")));
        box->setAcceptRichText(false);
        box->setReadOnly(true);
        // Must follow setReadOnly, which resets the interaction flags to mouse selection only. The
        // keyboard flag is what gives the read-only box a caret.
        box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        box->setContextMenuPolicy(Qt::NoContextMenu);
        box->setFrameShape(QFrame::NoFrame);
        box->setProperty(kDayProperty, i);
        // Mouse events of a QTextEdit arrive at its viewport and key events at the box itself, so
        // both carry the day index and both are filtered.
        box->viewport()->setProperty(kDayProperty, i);
        box->installEventFilter(this);
        box->viewport()->installEventFilter(this);
        box->hide();
        txtInput_[static_cast<std::size_t>(i)] = box;
    }

    diaPeriodFrame_ = new QGroupBox(this);
    diaPeriodFrame_->setObjectName(QStringLiteral("diaPeriodFrame"));
    diaPeriodFrame_->setFlat(true);
    auto* periods = new QHBoxLayout(diaPeriodFrame_);
    periods->setContentsMargins(4, 0, 4, 0);
    diaPeriod_ = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        auto* option =
            new QRadioButton(i == 0 ? QStringLiteral("1") : QStringLiteral("7"), diaPeriodFrame_);
        option->setObjectName(QStringLiteral("diaPeriod_%1").arg(i));
        // The button ids are the layout numbers that Period returns and diaPeriod_Click expects: 0
        // for one day, 1 for the week.
        diaPeriod_->addButton(option, i);
        periods->addWidget(option);
    }
    connect(diaPeriod_, &QButtonGroup::idClicked, this, [this](int id) { diaPeriod_Click(id); });
    Place(diaPeriodFrame_, 0, 0, kPeriodFrameWidth, kPeriodFrameHeight);

    diaMoveDay_ = new UpDown(this);
    diaMoveDay_->setObjectName(QStringLiteral("diaMoveDay"));
    diaMoveDay_->UpClick = [this] { diaMoveDay_UpClick(); };
    diaMoveDay_->DownClick = [this] { diaMoveDay_DownClick(); };
    diaMoveDay_->resize(diaMoveDay_->sizeHint());

    calDate_ = new QCalendarWidget(this);
    calDate_->setObjectName(QStringLiteral("calDate"));
    calDate_->setFont(QFont(QStringLiteral("MS Sans Serif")));
    calDate_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calDate_->setFirstDayOfWeek(SmallMonthFirstDay());
    FitSmallMonthHeadings(*calDate_);
    calDate_->resize(calDate_->sizeHint());
    // selectionChanged also fires when code sets the date. The flag lets SetDate change the date
    // without a layout, so its callers decide when to lay out.
    connect(calDate_, &QCalendarWidget::selectionChanged, this, [this] {
        if (!settingDate_)
            calDate_Click();
    });
}

// Takes twips and sets pixels. In a small window the callers' subtractions can give a negative
// width or height, which becomes 0 here.
void frmDiary::Place(QWidget* control, double left, double top, double width, double height)
{
    control->setGeometry(TwipsToPixelsX(left, this), TwipsToPixelsY(top, this),
                         std::max(0, TwipsToPixelsX(width, this)),
                         std::max(0, TwipsToPixelsY(height, this)));
}

void frmDiary::SetDate(const QDate& date)
{
    // The selectionChanged handler runs inside setSelectedDate, so the flag has to be up before
    // the call and down only after it.
    settingDate_ = true;
    calDate_->setSelectedDate(date);
    settingDate_ = false;
}

QDate frmDiary::Date() const
{
    return calDate_->selectedDate();
}

int frmDiary::Period() const
{
    // With no button ticked checkedId is -1, which reads as the week layout.
    return diaPeriod_->checkedId() == 0 ? 0 : 1;
}

QDate frmDiary::WeekStartOf(const QDate& day) const
{
    return DiaryWeekStart(day, firstWeekday_);
}

int frmDiary::CurrentIndex() const
{
    // With a week starting on the 3rd and the 5th selected, the index is 2.
    return static_cast<int>(WeekStartOf(Date()).daysTo(Date()));
}

void frmDiary::ApplyChangedSettings()
{
    const int first = Session().UserSettings.FirstDayOfWeek;
    // Nothing is read or laid out again when the preference is unchanged, so the call costs little
    // after any change of settings.
    if (first == firstWeekday_)
        return;
    firstWeekday_ = first;
    {
        // Turning the month's columns is no choice of another day.
        const QSignalBlocker quiet(calDate_);
        calDate_->setFirstDayOfWeek(SmallMonthFirstDay());
    }
    // The boxes belong to the days of the old week: the week is read again from its new start.
    weekFirstDay_ = QDate();
    // diaPeriod_Click compares the week start with weekFirstDay_. As that is invalid now, the week
    // is reloaded even where the old and the new setting give the same start date.
    calDate_Click();
}

void frmDiary::LoadDiaryPeriod(const QDate& day)
{
    // Boxes and keys are emptied before anything is read, so a closed database or a failed read
    // leaves empty days instead of the previous week's texts under new dates.
    for (int i = 0; i < kDays; ++i) {
        txtInput_[static_cast<std::size_t>(i)]->clear();
        keys_[static_cast<std::size_t>(i)] = -1;
    }
    // Set before the read can fail, so a later layout of the same week does not repeat the read
    // and its message.
    weekFirstDay_ = WeekStartOf(day);
    StorageSession& session = Session();
    if (!session.DatabaseOpen)
        return;
    try {
        const DiaryWeek week =
            LoadDiaryWeek(session.CurrentDatabase, day, session.CurrentUser.Number, firstWeekday_);
        for (int i = 0; i < kDays; ++i) {
            const DiaryDay& entry = week.Days[static_cast<std::size_t>(i)];
            QTextEdit* box = txtInput_[static_cast<std::size_t>(i)];
            box->setPlainText(entry.Text);
            // The caret the box shows stands where typing goes on: after the day's text.
            box->moveCursor(QTextCursor::End);
            // EditDay passes this key to the save; it must change together with the box's text, or
            // an edit would go to another day's row.
            keys_[static_cast<std::size_t>(i)] = entry.Key;
        }
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
    }
}

void frmDiary::ShowMarginDates(const QDate& day)
{
    const QDate first = WeekStartOf(day);
    const QString format = SystemCalendar().LongDateFormat();
    for (int i = 0; i < kDays; ++i)
        txtMargin_[static_cast<std::size_t>(i)]->setText(
            QLocale().toString(first.addDays(i), format));
}

bool frmDiary::MainWindowLargeEnough() const
{
    // window() is the top-level window around this widget, so the limits apply to the main window
    // and not to this pane.
    const QWidget* main = window();
    return PixelsToTwipsY(main->height(), main) >= kMinimumMainHeightTwips &&
           main->width() >= kMinimumMainWidthPixels;
}

void frmDiary::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (MainWindowLargeEnough())
        diaPeriod_Click(Period());
}

void frmDiary::calDate_Click()
{
    diaPeriod_Click(Period());
}

// The one place that lays the window out. It loads the week if needed, computes all places from
// the present size, shows the pairs the layout uses, then sets focus, heading dates and the month
// view's place.
void frmDiary::diaPeriod_Click(int index)
{
    if (DialogState().ProgrammaticChange)
        return;
    const QDate date = Date();
    const int d = CurrentIndex();
    // The date less its index is the first day of its week. Moving from the 5th to the 7th in a
    // week from the 3rd gives the 3rd both times, so nothing is read.
    if (date.addDays(-d) != weekFirstDay_)
        LoadDiaryPeriod(date);

    // Maximizing can resize this window and so come back here through resizeEvent. The week is
    // already loaded by then, so the nested call only places controls.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()); sub && !sub->isMaximized())
        sub->showMaximized();
    if (height() == 0)
        return;

    // Whole layout units of 15 twips: a width of 15360 twips gives w = 1024.
    const int w = static_cast<int>(std::lround(PixelsToTwipsX(width(), this))) /
                  static_cast<int>(kLayoutTwips);
    const int h = static_cast<int>(std::lround(PixelsToTwipsY(height(), this))) /
                  static_cast<int>(kLayoutTwips);
    // One column's width in twips, rounded down to whole units. For w = 1024 it is floor(1012 / 3)
    // = 337 units, or 5055 twips.
    const double third = std::floor((w - 12) / 3.0) * kLayoutTwips;

    // Its right edge lies at 2 * third + 90, the same as the one-day heading's. With third = 5055
    // that is 10200, and the frame starts at 8520.
    Place(diaPeriodFrame_, 2 * third + 90 - kPeriodFrameWidth, 0, kPeriodFrameWidth,
          kPeriodFrameHeight);
    const double upDownHeight = PixelsToTwipsY(diaMoveDay_->height(), this);
    // Centred in the header strip, half of the height left over standing above the arrows.
    Place(diaMoveDay_, 1800, (kHeaderHeight - upDownHeight) / 2,
          PixelsToTwipsX(diaMoveDay_->width(), this), upDownHeight);

    const QColor shadow = palette().color(QPalette::Dark);
    if (index == 0) {
        // All pairs are hidden first, since the week layout or another day may have left any of
        // them visible.
        for (int i = 0; i < kDays; ++i) {
            txtMargin_[static_cast<std::size_t>(i)]->hide();
            txtInput_[static_cast<std::size_t>(i)]->hide();
        }
        QLabel* heading = txtMargin_[static_cast<std::size_t>(d)];
        QTextEdit* box = txtInput_[static_cast<std::size_t>(d)];
        const double headingWidth = 2 * third + 90 - 1800;
        // 570 twips stay free above for the header and 90 below. For h = 600 the height is 9000 -
        // 660 = 8340 and the heading ends at 8910.
        const double headingHeight = kLayoutTwips * h - 660;
        Place(heading, 1800, kHeaderHeight, headingWidth, headingHeight);
        heading->show();
        // Inset by 450 twips on all four sides of the heading, whose own text shows in the strip
        // above the box.
        Place(box, 2250, 1020, headingWidth - 900, headingHeight - 900);
        box->show();
    } else {
        const double rowHeight = std::floor((h - 42) / 3.0) * kLayoutTwips;
        for (int i = 0; i < kDays; ++i) {
            // Six days fill two columns of three rows, and the seventh goes to the bottom of the
            // third column, under the month view. Day 3 lands in column 1, row 1; day 6 in column
            // 2, row 2.
            const int column = i == 6 ? 2 : i % 2;
            const int row = i == 6 ? 2 : i / 2;
            QLabel* heading = txtMargin_[static_cast<std::size_t>(i)];
            QTextEdit* box = txtInput_[static_cast<std::size_t>(i)];
            // Columns and rows step 15 twips less than their size, so the frames of neighbouring
            // headings overlap by one unit instead of standing as double lines.
            const double left = 90 + column * (third - 15);
            const double top = kHeaderHeight + row * (rowHeight - 15);
            Place(heading, left, top, third, rowHeight);
            heading->show();
            QPalette colours = heading->palette();
            colours.setColor(QPalette::WindowText, i == d ? QColor(Qt::blue) : shadow);
            heading->setPalette(colours);
            // Leaves 120 twips of the heading at the left, right and bottom and 270 at the top for
            // the date: 390 is 270 + 120.
            Place(box, left + 120, top + 270, third - 240, rowHeight - 390);
            box->show();
        }
    }
    // Each box lies inside its heading's rectangle and must be above it to be seen and to receive
    // the mouse.
    for (QTextEdit* box : txtInput_)
        box->raise();
    diaMoveDay_->raise();

    txtInput_[static_cast<std::size_t>(d)]->setFocus();
    ShowMarginDates(date);
    const QSize calendar = calDate_->sizeHint();
    // The month view is centred in the third column, then held inside the right window edge and
    // finally at 0 or more. With third 5055, a window of 15360 and a view of 3000 twips, the left
    // edge is 10170 + 1027.5 = 11197.5, below the limit of 12360.
    const double calendarWidth = PixelsToTwipsX(calendar.width(), this);
    // A month view wider than its column (a language whose month names are long) stays inside
    // the window, its arrows in reach.
    const double left = std::min(2 * (third - 15) + 90 + (third - calendarWidth) / 2,
                                 PixelsToTwipsX(width(), this) - calendarWidth);
    Place(calDate_, std::max(0.0, left), 150, calendarWidth,
          PixelsToTwipsY(calendar.height(), this));
}

void frmDiary::MoveDate(int days)
{
    // SetDate is silent, so the explicit call below gives exactly one layout per step.
    SetDate(Date().addDays(days));
    calDate_Click();
}

void frmDiary::diaMoveDay_DownClick()
{
    MoveDate(Period() == 0 ? -1 : -7);
}

void frmDiary::diaMoveDay_UpClick()
{
    MoveDate(Period() == 0 ? 1 : 7);
}

void frmDiary::txtMargin_Click(int index)
{
    const int d = CurrentIndex();
    // The target lies in the loaded week, so this leads to a new layout without a read. From index
    // 4 to index 1 the date moves by -3 days.
    if (index != d)
        MoveDate(index - d);
}

void frmDiary::EditDay(int index, const QString& typed)
{
    if (index < 0 || index >= kDays)
        return;
    QTextEdit* box = txtInput_[static_cast<std::size_t>(index)];
    // The disabled box also tells the event filter that its editor is open: a mouse release opens
    // an editor only over an enabled box.
    box->setEnabled(false);
    DialogStateValues& state = DialogState();
    state.TextEditorHeading = txtMargin_[static_cast<std::size_t>(index)]->text();
    state.TextEditorText = box->toPlainText();
    state.TextEditorSubject.clear();
    state.TextEditorTyped = typed;
    // The editor covers the box: its place in this window plus this window's place on screen.
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Cleared before the editor opens, so that a true left by an earlier dialog is not taken for
    // an edit of this day.
    state.RecordStored = false;
    ShowTextEditorAt(box, false, PixelsToTwipsX(origin.x(), this),
                     PixelsToTwipsY(origin.y(), this));
    // Taken by the editor; an editor that did not open leaves nothing typed behind.
    WipeString(state.TextEditorTyped);

    if (state.RecordStored) {
        box->setPlainText(state.TextEditorText);
        box->moveCursor(QTextCursor::End);
        StorageSession& session = Session();
        try {
            const DiarySave saved =
                SaveDiaryEntry(session.CurrentDatabase, keys_[static_cast<std::size_t>(index)],
                               session.CurrentUser.Number, weekFirstDay_.addDays(index),
                               StoredText(state.TextEditorText));
            // A nonzero Message means the entry was refused; its negated value selects the text,
            // and the day keeps its old key.
            if (saved.Message != 0)
                ShowOkMessage(GetMessageText(-saved.Message));
            else
                keys_[static_cast<std::size_t>(index)] = saved.Key;
        } catch (const DaoError& error) {
            ShowOkMessage(error.description());
        }
    }
    // Comes before setFocus, as a disabled widget does not accept the focus.
    box->setEnabled(true);
    box->setFocus();
}

bool frmDiary::eventFilter(QObject* watched, QEvent* event)
{
    const QVariant day = watched->property(kDayProperty);
    if (!day.isValid())
        return QWidget::eventFilter(watched, event);
    const int i = day.toInt();
    QLabel* heading = txtMargin_[static_cast<std::size_t>(i)];
    QTextEdit* box = txtInput_[static_cast<std::size_t>(i)];
    // The filters are installed while BuildControls is still filling the arrays, so events can
    // arrive before a day's pair is complete.
    if (!heading || !box)
        return QWidget::eventFilter(watched, event);
    const bool onHeading = watched == heading;
    const bool onText = watched == box->viewport();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press chooses the day and the release over the text opens the editor; a click on a
        // heading therefore only changes the day.
        if (onHeading || onText)
            txtMargin_Click(i);
        break;
    case QEvent::MouseButtonRelease:
        if (onText && box->isEnabled())
            EditDay(i);
        break;
    case QEvent::KeyPress:
        if (watched == box) {
            // The key goes on to the box as well.
            const auto* pressed = static_cast<QKeyEvent*>(event);
            const int key = pressed->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                EditDay(i);
            } else if (TypesText(*pressed)) {
                // The box shows a caret: what is typed there opens the editor with it.
                EditDay(i, pressed->text());
                // The character was handed to the editor, so the event ends here; the other keys
                // go on to the box.
                return true;
            } else if (Period() == 1 && (key == Qt::Key_Right || key == Qt::Key_Down) && i < 6) {
                // Only the focus moves between the boxes; the date in calDate_ and the highlighted
                // heading stay as they are.
                txtInput_[static_cast<std::size_t>(i + 1)]->setFocus();
            } else if (Period() == 1 && (key == Qt::Key_Left || key == Qt::Key_Up) && i > 0) {
                txtInput_[static_cast<std::size_t>(i - 1)]->setFocus();
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
