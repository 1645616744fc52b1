/*
 * Builds and runs the budget window: one page lists the transactions of a month, the other sums up
 * a period by category, both for the budget chosen in the combo at the top. cboBudget_Click is the
 * hub: it asks for the PIN where the budget wants one, sets or clears budgetLocked_, then fills
 * categories, check boxes, month list and balance in an order in which each step reads what the
 * earlier ones set. Later changes go through Recalc1 for the list and ShowBalance for the sums,
 * and both return at once while budgetLocked_ is set. Qt reports changes made by code like those
 * made by the user, so flags, signal blockers and ProgrammaticChangeGuard keep the window from
 * answering its own changes.
 */
#include "budget/frmBudget.h"

#include "budget/BudgetFormat.h"
#include "budget/BudgetModule.h"
#include "budget/BudgetPeriods.h"
#include "budget/MonthList.h"
#include "budget/MonthListModel.h"
#include "budget/PaymentCombo.h"
#include "budget/PaymentModes.h"
#include "budget/PeriodBalance.h"
#include "budget/frmEditBudgetNames.h"
#include "platform/DaoErrors.h"
#include "platform/DateTime.h"
#include "shell/CategoryCombo.h"
#include "shell/DialogState.h"
#include "shell/FormHelpers.h"
#include "shell/ListHelpers.h"
#include "shell/MainWindowSlots.h"
#include "shell/Twips.h"
#include "shell/UiHooks.h"
#include "shell/frmEditCategories.h"
#include "shell/frmMDI.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Pin.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Users.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <numeric>

namespace kv {
namespace {

// Indexes into showCDBW_. The boxes work in the pairs 0/1 and 2/3, and showCDBW_Click finds the
// partner of a box by arithmetic (1 - index, 5 - index), so these numbers cannot be changed alone.
constexpr int kCreditBox = 0;
constexpr int kDebitBox = 1;
constexpr int kPublicBox = 2;
constexpr int kPrivateBox = 3;

// The month list's columns: width in twips and caption message.
constexpr std::array<int, MonthColumn::Count> kTransactionWidths = {1080, 2400, 945,  945, 900, 570,
                                                                    1200, 570,  1200, 0,   0,   0};
// Indexed by column, as the widths are. The last three columns have width 0 and are hidden by
// SetupTransactionColumns, yet they need an entry here so that the header list has
// MonthColumn::Count texts.
constexpr std::array<int, MonthColumn::Count> kTransactionCaptions = {340, 341, 342, 343, 344, 345,
                                                                      346, 347, 348, 349, 349, 349};

// The period grid as designed (twips).
constexpr int kGridLeft = 60;
constexpr int kGridTop = 0;
constexpr int kGridWidth = 2880;
constexpr int kGridHeight = 240;
// Rows lie 15 twips closer than they are high, so that the borders of neighbouring labels overlap:
// 240 - 15 = 225, and the third row starts at 2 * 225 = 450.
constexpr int kGridStep = kGridHeight - 15;

// A QPointer turns null by itself when the window is destroyed, so CurrentBudgetWindow never hands
// out a dangling pointer. The window built last is the one remembered.
QPointer<frmBudget> g_window;

// Null when there is no main window or it has no action of that name; callers test the result
// before using it.
QAction* MainAction(const char* name)
{
    frmMDI* main = MainWindow();
    return main ? main->findChild<QAction*>(QLatin1String(name)) : nullptr;
}

QLabel* NewLabel(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QPushButton* NewButton(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

QString Colours(const char* background, const char* text, bool border = true)
{
    return QStringLiteral("QLabel{background:%1;color:%2;%3}")
        .arg(QLatin1String(background), QLatin1String(text),
             border ? QStringLiteral("border:1px solid #808080") : QString());
}

int Px(int twips, const QWidget* widget)
{
    return TwipsToPixelsX(twips, widget);
}
int PxY(int twips, const QWidget* widget)
{
    return TwipsToPixelsY(twips, widget);
}

} // namespace

frmBudget* CurrentBudgetWindow()
{
    return g_window.data();
}

// The clock is passed in so that a caller can set the day the window takes for today.
// BuildControls must run before Form_Load, which fills the controls it creates.
frmBudget::frmBudget(QWidget* parent, std::function<QDate()> today)
    : QWidget(parent), today_(std::move(today))
{
    // An empty std::function would throw when called, hence the default. The kv:: is needed: a
    // plain Today() would name the member function, which itself calls today_.
    if (!today_)
        today_ = [] { return kv::Today(); };
    setObjectName(QStringLiteral("frmBudget"));
    // Set ahead of the load, so that CurrentBudgetWindow already finds this window while Form_Load
    // runs.
    g_window = this;
    BuildControls();
    Form_Load();
}

frmBudget::~frmBudget()
{
    // Does nothing if closeEvent has already unloaded the window. transaction_ keeps the last
    // added or edited transaction between dialogs and is therefore wiped separately afterwards.
    Form_Unload();
    WipeTransaction(transaction_);
}

QDate frmBudget::Today() const
{
    return today_();
}

// --- Controls.

void frmBudget::BuildControls()
{
    setStyleSheet(QStringLiteral("QWidget#frmBudget{font-family:Verdana}"));
    Titel_ = NewLabel(this, QStringLiteral("Titel"));
    QFont title(QStringLiteral("Verdana"));
    title.setPointSizeF(15.75);
    Titel_->setFont(title);
    Titel_->setStyleSheet(QStringLiteral("color:#0000FF"));
    QLabel* labBudget = NewLabel(this, QStringLiteral("labBudget"));
    labBudget->setStyleSheet(QStringLiteral("color:#0000FF"));
    labBudget->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    cboBudget_ = new QComboBox(this);
    cboBudget_->setObjectName(QStringLiteral("cboBudget"));
    cboBudget_->setMinimumWidth(Px(2505, this));
    QPushButton* cmdEditBudget =
        NewButton(this, QStringLiteral("cmdEditBudget"), QStringLiteral("..."));
    cmdEditBudget->setFixedWidth(Px(315, this) + 10);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(Titel_);
    titleRow->addStretch(1);
    titleRow->addWidget(labBudget);
    titleRow->addWidget(cboBudget_);
    titleRow->addWidget(cmdEditBudget);

    tbsOptions_ = new QTabBar(this);
    tbsOptions_->setObjectName(QStringLiteral("tbsOptions"));
    tbsOptions_->addTab(QString());
    tbsOptions_->addTab(QString());
    tbsOptions_->setExpanding(false);

    auto* pages = new QWidget(this);
    pages->setObjectName(QStringLiteral("pageArea"));
    auto* pageGrid = new QGridLayout(pages);
    pageGrid->setContentsMargins(0, 0, 0, 0);
    picOptions_[0] = BuildTransactionsPage();
    picOptions_[1] = BuildBalancePage();
    // Both pages share one grid cell, so changing the tab is a matter of showing one and hiding
    // the other. They start hidden, and tbsOptions_Click shows one once the budget is unlocked.
    for (QWidget* page : picOptions_) {
        page->setParent(pages);
        pageGrid->addWidget(page, 0, 0);
        page->hide();
    }

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(titleRow);
    outer->addWidget(tbsOptions_);
    outer->addWidget(pages, 1);

    // The activated signal comes from a choice by the user, also when the same entry is picked
    // again, and not from setCurrentIndex. Picking a locked budget again therefore asks for the
    // PIN again, and LoadBudgetCombo has to call the handler itself.
    connect(cboBudget_, &QComboBox::activated, this,
            [this] { Guarded([this] { cboBudget_Click(); }); });
    connect(cmdEditBudget, &QPushButton::clicked, this, &frmBudget::EditBudget);
    // Connected after the tabs were added, because adding the first tab already changes the
    // current index and would run tbsOptions_Click before the pages exist.
    connect(tbsOptions_, &QTabBar::currentChanged, this, [this] { tbsOptions_Click(); });
}

QWidget* frmBudget::BuildTransactionsPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("picOptions_0"));

    cboCategories_ = new QComboBox(page);
    cboCategories_->setObjectName(QStringLiteral("cboCategories"));
    cboCategories_->setMinimumWidth(Px(2505, page));
    QPushButton* cmdEditCat = NewButton(page, QStringLiteral("cmdEditCat"), QStringLiteral("..."));
    cmdEditCat->setFixedWidth(Px(315, page) + 10);

    showCDframe_ = new QGroupBox(page);
    showCDframe_->setObjectName(QStringLiteral("showCDframe"));
    showBWframe_ = new QGroupBox(page);
    showBWframe_->setObjectName(QStringLiteral("showBWframe"));
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(i < 2 ? showCDframe_ : showBWframe_);
        box->setObjectName(QStringLiteral("showCDBW_%1").arg(i));
        // Checked before the handler is connected below, so that building the page starts no
        // query.
        box->setChecked(true);
        showCDBW_[static_cast<std::size_t>(i)] = box;
        connect(box, &QCheckBox::toggled, this,
                [this, i] { Guarded([this, i] { showCDBW_Click(i); }); });
    }
    for (QGroupBox* frame : {showCDframe_, showBWframe_}) {
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(6, 2, 6, 2);
    }
    showCDframe_->layout()->addWidget(showCDBW_[0]);
    showCDframe_->layout()->addWidget(showCDBW_[1]);
    showBWframe_->layout()->addWidget(showCDBW_[2]);
    showBWframe_->layout()->addWidget(showCDBW_[3]);

