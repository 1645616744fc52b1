/*
 * Ties the budget choice to two pages, one listing a month's transactions and one showing the
 * balance, and runs the commands that read and write records. Choosing a budget settles its PIN,
 * then fills the category filter, the filter boxes and the columns before the month and the
 * balance are read. Month listings pass through Recalc1 and balance figures through ShowBalance,
 * and both do nothing while budgetLocked_ is set. Adding and editing share transaction_: it is
 * filled first, shown in the dialog, stored, and then followed by the list. Database errors raised
 * inside Guarded end as a message.
 */
#include "budget/view/frmBudget.h"

#include "budget/records/BudgetRecords.h"
#include "budget/records/MonthList.h"
#include "budget/records/PeriodBalance.h"
#include "budget/records/TransactionRows.h"
#include "budget/view/BalancePage.h"
#include "budget/view/BudgetWidgets.h"
#include "budget/view/MonthListModel.h"
#include "budget/view/TransactionsPage.h"
#include "budget/view/frmEditBudgetNames.h"
#include "platform/DaoErrors.h"
#include "platform/DateTime.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/LongTexts.h"
#include "shell/controls/MonthPicker.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/UiHooks.h"
#include "storage/DateUnits.h"
#include "storage/Pin.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Users.h"
#include "texts/MessageTable.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>
#include <cstdint>
#include <string>

namespace kv {

using budgetview::NewButton;
using budgetview::NewLabel;
using budgetview::Px;

frmBudget::frmBudget(QWidget* parent, std::function<QDate()> today, BudgetWindowLinks links)
    : QWidget(parent), today_(std::move(today)), links_(std::move(links))
{
    // The clock has to be in place before BuildControls, which hands today_ to the balance page.
    if (!today_)
        today_ = [] { return kv::Today(); };
    // The style sheet set in BuildControls selects the window by this object name, so the two must
    // stay the same.
    setObjectName(QStringLiteral("frmBudget"));
    BuildControls();
    // The month kept for filter clicks holds rows the list does not show: they go with the
    // cache's rows, and the list keeps what it shows, as it did before the wipe.
    wipeName_ = "budget window " + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    RegisterSectionCacheWipe(wipeName_.c_str(), [this] {
        month_.Drop();
        transactions_->KeepListedRowsOnly();
    });
    Form_Load();
}

// The empty function replaces the wipe registered under this window's name, so that a later wipe
// cannot call into a destroyed window. Form_Unload may still use both pages here, because QWidget
// deletes its children only after this body has ended.
frmBudget::~frmBudget()
{
    RegisterSectionCacheWipe(wipeName_.c_str(), {});
    Form_Unload();
    WipeTransaction(transaction_);
}

QDate frmBudget::Today() const
{
    return today_();
}

QDate frmBudget::ShownMonthDate() const
{
    return transactions_->Months().Date();
}

int frmBudget::PeriodCode() const
{
    return balance_->PeriodCode();
}

MonthListModel* frmBudget::MonthModel() const
{
    return &transactions_->Model();
}

QComboBox& frmBudget::PaymentFilter() const
{
    return balance_->PaymentFilter();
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
    KeepDropDownWidth(cboBudget_);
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
    transactions_ = new TransactionsPage(pages);
    balance_ = new BalancePage(today_, pages);
    // Both pages share one grid cell and start hidden; tbsOptions_Click decides which of them is
    // seen.
    for (QWidget* page : {static_cast<QWidget*>(transactions_), static_cast<QWidget*>(balance_)}) {
        pageGrid->addWidget(page, 0, 0);
        page->hide();
    }

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(titleRow);
    outer->addWidget(tbsOptions_);
    outer->addWidget(pages, 1);

    // Qt sends activated only for a choice made by the user. Code that sets the index itself, as
    // LoadBudgetCombo and ShowSearchHit do, must call cboBudget_Click afterwards.
    connect(cboBudget_, &QComboBox::activated, this,
            [this] { Guarded([this] { cboBudget_Click(); }); });
    connect(cmdEditBudget, &QPushButton::clicked, this, &frmBudget::EditBudget);
    // QTabBar makes the first added tab current and signals it. Connecting after the tabs and
    // pages exist keeps tbsOptions_Click from running while the page pointers are still null.
    connect(tbsOptions_, &QTabBar::currentChanged, this, [this] { tbsOptions_Click(); });

    connect(transactions_, &TransactionsPage::filtersChanged, this,
            [this] { Guarded([this] { Recalc1(); }); });
    connect(transactions_, &TransactionsPage::addRequested, this, &frmBudget::addTransaction);
    connect(transactions_, &TransactionsPage::editRequested, this, &frmBudget::cmdEdit_Click);
    connect(transactions_, &TransactionsPage::deleteRequested, this, &frmBudget::cmdDelete_Click);
    connect(transactions_, &TransactionsPage::contextMenuRequested, this, &frmBudget::ShowItemMenu);
    connect(&transactions_->Months(), &MonthPicker::dateChosen, this,
            [this](const QDate& date) { ChangePeriod(date); });
    connect(balance_, &BalancePage::balanceChanged, this,
            [this] { Guarded([this] { ShowBalance(); }); });
}

// --- Load and unload.

void frmBudget::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(false);
    // Nothing is listed until cboBudget_Click has accepted a budget and cleared this flag.
    budgetLocked_ = true;

