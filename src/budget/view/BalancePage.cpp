/*
 * Shows a budget balance for a chosen period: a clickable period grid with date pickers and a
 * payment filter above, and a list with headings and totals aligned to its columns below. The
 * constructor builds the widgets, Load fills in captions and starting dates, and SetupColumns sets
 * the design widths that ShowBalance then fits to the texts. A period click, a step button, a
 * typed date or another payment mode ends in balanceChanged; the page is handed its figures
 * through ShowBalance. Layout work runs from FitColumns through StretchColumns to ColumnsResize2,
 * over widths kept per logical column.
 */
#include "budget/view/BalancePage.h"

#include "budget/view/BudgetWidgets.h"
#include "budget/view/PaymentCombo.h"
#include "shell/controls/ListColumns.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/LongTexts.h"
#include "shell/controls/WholeDateEdit.h"
#include "shell/services/DialogState.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"
#include "texts/MessageTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <numeric>
#include <vector>

namespace kv {
namespace {

// Set on a total of the result row that the layout shows (the split's columns).
const char* const kWantedShown = "kelvaneWantedShown";

// A caption over or a total under the list's columns, as much of it as the row shows: where the
// list scrolls sideways, the part past the row's edge is cut and one wholly past it is hidden.
void ShowInRow(QLabel* label, const QRect& place, bool wanted)
{
    // An empty place, such as the QRect() passed for an unused heading, has an empty intersection
    // too and so hides the label. A hidden label keeps its last geometry until it is shown again.
    const QRect shown = place.intersected(label->parentWidget()->rect());
    if (wanted && !shown.isEmpty())
        label->setGeometry(shown);
    label->setVisible(wanted && !shown.isEmpty());
}

using budgetview::Colours;
using budgetview::NewLabel;
using budgetview::Px;
using budgetview::PxY;

// The period grid as designed (twips).
constexpr int kGridLeft = 60;
constexpr int kGridTop = 0;
constexpr int kGridWidth = 2880;
constexpr int kGridHeight = 240;
// Rows advance 15 twips less than a cell is high, so neighbouring cells overlap by that much and
// share one border line.
constexpr int kGridStep = kGridHeight - 15;

QString WeekCaption(int week)
{
    return GetMessageText(265) + QLatin1Char(' ') + QString::number(week);
}

} // namespace

// The date comes from a function rather than a value, so Load and every period click ask for the
// current day anew. Captions and dates stay unset until Load, and the column layout until
// SetupColumns.
BalancePage::BalancePage(std::function<QDate()> today, QWidget* parent)
    : QWidget(parent), today_(std::move(today))
{
    setObjectName(QStringLiteral("picOptions_1"));
    dateFrame_ = new QWidget(this);
    dateFrame_->setObjectName(QStringLiteral("dateFrame"));
    // Six grid steps are 1350 twips, enough for the picker row, which starts at step 4 (900) and
    // is 375 high.
    dateFrame_->setFixedHeight(PxY(6 * kGridStep, this) + 8);

    QFont periodFont(QStringLiteral("Tahoma"));
    periodFont.setPointSizeF(8.25);
    const auto place = [this](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Px(left, this), PxY(top, this), Px(width, this), PxY(height, this));
    };
    for (int i = 0; i < PeriodCount; ++i) {
        QLabel* label = NewLabel(dateFrame_, QStringLiteral("cPeriod_%1").arg(i));
        label->setFont(periodFont);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(Colours("#E0E0E0", "#0000FF"));
        label->setCursor(Qt::PointingHandCursor);
        // Labels have no click signal; eventFilter turns a mouse press on one of them into
        // cPeriod_Click with its index.
        label->installEventFilter(this);
        cPeriod_[static_cast<std::size_t>(i)] = label;
        // Index 0 is the whole year, 1 and 2 its halves, 3 to 6 the quarters, 7 to 18 the months,
        // each group one row lower and all spanning the same width. From 19 on, the cells stand
        // one below another to the right of that block. Each width has 15 twips extra for the
        // shared border: index 1 covers 60 to 1515 and index 2 starts at 1500.
        const int L = kGridLeft, T = kGridTop, W = kGridWidth, H = kGridHeight, h = kGridStep;
        int top = T, left = L, width = W + 15;
        if (i >= 1 && i <= 2) {
            top = T + h;
            left = L + (W / 2) * (i - 1);
            width = W / 2 + 15;
        } else if (i >= 3 && i <= 6) {
            top = T + 2 * h;
            left = L + (W / 4) * (i - 3);
            width = W / 4 + 15;
        } else if (i >= 7 && i <= 18) {
            top = T + 3 * h;
            left = L + (W / 12) * (i - 7);
            width = W / 12 + 15;
        } else if (i >= 19) {
            top = T + (i - 19) * h;
            left = L + W;
            width = ((W + 15) / 3) * 2;
        }
        place(label, left, top, width, H);
    }
    Pointer_ = NewLabel(dateFrame_, QStringLiteral("Pointer"));
    Pointer_->setFont(periodFont);
    Pointer_->setAlignment(Qt::AlignCenter);
    Pointer_->setStyleSheet(Colours("#FFE0C0", "#000000"));
    Pointer_->installEventFilter(this);