    for (int i = 0; i < 2; ++i) {
        QPushButton* add = NewButton(page, QStringLiteral("cmdAdd_%1").arg(i));
        add->setMinimumSize(Px(960, page), PxY(810, page));
        add->setStyleSheet(i == 0 ? QStringLiteral("QPushButton{color:#008000;font-weight:bold}")
                                  : QStringLiteral("QPushButton{color:#FF0000;font-weight:bold}"));
        cmdAdd_[static_cast<std::size_t>(i)] = add;
        // Button 0 passes kind 1 and button 1 passes kind 2; kind 0 comes from the context menu
        // and from cmdEdit_Click when the row is gone.
        connect(add, &QPushButton::clicked, this, [this, i] { addTransaction(i + 1); });
    }
    cmdDelete_ = NewButton(page, QStringLiteral("cmdDelete"));
    cmdEdit_ = NewButton(page, QStringLiteral("cmdEdit"));
    for (QPushButton* button : {cmdDelete_, cmdEdit_})
        button->setMinimumWidth(Px(1200, page));

    picDate_ = new QFrame(page);
    picDate_->setObjectName(QStringLiteral("picDate"));
    picDate_->setStyleSheet(QStringLiteral("QFrame#picDate{background:#FFFF60}"));
    picDate_->setFixedSize(Px(2670, page), PxY(465, page));
    QFont monthFont(QStringLiteral("Arial"));
    monthFont.setPointSize(9);
    monthFont.setBold(true);
    lblMonth_ = NewLabel(picDate_, QStringLiteral("lblMonth"));
    lblYear_ = NewLabel(picDate_, QStringLiteral("lblYear"));
    for (QLabel* label : {lblMonth_, lblYear_}) {
        label->setFont(monthFont);
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal, so eventFilter catches the mouse press on these two
        // labels.
        label->installEventFilter(this);
    }
    lblMonth_->setGeometry(Px(420, page), PxY(60, page), Px(1140, page), PxY(330, page));
    lblYear_->setGeometry(Px(1560, page), PxY(60, page), Px(675, page), PxY(330, page));
    for (int i = 0; i < 2; ++i) {
        auto* move = new QToolButton(picDate_);
        move->setObjectName(QStringLiteral("cmdDateMove_%1").arg(i));
        move->setArrowType(i == 0 ? Qt::LeftArrow : Qt::RightArrow);
        move->setStyleSheet(QStringLiteral("QToolButton{background:#FFFFC0}"));
        move->setGeometry(Px(i == 0 ? 45 : 2280, page), PxY(60, page), Px(315, page),
                          PxY(330, page));
        connect(move, &QToolButton::clicked, this,
                [this, i] { Guarded([this, i] { cmdDateMove_Click(i); }); });
    }

    auto* filters = new QGridLayout;
    filters->addWidget(cboCategories_, 0, 0);
    filters->addWidget(cmdEditCat, 0, 1);
    filters->addWidget(picDate_, 1, 0, 1, 2);
    filters->addWidget(showCDframe_, 0, 2);
    filters->addWidget(showBWframe_, 1, 2);
    // Column 3 holds no widget and takes all the spare width, which pushes the buttons in columns
    // 4 to 7 to the right.
    filters->setColumnStretch(3, 1);
    filters->addWidget(cmdAdd_[0], 0, 4, 2, 1);
    filters->addWidget(cmdAdd_[1], 0, 5, 2, 1);
    filters->addWidget(cmdDelete_, 1, 6, Qt::AlignBottom);
    filters->addWidget(cmdEdit_, 1, 7, Qt::AlignBottom);

    model_ = new MonthListModel(this);
    LV1_ = new QTreeView(page);
    LV1_->setObjectName(QStringLiteral("LV1"));
    LV1_->setModel(model_);
    LV1_->setRootIsDecorated(false);
    // Lets the view lay out a long list without measuring each row; it holds as long as all rows
    // have the same height.
    LV1_->setUniformRowHeights(true);
    LV1_->setAllColumnsShowFocus(true);
    LV1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV1_->setSelectionMode(QAbstractItemView::SingleSelection);
    LV1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV1_->setContextMenuPolicy(Qt::CustomContextMenu);
    LV1_->header()->setSectionsClickable(true);
    LV1_->header()->setSectionsMovable(false);
    LV1_->header()->setStretchLastSection(false);
    // The arrow stays hidden until the first click on a header, since up to then the rows stand in
    // the order of the query (sorted_ is false).
    LV1_->header()->setSortIndicatorShown(false);
    connect(LV1_->header(), &QHeaderView::sectionClicked, this, &frmBudget::LV1_ColumnClick);
    // The totals are labels outside the list, so they have to be moved whenever a column changes
    // its width.
    connect(LV1_->header(), &QHeaderView::sectionResized, this, &frmBudget::PlaceMonthTotals);
    connect(LV1_, &QTreeView::doubleClicked, this, &frmBudget::LV1_DblClick);
    connect(LV1_, &QWidget::customContextMenuRequested, this, &frmBudget::LV1_ContextMenu);

    totalsRow_ = new QWidget(page);
    // The labels in this row are placed by PlaceMonthTotals and not by a layout, so the row has no
    // height of its own to offer and needs a fixed one.
    totalsRow_->setFixedHeight(PxY(240, page) + 4);
    const char* totalColours[2] = {"#00C000", "#FF0000"};
    for (int i = 0; i < 2; ++i) {
        QLabel* total = NewLabel(totalsRow_, QStringLiteral("lblSollHaben_%1").arg(i));
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setStyleSheet(Colours(totalColours[i], "#FFFFFF"));
        lblSollHaben_[static_cast<std::size_t>(i)] = total;
    }

    auto* listRow = new QHBoxLayout;
    listRow->addWidget(LV1_, 1);
    // Takes the width that is left once the list has reached the maximum set by
    // FitTransactionColumns, so that the list stays at the left.
    listRow->addStretch(0);
    auto* column = new QVBoxLayout(page);
    column->addLayout(filters);
    column->addLayout(listRow, 1);
    column->addWidget(totalsRow_);

    lstMonth_ = new QListWidget(page);
    lstMonth_->setObjectName(QStringLiteral("lstMonth"));
    lstYear_ = new QListWidget(page);
    lstYear_->setObjectName(QStringLiteral("lstYear"));
    // Both lists lie over the page outside its layout. The month and year labels open them; a
    // click on an entry or the loss of focus closes them, the latter through eventFilter.
    for (QListWidget* list : {lstMonth_, lstYear_}) {
        list->hide();
        list->installEventFilter(this);
    }
    connect(lstMonth_, &QListWidget::itemClicked, this,
            [this] { Guarded([this] { lstMonth_Click(); }); });
    connect(lstYear_, &QListWidget::itemClicked, this,
            [this] { Guarded([this] { lstYear_Click(); }); });
    // currentIndexChanged also fires while the combo is cleared and filled. Without the flag, each
    // refill would query the month with a half-filled combo.
    connect(cboCategories_, &QComboBox::currentIndexChanged, this, [this] {
        if (!fillingCategories_)
            Guarded([this] { cboCategories_Click(); });
    });
    connect(cmdEditCat, &QPushButton::clicked, this,
            [this] { Guarded([this] { cmdEditCat_Click(); }); });
    connect(cmdEdit_, &QPushButton::clicked, this, &frmBudget::cmdEdit_Click);
    connect(cmdDelete_, &QPushButton::clicked, this, &frmBudget::cmdDelete_Click);
    return page;
}