    const QDate today = Today();
    transactions_->Load(today);
    balance_->Load();

    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(true);
    if (links_.BudgetMenu)
        links_.BudgetMenu->menuAction()->setVisible(true);
    Guarded([this] { LoadBudgetCombo(Session().UserSettings.LastBudget); });
    // LoadBudgetCombo can end without reaching the tabs, when it finds no budget names or the
    // database reports an error. This call brings the pages and the Delete action into line with
    // the lock in those cases too.
    tbsOptions_Click();
}

void frmBudget::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

// Both closing and destroying the window come here, and unloaded_ lets only the first call do the
// work. The menu links are QPointers, so an action that was destroyed earlier tests as null.
void frmBudget::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    if (links_.BudgetShowPrivate)
        links_.BudgetShowPrivate->setVisible(false);
    balance_->Unload();
    month_.Drop();
    transactions_->Unload();
}

// Only DaoError is caught; other exceptions pass through. What the command did before the error
// stays done, and the caller carries on after the message. Calls may be nested: the inner one
// reports its error and the outer command continues, so a failed listing in ChangePeriod does not
// stop cboBudget_Click from showing the page.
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
    // The names are read into a local list first. With no names, or after an error, budgets_, the
    // combo box and the chosen budget stay as they were.
    BudgetNameList loaded;
    const int count = LoadBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), loaded);
    if (count <= 0)
        return;
    budgets_ = std::move(loaded);
    {
        // The combo box is filled in the order of budgets_, because cboBudget_Click uses the combo
        // index to look up the budget's definition. Signals are held back so that clearing and
        // filling do not look like a change of choice.
        const QSignalBlocker quiet(cboBudget_);
        cboBudget_->clear();
        for (const BudgetName& entry : budgets_)
            cboBudget_->addItem(entry.Name, static_cast<int>(entry.Number));
        cboBudget_->setCurrentIndex(ListIndexFromItemData(cboBudget_, static_cast<int>(budget)));
    }
    cboBudget_Click();
}

