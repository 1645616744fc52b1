/*
 * Builds and runs the transactions page: the filters, the month list and the two totals under it.
 * A filter control only emits filtersChanged; FillQuery hands out the filter state and ShowList
 * takes the rows, then fits the columns, sorts, places the totals and lays the list out. The flags
 * fillingCategories_, filterChangeByCode_ and stretching_ keep changes made by the page itself
 * from passing as the user's. SetupColumns sets the captions and starting widths that later fits
 * only widen.
 */
#include "budget/view/TransactionsPage.h"

#include "budget/records/BudgetFormat.h"
#include "budget/view/BudgetWidgets.h"
#include "budget/view/MonthCellDelegate.h"
#include "budget/view/MonthListModel.h"
#include "budget/view/MonthListView.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/ListColumns.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/MonthPicker.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/guards/ShownTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "storage/Session.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace kv {
namespace {

using budgetview::Colours;
using budgetview::NewButton;
using budgetview::NewLabel;
using budgetview::Px;
using budgetview::PxY;

// These are indexes into showCDBW_, in two pairs: 0 with 1 and 2 with 3. showCDBW_Click finds the
// other box of a pair by arithmetic, so neither the order nor the pairing can change alone.
constexpr int kCreditBox = 0;
constexpr int kDebitBox = 1;
constexpr int kPublicBox = 2;
constexpr int kPrivateBox = 3;

// The month list's columns: width in twips and caption message.
constexpr std::array<int, MonthColumn::Count> kWidths = {1080, 2400, 945,  945, 900, 570,
                                                         1200, 570,  1200, 0,   0,   0};
// The last three columns have the width 0, by which SetupColumns hides them, and share one caption
// message.
constexpr std::array<int, MonthColumn::Count> kCaptions = {340, 341, 342, 343, 344, 345,
                                                           346, 347, 348, 349, 349, 349};

// The list's style: where a cell holds text alone and shows as selected across its whole
// width (the list selects rows), the style's own layout gives the text the cell's rectangle
// whatever the text, and no check box or icon is drawn; this says so without laying the text
// out to measure it first.
class MonthCellStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override
    {
        const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        constexpr auto extras =
            QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator;
        // A cell with an icon or a check box, or one laid out right to left, fails this test and
        // gets the measured layout of the base style.
        if (cell && cell->showDecorationSelected && !(cell->features & extras) &&
            cell->direction == Qt::LeftToRight) {
            switch (element) {
            case SE_ItemViewItemText:
            case SE_ItemViewItemFocusRect:
                return cell->rect;
            case SE_ItemViewItemCheckIndicator:
            case SE_ItemViewItemDecoration:
                // An empty rectangle at the cell's corner leaves nothing to draw and takes no room
                // from the text.
                return QRect(cell->rect.topLeft(), QSize(0, 0));
            default:
                break;
            }
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }

    // The panel the list draws under each cell of a row fills a selected or an alternate row
    // alone; for any other the style would only work out its colours again, cell by cell.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // A cell that is selected, under the pointer, on an alternate row or given a background
        // brush of its own still needs the panel, so each of these must be ruled out before the
        // drawing is skipped.
        const auto* cell = qstyleoption_cast<const QStyleOptionViewItem*>(option);
        if (element == PE_PanelItemViewRow && cell &&
            !(cell->state & (State_Selected | State_MouseOver)) &&
            !(cell->features & QStyleOptionViewItem::Alternate) &&
            cell->backgroundBrush.style() == Qt::NoBrush)
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

TransactionsPage::TransactionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picOptions_0"));

    cboCategories_ = new QComboBox(this);
    cboCategories_->setObjectName(QStringLiteral("cboCategories"));
    cboCategories_->setMinimumWidth(Px(2505, this));
    QPushButton* cmdEditCat = NewButton(this, QStringLiteral("cmdEditCat"), QStringLiteral("..."));
    cmdEditCat->setFixedWidth(Px(315, this) + 10);