QWidget* frmBudget::BuildBalancePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("picOptions_1"));
    dateFrame_ = new QWidget(page);
    dateFrame_->setObjectName(QStringLiteral("dateFrame"));
    // Six steps are 6 * 225 = 1350 twips. The lowest controls, the date pickers, start at 4 * 225
    // = 900 and are 375 high, so they end at 1275 and fit.
    dateFrame_->setFixedHeight(PxY(6 * kGridStep, page) + 8);

    QFont periodFont(QStringLiteral("Tahoma"));
    periodFont.setPointSizeF(8.25);
    // Takes twips; left and width go through the horizontal scale, top and height through the
    // vertical one.
    const auto place = [page](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(Px(left, page), PxY(top, page), Px(width, page), PxY(height, page));
    };
    for (int i = 0; i < PeriodCount; ++i) {
        QLabel* label = NewLabel(dateFrame_, QStringLiteral("cPeriod_%1").arg(i));
        label->setFont(periodFont);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(Colours("#E0E0E0", "#0000FF"));
        label->setCursor(Qt::PointingHandCursor);
        label->installEventFilter(this);
        cPeriod_[static_cast<std::size_t>(i)] = label;
        // The index decides the cell: 0 is the whole width, 1 and 2 the halves, 3 to 6 the
        // quarters, 7 to 18 the months, and from 19 on a column to the right of the grid. Each
        // width has 15 twips added so that the label covers the border of the next one. The values
        // set first are those of index 0.
        const int L = kGridLeft, T = kGridTop, W = kGridWidth, H = kGridHeight, h = kGridStep;
        int top = T, left = L, width = W + 15;
        if (i >= 1 && i <= 2) {
            top = T + h;
            left = L + (W / 2) * (i - 1);
            width = W / 2 + 15;
        } else if (i >= 3 && i <= 6) {
            // Quarters: index 4 gets left 60 + 720 * (4 - 3) = 780 and width 720 + 15 = 735, in
            // the third row at 450.
            top = T + 2 * h;
            left = L + (W / 4) * (i - 3);
            width = W / 4 + 15;
        } else if (i >= 7 && i <= 18) {
            // Months: index 8 gets left 60 + 240 * (8 - 7) = 300 and width 240 + 15 = 255, in the
            // fourth row at 675. Such a cell has room for one letter.
            top = T + 3 * h;
            left = L + (W / 12) * (i - 7);
            width = W / 12 + 15;
        } else if (i >= 19) {
            // The right-hand column starts where the grid ends, at 60 + 2880 = 2940, with one
            // label to a row from the top. Its width is 2895 / 3 * 2 = 1930.
            top = T + (i - 19) * h;
            left = L + W;
            width = ((W + 15) / 3) * 2;
        }
        place(label, left, top, width, H);
    }
    // A marker that cPeriod_Click lays over the chosen period label, with the same text and place
    // but other colours. Its tag property holds the code of the current period and is the one
    // place where that is kept; PeriodCode reads it back.
    Pointer_ = NewLabel(dateFrame_, QStringLiteral("Pointer"));
    Pointer_->setFont(periodFont);
    Pointer_->setAlignment(Qt::AlignCenter);
    Pointer_->setStyleSheet(Colours("#FFE0C0", "#000000"));
    Pointer_->installEventFilter(this);

    QFont rangeFont(QStringLiteral("Tahoma"));
    rangeFont.setPointSizeF(9.75);
    // Row 0 shows the year and row 1, two grid steps lower, the week. Both start at 60 + 5760 + 15
    // = 5835 and are 1440 wide, so the buttons beside them stand at 5505 and 7275.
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
        // The row number goes on as the unit of the step; 1 is the week, whose row
        // ShowPeriodPointer shows for PeriodWeek alone.
        connect(up, &QToolButton::clicked, this,
                [this, i] { Guarded([this, i] { StepPeriod(true, i); }); });
        connect(down, &QToolButton::clicked, this,
                [this, i] { Guarded([this, i] { StepPeriod(false, i); }); });
    }

    const int dateTop = kGridTop + 4 * kGridStep;
    ctlFrom_ = new QDateEdit(dateFrame_);
    ctlFrom_->setObjectName(QStringLiteral("ctlFrom"));
    ctlTo_ = new QDateEdit(dateFrame_);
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
    place(labPayment, 5000, dateTop, 2250, 375);
    place(ctlPayment_, 7400, dateTop, 2445, 375);
    // dateChanged also fires when code sets a picker. settingDates_, raised in SetPeriodDates,
    // keeps such a change from being taken for a typed date, which would turn the chosen period
    // into CustomPeriodCode.
    connect(ctlFrom_, &QDateEdit::dateChanged, this, [this] {
        if (!settingDates_)
            Guarded([this] { PeriodDateTyped(true); });
    });
    connect(ctlTo_, &QDateEdit::dateChanged, this, [this] {
        if (!settingDates_)
            Guarded([this] { PeriodDateTyped(false); });
    });
    // This signal also comes from code; ctlPayment_Click itself tests ProgrammaticChange, so code
    // that sets the index wraps the change in a ProgrammaticChangeGuard.
    connect(ctlPayment_, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { ctlPayment_Click(); }); });

    resultFrame_ = new QFrame(page);
    resultFrame_->setObjectName(QStringLiteral("resultFrame"));
    headerRow_ = new QWidget(resultFrame_);
    headerRow_->setFixedHeight(PxY(285, page));
    // One pair of background and text for each group of columns. SetupBalanceColumns gives the
    // same pairs to the sum labels 2, 5 and 8, so change both together.
    const char* headerColours[3][2] = {
        {"#00C000", "#FFFFFF"}, {"#FF0000", "#FFFFFF"}, {"#FFFF00", "#000000"}};
    QFont headerFont(QStringLiteral("Verdana"));
    headerFont.setPointSize(9);
    for (int g = 0; g < 3; ++g) {
        QLabel* header = NewLabel(headerRow_, QStringLiteral("gridHeader_%1").arg(g));
        header->setFont(headerFont);
        header->setAlignment(Qt::AlignCenter);
        header->setStyleSheet(Colours(headerColours[g][0], headerColours[g][1]));
        gridHeader_[static_cast<std::size_t>(g)] = header;
    }
    LV2_ = new QTreeWidget(resultFrame_);
    LV2_->setObjectName(QStringLiteral("LV2"));
    LV2_->setRootIsDecorated(false);
    // Column 0 is the category; 1 to 9 are three groups of three. The label result_[j] belongs to
    // column j + 1 throughout.
    LV2_->setColumnCount(10);
    LV2_->header()->setStretchLastSection(false);
    LV2_->header()->setSectionsClickable(false);
    resultRow_ = new QWidget(resultFrame_);
    resultRow_->setFixedHeight(PxY(240, page) + 2);
    for (int j = 0; j < 9; ++j) {
        QLabel* label = NewLabel(resultRow_, QStringLiteral("result_%1").arg(j));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        result_[static_cast<std::size_t>(j)] = label;
    }
    auto* listRow = new QHBoxLayout;
    listRow->setContentsMargins(0, 0, 0, 0);
    listRow->addWidget(LV2_, 1);
    listRow->addStretch(0);
    auto* frameColumn = new QVBoxLayout(resultFrame_);
    // Without margins or spacing, the rows above and below start at the same left edge as the
    // list. ColumnsResize2 depends on that, as it uses positions in the list for labels in the
    // other two rows.
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    frameColumn->addWidget(headerRow_);
    frameColumn->addLayout(listRow, 1);
    frameColumn->addWidget(resultRow_);
    // The header and sum labels are placed by hand, so a resize of the frame must reach
    // eventFilter, which calls ColumnsResize2.
    resultFrame_->installEventFilter(this);

    auto* column = new QVBoxLayout(page);
    column->addWidget(dateFrame_);
    column->addWidget(resultFrame_, 1);
    return page;
}

// --- Load and unload.

void frmBudget::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    if (frmMDI* main = MainWindow())
        main->OutlookBarEnabled(false);
    // Keeps the queries from running until cboBudget_Click has opened a budget. It stays set when
    // no budget names can be loaded.
    budgetLocked_ = true;

    const QLocale locale;
    for (int month = 1; month <= 12; ++month)
        lstMonth_->addItem(locale.standaloneMonthName(month, QLocale::LongFormat));
    const QDate today = Today();
    // Row 0 is 1900, so row and year differ by exactly 1900; lblYear_MouseDown and lstYear_Click
    // convert with that number. For 2024 the row is 124.
    for (int year = 1900; year <= today.year() + 20; ++year)
        lstYear_->addItem(QString::number(year));
    lstMonth_->setGeometry(Px(450, this), PxY(1065, this), Px(1140, this), PxY(1470, this));
    lstYear_->setGeometry(Px(1650, this), PxY(1065, this), Px(810, this), PxY(1470, this));
    shownMonthDate_ = today;
    lblYear_->setText(QString::number(today.year()));
    lblMonth_->setText(locale.standaloneMonthName(today.month(), QLocale::LongFormat));

    // Period captions.
    cPeriod_[PeriodYear]->setText(GetMessageText(266));
    // Half-years: index 1 gives months 6 * 0 + 1 = 1 to 6, index 2 gives 7 to 12.
    for (int i = 1; i <= 2; ++i)
        cPeriod_[static_cast<std::size_t>(i)]->setText(
            UpperMonthName(6 * (i - 1) + 1) + QStringLiteral(" - ") + UpperMonthName(6 * i));
    // Quarters: index 3 is number 1 and index 6 is number 4.
    for (int i = 3; i <= 6; ++i)
        cPeriod_[static_cast<std::size_t>(i)]->setText(GetMessageText(267) +
                                                       QString::number(i - 2));
    // Months: index 7 is month 1 and index 18 is month 12, shown by the first letter alone.
    for (int i = 7; i <= 18; ++i)
        cPeriod_[static_cast<std::size_t>(i)]->setText(UpperMonthName(i - 6).left(1));
    cPeriod_[PeriodYearToDate]->setText(YearToDateCaption(today));
    cPeriod_[PeriodDay]->setText(GetMessageText(271));
    cPeriod_[PeriodWeek]->setText(GetMessageText(269));
    cPeriod_[PeriodTotal]->setText(GetMessageText(270));
    // The week row stays hidden until ShowPeriodPointer finds the week chosen.
    cTimeRange_[1]->hide();
    cmdDown_[1]->hide();
    cmdUp_[1]->hide();

    // From 1 January to today matches the year-to-date code that the marker is given below, so
    // dates and period agree before a budget is opened.
    SetPeriodDates(QDate(today.year(), 1, 1), today);
    cTimeRange_[0]->setText(QString::number(today.year()));
    cTimeRange_[1]->setText(GetMessageText(265) + QLatin1Char(' ') +
                            QString::number(WeekOfYear(today, 0)));
    // Without a tag, PeriodCode would turn an empty text into 0 and so report the first period.
    Pointer_->setProperty(ControlTagProperty, QString::number(PeriodYearToDate));
    // Must come before a budget is loaded: cboBudget_Click selects entry 0 of this combo, and
    // QueryTransactions takes the names of the payment modes from it.
    FillPaymentFilter();
    HookListView(LV2_);
    // The user cannot drag these columns; their widths change through code alone, which calls
    // ColumnsResize2 afterwards.
    LV2_->header()->setSectionResizeMode(QHeaderView::Fixed);

    if (frmMDI* main = MainWindow()) {
        main->OutlookBarEnabled(true);
        if (auto* menu = main->findChild<QMenu*>(QStringLiteral("mnuBudget")))
            menu->menuAction()->setVisible(true);
    }
    Guarded([this] { LoadBudgetCombo(Session().UserSettings.LastBudget); });
    // Also runs when no budget could be loaded. Both pages then stay hidden, and the menu entry
    // for deleting still gets the state that belongs to the tab.
    tbsOptions_Click();
}

