/*
 * Lets the user pick one date, or none, from a frameless modal month grid and puts the choice into
 * a text box. ShowPopUpCalendar reads the start date from the box, places the picker beside it,
 * runs it and writes the result back. Inside, shownDate_ is the date being browsed and pickerDate_
 * the outcome: navigation changes shownDate_ and repaints through PaintMonthGrid, and
 * CloseCalendar copies it to pickerDate_ unless the user cancelled. Day cells and headings are
 * plain labels, so eventFilter turns their mouse events into handler calls.
 */
#include "contacts/view/frmPopUpCalendar.h"

#include "contacts/records/ContactLayout.h"
#include "platform/DateTime.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/MainWindowSlots.h"
#include "texts/FormTexts.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kv {
namespace {

// Six rows of seven. A 31-day month that starts in the last column needs 6 + 31 = 37 cells, so
// every month fits and the grid keeps its size.
constexpr int kCellCount = 42;
constexpr int kCellWidth = 26;
constexpr int kCellHeight = 18;

// The classic system colour of inactive caption texts, the fill of the shown date's cell.
const QColor kShownDateFill(212, 208, 200);

QLabel* NewDayLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QPushButton* NewPopUpButton(QWidget* parent, const char* name)
{
    // QPushButtons in a dialog are auto-default, so Enter could click one of them; switching that
    // off leaves Enter to the drop lists. With tab focus only, a mouse click does not move the
    // keyboard focus.
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// The position of a date in its week counted from the locale's first day of the week, 1 to 7.
int WeekPosition(const QDate& date)
{
    // Qt numbers Monday 1 to Sunday 7. With Sunday as first day, a Monday gives (1 - 7 + 7) % 7 +
    // 1 = 2; the added 7 keeps the remainder from going negative.
    const int first = static_cast<int>(QLocale().firstDayOfWeek());
    return (date.dayOfWeek() - first + 7) % 7 + 1;
}

// One flag for all boxes: set while a picker runs modally, so that a second call made from its
// event loop returns at once.
bool PickerOpen = false;

} // namespace

// The three steps at the end depend on their order: Form_Load fills the controls BuildControls
// made, and the first paint in Form_Activate selects rows in the lists Form_Load filled.
frmPopUpCalendar::frmPopUpCalendar(const QDate& pickerDate, Clock today, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), today_(std::move(today)),
      pickerDate_(pickerDate)
{
    // An empty clock would throw when called, so it is replaced here, before Form_Load asks it for
    // the current year.
    if (!today_)
        today_ = [] { return Today(); };
    setObjectName(QStringLiteral("frmPopUpCalendar"));
    setModal(true);
    BuildControls();
    Form_Load();
    Form_Activate();
}

void frmPopUpCalendar::BuildControls()
{
    Picture1_ = new QWidget(this);
    Picture1_->setObjectName(QStringLiteral("Picture1"));
    Picture1_->setAutoFillBackground(true);
    QPalette background = Picture1_->palette();
    background.setColor(QPalette::Window, background.color(QPalette::Base));
    Picture1_->setPalette(background);

    cmdLower_ = NewPopUpButton(Picture1_, "cmdLower");
    cmdHigher_ = NewPopUpButton(Picture1_, "cmdHigher");
    lblMonth_ = NewDayLabel(Picture1_, QStringLiteral("lblMonth"));
    lblYear_ = NewDayLabel(Picture1_, QStringLiteral("lblYear"));
    labEsc_ = NewDayLabel(Picture1_, QStringLiteral("labEsc"));
    // A QLabel has no clicked signal; the filter installed here is what makes these three react to
    // the mouse.
    for (QLabel* clickable : {lblMonth_, lblYear_, labEsc_}) {
        clickable->setCursor(Qt::PointingHandCursor);
        clickable->installEventFilter(this);
    }
    QFont bold = lblMonth_->font();
    bold.setBold(true);
    lblMonth_->setFont(bold);
    lblYear_->setFont(bold);
    labEsc_->setFont(bold);
    const int buttonWidth = kCellWidth;
    cmdLower_->setFixedWidth(buttonWidth);
    cmdHigher_->setFixedWidth(buttonWidth);
    labEsc_->setFixedWidth(kCellWidth / 2 + 6);

    auto* header = new QHBoxLayout;
    header->setSpacing(2);
    header->addWidget(cmdLower_);
    header->addWidget(lblMonth_, 3);
    header->addWidget(lblYear_, 2);
    header->addWidget(cmdHigher_);
    header->addWidget(labEsc_);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    for (int i = 0; i < 7; ++i) {
        QLabel* day = NewDayLabel(Picture1_, QStringLiteral("WD_%1").arg(i));
        day->setFixedSize(kCellWidth, kCellHeight);
        WD_[static_cast<std::size_t>(i)] = day;
        grid->addWidget(day, 0, i);
    }
    for (int i = 0; i < kCellCount; ++i) {
        QLabel* cell = NewDayLabel(Picture1_, QStringLiteral("D_%1").arg(i));
        cell->setFixedSize(kCellWidth, kCellHeight);
        cell->setCursor(Qt::PointingHandCursor);
        cell->installEventFilter(this);
        D_[static_cast<std::size_t>(i)] = cell;
        // Row 0 holds the weekday headings, so the cells start at row 1: cell 18 goes to row 1 +
        // 18 / 7 = 3, column 18 % 7 = 4.
        grid->addWidget(cell, 1 + i / 7, i % 7);
    }

    cmdToday_ = NewPopUpButton(Picture1_, "cmdToday");
    cmdZero_ = NewPopUpButton(Picture1_, "cmdZero");
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(4);
    bottom->addWidget(cmdToday_);
    bottom->addWidget(cmdZero_);

    auto* inner = new QVBoxLayout(Picture1_);
    inner->setContentsMargins(4, 4, 4, 4);
    inner->setSpacing(3);
    inner->addLayout(header);
    inner->addLayout(grid);
    inner->addLayout(bottom);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Picture1_);