    showCDframe_ = new QGroupBox(this);
    showCDframe_->setObjectName(QStringLiteral("showCDframe"));
    showBWframe_ = new QGroupBox(this);
    showBWframe_->setObjectName(QStringLiteral("showBWframe"));
    for (int i = 0; i < 4; ++i) {
        auto* box = new QCheckBox(i < 2 ? showCDframe_ : showBWframe_);
        box->setObjectName(QStringLiteral("showCDBW_%1").arg(i));
        // Ticked before the signal is connected, so that building the page asks for no listing.
        box->setChecked(true);
        showCDBW_[static_cast<std::size_t>(i)] = box;
        connect(box, &QCheckBox::toggled, this, [this, i] { showCDBW_Click(i); });
    }
    for (QGroupBox* frame : {showCDframe_, showBWframe_}) {
        auto* row = new QHBoxLayout(frame);
        row->setContentsMargins(6, 2, 6, 2);
    }
    showCDframe_->layout()->addWidget(showCDBW_[kCreditBox]);
    showCDframe_->layout()->addWidget(showCDBW_[kDebitBox]);
    showBWframe_->layout()->addWidget(showCDBW_[kPublicBox]);
    showBWframe_->layout()->addWidget(showCDBW_[kPrivateBox]);

    for (int i = 0; i < 2; ++i) {
        QPushButton* add = NewButton(this, QStringLiteral("cmdAdd_%1").arg(i));
        add->setMinimumSize(Px(960, this), PxY(810, this));
        add->setStyleSheet(i == 0 ? QStringLiteral("QPushButton{color:#008000;font-weight:bold}")
                                  : QStringLiteral("QPushButton{color:#FF0000;font-weight:bold}"));
        cmdAdd_[static_cast<std::size_t>(i)] = add;
        // The request carries 1 for the first (green) button and 2 for the second (red) one.
        connect(add, &QPushButton::clicked, this, [this, i] { emit addRequested(i + 1); });
    }
    cmdDelete_ = NewButton(this, QStringLiteral("cmdDelete"));
    cmdEdit_ = NewButton(this, QStringLiteral("cmdEdit"));
    for (QPushButton* button : {cmdDelete_, cmdEdit_}) {
        button->setMinimumWidth(Px(1200, this));
        // The add buttons keep their places whether or not Edit and Delete show.
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }

    months_ = new MonthPicker(this, this);

    auto* filters = new QGridLayout;
    filters->addWidget(cboCategories_, 0, 0);
    filters->addWidget(cmdEditCat, 0, 1);
    filters->addWidget(months_, 1, 0, 1, 2);
    filters->addWidget(showCDframe_, 0, 2);
    filters->addWidget(showBWframe_, 1, 2);
    filters->setColumnStretch(3, 1);
    filters->addWidget(cmdAdd_[0], 0, 4, 2, 1);
    filters->addWidget(cmdAdd_[1], 0, 5, 2, 1);
    filters->addWidget(cmdDelete_, 1, 6, Qt::AlignBottom);
    filters->addWidget(cmdEdit_, 1, 7, Qt::AlignBottom);