void frmBudget::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

// Runs at close and again at destruction, whichever comes first doing the work; unloaded_ makes
// the second call return.
void frmBudget::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    // While the window is open these actions follow the ShowPrivate of the chosen budget. On
    // leaving, they go back to the setting of the session, and the budget's own entry disappears.
    const bool showPrivate = Session().ShowPrivate;
    if (QAction* lock = MainAction("Lock"))
        lock->setEnabled(showPrivate);
    if (QAction* entry = MainAction("mnuViewShowPrivate"))
        entry->setEnabled(showPrivate);
    if (QAction* entry = MainAction("mnuBudgetShowPrivate"))
        entry->setVisible(false);
    UnhookListView(LV2_);
    // A closed window may live on for a while, so the listed transactions and sums are dropped now
    // and not left for the destructor.
    model_->Clear();
    LV2_->clear();
}

// Shows the text of a DaoError and carries on; other exceptions pass through. The rest of the
// command is skipped, so code that has to run after a failure belongs behind the call, as in
// ChangePeriod.
void frmBudget::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
    }
}

// --- Budget choice.

void frmBudget::LoadBudgetCombo(std::uint8_t budget)
{
    // Read into a local list first: if reading fails or finds nothing, budgets_ and the combo keep
    // their old content and still match each other.
    BudgetNameList loaded;
    const int count = LoadBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), loaded);
    if (count <= 0)
        return;
    budgets_ = std::move(loaded);
    {
        const QSignalBlocker quiet(cboBudget_);
        cboBudget_->clear();
        // The combo gets its entries in the order of budgets_, as cboBudget_Click uses the combo's
        // index to look up the budget there.
        for (const BudgetName& entry : budgets_)
            cboBudget_->addItem(entry.Name, static_cast<int>(entry.Number));
        // Should the number not be found and the index be negative, cboBudget_Click goes to the
        // first entry.
        cboBudget_->setCurrentIndex(ListIndexFromItemData(cboBudget_, static_cast<int>(budget)));
    }
    cboBudget_Click();
}

// Opens the chosen budget. The order matters from here on: number and tag first, then the PIN,
// then the controls that the queries read, and the queries last.
void frmBudget::cboBudget_Click()
{
    if (cboBudget_->count() == 0)
        return;
    if (cboBudget_->currentIndex() < 0) {
        const QSignalBlocker quiet(cboBudget_);
        cboBudget_->setCurrentIndex(0);
    }
    const int i = cboBudget_->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= budgets_.size())
        return;
    const BudgetName& chosen = budgets_[static_cast<std::size_t>(i)];
    currentBudget_ = static_cast<std::uint8_t>(cboBudget_->itemData(i).toInt());
    // The tag keeps whether this budget separates private entries. SplitBalanceLayout and
    // PrivateRecordsSwitched read it later without going back to budgets_.
    cboBudget_->setProperty(ControlTagProperty,
                            chosen.ShowPrivate ? QStringLiteral("1") : QStringLiteral("0"));
    // Remembered before the PIN is asked, so the next start offers this budget even if the PIN was
    // refused.
    Session().UserSettings.LastBudget = currentBudget_;

    // A PIN once accepted counts for this budget from then on, unless PINeveryaccess is set; in
    // that case each choice asks again.
    if (chosen.RequestPin &&
        (!PinVerifiedBudgets()[currentBudget_] || Session().UserOptions.PINeveryaccess)) {
        // Every result below PinWrong lets the user in; the order of those constants is part of
        // the test.
        if (CheckPin() < PinWrong) {
            PinVerifiedBudgets()[currentBudget_] = true;
        } else {
            // The budget stays selected in the combo but locked: tbsOptions_Click hides both
            // pages, and the commands and queries that test budgetLocked_ do nothing.
            budgetLocked_ = true;
            tbsOptions_Click();
            return;
        }
    }
    budgetLocked_ = false;
    // While code is changing controls, the budget is selected and unlocked but nothing is filled
    // or queried.
    if (DialogState().ProgrammaticChange)
        return;
    Session().CurrentSection = BudgetSectionCode;
    // Comes before the queries below, which read the category filter, the names and the lines of
    // the balance from this combo.
    ReloadCategoryCombo();
    shownMonthDate_ = Today();

    // Setting up to four boxes would otherwise start a query for each change; with the flag up,
    // ChangePeriod below queries the month once.
    filterChangeByCode_ = true;
    showCDBW_[kCreditBox]->setChecked(true);
    showCDBW_[kDebitBox]->setChecked(true);
    showCDBW_[kPublicBox]->setChecked(true);
    showCDBW_[kPrivateBox]->setChecked(chosen.ShowPrivate);
    showBWframe_->setVisible(showCDBW_[kPrivateBox]->isChecked() && Session().ShowPrivate);
    filterChangeByCode_ = false;

    // After the frame has been shown or hidden above, since the text of the menu entry depends on
    // it.
    SetMainWindowPrivateControls(chosen.ShowPrivate);
    SetupTransactionColumns();
    ChangePeriod(shownMonthDate_);
    // Needs the tag set above, and must precede cPeriod_Click, because ShowBalance widens the
    // columns set up here.
    SetupBalanceColumns();
    tbsOptions_Click();
    {
        // Holds back the balance that the change of index would compute; cPeriod_Click below
        // computes it with the new dates.
        const ProgrammaticChangeGuard quiet;
        ctlPayment_->setCurrentIndex(0);
    }
    cPeriod_Click(PeriodYearToDate);
}

void frmBudget::SetMainWindowPrivateControls(bool enabled)
{
    if (QAction* lock = MainAction("Lock"))
        lock->setEnabled(enabled);
    if (QAction* entry = MainAction("mnuViewShowPrivate"))
        entry->setEnabled(enabled);
    if (QAction* entry = MainAction("mnuBudgetShowPrivate")) {
        entry->setVisible(enabled);
        // Text 273 goes with a visible frame and 272 with a hidden one, as in ShowPrivateBudget.
        // The question is asked relative to this window because isVisible() is false as long as
        // the window itself is not on screen.
        entry->setText(GetMessageText(showBWframe_->isVisibleTo(this) ? 273 : 272));
    }
}

void frmBudget::EditBudget()
{
    // A refused passphrase ends the command before the editor opens.
    if (!VerifyPassphrase(false))
        return;
    {
        frmEditBudgetNames editor(this);
        ShowModalDialog(editor);
    }
    // Names, PIN setting or private setting may have changed, so the budget is opened again from
    // the start, PIN question included. If it no longer exists, the first one is taken.
    Guarded([this] { LoadBudgetCombo(currentBudget_); });
}

// Fills the combo without a query for each entry. The caller must have set currentBudget_
// beforehand and has to query afterwards.
void frmBudget::ReloadCategoryCombo()
{
    fillingCategories_ = true;
    cboCategories_->clear();
    LoadCategoryCombo(cboCategories_, BudgetSectionCode, true, true, false, currentBudget_);
    fillingCategories_ = false;
}

void frmBudget::cboCategories_Click()
{
    Recalc1();
}

// Empties the category combo while the editor is open, then refills it and selects a newly made
// category, or else the one selected before. The list is queried once, at the end.
void frmBudget::cmdEditCat_Click()
{
    DialogState().CategorySection = BudgetSectionCode;
    DialogState().NewCategoryId = 0;
    if (cboCategories_->currentIndex() < 0 && cboCategories_->count() > 0)
        cboCategories_->setCurrentIndex(0);
    // The category is remembered by its id, since its position may have changed after the editor
    // closes.
    int remembered = GetSelectedCategoryId(cboCategories_);
    fillingCategories_ = true;
    cboCategories_->clear();
    fillingCategories_ = false;
    DialogState().DialogResult = static_cast<int>(currentBudget_);
    {
        frmEditCategories editor(this);
        ShowModalDialog(editor);
    }
    ReloadCategoryCombo();
    if (DialogState().NewCategoryId > 0)
        remembered = DialogState().NewCategoryId;
    const int index = ListIndexFromItemData(cboCategories_, remembered);
    // Set silently and followed by a direct call, so that there is exactly one query, whether or
    // not the index really changes.
    fillingCategories_ = true;
    cboCategories_->setCurrentIndex(index);
    fillingCategories_ = false;
    cboCategories_Click();
}

// --- Filters.

