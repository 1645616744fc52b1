/*
 * Lets the user pick a month by stepping with arrows or from two lists opened by clicking the
 * month or year label. Label clicks arrive through the event filter, arrow and list clicks through
 * signals, and every choice ends in Choose, which updates the labels and then emits dateChosen.
 * SetDate alone changes the display silently. The lists belong to another widget, and their rows
 * are turned into dates by position, so SetYearRange has to fill them before PlaceLists measures
 * them or a label opens them.
 */
#include "shell/controls/MonthPicker.h"

#include "shell/services/Twips.h"
#include "storage/DateUnits.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace kv {

MonthPicker::MonthPicker(QWidget* listParent, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("picDate"));
    // The selector names the strip because QLabel is a QFrame too: a plain QFrame rule would also
    // style both labels.
    setStyleSheet(QStringLiteral("QFrame#picDate{background:#FFFF60}"));
    const auto px = [this](int twips) { return TwipsToPixelsX(twips, this); };
    const auto py = [this](int twips) { return TwipsToPixelsY(twips, this); };
    setFixedSize(px(2670), py(465));

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(9);
    font.setBold(true);
    lblMonth_ = new QLabel(this);
    lblMonth_->setObjectName(QStringLiteral("lblMonth"));
    lblYear_ = new QLabel(this);
    lblYear_->setObjectName(QStringLiteral("lblYear"));
    for (QLabel* label : {lblMonth_, lblYear_}) {
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so presses on it are caught in eventFilter.
        label->installEventFilter(this);
    }
    // In twips the strip runs: back arrow 45 to 360, month 420 to 1560, year 1560 to 2235, forward
    // arrow 2280 to 2595, within 2670.
    lblMonth_->setGeometry(px(420), py(60), px(1140), py(330));
    lblYear_->setGeometry(px(1560), py(60), px(675), py(330));
    for (int i = 0; i < 2; ++i) {
        auto* move = new QToolButton(this);
        move->setObjectName(QStringLiteral("cmdDateMove_%1").arg(i));
        move->setArrowType(i == 0 ? Qt::LeftArrow : Qt::RightArrow);
        move->setStyleSheet(QStringLiteral("QToolButton{background:#FFFFC0}"));
        move->setGeometry(px(i == 0 ? 45 : 2280), py(60), px(315), py(330));
        connect(move, &QToolButton::clicked, this, [this, i] { cmdDateMove_Click(i); });
    }

    // Owned by listParent, not by the picker, so listParent must live as long as the picker is in
    // use.
    lstMonth_ = new QListWidget(listParent);
    lstMonth_->setObjectName(QStringLiteral("lstMonth"));
    lstYear_ = new QListWidget(listParent);
    lstYear_->setObjectName(QStringLiteral("lstYear"));
    for (QListWidget* list : {lstMonth_, lstYear_}) {
        // Hidden explicitly, or they would appear together with listParent when it is first shown.
        list->hide();
        list->installEventFilter(this);
    }
    connect(lstMonth_, &QListWidget::itemClicked, this, &MonthPicker::lstMonth_Click);
    connect(lstYear_, &QListWidget::itemClicked, this, &MonthPicker::lstYear_Click);
}

void MonthPicker::SetYearRange(int first, int last)
{
    const QLocale locale;
    lstMonth_->clear();
    for (int month = 1; month <= 12; ++month)
        lstMonth_->addItem(locale.standaloneMonthName(month, QLocale::LongFormat));
    // Turns rows into years and back: with a first year of 1990, row 5 is 1995. It has to change
    // together with the list's contents.
    firstYear_ = first;
    lstYear_->clear();
    for (int year = first; year <= last; ++year)
        lstYear_->addItem(QString::number(year));
}

void MonthPicker::PlaceLists(const QRect& months, const QRect& years)
{
    // A designed width is the least a list gets: the locale's longest month name (or year)
    // shows whole, beside the scroll bar, and the list never scrolls sideways.
    const auto place = [](QListWidget* list, QRect rect) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Measures the entries present now, so the lists must be filled first. With a column of
        // 90, a frame of 1 and a scroll bar of 17 it needs 90 + 2 + 17 + 4 = 113, and a designed
        // width of 100 grows to 113.
        const int needed = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                           list->verticalScrollBar()->sizeHint().width() + 4;
        rect.setWidth(std::max(rect.width(), needed));
        list->setGeometry(rect);
    };
    place(lstMonth_, months);
    place(lstYear_, years);
}

void MonthPicker::SetDate(const QDate& date)
{
    date_ = date;
    lblYear_->setText(QString::number(date.year()));
    lblMonth_->setText(QLocale().standaloneMonthName(date.month(), QLocale::LongFormat));
}

void MonthPicker::Choose(const QDate& date)
{
    // Shown before the signal goes out, so a receiver that calls Date() already gets the new date.
    SetDate(date);
    emit dateChosen(date);
}

void MonthPicker::lblMonth_MouseDown()
{
    // Closes the other list, so that the two are not open together.
    lstYear_->hide();
    {
        const QSignalBlocker quiet(lstMonth_);
        lstMonth_->setCurrentRow(date_.month() - 1);
    }
    // A second press on the label closes the list again without choosing.
    lstMonth_->setVisible(!lstMonth_->isVisible());
    if (lstMonth_->isVisible()) {
        lstMonth_->raise();
        // The list needs the focus so that losing it later reaches eventFilter, which closes the
        // list.
        lstMonth_->setFocus();
    }
}

void MonthPicker::lblYear_MouseDown()
{
    lstMonth_->hide();
    {
        const QSignalBlocker quiet(lstYear_);
        // A year outside the range given to SetYearRange matches no row, and the list opens with
        // none current.
        lstYear_->setCurrentRow(date_.year() - firstYear_);
    }
    lstYear_->setVisible(!lstYear_->isVisible());
    if (lstYear_->isVisible()) {
        lstYear_->raise();
        lstYear_->scrollToItem(lstYear_->currentItem(), QAbstractItemView::PositionAtCenter);
        lstYear_->setFocus();
    }
}

void MonthPicker::lstMonth_Click()
{
    lstMonth_->hide();
    // Rows count from 0 and months from 1. Day 1 exists in each month, whereas keeping a 31 would
    // fail for February.
    Choose(MakeDate(date_.year(), lstMonth_->currentRow() + 1, 1));
}

void MonthPicker::lstYear_Click()
{
    lstYear_->hide();
    Choose(MakeDate(firstYear_ + lstYear_->currentRow(), date_.month(), 1));
}

void MonthPicker::cmdDateMove_Click(int index)
{
    // addMonths keeps the day where it can and otherwise takes the month's last: 31 January 2023
    // goes on to 28 February, and from there to 28 March. The step may leave the years in the
    // list.
    Choose(date_.addMonths(index == 0 ? -1 : 1));
}

bool MonthPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblMonth_) {
            lblMonth_MouseDown();
            return true;
        }
        if (watched == lblYear_) {
            lblYear_MouseDown();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && (watched == lstMonth_ || watched == lstYear_)) {
        // A list closes when the user turns to something else. The event is still passed on below,
        // so the list handles its loss of focus as usual.
        static_cast<QWidget*>(watched)->hide();
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace kv