    // The drop lists lie over the grid, outside the layouts.
    lstMonth_ = new QListWidget(Picture1_);
    lstMonth_->setObjectName(QStringLiteral("lstMonth"));
    lstYear_ = new QListWidget(Picture1_);
    lstYear_->setObjectName(QStringLiteral("lstYear"));
    for (QListWidget* list : {lstMonth_, lstYear_}) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->hide();
        // Enter picks the entry under the keyboard's cursor, as a click does.
        list->installEventFilter(this);
    }

    connect(cmdLower_, &QPushButton::clicked, this, &frmPopUpCalendar::cmdLower_Click);
    connect(cmdHigher_, &QPushButton::clicked, this, &frmPopUpCalendar::cmdHigher_Click);
    connect(cmdToday_, &QPushButton::clicked, this, &frmPopUpCalendar::cmdToday_Click);
    connect(cmdZero_, &QPushButton::clicked, this, &frmPopUpCalendar::cmdZero_Click);
    // itemClicked also reports a click on the entry already selected, and stays silent when
    // PaintMonthGrid selects a row, so painting cannot start another pick.
    connect(lstMonth_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { lstMonth_Click(lstMonth_->row(item)); });
    connect(lstYear_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { lstYear_Click(lstYear_->row(item)); });
}

void frmPopUpCalendar::Form_Load()
{
    ApplyFormTexts(this);
    // Set after ApplyFormTexts, so the arrows stand whatever that call gave these buttons.
    cmdLower_->setText(QStringLiteral("<"));
    cmdHigher_->setText(QStringLiteral(">"));
    firstListYear_ = 1900;
    const QLocale locale;
    for (int month = 1; month <= 12; ++month)
        lstMonth_->addItem(locale.monthName(month, QLocale::LongFormat));
    // The list runs from firstListYear_ without gaps, so row and year convert by adding or
    // subtracting it. A clock in 2024 gives 1900 to 2044, 145 rows.
    const int lastYear = today_().year() + 20;
    for (int year = firstListYear_; year <= lastYear; ++year)
        lstYear_->addItem(QString::number(year));
    const int first = static_cast<int>(locale.firstDayOfWeek());
    for (int i = 0; i < 7; ++i) {
        // Turns a column into Qt's day number, starting at the locale's first day: with Sunday
        // (7), column 0 gives 6 % 7 + 1 = 7 and column 1 gives 7 % 7 + 1 = 1, Monday.
        const int day = (first - 1 + i) % 7 + 1;
        WD_[static_cast<std::size_t>(i)]->setText(
            locale.dayName(day, QLocale::LongFormat).left(2).toUpper());
    }
    // ShowPopUpCalendar works out the position from the picker's width and height before it is
    // shown, so the size has to be set here.
    adjustSize();
}