void frmBudget::showCDBW_Click(int index)
{
    // The flag is up while cboBudget_Click sets the boxes; it queries by itself when all four are
    // final.
    if (filterChangeByCode_ || index < 0 || index > 3)
        return;
    // Each pair keeps at least one checked box, as a query with neither could list nothing.
    // Unchecking the last one checks its partner: box 0 turns on 1, and box 1 turns on 0.
    if (index <= kDebitBox) {
        if (!showCDBW_[kCreditBox]->isChecked() && !showCDBW_[kDebitBox]->isChecked()) {
            showCDBW_[static_cast<std::size_t>(1 - index)]->setChecked(true);
            return; // the other box's handler has queried with both boxes final
        }
    } else if (!showCDBW_[kPublicBox]->isChecked() && !showCDBW_[kPrivateBox]->isChecked()) {
        // The same for the second pair: 5 - 2 = 3 and 5 - 3 = 2. The partner's handler runs inside
        // this call and does the query.
        showCDBW_[static_cast<std::size_t>(5 - index)]->setChecked(true);
        return;
    }
    Recalc1();
}

// Switches the frame with the public and private boxes. Hiding it asks nothing; showing it needs
// the passphrase, and a refusal leaves everything as it was.
void frmBudget::ShowPrivateBudget()
{
    if (showBWframe_->isVisibleTo(this)) {
        showBWframe_->hide();
        if (QAction* entry = MainAction("mnuBudgetShowPrivate"))
            entry->setText(GetMessageText(272));
    } else {
        if (!VerifyPassphrase(false))
            return;
        showBWframe_->show();
        if (QAction* entry = MainAction("mnuBudgetShowPrivate"))
            entry->setText(GetMessageText(273));
    }
    Guarded([this] {
        Recalc1();
        RefreshLV2();
    });
}

// Brings the window into line after the session's private setting has changed. The private box
// ends up checked only if both the budget's tag and the session allow it.
void frmBudget::PrivateRecordsSwitched()
{
    // If the private box was the only one checked in its pair and goes off here, its handler
    // checks the public box, so the list is still queried with a usable pair.
    const bool on = cboBudget_->property(ControlTagProperty).toString() == QLatin1String("1") &&
                    Session().ShowPrivate;
    Guarded([this, on] {
        // A change of the box runs its handler, which lists the month again.
        if (showCDBW_[kPrivateBox]->isChecked() != on)
            showCDBW_[kPrivateBox]->setChecked(on);
        else
            Recalc1();
        showBWframe_->setVisible(showCDBW_[kPrivateBox]->isChecked());
        // The number of balance columns depends on the same switch, so the columns are set up
        // again along with the figures.
        RefreshLV2();
    });
}

// --- Month list.

void frmBudget::Recalc1()
{
    // A locked budget keeps whatever the list held; the page is hidden at that point, so nothing
    // of it is seen.
    if (budgetLocked_)
        return;
    QueryTransactions();
}

// Entry 0 of the combo is the one for all modes. The dialogs get the list without it, because a
// transaction needs one particular mode.
PaymentEntries frmBudget::PaymentFilterEntries(bool withAll) const
{
    PaymentEntries entries;
    for (int i = withAll ? 0 : 1; i < ctlPayment_->count(); ++i)
        entries.emplace_back(ctlPayment_->itemText(i), ctlPayment_->itemData(i).toInt());
    return entries;
}

// Refills the combo after the modes were edited and selects the earlier choice again by its id, as
// positions can shift. The guard keeps the refill from computing balances.
void frmBudget::FillPaymentFilter()
{
    const ProgrammaticChangeGuard quiet;
    const int remembered =
        ctlPayment_->currentIndex() >= 0 ? ctlPayment_->currentData().toInt() : AllPaymentModesId;
    Guarded([this] { FillPaymentCombo(*ctlPayment_, true); });
    // Ids above AllPaymentModesId are looked up; anything else means all modes, which is entry 0.
    ctlPayment_->setCurrentIndex(
        remembered > AllPaymentModesId ? ListIndexFromItemData(ctlPayment_, remembered) : 0);
}

void frmBudget::QueryTransactions()
{
    MonthQuery query;
    query.Budget = currentBudget_;
    query.ShownMonthDate = shownMonthDate_;
    query.CategoryFilter = GetSelectedCategoryId(cboCategories_);
    // With an empty combo there is no selection to read, so the query covers all categories.
    if (cboCategories_->count() == 0)
        query.CategoryFilter = AllCategoriesId;
    query.Credit = showCDBW_[kCreditBox]->isChecked();
    query.Debit = showCDBW_[kDebitBox]->isChecked();
    query.Public = showCDBW_[kPublicBox]->isChecked();
    query.Private = showCDBW_[kPrivateBox]->isChecked();
    query.ShowPrivate = Session().ShowPrivate;

    MonthListNames names;
    // The rows carry the ids of mode and category; these tables let the model show them as text.
    // They are collected anew with each query, so edited names appear at once.
    for (int i = 0; i < ctlPayment_->count(); ++i)
        names.PaymentModes.emplace_back(ctlPayment_->itemData(i).toInt(), ctlPayment_->itemText(i));
    for (int i = 0; i < cboCategories_->count(); ++i)
        names.Categories.emplace_back(cboCategories_->itemData(i).toInt(),
                                      cboCategories_->itemText(i));

    // When the ids cannot be given, the optional is empty and the query gets a null pointer. The
    // query receives just the address, so known must live until the call returns.
    const std::optional<std::vector<int>> known = ReadBudgetCategoryIds(currentBudget_);
    // The kv:: is needed, because inside this class the plain name means the member function.
    MonthList list =
        kv::QueryTransactions(Session().CurrentDatabase, query, known ? &*known : nullptr);
    const bool anyRow = list.QueryRowCount > 0;
    cmdEdit_->setVisible(anyRow);
    cmdDelete_->setVisible(anyRow);
    model_->SetRows(std::move(list.Rows), std::move(names));
    FitTransactionColumns();
    // New rows arrive in the order of the query, so the order last chosen by a header click is
    // applied again.
    if (sorted_)
        model_->sort(lastSortKey_, sortOrder_);
    ShowMonthTotals();
}

// The sums come from the rows in the model, so they are right after a row was removed without
// another query. The texts are set before placing because PlaceMonthTotals measures them.
void frmBudget::ShowMonthTotals()
{
    const auto [credit, debit] = model_->Totals();
    lblSollHaben_[0]->setText(MonthTotalText(credit));
    lblSollHaben_[1]->setText(MonthTotalText(debit));
    PlaceMonthTotals();
}

// Puts each sum under its column with the right edges in line. It depends on Debit following
// directly after Credit.
void frmBudget::PlaceMonthTotals()
{
    QHeaderView* header = LV1_->header();
    // Column positions count from the list's viewport, the labels' from totalsRow_. Both widgets
    // sit on the same page, so the difference of their x values converts one into the other.
    const int x0 = LV1_->x() - totalsRow_->x() + LV1_->viewport()->x();
    const QFontMetrics metrics(lblSollHaben_[0]->font());
    for (int i = 0; i < 2; ++i) {
        const int column = MonthColumn::Credit + i;
        QLabel* total = lblSollHaben_[static_cast<std::size_t>(i)];
        // The label is as wide as the column, but no less than 960 twips or the text plus 8
        // pixels, so a large sum is not cut off.
        const int width = std::max({header->sectionSize(column), Px(960, this),
                                    metrics.horizontalAdvance(total->text()) + 8});
        // Extra width grows to the left: with the column at 300, 70 wide, and a label of 90, the
        // label starts at 300 + 70 - 90 = 280 and ends at 370 like the column.
        total->setGeometry(x0 + header->sectionViewportPosition(column) +
                               header->sectionSize(column) - width,
                           1, width, totalsRow_->height() - 2);
    }
}

void frmBudget::FitTransactionColumns()
{
    // The designed widths are the least a column gets; wider headers and amounts widen it, so
    // that no date or amount is shown cut off.
    const QFontMetrics cells(LV1_->font());
    const QFontMetrics captions(LV1_->header()->font());
    constexpr int padding = 14;
    std::array<Currency, 2> largest{};
    for (int row = 0; row < model_->rowCount(); ++row) {
        const BudgetTransaction& t = model_->Row(row);
        Currency& slot = largest[IsDebitKind(t.DCWB) ? 1 : 0];
        // Compared without the sign, so that a large negative amount counts as well. If a side has
        // no rows its entry stays 0, which still gives a valid text to measure.
        if (std::llabs(t.Amount.scaled) > std::llabs(slot.scaled))
            slot = t.Amount;
    }
    int sum = 0;
    for (int column = 0; column < MonthColumn::Count; ++column) {
        if (LV1_->isColumnHidden(column))
            continue;
        int width = Px(kTransactionWidths[static_cast<std::size_t>(column)], this);
        width = std::max(width, captions.horizontalAdvance(
                                    model_->headerData(column, Qt::Horizontal).toString()) +
                                    padding);
        // Dates are as wide as the locale's short form makes them; a two-digit day in a
        // December stands for the widest.
        if (column == MonthColumn::Date)
            width = std::max(width,
                             cells.horizontalAdvance(ShortDateText(QDate(2000, 12, 28))) + padding);
        // Subtracting 2 turns the two amount columns into 0 and 1, the places filled in the loop
        // above; this works for Credit as column 2 and Debit as column 3.
        if (column == MonthColumn::Credit || column == MonthColumn::Debit)
            width = std::max(width, cells.horizontalAdvance(FormatGroupedAmount(
                                        largest[static_cast<std::size_t>(column - 2)])) +
                                        padding);
        // Columns are widened here but never narrowed, so a width the user has dragged larger
        // survives a new query. SetupTransactionColumns goes back to the designed widths.
        if (width > LV1_->columnWidth(column))
            LV1_->setColumnWidth(column, width);
        sum += LV1_->columnWidth(column);
    }
    // The list may grow to its columns plus an allowance of 420 twips, and its limit is never
    // below the designed width.
    LV1_->setMaximumWidth(std::max(Px(transactionListWidth_, this), sum + Px(420, this)));
}