// Opens the budget selected in the combo box. With no selection, for instance when the remembered
// budget no longer exists, the first entry is taken.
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
    // The choice is taken over and remembered as the last budget before the PIN is asked. After a
    // refusal currentBudget_ therefore names the closed budget, and a caller must test
    // budgetLocked_ as well to know whether it is open.
    currentBudget_ = static_cast<std::uint8_t>(cboBudget_->itemData(i).toInt());
    budgetShowsPrivate_ = chosen.ShowPrivate;
    Session().UserSettings.LastBudget = currentBudget_;

    // A budget with a PIN asks once and is then remembered as verified, unless the user's option
    // demands the PIN at every access. In that case each run of this method asks again, including
    // the reload after the budget names were edited.
    if (chosen.RequestPin &&
        (!PinVerifiedBudgets()[currentBudget_] || Session().UserOptions.PINeveryaccess)) {
        if (CheckPin() < PinWrong) {
            PinVerifiedBudgets()[currentBudget_] = true;
        } else {
            // Setting the lock before tbsOptions_Click makes it hide both pages, so the previous
            // budget's rows do not stay in view.
            budgetLocked_ = true;
            tbsOptions_Click();
            return;
        }
    }
    // The lock must be open before ChangePeriod below, or Recalc1 would return without listing.
    budgetLocked_ = false;
    if (DialogState().ProgrammaticChange)
        return;
    Session().CurrentSection = BudgetSectionCode;
    // The order matters from here on: the month query reads the category filter and the boxes, and
    // the Budget menu's text depends on whether ResetFilters showed the private frame.
    transactions_->ReloadCategories(currentBudget_);
    transactions_->ResetFilters(chosen.ShowPrivate, chosen.ShowPrivate && Session().ShowPrivate);

    SetMainWindowPrivateControls(chosen.ShowPrivate);
    transactions_->SetupColumns(Session().ShowPrivate);
    ChangePeriod(Today());
    balance_->SetupColumns(SplitBalanceLayout());
    tbsOptions_Click();
    balance_->ResetPaymentFilter();
    balance_->ChoosePeriod(PeriodYearToDate);
}

void frmBudget::SetMainWindowPrivateControls(bool enabled)
{
    // The Lock button and the View menu's show/hide entry are the program's switch of private
    // records and mean here what they mean in every section: a budget's own switch is the
    // Budget menu's.
    if (links_.BudgetShowPrivate) {
        links_.BudgetShowPrivate->setVisible(enabled);
        links_.BudgetShowPrivate->setText(
            GetMessageText(transactions_->PrivateFrameShown() ? 273 : 272));
    }
}

// The editor is destroyed at the end of its block, before the names are read again. The reload
// goes through cboBudget_Click, so the filters are reset and the month returns to today's.
void frmBudget::EditBudget()
{
    if (!VerifyPassphrase(false))
        return;
    {
        frmEditBudgetNames editor(this);
        ShowModalDialog(editor);
    }
    Guarded([this] { LoadBudgetCombo(currentBudget_); });
}

// Hiding the private frame needs no passphrase, but showing it does; a refused passphrase changes
// nothing. Message 273 labels the menu entry while the frame is shown and 272 while it is hidden.
void frmBudget::ShowPrivateBudget()
{
    if (transactions_->PrivateFrameShown()) {
        transactions_->SetPrivateFrameShown(false);
        if (links_.BudgetShowPrivate)
            links_.BudgetShowPrivate->setText(GetMessageText(272));
    } else {
        if (!VerifyPassphrase(false))
            return;
        transactions_->SetPrivateFrameShown(true);
        if (links_.BudgetShowPrivate)
            links_.BudgetShowPrivate->setText(GetMessageText(273));
    }
    Guarded([this] {
        Recalc1();
        RefreshLV2();
    });
}

// Private records count as on only when both the budget's definition and the program's switch
// allow them. If the switch goes off while the box is ticked, clearing the box lists the month; if
// the box already matches, Recalc1 does it, so the month is listed once either way.
void frmBudget::PrivateRecordsSwitched()
{
    const bool on = budgetShowsPrivate_ && Session().ShowPrivate;
    Guarded([this, on] {
        // A change of the box runs its handler, which lists the month again.
        if (transactions_->PrivateBoxTicked() != on)
            transactions_->SetPrivateBox(on);
        else
            Recalc1();
        transactions_->SetPrivateFrameShown(transactions_->PrivateBoxTicked());
        RefreshLV2();
    });
}