    QFont rangeFont(QStringLiteral("Tahoma"));
    rangeFont.setPointSizeF(9.75);
    // Pair 0 steps the year and pair 1, two grid steps lower, the week. The same index goes to
    // StepPeriod as its unit, so the order of the pairs matters.
    for (int i = 0; i < 2; ++i) {
        QLabel* range = NewLabel(dateFrame_, QStringLiteral("cTimeRange_%1").arg(i));
        range->setFont(rangeFont);
        range->setAlignment(Qt::AlignCenter);
        range->setStyleSheet(Colours("#C0FFFF", "#0000FF"));
        const int top = kGridTop + 2 * kGridStep * i;
        const int left = kGridLeft + 2 * kGridWidth + 15;
        place(range, left, top, kGridWidth / 2, 285);
        cTimeRange_[static_cast<std::size_t>(i)] = range;
        auto* down = new QToolButton(dateFrame_);
        down->setObjectName(QStringLiteral("cmdDown_%1").arg(i));
        down->setArrowType(Qt::LeftArrow);
        auto* up = new QToolButton(dateFrame_);
        up->setObjectName(QStringLiteral("cmdUp_%1").arg(i));
        up->setArrowType(Qt::RightArrow);
        place(down, left - 330, top, 330, 285);
        place(up, left + kGridWidth / 2, top, 330, 285);
        cmdDown_[static_cast<std::size_t>(i)] = down;
        cmdUp_[static_cast<std::size_t>(i)] = up;
        connect(up, &QToolButton::clicked, this, [this, i] { StepPeriod(true, i); });
        connect(down, &QToolButton::clicked, this, [this, i] { StepPeriod(false, i); });
    }