void frmPopUpCalendar::Form_Activate()
{
    // Without a start date the grid opens on today, while pickerDate_ stays empty; cancelling then
    // still yields no date.
    shownDate_ = pickerDate_.isValid() ? pickerDate_ : today_();
    PaintMonthGrid();
}

void frmPopUpCalendar::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The lists belong to no layout, so they are placed by hand from the label and cell positions,
    // which the layout has settled by now.
    PlaceDropLists();
}

QDate frmPopUpCalendar::ReturnDate() const
{
    // The validity of pickerDate_ decides: a picker opened without a date shows today but returns
    // none until a close that is not cancelled stores one.
    return pickerDate_.isValid() ? shownDate_ : QDate();
}

// Rebuilds the whole view from shownDate_: cell numbers, colours and marks, list selections and
// headings. Each change of shownDate_ that stays on screen must be followed by this call, which
// also renews firstGridDate_, the base D_MouseUp counts from.
void frmPopUpCalendar::PaintMonthGrid()
{
    // An empty date or one before 1901 becomes today, so the month arithmetic below starts from a
    // real date.
    if (!shownDate_.isValid() || shownDate_.year() < 1901)
        shownDate_ = today_();
    const QDate first(shownDate_.year(), shownDate_.month(), 1);
    const int days = first.daysInMonth();
    const int w = WeekPosition(first);
    const int previous = first.addMonths(-1).daysInMonth();
    // The date of cell 0. March 2024 begins on a Friday; with Monday first, w is 5 and cell 0 is 1
    // March less 4 days, 26 February.
    firstGridDate_ = first.addDays(-(w - 1));

    QPalette black = D_[0]->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    // The fill colour goes into every cell's palette but shows only where autoFillBackground is
    // on, which below is the shown date's cell alone.
    black.setColor(QPalette::Window, kShownDateFill);
    QPalette grey = black;
    grey.setColor(QPalette::WindowText, QColor::fromRgb(GreyDayColour));
    for (int i = 0; i < kCellCount; ++i) {
        QLabel* cell = D_[static_cast<std::size_t>(i)];
        int number = 0;
        bool inMonth = false;
        // Cells before the 1st, w - 1 of them. For March 2024 (w = 5, previous = 29) cell 0 shows
        // 29 - 5 + 2 + 0 = 26, cells 4 to 34 show 1 to 31, and cell 35 starts again at 1. With w =
        // 1 there are none.
        if (i <= w - 2) {
            number = previous - w + 2 + i;
        } else if (i <= w + days - 2) {
            number = i - (w - 1) + 1;
            inMonth = true;
        } else {
            number = i - (w + days - 1) + 1;
        }
        cell->setText(QString::number(number));
        cell->setPalette(inMonth ? black : grey);
        // Frame and fill are cleared on every cell, or the marks of the previous paint would
        // remain.
        cell->setFrameShape(QFrame::NoFrame);
        cell->setAutoFillBackground(false);
    }
    const qint64 shown = firstGridDate_.daysTo(shownDate_);
    if (shown >= 0 && shown < kCellCount)
        D_[static_cast<std::size_t>(shown)]->setAutoFillBackground(true);
    // Today is framed even in a grey cell of a neighbouring month; when it lies outside the 42
    // days, no cell is framed.
    const qint64 today = firstGridDate_.daysTo(today_());
    if (today >= 0 && today < kCellCount) {
        QLabel* cell = D_[static_cast<std::size_t>(today)];
        cell->setFrameShape(QFrame::Box);
        cell->setLineWidth(1);
    }

    const int yearRow = shownDate_.year() - firstListYear_;
    // The arrows can go past the last listed year: with 145 rows, 2050 would be row 150, so the
    // selection is cleared with -1 instead.
    lstYear_->setCurrentRow(yearRow < lstYear_->count() ? yearRow : -1);
    lstMonth_->setCurrentRow(shownDate_.month() - 1);
    lblYear_->setText(QString::number(shownDate_.year()));
    lblMonth_->setText(QLocale().monthName(shownDate_.month(), QLocale::LongFormat));
}