    model_ = new MonthListModel(this);
    LV1_ = new MonthListView(this);
    LV1_->setObjectName(QStringLiteral("LV1"));
    LV1_->setModel(model_);
    cells_ = new MonthCellDelegate(LV1_);
    LV1_->setItemDelegate(cells_);
    // QProxyStyle takes ownership of its base style, so it gets a new instance made by name;
    // handing it the application's own style would have that style deleted with the list.
    // QWidget::setStyle takes no ownership, which is why the proxy is given the list as its
    // parent.
    auto* cellStyle = new MonthCellStyle(QStyleFactory::create(QApplication::style()->name()));
    cellStyle->setParent(LV1_);
    LV1_->setStyle(cellStyle);
    LV1_->setRootIsDecorated(false);
    LV1_->setUniformRowHeights(true);
    LV1_->setAllColumnsShowFocus(true);
    LV1_->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV1_->setSelectionMode(QAbstractItemView::SingleSelection);
    LV1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV1_->setContextMenuPolicy(Qt::CustomContextMenu);
    LV1_->header()->setSectionsClickable(true);
    // MonthListHeader switches moving and last-section stretching on in its constructor. Both go
    // off here, because StretchColumns shares out the widths and the columns stay in model order.
    LV1_->header()->setSectionsMovable(false);
    LV1_->header()->setStretchLastSection(false);
    // No column is marked as sorted until LV1_ColumnClick has sorted by one.
    LV1_->header()->setSortIndicatorShown(false);
    LV1_->setTextElideMode(Qt::ElideRight);
    ShowWholeTextInTips(LV1_);
    connect(LV1_->header(), &QHeaderView::sectionClicked, this, &TransactionsPage::LV1_ColumnClick);
    connect(LV1_->header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // The header reports the page's own width changes here too; stretching_ tells them apart.
        // A resize outside that flag counts as the user's: its width becomes the column's natural
        // width, and userSized_ takes the column out of the stretching.
        if (!stretching_ && column >= 0 && column < MonthColumn::Count) {
            naturalWidths_[static_cast<std::size_t>(column)] = width;
            userSized_[static_cast<std::size_t>(column)] = true;
        }
        PlaceMonthTotals();
    });
    connect(LV1_, &QTreeView::doubleClicked, this, [this] {
        if (model_->rowCount() > 0 && LV1_->currentIndex().isValid())
            emit editRequested();
    });
    connect(LV1_, &QWidget::customContextMenuRequested, this,
            &TransactionsPage::contextMenuRequested);
    // Both objects are watched because key presses arrive at the list itself, while the width left
    // for the columns changes with its viewport.
    LV1_->installEventFilter(this);
    LV1_->viewport()->installEventFilter(this);

    totalsRow_ = new QWidget(this);
    totalsRow_->setFixedHeight(PxY(240, this) + 4);
    const char* totalColours[2] = {"#00C000", "#FF0000"};
    for (int i = 0; i < 2; ++i) {
        QLabel* total = NewLabel(totalsRow_, QStringLiteral("lblSollHaben_%1").arg(i));
        total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        total->setStyleSheet(Colours(totalColours[i], "#FFFFFF"));
        lblSollHaben_[static_cast<std::size_t>(i)] = total;
    }

    auto* column = new QVBoxLayout(this);
    column->addLayout(filters);
    column->addWidget(LV1_, 1);
    column->addWidget(totalsRow_);

    // The combo box also reports changes of index while it is cleared, refilled or set by code;
    // the flag drops those.
    connect(cboCategories_, &QComboBox::currentIndexChanged, this, [this] {
        if (!fillingCategories_)
            cboCategories_Click();
    });
    connect(cmdEditCat, &QPushButton::clicked, this, &TransactionsPage::cmdEditCat_Click);
    connect(cmdEdit_, &QPushButton::clicked, this, &TransactionsPage::editRequested);
    connect(cmdDelete_, &QPushButton::clicked, this, &TransactionsPage::deleteRequested);
}

// Needs the captions of the add buttons to be set already, since it reads them to decide where
// they break.
void TransactionsPage::Load(const QDate& today)
{
    // The add buttons are tall and narrow: a caption wider than the button breaks into two
    // lines at its last blank ("Add" over "CREDIT"), as the design shows it.
    for (QPushButton* add : cmdAdd_) {
        // The style sheet draws the caption bold, so it is measured in bold; the font is a copy
        // and the button keeps its own.
        QFont bold = add->font();
        bold.setBold(true);
        const QString caption = add->text();
        const qsizetype blank = caption.lastIndexOf(QLatin1Char(' '));
        if (blank > 0 && QFontMetrics(bold).horizontalAdvance(caption) + 12 > add->minimumWidth())
            add->setText(caption.left(blank) + QLatin1Char('\n') + caption.mid(blank + 1));
    }
    // With today in 2025 the years run from 1900 to 2045.
    months_->SetYearRange(1900, today.year() + 20);
    months_->PlaceLists(QRect(Px(450, this), PxY(1065, this), Px(1140, this), PxY(1470, this)),
                        QRect(Px(1650, this), PxY(1065, this), Px(810, this), PxY(1470, this)));
    months_->SetDate(today);
}