void frmBudget::CoverRecords(TextSeal& seal)
{
    TakeFieldTexts(seal, TransactionFields, transaction_);
    // The key has to be read before Unload overwrites the listed rows. It stays empty when no row
    // was current, and then UncoverRecords selects none.
    coveredKey_.reset();
    const MonthListModel& model = transactions_->Model();
    if (const std::optional<int> current = transactions_->CurrentRow();
        current && *current < model.rowCount())
        coveredKey_ = model.Row(*current).Key;
    transactions_->Unload();
    month_.Drop();
}

void frmBudget::UncoverRecords()
{
    Guarded([this] {
        Recalc1();
        if (coveredKey_)
            transactions_->SelectRowOfKey(*coveredKey_);
    });
    // Cleared outside the guarded command, so the key is forgotten even when listing the month
    // failed.
    coveredKey_.reset();
}

// Tab 0 is the transactions page and tab 1 the balance page; while the budget is locked neither is
// visible. The Delete menu entry follows the tab alone, and cmdDelete_Click tests the lock itself.
void frmBudget::tbsOptions_Click()
{
    const int selected = tbsOptions_->currentIndex();
    transactions_->setVisible(selected == 0 && !budgetLocked_);
    balance_->setVisible(selected == 1 && !budgetLocked_);
    if (links_.BudgetDelete)
        links_.BudgetDelete->setEnabled(selected == 0);
    if (selected == 1 && !budgetLocked_)
        ColumnsResize2();
}

// --- Month list.

void frmBudget::Recalc1()
{
    if (budgetLocked_)
        return;
    QueryTransactions();
}

// Reads the shown month through month_, lets SelectMonthRows pick the rows that pass the filters,
// and hands rows, selection and display names to the page. It does not test the lock, so it is to
// be reached through Recalc1.
void frmBudget::QueryTransactions()
{
    MonthQuery query;
    query.Budget = currentBudget_;
    query.ShownMonthDate = ShownMonthDate();
    transactions_->FillQuery(query);
    query.ShowPrivate = Session().ShowPrivate;

    MonthListNames names;
    // The filter's entries come as text and id, while the list's names are kept as id and text.
    for (const auto& [text, id] : balance_->PaymentFilterEntries(true))
        names.PaymentModes.emplace_back(id, text);
    names.Categories = transactions_->Categories();

    // Without a result the selection gets a null pointer, which differs from an empty list of
    // known categories.
    const std::optional<std::vector<int>> known = ReadBudgetCategoryIds(currentBudget_);
    Database& db = Session().CurrentDatabase;
    std::shared_ptr<MonthRows> month = month_.Read(db, query);
    MonthSelection selection = SelectMonthRows(db, *month, query, known ? &*known : nullptr);
    // The rows are moved only here, after the selection has been made from them.
    transactions_->ShowList(std::move(month), std::move(selection), std::move(names));
}

// Without a date, or with an invalid one, the picker keeps its month and the call just lists it
// again. The date is set first because the query reads it back from the picker. The picker is
// disabled while the month is read; Guarded turns a database error into a message, so it is
// enabled again after one.
void frmBudget::ChangePeriod(std::optional<QDate> date)
{
    MonthPicker& months = transactions_->Months();
    months.SetDate(date && date->isValid() ? *date : months.Date());
    months.setEnabled(false);
    Guarded([this] { Recalc1(); });
    months.setEnabled(true);
}