    const int dateTop = kGridTop + 4 * kGridStep;
    auto* from = new WholeDateEdit(dateFrame_);
    auto* to = new WholeDateEdit(dateFrame_);
    // A typed date outside the dates the budget knows becomes the nearer of its ends.
    from->SetTypedDatesClamped(true);
    to->SetTypedDatesClamped(true);
    ctlFrom_ = from;
    ctlFrom_->setObjectName(QStringLiteral("ctlFrom"));
    ctlTo_ = to;
    ctlTo_->setObjectName(QStringLiteral("ctlTo"));
    for (QDateEdit* picker : {ctlFrom_, ctlTo_}) {
        picker->setCalendarPopup(true);
        picker->setDateRange(CalendarMinDate, CalendarMaxDate);
        picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    }
    lblFromTo_ = NewLabel(dateFrame_, QStringLiteral("lblFromTo"), QStringLiteral("-"));
    lblFromTo_->setAlignment(Qt::AlignCenter);
    QFont fromTo(QStringLiteral("Verdana"));
    fromTo.setPointSizeF(9.75);
    fromTo.setBold(true);
    lblFromTo_->setFont(fromTo);
    place(ctlFrom_, kGridLeft + kGridWidth / 2, dateTop, 1530, 375);
    place(lblFromTo_, kGridLeft + kGridWidth / 2 + 1530, dateTop, 210, 375);
    place(ctlTo_, kGridLeft + kGridWidth / 2 + 1740, dateTop, 1530, 375);
    QLabel* labPayment =
        NewLabel(dateFrame_, QStringLiteral("labPayment"), QStringLiteral("Payment Modes"));
    labPayment->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ctlPayment_ = new QComboBox(dateFrame_);
    ctlPayment_->setObjectName(QStringLiteral("ctlPayment"));
    KeepDropDownWidth(ctlPayment_);
    place(labPayment, 5000, dateTop, 2250, 375);
    place(ctlPayment_, 7400, dateTop, 2445, 375);
    // dateChanged also fires when the page sets the dates itself. Without the settingDates_ test,
    // a click on a period would come back here as a typed date and turn the period into a custom
    // one.
    connect(ctlFrom_, &QDateEdit::dateChanged, this, [this] {
        if (!settingDates_)
            PeriodDateTyped(true);
    });
    connect(ctlTo_, &QDateEdit::dateChanged, this, [this] {
        if (!settingDates_)
            PeriodDateTyped(false);
    });
    // Refilling or resetting the filter moves the current index as well; only a choice made
    // outside such a change may ask for a new balance.
    connect(ctlPayment_, &QComboBox::currentIndexChanged, this, [this] {
        if (!DialogState().ProgrammaticChange)
            emit balanceChanged();
    });