// Sets captions and designed widths. It has to run again when the session's private setting
// decides about the private column, which gets width 0 and is hidden while private entries are not
// shown.
void frmBudget::SetupTransactionColumns()
{
    QStringList captions;
    for (const int message : kTransactionCaptions)
        captions << GetMessageText(message);
    model_->SetHeaders(captions);
    int sum = 0;
    for (int column = 0; column < MonthColumn::Count; ++column) {
        int width = kTransactionWidths[static_cast<std::size_t>(column)];
        if (column == MonthColumn::Private && !Session().ShowPrivate)
            width = 0;
        LV1_->setColumnHidden(column, width == 0);
        if (width > 0)
            LV1_->setColumnWidth(column, Px(width, this));
        sum += width;
    }
    // Kept in twips. With all nine columns of non-zero width shown, the sum is 9810 and the result
    // 10230.
    transactionListWidth_ = sum + 420;
    LV1_->setMaximumWidth(Px(transactionListWidth_, this));
}

void frmBudget::LV1_ColumnClick(int column)
{
    // The header counts columns from 0, SortKeyOfColumn from 1.
    const int key = SortKeyOfColumn(column + 1);
    // A second click on the same column turns the order round; another column starts with the
    // order FirstSortOrder gives for it.
    if (key == lastSortKey_) {
        sortOrder_ = sortOrder_ == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    } else {
        lastSortKey_ = key;
        sortOrder_ = FirstSortOrder(key) == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    sorted_ = true;
    // The selection is remembered by key, since sorting moves the rows; -1 stands for no
    // selection.
    const std::int32_t selected =
        LV1_->currentIndex().isValid() ? model_->Row(LV1_->currentIndex().row()).Key : -1;
    model_->sort(key, sortOrder_);
    LV1_->header()->setSortIndicatorShown(true);
    LV1_->header()->setSortIndicator(column, sortOrder_);
    if (selected >= 0)
        SelectRowOfKey(selected);
}

void frmBudget::SelectRowOfKey(std::int32_t key)
{
    if (model_->rowCount() == 0)
        return;
    // A key that is not listed, for example because the filter excludes it, selects the first row
    // instead.
    const int row = std::max(model_->RowOfKey(key), 0);
    const QModelIndex index = model_->index(row, 0);
    LV1_->setCurrentIndex(index);
    LV1_->scrollTo(index);
}

void frmBudget::LV1_DblClick()
{
    if (model_->rowCount() > 0 && LV1_->currentIndex().isValid())
        cmdEdit_Click();
}

void frmBudget::LV1_ContextMenu()
{
    // The menu belongs to the main window, so without one there is nothing to open. Its commands
    // come back by name through the operations that InstallBudgetWindow registers.
    frmMDI* main = MainWindow();
    if (!main || budgetLocked_)
        return;
    auto* menu = main->findChild<QMenu*>(QStringLiteral("mnuBudgetItemlistRClk"));
    if (menu && UiHooks().PopupMenu)
        UiHooks().PopupMenu(menu);
}

void frmBudget::mnuListitemRC(int index)
{
    // The index is the position in the context menu. Entries 2, 3 and 4 add a transaction of kind
    // 0, 1 and 2; positions without a case do nothing.
    switch (index) {
    case 0:
        cmdEdit_Click();
        break;
    case 2:
    case 3:
    case 4:
        addTransaction(index - 2);
        break;
    case 6:
        cmdDelete_Click();
        break;
    default:
        break;
    }
}

// --- Commands.

frmEditBudget::WindowLinks frmBudget::DialogLinks()
{
    // The callbacks hold a pointer to this window, so a dialog using them must not outlive it. The
    // dialogs here are local variables of the commands that open them.
    frmEditBudget::WindowLinks links;
    links.Budget =
        cboBudget_->currentIndex() >= 0 ? cboBudget_->currentData().toInt() : currentBudget_;
    links.PaymentModes = PaymentFilterEntries(false);
    // The old filter may name a category that is gone, so it goes back to the first entry. The
    // flag keeps this from querying the month while the dialog is still open.
    links.CategoriesEdited = [this] {
        ReloadCategoryCombo();
        fillingCategories_ = true;
        cboCategories_->setCurrentIndex(0);
        fillingCategories_ = false;
    };
    // Refills the combo of this window first and then returns the new modes from it, so that
    // window and dialog offer the same ones.
    links.PaymentModesEdited = [this] {
        FillPaymentFilter();
        return PaymentFilterEntries(false);
    };
    return links;
}

bool frmBudget::StoreFromDialog(const frmEditBudget& dialog, BudgetTransaction& transaction)
{
    // An entry that cannot be read or applied ends here, before anything is written.
    const std::optional<TransactionEntry> entry = dialog.DialogToTransaction();
    if (!entry || !ApplyEntry(*entry, transaction))
        return false;
    const int result = SaveTransaction(Session().CurrentDatabase, transaction, currentBudget_);
    // A negative result is a message number with its sign turned: -100 would show message 100. The
    // false returned keeps AfterStore from running.
    if (result < 0) {
        ShowOkMessage(GetMessageText(-result));
        return false;
    }
    return true;
}

// Shows the month and the balance as they are after a save and selects the saved row. To be called
// after a successful store, as it uses the transaction's key.
void frmBudget::AfterStore(const BudgetTransaction& stored)
{
    // The list follows the stored transaction into its month, so that it can be selected.
    if (FirstOfMonth(stored.DatePaid) != FirstOfMonth(shownMonthDate_))
        ChangePeriod(stored.DatePaid);
    else
        Recalc1();
    // A private transaction is not listed while private entries are hidden, and asking for its key
    // would select the first row, an unrelated one.
    if (!(stored.Private && !Session().ShowPrivate))
        SelectRowOfKey(stored.Key);
    ShowBalance();
    cmdEdit_->setVisible(model_->rowCount() > 0);
    cmdDelete_->setVisible(model_->rowCount() > 0);
}

void frmBudget::addTransaction(int kind)
{
    if (budgetLocked_)
        return;
    Guarded([this, kind] {
        // Starts from the category in the filter and from today, so these are already filled in
        // when the dialog opens.
        transaction_ = InitTransaction(CurrentBudgetUser().Number,
                                       GetSelectedCategoryId(cboCategories_), Today());
        frmEditBudget dialog(this);
        dialog.SetWindowLinks(DialogLinks());
        dialog.TransactionToDialog(EntryFromTransaction(transaction_));
        // Follows TransactionToDialog, which puts the values of the whole transaction into the
        // dialog; the kind is then set on top of them.
        dialog.PresetKind(kind);
        // Cleared first so that a value left by an earlier dialog is not taken for this one. The
        // transaction is saved only if the dialog was not cancelled and has set the flag itself.
        DialogState().RecordStored = false;
        ShowModalDialog(dialog);
        if (!DialogState().DialogCancelled && DialogState().RecordStored &&
            StoreFromDialog(dialog, transaction_))
            AfterStore(transaction_);
        DialogState().RecordStored = false;
    });
}

void frmBudget::cmdEdit_Click()
{
    if (budgetLocked_ || model_->rowCount() == 0)
        return;
    const QModelIndex current = LV1_->currentIndex();
    if (!current.isValid()) {
        ShowOkMessage(GetMessageText(100));
        return;
    }
    bool numeric = false;
    // The key is read as text from the row's tag. A tag that is not a number leaves numeric false,
    // and no transaction is loaded.
    const std::int32_t key =
        model_->data(model_->index(current.row(), 0), ListViewTagRole).toString().toInt(&numeric);
    if (!numeric) {
        ShowOkMessage(GetMessageText(InvalidItemMessage));
        return;
    }
    Guarded([this, key] {
        switch (LoadTransaction(Session().CurrentDatabase, key, transaction_)) {
        // The row was listed but is no longer in the database, so the user gets the dialog for a
        // new transaction instead.
        case LoadResult::NotFound:
            addTransaction(0);
            return;
        case LoadResult::NotBudgetRow:
            ShowOkMessage(GetMessageText(UpdateImpossibleMessage));
            return;
        case LoadResult::Unreadable:
            // Nothing was read: storing the dialog now would write another transaction's
            // values under this key.
            ShowOkMessage(GetMessageText(InvalidItemMessage));
            return;
        case LoadResult::Loaded:
            break;
        }
        frmEditBudget dialog(this);
        dialog.SetWindowLinks(DialogLinks());
        dialog.TransactionToDialog(EntryFromTransaction(transaction_));
        ShowModalDialog(dialog);
        if (!DialogState().DialogCancelled && StoreFromDialog(dialog, transaction_))
            AfterStore(transaction_);
        DialogState().RecordStored = false;
    });
}

void frmBudget::cmdDelete_Click()
{
    if (budgetLocked_ || model_->rowCount() == 0)
        return;
    const QModelIndex current = LV1_->currentIndex();
    if (!current.isValid()) {
        ShowOkMessage(GetMessageText(100));
        return;
    }
    const int row = current.row();
    const QString question =
        GetMessageText(25) + QStringLiteral(" \n\n   ") +
        model_->index(row, MonthColumn::Item).data().toString() + QStringLiteral(" (") +
        model_->index(row, MonthColumn::Date).data().toString() + QLatin1Char(')');
    if (Shell().ShowMessage(question, MessageButtons::OkCancel, MessageIcon::Exclamation) !=
        MessageAnswer::Ok)
        return;
    const std::int32_t key = model_->Row(row).Key;
    Guarded([&] {
        // The database comes first: if deleting throws, Guarded shows the error and the row stays
        // in the list. Otherwise the row is removed and the sums are worked out from the remaining
        // ones, without a query.
        DeleteTransaction(Session().CurrentDatabase, key);
        model_->RemoveRow(row);
        ShowMonthTotals();
    });
}

// --- Balance.

bool frmBudget::SplitBalanceLayout() const
{
    // True when both the budget and the session show private entries. Each group of the balance
    // then has three columns instead of one.
    return cboBudget_->property(ControlTagProperty).toString() == QLatin1String("1") &&
           Session().ShowPrivate;
}

void frmBudget::SetupBalanceColumns()
{
    // Used as a number in the widths. With s = 0, column 0 gets 2 * 1800 - 240 = 3360, columns 1,
    // 4 and 7 get 1890 and the rest 0. With s = 1, column 0 gets 1560 and the nine others 945
    // each.
    const int s = SplitBalanceLayout() ? 1 : 0;
    QStringList captions;
    std::array<int, 10> widths{};
    widths[0] = (2 - s) * 1800 - 240;
    for (int column = 1; column <= 9; ++column)
        widths[static_cast<std::size_t>(column)] =
            (column == 1 || column == 4 || column == 7) ? (2 - s) * 945 : s * 945;
    captions << GetMessageText(348);
    // Each group must add three captions in either layout, so that with the first one there are
    // ten. Unsplit, the texts 350 to 352 name the groups and the two hidden columns get empty
    // ones.
    for (int group = 0; group < 3; ++group) {
        if (s) {
            captions << GetMessageText(353) << GetMessageText(345) << GetMessageText(270);
        } else {
            captions << GetMessageText(350 + group) << QString() << QString();
        }
    }
    LV2_->setHeaderLabels(captions);
    for (int column = 0; column < 10; ++column) {
        const int width = widths[static_cast<std::size_t>(column)];
        LV2_->setColumnHidden(column, width == 0);
        if (width > 0)
            LV2_->setColumnWidth(column, Px(width, this));
        LV2_->headerItem()->setTextAlignment(column, column == 0
                                                         ? Qt::AlignLeft | Qt::AlignVCenter
                                                         : Qt::AlignRight | Qt::AlignVCenter);
    }
    // In twips: 9030 + 315 = 9345 for the simple layout and 10065 + 315 = 10380 for the split one.
    balanceListWidth_ = std::accumulate(widths.begin(), widths.end(), 0) + 315;
    LV2_->setMaximumWidth(Px(balanceListWidth_, this));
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
        // Labels 0, 3 and 6 belong to columns shown in both layouts; the others, including the
        // coloured ones, appear with the split layout.
        label->setVisible(j % 3 == 0 || s == 1);
    }
    // Unsplit, the captions of the list already name the groups, so the row above it is hidden.
    headerRow_->setVisible(s == 1);
    ColumnsResize2();
}