// Lets go of the month in the same order as KeepListedRowsOnly: first what the view holds of the
// rows shown, then the rows, then the texts the cell delegate has laid out.
void TransactionsPage::Unload()
{
    ForgetShownEntries(LV1_);
    model_->Clear();
    cells_->ForgetTexts();
}

void TransactionsPage::KeepListedRowsOnly()
{
    // The list stays: what Qt kept of the rows it drew and showed goes before they do.
    ForgetShownEntries(LV1_);
    model_->KeepListedRowsOnly();
    cells_->ForgetTexts();
}

// --- Filters.

void TransactionsPage::ReloadCategories(std::uint8_t budget)
{
    // Kept for cmdEditCat_Click, which fills the combo box again for the same budget after the
    // editor closes.
    budget_ = budget;
    // Filling is muted, so no filtersChanged follows; a caller that wants the list to match the
    // new selection has to ask for it.
    fillingCategories_ = true;
    cboCategories_->clear();
    LoadCategoryCombo(cboCategories_, BudgetSectionCode, true, true, false, budget);
    fillingCategories_ = false;
}

int TransactionsPage::CategoryFilter() const
{
    // With no entries there is no selected id to read, so an empty combo box means all categories.
    if (cboCategories_->count() == 0)
        return AllCategoriesId;
    return GetSelectedCategoryId(cboCategories_);
}

// Reads the id and name pairs back from the combo box, in its order, so they are as current as the
// last ReloadCategories and include whatever extra entries that put in.
CategoryEntries TransactionsPage::Categories() const
{
    CategoryEntries entries;
    for (int i = 0; i < cboCategories_->count(); ++i)
        entries.emplace_back(cboCategories_->itemData(i).toInt(), cboCategories_->itemText(i));
    return entries;
}

void TransactionsPage::SelectFirstCategory()
{
    fillingCategories_ = true;
    cboCategories_->setCurrentIndex(0);
    fillingCategories_ = false;
}

void TransactionsPage::cboCategories_Click()
{
    emit filtersChanged();
}

// Runs the category editor and then puts the selection back. DialogState carries values both ways,
// the combo box stands empty while the editor is open, and the changes of index in between are
// muted, except where an unset selection is first moved to the first entry.
void TransactionsPage::cmdEditCat_Click()
{
    DialogState().CategorySection = BudgetSectionCode;
    // Zeroed before the editor opens, so that an id left from an earlier run is not mistaken for a
    // category added in this one.
    DialogState().NewCategoryId = 0;
    if (cboCategories_->currentIndex() < 0 && cboCategories_->count() > 0)
        cboCategories_->setCurrentIndex(0);
    // The id is remembered rather than the index, because the editor may add, remove or reorder
    // categories.
    int remembered = GetSelectedCategoryId(cboCategories_);
    fillingCategories_ = true;
    cboCategories_->clear();
    fillingCategories_ = false;
    DialogState().DialogResult = static_cast<int>(budget_);
    {
        // The inner block destroys the dialog before the combo box is filled again.
        frmEditCategories editor(this);
        ShowModalDialog(editor);
    }
    ReloadCategories(budget_);
    // A category just added wins over the one selected before.
    if (DialogState().NewCategoryId > 0)
        remembered = DialogState().NewCategoryId;
    const int index = ListIndexFromItemData(cboCategories_, remembered);
    fillingCategories_ = true;
    cboCategories_->setCurrentIndex(index);
    fillingCategories_ = false;
    // Called directly because the selection above was muted. It runs even when the same category
    // is selected again, since its entries may have been edited.
    cboCategories_Click();
}