    resultFrame_ = new QFrame(this);
    resultFrame_->setObjectName(QStringLiteral("resultFrame"));
    headerRow_ = new QWidget(resultFrame_);
    headerRow_->setFixedHeight(PxY(285, this));
    const char* headerColours[3][2] = {
        {"#00C000", "#FFFFFF"}, {"#FF0000", "#FFFFFF"}, {"#FFFF00", "#000000"}};
    QFont headerFont(QStringLiteral("Verdana"));
    headerFont.setPointSize(9);
    // Each group has two headings: gridHeader_ spans the whole group, or only its total when the
    // totals stand first, and pairHeader_ then covers the two remaining columns. ColumnsResize2
    // decides which are shown and where.
    for (int g = 0; g < 3; ++g) {
        for (const bool pair : {false, true}) {
            QLabel* header = NewLabel(
                headerRow_,
                (pair ? QStringLiteral("pairHeader_%1") : QStringLiteral("gridHeader_%1")).arg(g));
            header->setFont(headerFont);
            header->setAlignment(Qt::AlignCenter);
            header->setStyleSheet(Colours(headerColours[g][0], headerColours[g][1]));
            (pair ? pairHeader_ : gridHeader_)[static_cast<std::size_t>(g)] = header;
        }
    }
    LV2_ = new QTreeWidget(resultFrame_);
    LV2_->setObjectName(QStringLiteral("LV2"));
    LV2_->setRootIsDecorated(false);
    LV2_->setColumnCount(10);
    LV2_->header()->setStretchLastSection(false);
    LV2_->header()->setSectionsClickable(false);
    ShowWholeTextInTips(LV2_);
    resultRow_ = new QWidget(resultFrame_);
    resultRow_->setFixedHeight(PxY(240, this) + 2);
    for (int j = 0; j < 9; ++j) {
        QLabel* label = NewLabel(resultRow_, QStringLiteral("result_%1").arg(j));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        result_[static_cast<std::size_t>(j)] = label;
    }
    // The list takes the width up to the maximum set in SetupColumns and FitColumns; the stretch
    // item after it takes what is left, so the list stays at the left edge.
    auto* listRow = new QHBoxLayout;
    listRow->setContentsMargins(0, 0, 0, 0);
    listRow->addWidget(LV2_, 1);
    listRow->addStretch(0);
    auto* frameColumn = new QVBoxLayout(resultFrame_);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    frameColumn->addWidget(headerRow_);
    frameColumn->addLayout(listRow, 1);
    frameColumn->addWidget(resultRow_);
    // The frame and the list's viewport are watched apart: a resized frame only moves headings and
    // totals, while a resized viewport also shares out the column widths again.
    resultFrame_->installEventFilter(this);
    LV2_->viewport()->installEventFilter(this);
    // Scrolled sideways, the headings and the totals go with their columns.
    connect(LV2_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { ColumnsResize2(); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(dateFrame_);
    column->addWidget(resultFrame_, 1);
}

// Starts the page on the year to date. The dates are set with settingDates_ on, so they raise no
// balanceChanged.
void BalancePage::Load()
{
    const QDate today = today_();
    cPeriod_[PeriodYear]->setText(GetMessageText(266));
    // Gives month 1 to 6 for the first half and 7 to 12 for the second.
    for (int i = 1; i <= 2; ++i)
        cPeriod_[static_cast<std::size_t>(i)]->setText(
            UpperMonthName(6 * (i - 1) + 1) + QStringLiteral(" - ") + UpperMonthName(6 * i));
    for (int i = 3; i <= 6; ++i)
        cPeriod_[static_cast<std::size_t>(i)]->setText(GetMessageText(267) +
                                                       QString::number(i - 2));
    for (int i = 7; i <= 18; ++i)
        cPeriod_[static_cast<std::size_t>(i)]->setText(MonthInitial(i - 6));
    cPeriod_[PeriodYearToDate]->setText(YearToDateCaption(today));
    cPeriod_[PeriodDay]->setText(GetMessageText(271));
    cPeriod_[PeriodWeek]->setText(GetMessageText(269));
    cPeriod_[PeriodTotal]->setText(GetMessageText(270));
    // The week row is shown only while the week period is chosen; ShowPeriodPointer brings it
    // back.
    cTimeRange_[1]->hide();
    cmdDown_[1]->hide();
    cmdUp_[1]->hide();

    SetPeriodDates(QDate(today.year(), 1, 1), today);
    cTimeRange_[0]->setText(QString::number(today.year()));
    cTimeRange_[1]->setText(WeekCaption(WeekOfYear(today, 0)));
    periodCode_ = PeriodYearToDate;
    FillPaymentFilter();
    HookListView(LV2_);
    // The widths are shared out by StretchColumns, so the user must not drag the sections.
    LV2_->header()->setSectionResizeMode(QHeaderView::Fixed);
}

// Undoes the HookListView of Load, and does so before the rows go.
void BalancePage::Unload()
{
    UnhookListView(LV2_);
    LV2_->clear();
}

QDate BalancePage::From() const
{
    return ctlFrom_->date();
}

QDate BalancePage::To() const
{
    return ctlTo_->date();
}

// --- The payment filter.

void BalancePage::FillPaymentFilter()
{
    const ProgrammaticChangeGuard quiet;
    // The choice is remembered by its id, not its position, because a refill may move the entries.
    // Any id not above AllPaymentModesId falls back to the first entry.
    const int remembered =
        ctlPayment_->currentIndex() >= 0 ? ctlPayment_->currentData().toInt() : AllPaymentModesId;
    FillPaymentCombo(*ctlPayment_, true);
    ctlPayment_->setCurrentIndex(
        remembered > AllPaymentModesId ? ListIndexFromItemData(ctlPayment_, remembered) : 0);
}

PaymentEntries BalancePage::PaymentFilterEntries(bool withAll) const
{
    PaymentEntries entries;
    // Leaving out the entry for all modes relies on its being the first one in the combo.
    for (int i = withAll ? 0 : 1; i < ctlPayment_->count(); ++i)
        entries.emplace_back(ctlPayment_->itemText(i), ctlPayment_->itemData(i).toInt());
    return entries;
}

// Not const, because a combo left without a selection is put back on its first entry before the id
// is read. An empty combo counts as all payment modes.
int BalancePage::PayModeFilter()
{
    if (ctlPayment_->currentIndex() < 0 && ctlPayment_->count() > 0) {
        const ProgrammaticChangeGuard quiet;
        ctlPayment_->setCurrentIndex(0);
    }
    return ctlPayment_->currentIndex() >= 0 ? ctlPayment_->currentData().toInt()
                                            : AllPaymentModesId;
}

void BalancePage::ResetPaymentFilter()
{
    const ProgrammaticChangeGuard quiet;
    ctlPayment_->setCurrentIndex(0);
}

// --- The list.

void BalancePage::SetupColumns(bool split)
{
    const int s = split ? 1 : 0;
    QStringList captions;
    std::array<int, 10> widths{};
    // In twips, the first column is 3360 wide unsplit and 1560 split. Columns 1, 4 and 7 are 1890
    // unsplit and 945 split; the other amount columns are 945 split and 0 unsplit, and a width of
    // 0 hides a column below.
    widths[0] = (2 - s) * 1800 - 240;
    for (int column = 1; column <= 9; ++column)
        widths[static_cast<std::size_t>(column)] =
            (column == 1 || column == 4 || column == 7) ? (2 - s) * 945 : s * 945;
    captions << GetMessageText(348);
    for (int group = 0; group < 3; ++group) {
        if (s) {
            captions << GetMessageText(353) << GetMessageText(345) << GetMessageText(270);
        } else {
            // The empty captions hold the places of the two hidden columns, so that the next
            // group's caption lands on column 4 or 7.
            captions << GetMessageText(350 + group) << QString() << QString();
        }
    }
    LV2_->setHeaderLabels(captions);
    for (int column = 0; column < 10; ++column) {
        const int width = widths[static_cast<std::size_t>(column)];
        LV2_->setColumnHidden(column, width == 0);
        designWidths_[static_cast<std::size_t>(column)] = width > 0 ? Px(width, this) : 0;
        // Widths measured for the previous texts no longer count; until FitColumns measures again,
        // the design width alone decides.
        neededWidths_[static_cast<std::size_t>(column)] = 0;
        if (width > 0)
            LV2_->setColumnWidth(column, Px(width, this));
        LV2_->headerItem()->setTextAlignment(column, column == 0
                                                         ? Qt::AlignLeft | Qt::AlignVCenter
                                                         : Qt::AlignRight | Qt::AlignVCenter);
    }
    // Comes to 9030 + 315 = 9345 twips unsplit and 10065 + 315 = 10380 split.
    listWidth_ = std::accumulate(widths.begin(), widths.end(), 0) + 315;
    LV2_->setMaximumWidth(Px(listWidth_, this));
    for (int j = 0; j < 9; ++j) {
        const char* background = "#FFFFFF";
        const char* text = "#000000";
        if (j == 2) {
            background = "#00C000";
            text = "#FFFFFF";
        } else if (j == 5) {
            background = "#FF0000";
            text = "#FFFFFF";
        } else if (j == 8) {
            background = "#FFFF00";
        }
        QLabel* label = result_[static_cast<std::size_t>(j)];
        label->setStyleSheet(Colours(background, text));
        // Kept as a property because the label's own visibility cannot tell: ShowInRow also hides
        // a wanted total that is scrolled out of sight. Unsplit, only totals 0, 3 and 6 are
        // wanted, the ones under columns 1, 4 and 7.
        label->setProperty(kWantedShown, j % 3 == 0 || s == 1);
    }
    headerRow_->setVisible(s == 1);
    ColumnsResize2();
}

// Places the totals and group headings over the columns as they stand now. It has to run after
// every change of width, order, scroll position or frame size, since nothing else ties these
// labels to the list.
void BalancePage::ColumnsResize2()
{
    QHeaderView* header = LV2_->header();
    // Both label rows start at the frame's left edge, so a column's place in them is the list's
    // offset plus that of its viewport.
    const int x0 = LV2_->x() + LV2_->viewport()->x();
    const auto place = [&](int column) {
        const int w = LV2_->isColumnHidden(column) ? 0 : header->sectionSize(column);
        // The viewport position already takes the scroll offset and the visual order into account,
        // so logical column numbers can be used here. The height is filled in by the callers.
        return QRect(x0 + header->sectionViewportPosition(column), 0, w, 0);
    };
    for (int j = 0; j < 9; ++j) {
        const QRect column = place(j + 1);
        QLabel* label = result_[static_cast<std::size_t>(j)];
        ShowInRow(
            label,
            QRect(column.x(), 0, column.width() > 0 ? column.width() + 1 : 0, resultRow_->height()),
            label->property(kWantedShown).toBool());
    }
    for (int g = 0; g < 3; ++g) {
        const QRect publicColumn = place(3 * g + 1);
        const QRect privateColumn = place(3 * g + 2);
        const QRect totalColumn = place(3 * g + 3);
        const auto k = static_cast<std::size_t>(g);
        // A heading spans its columns and overlaps the next one's border.
        const auto span = [this](const QRect& first, const QRect& last) {
            return QRect(first.x(), 0, last.x() + last.width() - first.x() + 1,
                         headerRow_->height());
        };
        // With the totals first, a group's three columns no longer stand together: the total is
        // apart and the other two stay neighbours, so each part needs a heading of its own.
        if (totalsFirst_) {
            // The pair's heading is its group's, as the form texts give it.
            pairHeader_[k]->setText(gridHeader_[k]->text());
            ShowInRow(gridHeader_[k], span(totalColumn, totalColumn), true);
            ShowInRow(pairHeader_[k], span(publicColumn, privateColumn), true);
        } else {
            ShowInRow(gridHeader_[k], span(publicColumn, totalColumn), true);
            ShowInRow(pairHeader_[k], QRect(), false);
        }
    }
}

// Changes only the visual order. Texts, widths and totals are addressed by logical index and need
// no change.
void BalancePage::OrderColumns(bool totalsFirst)
{
    totalsFirst_ = totalsFirst;
    static constexpr std::array<int, 10> kDesigned{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    static constexpr std::array<int, 10> kTotalsFirst{0, 3, 6, 9, 1, 2, 4, 5, 7, 8};
    const std::array<int, 10>& order = totalsFirst ? kTotalsFirst : kDesigned;
    QHeaderView* header = LV2_->header();
    // Places are filled from the left, so each move comes from further right and leaves the
    // settled ones alone. From the designed order, the first move takes logical column 3 to place
    // 1, giving 0, 3, 1, 2, 4 and so on.
    for (int visual = 0; visual < 10; ++visual) {
        const int logical = order[static_cast<std::size_t>(visual)];
        if (header->visualIndex(logical) != visual)
            header->moveSection(header->visualIndex(logical), visual);
    }
}

// Replaces the rows and the totals together, then fits the columns, whose widths depend on both.
// Slots and Totals are read with the same index, so Totals must have an entry for every slot.
void BalancePage::ShowBalance(const BalanceResult& balance, bool withPrivateRows,
                              bool withPrivateResult)
{
    LV2_->clear();
    QList<QTreeWidgetItem*> items;
    for (std::size_t slot = 0; slot < balance.Slots.size(); ++slot) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, balance.Slots[slot].Name.trimmed());
        const std::array<QString, 9> texts = BalanceRowTexts(balance.Totals[slot], withPrivateRows);
        for (int column = 1; column <= 9; ++column) {
            item->setText(column, texts[static_cast<std::size_t>(column - 1)]);
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        }
        items << item;
    }
    LV2_->addTopLevelItems(items);
    const std::array<QString, 9> results =
        BalanceResultTexts(balance.GrandTotals, withPrivateResult);
    for (int j = 0; j < 9; ++j)
        result_[static_cast<std::size_t>(j)]->setText(results[static_cast<std::size_t>(j)]);
    FitColumns();
}

// Measures what each visible column needs for its heading, its rows and its total, each in the
// font it is drawn with, and leaves the sharing of the real width to StretchColumns.
void BalancePage::FitColumns()
{
    const QFontMetrics cells(LV2_->font());
    const QFontMetrics totals(result_[0]->font());
    const QFontMetrics captions(LV2_->header()->font());
    constexpr int padding = 14;
    int sum = 0;
    for (int column = 0; column < 10; ++column) {
        if (LV2_->isColumnHidden(column))
            continue;
        int width = captions.horizontalAdvance(LV2_->headerItem()->text(column)) + padding;
        for (int row = 0; row < LV2_->topLevelItemCount(); ++row)
            width = std::max(width, cells.horizontalAdvance(LV2_->topLevelItem(row)->text(column)) +
                                        padding);
        if (column > 0)
            width = std::max(width, totals.horizontalAdvance(
                                        result_[static_cast<std::size_t>(column - 1)]->text()) +
                                        padding);
        neededWidths_[static_cast<std::size_t>(column)] = width;
        sum += std::max(width, designWidths_[static_cast<std::size_t>(column)]);
    }
    // Long amounts may raise the limit above the designed list width but never lower it.
    LV2_->setMaximumWidth(std::max(Px(listWidth_, this), sum + Px(315, this)));
    // Called directly because a viewport resize, the other way into StretchColumns, does not
    // happen when the list keeps its size.
    StretchColumns();
}

void BalancePage::StretchColumns()
{
    // Every column is at least as wide as designed while the list has room for that; in a
    // narrow window an amount column may be as narrow as its widest amount and its heading,
    // never narrower, and the category names give up width down to their heading, so that the
    // last amount column stays in sight.
    if (stretching_)
        return;
    // Setting a column width can bring up or remove a scroll bar, which resizes the viewport and
    // leads through eventFilter back into this method; the flag stops that inner call.
    stretching_ = true;
    const QFontMetrics captions(LV2_->header()->font());
    const auto shown = [this](int column) { return !LV2_->isColumnHidden(column); };
    int designed = 0;
    for (int column = 0; column < 10; ++column)
        if (shown(column))
            designed += std::max(neededWidths_[static_cast<std::size_t>(column)],
                                 designWidths_[static_cast<std::size_t>(column)]);
    // Before the window is shown the viewport has no final width, so the columns are taken to fit
    // as designed.
    const int available = LV2_->window()->isVisible() ? LV2_->viewport()->width() : designed;
    const bool roomy = designed <= available;
    std::vector<ColumnClaim> claims;
    std::vector<int> columns;
    for (int column = 0; column < 10; ++column) {
        if (!shown(column))
            continue;
        const int content = neededWidths_[static_cast<std::size_t>(column)];
        const int design = designWidths_[static_cast<std::size_t>(column)];
        if (column == 0) {
            const int need = std::max(content, design);
            // The names may shrink from their full need to the width of their heading; an amount
            // column below passes the same number twice and so has no room to give.
            claims.push_back(
                {need, std::min(need, captions.horizontalAdvance(LV2_->headerItem()->text(0)) + 14),
                 design});
        } else {
            // With a content of 50 pixels and a design width of 63, an amount column asks for 63
            // in a roomy list and 50 in a narrow one; with a content of 70 it asks for 70 in both.
            const int need = roomy ? std::max(content, design) : content;
            claims.push_back({need, need, 0});
        }
        columns.push_back(column);
    }
    const std::vector<int> widths = FitColumnWidths(claims, available);
    int total = 0;
    // Hidden columns made no claim, so position i in widths belongs to columns[i], not to column
    // i.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (LV2_->columnWidth(columns[i]) != widths[i])
            LV2_->setColumnWidth(columns[i], widths[i]);
        total += widths[i];
    }
    // Totals move to the front only in the split layout, and only if the columns overflow even at
    // these widths; the three totals then come right after the names and are reached before any
    // sideways scrolling. Once everything fits, the designed order returns.
    OrderColumns(!LV2_->isColumnHidden(2) && total > available);
    stretching_ = false;
    // Runs last, since both the widths and the order may have changed above.
    ColumnsResize2();
}