void frmPopUpCalendar::HideDropLists()
{
    lstMonth_->hide();
    lstYear_->hide();
}

void frmPopUpCalendar::PlaceDropLists()
{
    // Below its label, down to the bottom of the grid, wide enough for its longest entry.
    const int top = lblMonth_->geometry().bottom() + 1;
    // Labels and cells are all children of Picture1_, as the lists are, so their geometries share
    // one coordinate system and can be used directly.
    const int height = D_[kCellCount - 1]->geometry().bottom() - top;
    for (const auto& [list, label] :
         {std::pair{lstMonth_, lblMonth_}, std::pair{lstYear_, lblYear_}}) {
        const int width =
            std::max(label->width(), list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                                         list->verticalScrollBar()->sizeHint().width() + 4);
        // Shifts a list left when it would stick out on the right: in a 190 wide area, a 100 wide
        // list under a label at 120 starts at 90. The inner max keeps the upper bound from falling
        // below 0, which std::clamp does not allow.
        const int left = std::clamp(label->x(), 0, std::max(0, Picture1_->width() - width));
        list->setGeometry(left, top, std::min(width, Picture1_->width()), height);
    }
}

void frmPopUpCalendar::CloseCalendar(bool cancelled)
{
    // On cancel pickerDate_ keeps the date the picker was opened with, however far the user
    // browsed.
    if (!cancelled)
        pickerDate_ = shownDate_;
    done(cancelled ? QDialog::Rejected : QDialog::Accepted);
}

// QDialog calls this for the Esc key, so that key ends the same way as labEsc_. done() does not
// call reject(), so there is no recursion.
void frmPopUpCalendar::reject()
{
    CloseCalendar(true);
}

void frmPopUpCalendar::D_MouseDown(int)
{
    HideDropLists();
}

void frmPopUpCalendar::D_MouseUp(int index)
{
    if (index < 0 || index >= kCellCount)
        return;
    // Counting from firstGridDate_ makes grey cells work too: cell 0 in March 2024 picks 26
    // February. It must come before the repaint, which may move firstGridDate_ to another month.
    shownDate_ = firstGridDate_.addDays(index);
    PaintMonthGrid();
    CloseCalendar(false);
}

void frmPopUpCalendar::cmdLower_Click()
{
    HideDropLists();
    // addMonths falls back to the month's last day: 31 March 2024 becomes 29 February, and a step
    // forward from there gives 29 March, not the 31st.
    shownDate_ = shownDate_.addMonths(-1);
    PaintMonthGrid();
}

void frmPopUpCalendar::cmdHigher_Click()
{
    HideDropLists();
    shownDate_ = shownDate_.addMonths(1);
    PaintMonthGrid();
}

void frmPopUpCalendar::cmdToday_Click()
{
    HideDropLists();
    shownDate_ = today_();
    PaintMonthGrid();
    CloseCalendar(false);
}

void frmPopUpCalendar::cmdZero_Click()
{
    HideDropLists();
    // An empty date is the result meant here, and ShowPopUpCalendar clears the box for it. There
    // is no repaint, since PaintMonthGrid would replace the empty date with today.
    shownDate_ = QDate();
    CloseCalendar(false);
}

void frmPopUpCalendar::labEsc_Click()
{
    CloseCalendar(true);
}

void frmPopUpCalendar::lblMonth_Click()
{
    // The two lists may overlap, so opening one closes the other; a second click on the same
    // heading closes its own list.
    lstYear_->hide();
    if (lstMonth_->isHidden()) {
        PlaceDropLists();
        lstMonth_->show();
        lstMonth_->raise();
        lstMonth_->scrollToItem(lstMonth_->currentItem());
    } else {
        lstMonth_->hide();
    }
}

void frmPopUpCalendar::lblYear_Click()
{
    lstMonth_->hide();
    if (lstYear_->isHidden()) {
        PlaceDropLists();
        lstYear_->show();
        lstYear_->raise();
        // No row is current when the shown year lies beyond the list. The month list needs no such
        // test, as each paint selects one of its twelve rows.
        if (lstYear_->currentItem())
            lstYear_->scrollToItem(lstYear_->currentItem(), QAbstractItemView::PositionAtCenter);
    } else {
        lstYear_->hide();
    }
}