void frmBudget::ShowSearchHit(std::uint8_t budget, const QDate& date, std::int32_t key)
{
    if (cboBudget_->currentIndex() < 0 || cboBudget_->currentData().toInt() != budget) {
        const int index = ListIndexFromItemData(cboBudget_, static_cast<int>(budget));
        if (index < 0)
            return;
        // Setting the index does not send activated, so the budget is opened by the explicit call.
        // That call moves the month to today's, which is why the hit's own date is set further
        // down.
        cboBudget_->setCurrentIndex(index);
        Guarded([this] { cboBudget_Click(); });
    }
    // A refused PIN leaves the budget closed: the hit is not shown.
    if (budgetLocked_ || currentBudget_ != budget)
        return;
    // A private hit would be missing from the list while the box is clear, so the box is ticked
    // before the month is listed. It is left alone when its frame is hidden.
    if (!transactions_->PrivateBoxTicked() && Session().ShowPrivate &&
        transactions_->PrivateFrameShown())
        transactions_->SetPrivateBox(true);
    ChangePeriod(date);
    transactions_->SelectRowOfKey(key);
}

void frmBudget::ShowItemMenu()
{
    if (!links_.ItemMenu || budgetLocked_)
        return;
    if (UiHooks().PopupMenu)
        UiHooks().PopupMenu(links_.ItemMenu);
}