// Lays the sum labels under their columns and the three group headers over theirs. Must be called
// after every change of width, visibility or position of the list.
void frmBudget::ColumnsResize2()
{
    QHeaderView* header = LV2_->header();
    const int x0 = LV2_->x() + LV2_->viewport()->x();
    std::array<int, 3> groupLeft{}, groupWidth{};
    for (int j = 0; j < 9; ++j) {
        const int column = j + 1;
        const int w = LV2_->isColumnHidden(column) ? 0 : header->sectionSize(column);
        const int x = x0 + header->sectionViewportPosition(column);
        // The first column of a group is visible in both layouts, so its position serves as the
        // left edge of the group. Hidden columns add 0, and a group in the simple layout is as
        // wide as its one column.
        if (j % 3 == 0) {
            groupLeft[static_cast<std::size_t>(j / 3)] = x;
            groupWidth[static_cast<std::size_t>(j / 3)] = 0;
        }
        groupWidth[static_cast<std::size_t>(j / 3)] += w;
        QLabel* label = result_[static_cast<std::size_t>(j)];
        // One pixel more than the column, so that the borders of neighbouring labels overlap.
        label->setGeometry(x, 0, w > 0 ? w + 1 : 0, resultRow_->height());
    }
    for (int g = 0; g < 3; ++g)
        gridHeader_[static_cast<std::size_t>(g)]->setGeometry(
            groupLeft[static_cast<std::size_t>(g)], 0, groupWidth[static_cast<std::size_t>(g)] + 1,
            headerRow_->height());
}

void frmBudget::ShowBalance()
{
    // Also protects the paths that call this directly, such as AfterStore or a typed date.
    if (budgetLocked_)
        return;
    // Two different switches are at work: the layout decides about the line of sums, and the
    // private box, read further down, about the category lines.
    const bool withPrivateResult = SplitBalanceLayout();
    // RecalcBalance.
    CategoryEntries categories;
    for (int i = 0; i < cboCategories_->count(); ++i)
        categories.emplace_back(cboCategories_->itemData(i).toInt(), cboCategories_->itemText(i));
    BalanceRequest request;
    request.Budget = currentBudget_;
    request.From = ctlFrom_->date();
    request.To = ctlTo_->date();
    request.Slots = BalanceSlotsFromCategories(categories);
    // Selects all modes when nothing is selected. Without the guard, the change would call
    // ctlPayment_Click and so enter this method again.
    if (ctlPayment_->currentIndex() < 0 && ctlPayment_->count() > 0) {
        const ProgrammaticChangeGuard quiet;
        ctlPayment_->setCurrentIndex(0);
    }
    request.PayModeFilter =
        ctlPayment_->currentIndex() >= 0 ? ctlPayment_->currentData().toInt() : AllPaymentModesId;
    // Computed before the list is cleared, so the old figures remain on screen if the database
    // throws.
    const BalanceResult balance = ComputeBalance(Session().CurrentDatabase, request);

    const bool withPrivateRows = showCDBW_[kPrivateBox]->isChecked();
    LV2_->clear();
    QList<QTreeWidgetItem*> items;
    for (std::size_t slot = 0; slot < balance.Slots.size(); ++slot) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, balance.Slots[slot].Name.trimmed());
        // The texts are counted from 0 and belong to columns 1 to 9, as column 0 holds the name.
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
    FitBalanceColumns();
}

// Widens columns to their longest text, in the lines as well as in the label below. It starts from
// the present width, so columns grow from one balance to the next until SetupBalanceColumns resets
// them.
void frmBudget::FitBalanceColumns()
{
    const QFontMetrics cells(LV2_->font());
    const QFontMetrics totals(result_[0]->font());
    constexpr int padding = 14;
    int sum = 0;
    for (int column = 0; column < 10; ++column) {
        if (LV2_->isColumnHidden(column))
            continue;
        int width = LV2_->columnWidth(column);
        for (int row = 0; row < LV2_->topLevelItemCount(); ++row)
            width = std::max(width, cells.horizontalAdvance(LV2_->topLevelItem(row)->text(column)) +
                                        padding);
        // Column 0 has no sum label; for it the index would be -1.
        if (column > 0)
            width = std::max(width, totals.horizontalAdvance(
                                        result_[static_cast<std::size_t>(column - 1)]->text()) +
                                        padding);
        LV2_->setColumnWidth(column, width);
        sum += width;
    }
    LV2_->setMaximumWidth(std::max(Px(balanceListWidth_, this), sum + Px(315, this)));
    ColumnsResize2();
}

void frmBudget::RefreshLV2()
{
    // Columns first: ShowBalance fills them and then widens them from the widths set here.
    SetupBalanceColumns();
    ShowBalance();
}

// --- Periods.

int frmBudget::PeriodCode() const
{
    return Pointer_->property(ControlTagProperty).toString().toInt();
}

// Sets both pickers as one step. Otherwise the first change would call PeriodDateTyped with one
// new and one old date, which could alter the other picker.
void frmBudget::SetPeriodDates(const QDate& from, const QDate& to)
{
    settingDates_ = true;
    ctlFrom_->setDate(from);
    ctlTo_->setDate(to);
    settingDates_ = false;
}

void frmBudget::cPeriod_Click(int index)
{
    if (index < 0 || index >= PeriodCount)
        return;
    const QDate today = Today();
    // The year is taken from the label and not from today, so a year reached with the arrows stays
    // when another period is chosen.
    const int year = PeriodYearFromLabel(cTimeRange_[0]->text(), today);
    const auto range = PeriodRange(index, year, today, Session().UserSettings.FirstDayOfWeek);
    // An index without a range leaves dates, marker and balance as they are.
    if (!range)
        return;
    SetPeriodDates(range->first, range->second);
    QLabel* label = cPeriod_[static_cast<std::size_t>(index)];
    Pointer_->setText(label->text());
    Pointer_->setGeometry(label->geometry());
    // The marker covers the period label exactly, so it has to lie above it to be seen.
    Pointer_->raise();
    Pointer_->setProperty(ControlTagProperty, QString::number(index));
    if (index == PeriodWeek)
        cTimeRange_[1]->setText(GetMessageText(265) + QLatin1Char(' ') +
                                QString::number(WeekOfYear(ctlTo_->date(), 0)));
    // After the tag has been set, since the controls to show are chosen by PeriodCode.
    ShowPeriodPointer();
    ShowBalance();
}