// --- Periods.

void BalancePage::SetPeriodDates(const QDate& from, const QDate& to)
{
    settingDates_ = true;
    ctlFrom_->setDate(from);
    ctlTo_->setDate(to);
    settingDates_ = false;
}

void BalancePage::ChoosePeriod(int index)
{
    cPeriod_Click(index);
}

// Applies a period of the grid. The year comes from the year label, so a year reached with the
// step buttons holds for the next click too. An index out of range, or a period without a date
// range, changes nothing and emits nothing.
void BalancePage::cPeriod_Click(int index)
{
    if (index < 0 || index >= PeriodCount)
        return;
    const QDate today = today_();
    const int year = PeriodYearFromLabel(cTimeRange_[0]->text(), today);
    const auto range = PeriodRange(index, year, today, Session().UserSettings.FirstDayOfWeek);
    if (!range)
        return;
    SetPeriodDates(range->first, range->second);
    QLabel* label = cPeriod_[static_cast<std::size_t>(index)];
    // The pointer is a highlighted copy of the chosen label laid exactly over it, and must be
    // raised to cover it.
    Pointer_->setText(label->text());
    Pointer_->setGeometry(label->geometry());
    Pointer_->raise();
    // Must be set before ShowPeriodPointer, which takes everything it shows from this code.
    periodCode_ = index;
    // Reads the end date from the picker, so it has to follow SetPeriodDates.
    if (index == PeriodWeek)
        cTimeRange_[1]->setText(WeekCaption(WeekOfYear(ctlTo_->date(), 0)));
    ShowPeriodPointer();
    emit balanceChanged();
}