void TransactionsPage::ResetFilters(bool privateBox, bool privateFrame)
{
    // Up to four boxes change here. The flag makes showCDBW_Click ignore them all, so no listing
    // is asked for and the rule that one box of a pair stays ticked does not step in between.
    filterChangeByCode_ = true;
    showCDBW_[kCreditBox]->setChecked(true);
    showCDBW_[kDebitBox]->setChecked(true);
    showCDBW_[kPublicBox]->setChecked(true);
    showCDBW_[kPrivateBox]->setChecked(privateBox);
    showBWframe_->setVisible(privateFrame);
    filterChangeByCode_ = false;
}

bool TransactionsPage::PrivateBoxTicked() const
{
    return showCDBW_[kPrivateBox]->isChecked();
}

// Not muted, unlike ResetFilters: a real change runs showCDBW_Click and so emits filtersChanged.
// Unticking the box while Public is off ticks Public again. Setting the state it already has does
// nothing.
void TransactionsPage::SetPrivateBox(bool ticked)
{
    showCDBW_[kPrivateBox]->setChecked(ticked);
}

bool TransactionsPage::PrivateFrameShown() const
{
    // isVisibleTo answers as if the window were on screen, so the result is usable before the
    // window is shown. It is false when the frame, or a widget between it and the window, has been
    // hidden.
    return showBWframe_->isVisibleTo(window());
}

void TransactionsPage::SetPrivateFrameShown(bool shown)
{
    showBWframe_->setVisible(shown);
}

// Keeps at least one box of each pair ticked, as a pair with both off could list nothing.
// Unticking box 3 while box 2 is off ticks box 5 - 3 = 2; for the first pair, box 0 gives 1 - 0 =
// 1. That setChecked runs this method again for the other box, which emits filtersChanged, so the
// outer call returns without emitting a second time.
void TransactionsPage::showCDBW_Click(int index)
{
    if (filterChangeByCode_ || index < 0 || index > 3)
        return;
    if (index <= kDebitBox) {
        if (!showCDBW_[kCreditBox]->isChecked() && !showCDBW_[kDebitBox]->isChecked()) {
            showCDBW_[static_cast<std::size_t>(1 - index)]->setChecked(true);
            return; // the other box's handler has listed with both boxes final
        }
    } else if (!showCDBW_[kPublicBox]->isChecked() && !showCDBW_[kPrivateBox]->isChecked()) {
        showCDBW_[static_cast<std::size_t>(5 - index)]->setChecked(true);
        return;
    }
    emit filtersChanged();
}

// Writes only the category and the four box states; the other fields of the query are left as the
// caller set them. A box counts by its tick even while its frame is hidden.
void TransactionsPage::FillQuery(MonthQuery& query) const
{
    query.CategoryFilter = CategoryFilter();
    query.Credit = showCDBW_[kCreditBox]->isChecked();
    query.Debit = showCDBW_[kDebitBox]->isChecked();
    query.Public = showCDBW_[kPublicBox]->isChecked();
    query.Private = showCDBW_[kPrivateBox]->isChecked();
}

// --- The list.

void TransactionsPage::SetupColumns(bool showPrivate)
{
    QStringList captions;
    for (const int message : kCaptions)
        captions << GetMessageText(message);
    model_->SetHeaders(captions);
    int sum = 0;
    // Hiding a column or setting its width makes the header report a resize. Without the flag
    // those would be recorded as widths chosen by the user.
    stretching_ = true;
    for (int column = 0; column < MonthColumn::Count; ++column) {
        int width = kWidths[static_cast<std::size_t>(column)];
        if (column == MonthColumn::Private && !showPrivate)
            width = 0;
        // A width of 0 stands for a hidden column, which then gets no pixel width at all.
        LV1_->setColumnHidden(column, width == 0);
        if (width > 0)
            LV1_->setColumnWidth(column, Px(width, this));
        sum += width;
    }
    // Cleared before StretchColumns is called below, which returns at once while the flag is set.
    stretching_ = false;
    // Widths the user dragged are forgotten here: every column starts again from its design.
    userSized_ = {};
    // In twips, not pixels. With the private column shown the widths add up to 9810, which gives
    // 10230.
    listWidth_ = sum + 420;
    for (int column = 0; column < MonthColumn::Count; ++column)
        naturalWidths_[static_cast<std::size_t>(column)] =
            LV1_->isColumnHidden(column) ? 0 : LV1_->columnWidth(column);
    StretchColumns();
}