void frmBudget::ShowPeriodPointer()
{
    const int code = PeriodCode();
    // A single day and the total do not depend on a year, so the year row goes away. The day also
    // needs just one picker, and a typed range has no label for the marker to cover.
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

void frmBudget::StepPeriod(bool later, int unit)
{
    // Works from the dates now shown and the current period code, and leaves that code as it is,
    // so repeated clicks go on stepping the same kind of period. The kv:: is needed because the
    // member has the same name.
    const SteppedPeriod stepped = kv::StepPeriod(later, unit, PeriodCode(), ctlFrom_->date(),
                                                 ctlTo_->date(), cTimeRange_[0]->text());
    SetPeriodDates(stepped.From, stepped.To);
    cTimeRange_[0]->setText(stepped.YearLabel);
    if (unit == 1)
        cTimeRange_[1]->setText(GetMessageText(265) + QLatin1Char(' ') +
                                QString::number(stepped.Week));
    ShowBalance();
}

// Keeps the range in order by moving the other end: typing 10 March as the start with 5 March as
// the end makes both 10 March, and an end before the start pulls the start back.
void frmBudget::PeriodDateTyped(bool fromPicker)
{
    QDate from = ctlFrom_->date();
    QDate to = ctlTo_->date();
    if (fromPicker) {
        // For a single day the second picker is hidden, so its date follows the first one even
        // when it is later; the result is that one day.
        if (from > to || !ctlTo_->isVisibleTo(this))
            to = from;
    } else if (from > to) {
        from = to;
    }
    SetPeriodDates(from, to);
    // A typed range is none of the fixed periods. The new code hides the marker and brings back
    // the second picker if it was hidden.
    Pointer_->setProperty(ControlTagProperty, QString::number(CustomPeriodCode));
    ShowPeriodPointer();
    ShowBalance();
}

void frmBudget::ctlPayment_Click()
{
    if (!DialogState().ProgrammaticChange)
        ShowBalance();
}

void frmBudget::tbsOptions_Click()
{
    const int selected = tbsOptions_->currentIndex();
    // While the budget is locked, neither page is shown, whichever tab is selected.
    for (int i = 0; i < 2; ++i)
        picOptions_[static_cast<std::size_t>(i)]->setVisible(i == selected && !budgetLocked_);
    if (QAction* entry = MainAction("mnuBudgetDelete"))
        entry->setEnabled(selected == 0);
    // The list gets its final place when its page is shown, so the labels around it are placed
    // again now.
    if (selected == 1 && !budgetLocked_)
        ColumnsResize2();
}

// --- Month navigation.

void frmBudget::lblMonth_MouseDown()
{
    lstYear_->hide();
    {
        const QSignalBlocker quiet(lstMonth_);
        // Shows the current month as selected without a signal. The rows count from 0, the months
        // from 1.
        lstMonth_->setCurrentRow(shownMonthDate_.month() - 1);
    }
    // A second press on the label closes the list again.
    lstMonth_->setVisible(!lstMonth_->isVisible());
    if (lstMonth_->isVisible()) {
        lstMonth_->raise();
        // The list needs the focus, because losing it is what closes the list when the user clicks
        // elsewhere.
        lstMonth_->setFocus();
    }
}

void frmBudget::lblYear_MouseDown()
{
    lstMonth_->hide();
    {
        const QSignalBlocker quiet(lstYear_);
        // Row 0 is 1900, as filled in Form_Load.
        lstYear_->setCurrentRow(shownMonthDate_.year() - 1900);
    }
    lstYear_->setVisible(!lstYear_->isVisible());
    if (lstYear_->isVisible()) {
        lstYear_->raise();
        lstYear_->scrollToItem(lstYear_->currentItem(), QAbstractItemView::PositionAtCenter);
        lstYear_->setFocus();
    }
}

void frmBudget::lstMonth_Click()
{
    lstMonth_->hide();
    // Takes day 1, as the old day may not exist in the new month: going from 31 January to
    // February would give no valid date.
    shownMonthDate_ = MakeDate(shownMonthDate_.year(), lstMonth_->currentRow() + 1, 1);
    ChangePeriod();
}

void frmBudget::lstYear_Click()
{
    lstYear_->hide();
    // Day 1 here as well, since 29 February exists in leap years only.
    shownMonthDate_ = MakeDate(1900 + lstYear_->currentRow(), shownMonthDate_.month(), 1);
    ChangePeriod();
}

void frmBudget::cmdDateMove_Click(int index)
{
    // addMonths shortens the day where needed: one month after 31 January is the last day of
    // February, never a day in March.
    shownMonthDate_ = shownMonthDate_.addMonths(index == 0 ? -1 : 1);
    ChangePeriod();
}

void frmBudget::ChangePeriod(std::optional<QDate> date)
{
    // Without a date, or with an invalid one, the month already in shownMonthDate_ is shown;
    // lstMonth_Click and the arrows set it beforehand.
    if (date && date->isValid())
        shownMonthDate_ = *date;
    lblYear_->setText(QString::number(shownMonthDate_.year()));
    lblMonth_->setText(QLocale().standaloneMonthName(shownMonthDate_.month(), QLocale::LongFormat));
    picDate_->setEnabled(false);
    // Guarded on its own although some callers are guarded too: a database error must not skip the
    // next line, or the month bar would stay disabled.
    Guarded([this] { Recalc1(); });
    picDate_->setEnabled(true);
}

// --- Events.

bool frmBudget::eventFilter(QObject* watched, QEvent* event)
{
    // A press on a month, year or period label is used up here by returning true. The other events
    // are acted on and then passed on, so the widgets still handle them.
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == lblMonth_) {
            lblMonth_MouseDown();
            return true;
        }
        if (watched == lblYear_) {
            lblYear_MouseDown();
            return true;
        }
        for (int i = 0; i < PeriodCount; ++i) {
            if (watched == cPeriod_[static_cast<std::size_t>(i)]) {
                Guarded([this, i] { cPeriod_Click(i); });
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut && (watched == lstMonth_ || watched == lstYear_)) {
        // Closes the month or year list when the user turns to something else.
        static_cast<QWidget*>(watched)->hide();
    } else if (event->type() == QEvent::Resize && watched == resultFrame_) {
        ColumnsResize2();
    }
    return QWidget::eventFilter(watched, event);
}

void frmBudget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The sums and group headers are not in a layout, so they have to follow the new size by hand.
    PlaceMonthTotals();
    ColumnsResize2();
}

// --- Registration.

void InstallBudgetWindow()
{
    // Enters the window and its commands into the main window's tables, where they are found by
    // section code or by name. Nothing is created until the factory is called.
    auto& table = MainWindowSlots();
    // The window is made without a parent, so whoever calls the factory takes it over. The second
    // function runs when private records are switched and ignores a widget that is not a
    // frmBudget.
    table.SectionWindows[BudgetSectionCode] = {[] { return static_cast<QWidget*>(new frmBudget); },
                                               [](QWidget* window) {
                                                   if (auto* budget =
                                                           dynamic_cast<frmBudget*>(window))
                                                       budget->PrivateRecordsSwitched();
                                               }};
    // Wraps a command so that the window is looked up at each call and not at registration. With
    // no budget window open, the operation does nothing.
    const auto onWindow = [](std::function<void(frmBudget&, const QVariant&)> run) {
        return [run = std::move(run)](const QVariant& argument) {
            if (frmBudget* window = CurrentBudgetWindow())
                run(*window, argument);
        };
    };
    auto& ops = table.Operations;
    // The argument is the kind to preset; a QVariant that holds no number becomes 0.
    ops[QStringLiteral("frmBudget.addTransaction")] =
        onWindow([](frmBudget& w, const QVariant& a) { w.addTransaction(a.toInt()); });
    ops[QStringLiteral("frmBudget.cmdEdit_Click")] =
        onWindow([](frmBudget& w, const QVariant&) { w.cmdEdit_Click(); });
    ops[QStringLiteral("frmBudget.cmdDelete_Click")] =
        onWindow([](frmBudget& w, const QVariant&) { w.cmdDelete_Click(); });
    ops[QStringLiteral("frmBudget.EditBudget")] =
        onWindow([](frmBudget& w, const QVariant&) { w.EditBudget(); });
    ops[QStringLiteral("frmBudget.ShowPrivateBudget")] =
        onWindow([](frmBudget& w, const QVariant&) { w.ShowPrivateBudget(); });
    // Here the argument is the position in the context menu, which mnuListitemRC turns into a
    // command.
    ops[QStringLiteral("frmBudget.mnuListitemRC")] =
        onWindow([](frmBudget& w, const QVariant& a) { w.mnuListitemRC(a.toInt()); });
    ops[QStringLiteral("frmBudget.Recalc1")] =
        onWindow([](frmBudget& w, const QVariant&) { w.Recalc1(); });
}

} // namespace kv