// The day of the shown date in the target month, or that month's last day where the day does
// not exist.
void frmPopUpCalendar::ShowMonthDay(int year, int month)
{
    // Choosing February 2023 while 31 January is shown gives min(31, 28) = 28; without the limit
    // QDate would be invalid and the paint would jump to today.
    const int last = QDate(year, month, 1).daysInMonth();
    shownDate_ = QDate(year, month, std::min(shownDate_.day(), last));
    PaintMonthGrid();
}

void frmPopUpCalendar::lstMonth_Click(int row)
{
    if (row < 0 || row >= 12)
        return;
    lstMonth_->setCurrentRow(row);
    lblMonth_->setText(lstMonth_->item(row)->text());
    lstMonth_->hide();
    ShowMonthDay(shownDate_.year(), row + 1);
}

void frmPopUpCalendar::lstYear_Click(int row)
{
    if (row < 0 || row >= lstYear_->count())
        return;
    lstYear_->setCurrentRow(row);
    lblYear_->setText(lstYear_->item(row)->text());
    lstYear_->hide();
    // Only the shown date changes; the picker stays open until a day, a button or Esc ends it.
    ShowMonthDay(firstListYear_ + row, shownDate_.month());
}

// Handles keys for the two drop lists and mouse buttons for the day cells and heading labels.
// Returning true ends the event here; whatever is not handled goes on to QDialog.
bool frmPopUpCalendar::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == lstMonth_ || watched == lstYear_) {
        auto* list = static_cast<QListWidget*>(watched);
        if (type != QEvent::KeyPress)
            return QDialog::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || list->currentRow() < 0)
            return QDialog::eventFilter(watched, event);
        if (list == lstMonth_)
            lstMonth_Click(list->currentRow());
        else
            lstYear_Click(list->currentRow());
        // Consumed, so that neither the list nor the dialog acts on the same Enter again.
        return true;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    // Other mouse buttons on the labels are swallowed without effect.
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return true;
    // A press on a cell only hides the drop lists; the pick waits for the release. Qt sends the
    // release to the label that got the press, so the pressed cell counts even if the pointer has
    // moved off it.
    const bool press = type == QEvent::MouseButtonPress;
    for (int i = 0; i < kCellCount; ++i) {
        if (watched == D_[static_cast<std::size_t>(i)]) {
            if (press)
                D_MouseDown(i);
            else
                D_MouseUp(i);
            return true;
        }
    }
    if (!press) {
        if (watched == lblMonth_)
            lblMonth_Click();
        else if (watched == lblYear_)
            lblYear_Click();
        else if (watched == labEsc_)
            labEsc_Click();
    }
    return true;
}

// Returns only after the picker has closed, and then writes to the box, so the box must outlive
// the call.
void ShowPopUpCalendar(QLineEdit* box, frmPopUpCalendar::Clock today)
{
    if (!box || PickerOpen)
        return;
    // Stays invalid when the box is empty or its text is no contact date; the picker then opens on
    // today.
    QDate start;
    if (const auto date = ContactDateFromText(box->text()))
        start = date->date();
    frmPopUpCalendar picker(start, std::move(today), box->window());
    // Right edge on the box's right edge, right below the box, kept on the box's screen.
    const QPoint corner = box->mapToGlobal(QPoint(box->width(), box->height()));
    QPoint place(corner.x() - picker.width(), corner.y() + 1);
    if (const QScreen* screen = box->screen()) {
        const QRect area = screen->availableGeometry();
        place.setX(std::clamp(place.x(), area.left(),
                              std::max(area.left(), area.right() - picker.width())));
        // Goes above the box when there is no room below: with the area ending at 1079, a box at
        // 1000 that is 20 high and a picker 180 high, 1021 + 180 passes the end, so the top
        // becomes 1000 - 180 - 1 = 819.
        if (place.y() + picker.height() > area.bottom())
            place.setY(box->mapToGlobal(QPoint(0, 0)).y() - picker.height() - 1);
    }
    picker.move(place);
    PickerOpen = true;
    ShowModalDialog(picker);
    PickerOpen = false;
    const QDate picked = picker.PickerDate();
    box->setText(picked.isValid() ? ContactDateText(picked) : QString());
}

} // namespace kv