// Derives the visible controls from periodCode_ alone. A single day needs no end date, and neither
// a day nor the total has a year to step. A custom period keeps the year row but loses the
// pointer, as no grid cell stands for it.
void BalancePage::ShowPeriodPointer()
{
    const int code = periodCode_;
    const bool yearRow = code != PeriodDay && code != PeriodTotal;
    cTimeRange_[0]->setVisible(yearRow);
    cmdUp_[0]->setVisible(yearRow);
    cmdDown_[0]->setVisible(yearRow);
    cTimeRange_[1]->setVisible(code == PeriodWeek);
    cmdUp_[1]->setVisible(code == PeriodWeek);
    cmdDown_[1]->setVisible(code == PeriodWeek);
    ctlTo_->setVisible(code != PeriodDay);
    lblFromTo_->setVisible(code != PeriodDay);
    Pointer_->setVisible(code != CustomPeriodCode);
}

void BalancePage::StepPeriod(bool later, int unit)
{
    // The kv:: is needed: inside the class, the plain name finds this member and not the free
    // function that does the calculation. periodCode_ stays as it is, so repeated steps move the
    // same kind of period.
    const SteppedPeriod stepped = kv::StepPeriod(later, unit, periodCode_, ctlFrom_->date(),
                                                 ctlTo_->date(), cTimeRange_[0]->text());
    SetPeriodDates(stepped.From, stepped.To);
    cTimeRange_[0]->setText(stepped.YearLabel);
    if (unit == 1)
        cTimeRange_[1]->setText(WeekCaption(stepped.Week));
    emit balanceChanged();
}