// Shows a selection of a month's rows, either a new month or another filtering of the same one. It
// takes over its arguments and keeps the sorting last chosen.
void TransactionsPage::ShowList(std::shared_ptr<MonthRows> month, MonthSelection selection,
                                MonthListNames names)
{
    // The buttons follow the row count of the query, not the number of rows listed.
    SetEditButtonsShown(selection.QueryRowCount > 0);
    // The texts laid out for painting are the listed month's: another month's go with its rows.
    if (month.get() != model_->Month())
        cells_->ForgetTexts();
    // The month is moved from here, so the comparison with the model's month has to come before
    // this line.
    model_->SetRows(std::move(month), std::move(selection.Listed), std::move(names));
    // The totals come out of the same pass that measures the amounts, which saves walking the rows
    // a second time.
    const auto [credit, debit] = FitColumns();
    // New rows arrive in list order, so a sort chosen by an earlier click on a heading is applied
    // again at each fill.
    if (sorted_)
        model_->sort(lastSortKey_, sortOrder_);
    ShowMonthTotals(credit, debit);
    // Comes last, so that one layout covers both the fill and the sort.
    LV1_->LayOutRows();
}

void TransactionsPage::SetEditButtonsShown(bool shown)
{
    cmdEdit_->setVisible(shown);
    cmdDelete_->setVisible(shown);
}

std::optional<int> TransactionsPage::CurrentRow() const
{
    const QModelIndex current = LV1_->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    return current.row();
}

// The texts laid out for painting go along with the row, and the totals are summed again from the
// rows left. The columns keep the widths of the last fit.
void TransactionsPage::RemoveRow(int row)
{
    model_->RemoveRow(row);
    cells_->ForgetTexts();
    ShowMonthTotals();
}

void TransactionsPage::ShowMonthTotals()
{
    const auto [credit, debit] = model_->Totals();
    ShowMonthTotals(credit, debit);
}

void TransactionsPage::ShowMonthTotals(Currency credit, Currency debit)
{
    lblSollHaben_[0]->setText(MonthTotalText(credit));
    lblSollHaben_[1]->setText(MonthTotalText(debit));
    PlaceMonthTotals();
}

// Puts each total under its column, flush with the column's right edge. The labels are in no
// layout, so this has to run again after any change of the column widths, the page size or the
// texts.
void TransactionsPage::PlaceMonthTotals()
{
    QHeaderView* header = LV1_->header();
    // The left edge of the list's viewport in the coordinates of the totals row; the list and the
    // row share a parent, so their positions can be subtracted.
    const int x0 = LV1_->x() - totalsRow_->x() + LV1_->viewport()->x();
    const QFontMetrics metrics(lblSollHaben_[0]->font());
    for (int i = 0; i < 2; ++i) {
        const int column = MonthColumn::Credit + i;
        QLabel* total = lblSollHaben_[static_cast<std::size_t>(i)];
        // A label wider than its column grows to the left. A column at 300 that is 80 wide, with a
        // label of 100, puts the label at 300 + 80 - 100 = 280, and both end at 380.
        const int width = std::max({header->sectionSize(column), Px(960, this),
                                    metrics.horizontalAdvance(total->text()) + 8});
        total->setGeometry(x0 + header->sectionViewportPosition(column) +
                               header->sectionSize(column) - width,
                           1, width, totalsRow_->height() - 2);
    }
}