// Entries 2 to 4 map to the kinds 0 to 2: entry 3, for example, gives kind 1 and adds a credit.
// Other indexes do nothing.
void frmBudget::mnuListitemRC(int index)
{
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

// --- Balance.

bool frmBudget::SplitBalanceLayout() const
{
    return budgetShowsPrivate_ && Session().ShowPrivate;
}

void frmBudget::ColumnsResize2()
{
    balance_->ColumnsResize2();
}

void frmBudget::ShowBalance()
{
    if (budgetLocked_)
        return;
    BalanceRequest request;
    request.Budget = currentBudget_;
    request.From = balance_->From();
    request.To = balance_->To();
    // The categories come from the transactions page, so its filter must have been loaded for this
    // budget before a balance is computed.
    request.Slots = BalanceSlotsFromCategories(transactions_->Categories());
    request.PayModeFilter = balance_->PayModeFilter();
    const BalanceResult balance = ComputeBalance(Session().CurrentDatabase, request);
    balance_->ShowBalance(balance, transactions_->PrivateBoxTicked(), SplitBalanceLayout());
}

// The columns are set up before the figures because both follow SplitBalanceLayout, and the
// figures must meet the matching columns.
void frmBudget::RefreshLV2()
{
    balance_->SetupColumns(SplitBalanceLayout());
    ShowBalance();
}

// --- Commands.

frmEditBudget::WindowLinks frmBudget::DialogLinks()
{
    frmEditBudget::WindowLinks links;
    links.Budget =
        cboBudget_->currentIndex() >= 0 ? cboBudget_->currentData().toInt() : currentBudget_;
    links.PaymentModes = balance_->PaymentFilterEntries(false);
    links.CategoriesEdited = [this] {
        transactions_->ReloadCategories(currentBudget_);
        transactions_->SelectFirstCategory();
        // The filter now reads all categories; the list and the balance follow it at once,
        // whether or not the transaction is then stored.
        Guarded([this] {
            Recalc1();
            ShowBalance();
        });
    };
    links.PaymentModesEdited = [this] {
        balance_->FillPaymentFilter();
        return balance_->PaymentFilterEntries(false);
    };
    return links;
}

bool frmBudget::Store(const TransactionEntry& entry)
{
    if (!ApplyEntry(entry, transaction_))
        return false;
    // A negative result is a message number with its sign turned: -100 would show message 100. The
    // false return keeps EditInDialog from running AfterStore.
    const int result = SaveTransaction(Session().CurrentDatabase, transaction_, currentBudget_);
    if (result < 0) {
        ShowOkMessage(GetMessageText(-result));
        return false;
    }
    return true;
}

// An empty presetKind means an existing transaction, which is stored whenever the dialog hands
// back a result. Any set value, even 0, means a new one. Store comes last in the condition, so
// nothing is written unless the tests before it pass.
void frmBudget::EditInDialog(std::optional<int> presetKind)
{
    frmEditBudget dialog(
        this, frmEditBudget::Input{EntryFromTransaction(transaction_), presetKind, DialogLinks()});
    ShowModalDialog(dialog);
    const std::optional<TransactionDialogResult> result = dialog.Result();
    // A new transaction is stored only when something was typed.
    if (result && (!presetKind || result->TextsChanged) && Store(result->Entry))
        AfterStore(transaction_);
    DialogState().RecordStored = false;
}

// Only the month is compared: with March shown, a payment dated 2 April moves the list to April,
// while one dated 20 March just lists March again. A private transaction is not selected while
// private records are hidden.
void frmBudget::AfterStore(const BudgetTransaction& stored)
{
    // The list follows the stored transaction into its month, so that it can be selected.
    if (FirstOfMonth(stored.DatePaid) != FirstOfMonth(ShownMonthDate()))
        ChangePeriod(stored.DatePaid);
    else
        Recalc1();
    if (!(stored.Private && !Session().ShowPrivate))
        transactions_->SelectRowOfKey(stored.Key);
    ShowBalance();
    // ShowList shows the buttons when the month has any row at all, even one the filters hide.
    // Here only listed rows count.
    transactions_->SetEditButtonsShown(transactions_->Model().rowCount() > 0);
}

void frmBudget::addTransaction(int kind)
{
    if (budgetLocked_)
        return;
    Guarded([this, kind] {
        // Replaces whatever transaction_ held with a fresh one for the current user, the filtered
        // category and today's date. The kind travels separately to the dialog.
        transaction_ =
            InitTransaction(CurrentBudgetUser().Number, transactions_->CategoryFilter(), Today());
        EditInDialog(kind);
    });
}

void frmBudget::cmdEdit_Click()
{
    if (budgetLocked_ || transactions_->Model().rowCount() == 0)
        return;
    const std::optional<int> current = transactions_->CurrentRow();
    if (!current) {
        ShowOkMessage(GetMessageText(100));
        return;
    }
    MonthListModel& model = transactions_->Model();
    bool numeric = false;
    // The key is read from the tag of the row's first cell as text; a tag that is not a number
    // ends the command before the database is asked.
    const std::int32_t key =
        model.data(model.index(*current, 0), ListViewTagRole).toString().toInt(&numeric);
    if (!numeric) {
        ShowOkMessage(GetMessageText(InvalidItemMessage));
        return;
    }
    Guarded([this, key] {
        switch (LoadTransaction(Session().CurrentDatabase, key, transaction_)) {
        case LoadResult::NotFound:
            // When the key is no longer found, the user gets the dialog for a new transaction with
            // neither credit nor debit preset.
            addTransaction(0);
            return;
        case LoadResult::OtherSection:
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
        EditInDialog(std::nullopt);
    });
}

void frmBudget::cmdDelete_Click()
{
    MonthListModel& model = transactions_->Model();
    if (budgetLocked_ || model.rowCount() == 0)
        return;
    const std::optional<int> current = transactions_->CurrentRow();
    if (!current) {
        ShowOkMessage(GetMessageText(100));
        return;
    }
    const int row = *current;
    const QString question =
        GetMessageText(25) + QStringLiteral(" \n\n   ") +
        model.index(row, MonthColumn::Item).data().toString() + QStringLiteral(" (") +
        model.index(row, MonthColumn::Date).data().toString() + QLatin1Char(')');
    // Cancel is the default answer, so pressing Enter by habit deletes nothing.
    if (Shell().ShowMessageWithDefault(question, MessageButtons::OkCancel, MessageIcon::Exclamation,
                                       MessageAnswer::Cancel) != MessageAnswer::Ok)
        return;
    const std::int32_t key = model.Row(row).Key;
    Guarded([&] {
        // The record is deleted before its row is removed. If the database refuses, the error
        // leaves the command here, and the list and balance stay as they were.
        DeleteTransaction(Session().CurrentDatabase, key);
        transactions_->RemoveRow(row);
        // The balance counted the deleted amount too; no shown total may outlive the row.
        ShowBalance();
    });
}

} // namespace kv