// Keeps From no later than To by moving the date that was not typed. With 10 to 20 March shown,
// typing 25 March as From gives 25 to 25 March, and typing 5 March as To gives 5 to 5 March.
void BalancePage::PeriodDateTyped(bool fromPicker)
{
    QDate from = ctlFrom_->date();
    QDate to = ctlTo_->date();
    if (fromPicker) {
        // While a single day is shown, the To picker is hidden and must follow From, even if From
        // moves to an earlier date.
        if (from > to || !ctlTo_->isVisibleTo(window()))
            to = from;
    } else if (from > to) {
        from = to;
    }
    SetPeriodDates(from, to);
    periodCode_ = CustomPeriodCode;
    // The period is now custom, which also brings back a To picker hidden for a single day.
    ShowPeriodPointer();
    emit balanceChanged();
}

// --- Events.

bool BalancePage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (int i = 0; i < PeriodCount; ++i) {
            if (watched == cPeriod_[static_cast<std::size_t>(i)]) {
                cPeriod_Click(i);
                // A press on a period label ends here; the resize events below are only observed
                // and still go on to their widgets.
                return true;
            }
        }
    } else if (event->type() == QEvent::Resize && watched == resultFrame_) {
        ColumnsResize2();
    } else if (event->type() == QEvent::Resize && watched == LV2_->viewport()) {
        StretchColumns();
    }
    return QWidget::eventFilter(watched, event);
}

void BalancePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ColumnsResize2();
}

} // namespace kv