// Works out the width each visible column needs for its contents, shares out the list's width from
// that, and returns the credit and debit sums of the listed rows.
std::pair<Currency, Currency> TransactionsPage::FitColumns()
{
    // The designed widths are the least a column gets; wider headers and amounts widen it, so
    // that no date or amount is shown cut off.
    const QFontMetrics cells(LV1_->font());
    constexpr int padding = 14;
    std::array<Currency, 2> largest{};
    Currency credit, debit;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const BudgetTransaction& t = model_->Row(row);
        // Slot 0 is credit and slot 1 is debit, the order that column - 2 relies on further down.
        Currency& slot = largest[IsDebitKind(t.DCWB) ? 1 : 0];
        // Only one amount per column gets formatted and measured, however long the list. The
        // comparison ignores the sign, so -500 takes the place of 20.
        if (std::llabs(t.Amount.scaled) > std::llabs(slot.scaled))
            slot = t.Amount;
        AddToTotals(t, credit, debit);
    }
    const QFontMetrics totals(lblSollHaben_[0]->font());
    const auto totalsWidth = [&](Currency total) {
        return totals.horizontalAdvance(MonthTotalText(total)) + 8;
    };
    for (int column = 0; column < MonthColumn::Count; ++column) {
        if (LV1_->isColumnHidden(column))
            continue;
        int width = Px(kWidths[static_cast<std::size_t>(column)], this);
        width = std::max(width, CaptionWidth(column) + padding);
        // Dates are as wide as the locale's short form makes them; a two-digit day in a
        // December stands for the widest.
        if (column == MonthColumn::Date)
            width = std::max(width,
                             cells.horizontalAdvance(ShortDateText(QDate(2000, 12, 28))) + padding);
        if (column == MonthColumn::Credit || column == MonthColumn::Debit) {
            width = std::max(width, cells.horizontalAdvance(FormatGroupedAmount(
                                        largest[static_cast<std::size_t>(column - 2)])) +
                                        padding);
            // The month's total sits under its column, right-aligned with it: a total wider
            // than the column would reach over the credit total beside it and hide its digits.
            width = std::max(width, totalsWidth(column == MonthColumn::Credit ? credit : debit));
        }
        auto& natural = naturalWidths_[static_cast<std::size_t>(column)];
        // Natural widths only grow here, so a filter click that leaves smaller amounts does not
        // make the columns jump. A column that needs 90 but was dragged to 60 is back at 90 after
        // the next fill, while one dragged to 150 stays there. SetupColumns starts them afresh.
        natural = std::max(natural, width);
    }
    StretchColumns();
    return {credit, debit};
}

int TransactionsPage::CaptionWidth(int column)
{
    // Every fill and every resize of the list measures the captions, which change only with
    // the language or the font: measuring means shaping the text each time.
    const QFont font = LV1_->header()->font();
    if (!(font == captionFont_)) {
        captionWidths_.clear();
        captionFont_ = font;
    }
    // The cache is keyed by the caption's text and not by the column: after a change of language
    // the new captions are simply not found and get measured, and columns with the same caption
    // share one entry.
    const QString caption = model_->headerData(column, Qt::Horizontal).toString();
    if (const auto it = captionWidths_.constFind(caption); it != captionWidths_.cend())
        return *it;
    const int width = QFontMetrics(font).horizontalAdvance(caption);
    captionWidths_.insert(caption, width);
    return width;
}

void TransactionsPage::StretchColumns()
{
    // The list takes the width the window gives it. Dates, amounts and marks keep the width
    // they need; the text columns take what is left over, or give it up down to their headings,
    // so that no column is pushed out of sight.
    static constexpr std::array kTextColumns = {MonthColumn::Item, MonthColumn::Payment,
                                                MonthColumn::BizPartner, MonthColumn::Category};
    // Setting a width can change the viewport, for instance when a scroll bar comes or goes, and
    // the event filter would then call this method again from inside its own loop.
    if (stretching_)
        return;
    stretching_ = true;
    std::vector<ColumnClaim> claims;
    std::vector<int> shown;
    for (int column = 0; column < MonthColumn::Count; ++column) {
        if (LV1_->isColumnHidden(column))
            continue;
        const int needed = naturalWidths_[static_cast<std::size_t>(column)];
        // A text column the user has sized is treated like a date or an amount from then on, so
        // that stretching does not undo the chosen width.
        const bool text =
            std::find(kTextColumns.begin(), kTextColumns.end(), column) != kTextColumns.end() &&
            !userSized_[static_cast<std::size_t>(column)];
        const int heading = CaptionWidth(column) + 14;
        // A claim holds the width needed, the floor it may shrink to, and the designed width for a
        // text column or 0 for any other. The floor is the heading unless less is needed: a column
        // dragged to 60 under a heading of 80 has the floor 60.
        claims.push_back({needed, std::min(needed, heading),
                          text ? Px(kWidths[static_cast<std::size_t>(column)], this) : 0});
        // Hidden columns make no claim, so the position of a claim is not its column number; this
        // list leads from one to the other.
        shown.push_back(column);
    }
    // Until the window is shown the list has no width of its own: its columns take what they
    // need.
    int available = LV1_->viewport()->width();
    if (!LV1_->window()->isVisible()) {
        available = 0;
        for (const ColumnClaim& claim : claims)
            available += claim.Needed;
    }
    const std::vector<int> widths = FitColumnWidths(claims, available);
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (LV1_->columnWidth(shown[i]) != widths[i])
            LV1_->setColumnWidth(shown[i], widths[i]);
    stretching_ = false;
    // Needed even when no width was changed, since the header then reports no resize that would
    // place the totals.
    PlaceMonthTotals();
}

// Sorts by the clicked heading; another click on the same one turns the order round, and a
// different one starts in the order set for its key. The sort key can be another, hidden column,
// so the model sorts by the key while the arrow goes on the column clicked.
void TransactionsPage::LV1_ColumnClick(int column)
{
    // SortKeyOfColumn counts columns from 1, the header from 0.
    const int key = SortKeyOfColumn(column + 1);
    if (key == lastSortKey_) {
        sortOrder_ = sortOrder_ == Qt::DescendingOrder ? Qt::AscendingOrder : Qt::DescendingOrder;
    } else {
        lastSortKey_ = key;
        sortOrder_ = FirstSortOrder(key) == 0 ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
    sorted_ = true;
    // Sorting moves rows, so the selection is remembered by record id and looked up again
    // afterwards; -1 means no row was selected.
    const std::int32_t selected =
        LV1_->currentIndex().isValid() ? model_->Row(LV1_->currentIndex().row()).Key : -1;
    model_->sort(key, sortOrder_);
    LV1_->header()->setSortIndicatorShown(true);
    LV1_->header()->setSortIndicator(column, sortOrder_);
    if (selected >= 0)
        SelectRowOfKey(selected);
    LV1_->LayOutRows();
}

void TransactionsPage::SelectRowOfKey(std::int32_t key)
{
    if (model_->rowCount() == 0)
        return;
    // An id that is not listed, say because a filter leaves it out, gives -1, which becomes the
    // first row. The list is known not to be empty at this point, so row 0 exists.
    const int row = std::max(model_->RowOfKey(key), 0);
    const QModelIndex index = model_->index(row, 0);
    LV1_->setCurrentIndex(index);
    LV1_->scrollTo(index);
}

bool TransactionsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LV1_->viewport() && event->type() == QEvent::Resize)
        StretchColumns();
    // The keys of the buttons on the selected row: Enter or F2 edits it, Delete deletes it.
    if (watched == LV1_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries the keypad modifier, which is masked out so that it
        // works like Return. With Ctrl, Shift or Alt held the key goes on to the list unchanged.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool onRow = model_->rowCount() > 0 && LV1_->currentIndex().isValid();
        if (modifiers == Qt::NoModifier && onRow) {
            switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_F2:
                emit editRequested();
                // Returning true keeps the key from the list, which would otherwise act on it as
                // well.
                return true;
            case Qt::Key_Delete:
                emit deleteRequested();
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TransactionsPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceMonthTotals();
}

} // namespace kv
