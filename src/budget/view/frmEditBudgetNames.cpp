/*
 * Lets the user add, rename, flag and delete the budgets of the current user in a list with an
 * edit panel. The list rows are the working copy: the load fills them, the panel writes to one of
 * them, and EntriesToList turns them back into records for saving, deleting and the change test.
 * The button row and the panel take turns, and the list is disabled while the panel is open, so
 * the row being edited stays current. The list's OK saves all rows at once, while a confirmed
 * delete saves the list as it stands and closes the dialog.
 */
#include "budget/view/frmEditBudgetNames.h"

#include "budget/records/BudgetRecords.h"
#include "budget/view/ListEditorSupport.h"
#include "shell/controls/ListHelpers.h"
#include "shell/controls/TextLimit.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/StorableText.h"
#include "shell/services/Twips.h"
#include "storage/PayloadCodec.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {
namespace {

constexpr int kWarningMessage = 365; // "WARNING: all items of this budget ... Proceed?"
constexpr int kSureMessage = 366;    // "Are you absolutely sure?"
constexpr int kShowColumn = 0;       // the check box: Show Private
constexpr int kNameColumn = 1;
constexpr int kPinColumn = 2;
// Both what the cell shows and where the flag is kept: the PIN setting is read back by comparing
// the cell's text with this mark.
const QString kPinMark = QStringLiteral("X");

// Number 7 gives "k007". Three digits hold any value of the number's type, up to 255, and the
// leading letter is what EntryNumber drops again.
QString EntryKey(std::uint8_t number)
{
    return QStringLiteral("k%1").arg(number, 3, 10, QLatin1Char('0'));
}

// The number in an entry's key ("k007" -> 7).
std::uint8_t EntryNumber(const QTreeWidgetItem* entry)
{
    // toInt gives 0 for a text that is no number, so a row without a key would read as budget 0.
    return static_cast<std::uint8_t>(
        entry->data(kShowColumn, ListViewTagRole).toString().mid(1).toInt());
}

// The button gets no text here, only the object name, by which Form_Load also finds the three
// buttons it may have to disable.
QPushButton* NewNamesButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// As with the buttons, the texts come later. Form_Load looks up the first heading by its name to
// measure it.
QLabel* NewNamesLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

enum class KeyKind { Other, Enter, CtrlEnter, Esc };

// Sorts an event for the form's filter. Anything but a key press is Other, and so is Enter with
// Shift or Alt, which leaves those keys to the controls.
KeyKind KindOfKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return KeyKind::Other;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Enter on the numeric pad carries the keypad modifier. Without masking it, that key would
    // match neither Enter nor Ctrl+Enter.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        return KeyKind::Esc;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return KeyKind::Other;
    if (modifiers == Qt::ControlModifier)
        return KeyKind::CtrlEnter;
    return modifiers == Qt::NoModifier ? KeyKind::Enter : KeyKind::Other;
}

} // namespace

frmEditBudgetNames::frmEditBudgetNames(QWidget* parent) : EditorFrame(parent)
{
    setObjectName(QStringLiteral("frmEditBudgetNames"));

    // Each width is used twice, for the heading label and for the list column below it, so that
    // the two line up.
    const int showWidth = TwipsToPixelsX(600, this);
    const int nameWidth = TwipsToPixelsX(3000, this);
    const int pinWidth = TwipsToPixelsX(750, this);

    // The list's own headers are hidden; these labels stand above its columns.
    auto* headings = new QHBoxLayout;
    // A gap between the labels would shift the later headings away from their columns.
    headings->setSpacing(0);
    QLabel* labShow = NewNamesLabel(this, "labLV_0");
    QLabel* labName = NewNamesLabel(this, "labLV_3");
    QLabel* labPin = NewNamesLabel(this, "labLV_2");
    labShow->setFixedWidth(showWidth);
    labName->setFixedWidth(nameWidth);
    labPin->setFixedWidth(pinWidth);
    labPin->setAlignment(Qt::AlignCenter);
    labShow->setWordWrap(true);
    headings->addWidget(labShow);
    headings->addWidget(labName);
    headings->addWidget(labPin);
    headings->addStretch(1);

    LV1_ = new QTreeWidget(this);
    LV1_->setObjectName(QStringLiteral("LV1"));
    LV1_->setColumnCount(3);
    LV1_->setHeaderLabels(
        {QStringLiteral("Show Priv"), QStringLiteral("Budget Name"), QStringLiteral("PIN")});
    LV1_->setHeaderHidden(true);
    LV1_->setRootIsDecorated(false);
    LV1_->setItemsExpandable(false);
    LV1_->setSelectionMode(QAbstractItemView::SingleSelection);
    LV1_->setColumnWidth(kShowColumn, showWidth);
    LV1_->setColumnWidth(kNameColumn, nameWidth);
    LV1_->setColumnWidth(kPinColumn, pinWidth);
    LV1_->setMinimumWidth(showWidth + nameWidth + pinWidth + 24);

    picButtons_ = new QWidget(this);
    picButtons_->setObjectName(QStringLiteral("picButtons"));
    auto* cmdNew = NewNamesButton(picButtons_, "cmdNew");
    auto* cmdEdit = NewNamesButton(picButtons_, "cmdEdit");
    auto* cmdDelete = NewNamesButton(picButtons_, "cmdDelete");
    auto* cmdOK = NewNamesButton(picButtons_, "cmdOK");
    cmdOK->setDefault(true);
    auto* cmdEsc = NewNamesButton(picButtons_, "cmdEsc");
    auto* buttonRow = new QHBoxLayout(picButtons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    for (QPushButton* button : {cmdNew, cmdEdit, cmdDelete})
        buttonRow->addWidget(button);
    buttonRow->addStretch(1);
    buttonRow->addWidget(cmdOK);
    buttonRow->addWidget(cmdEsc);

    picEdit_ = new QWidget(this);
    picEdit_->setObjectName(QStringLiteral("picEdit"));
    QLabel* labBudgetName = NewNamesLabel(picEdit_, "labBudgetName");
    txtBudgetName_ = new QLineEdit(picEdit_);
    txtBudgetName_->setObjectName(QStringLiteral("txtBudgetName"));
    // The list row keeps a name of any length; the box takes what a record's text keeps.
    LimitText(txtBudgetName_, MaxTextLength);
    labBudgetName->setBuddy(txtBudgetName_);
    chkShowPrivate_ = new QCheckBox(picEdit_);
    chkShowPrivate_->setObjectName(QStringLiteral("chkShowPrivate"));
    chkRequestPIN_ = new QCheckBox(picEdit_);
    chkRequestPIN_->setObjectName(QStringLiteral("chkRequestPIN"));
    auto* cmdOK_Edit = NewNamesButton(picEdit_, "cmdOK_Edit");
    auto* cmdEsc_Edit = NewNamesButton(picEdit_, "cmdEsc_Edit");
    auto* panel = new QGridLayout(picEdit_);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->addWidget(labBudgetName, 0, 0);
    panel->addWidget(txtBudgetName_, 0, 1, 1, 3);
    panel->addWidget(chkShowPrivate_, 1, 1);
    panel->addWidget(chkRequestPIN_, 1, 2);
    panel->addWidget(cmdOK_Edit, 2, 2);
    panel->addWidget(cmdEsc_Edit, 2, 3);
    // The dialog opens with the button row. PanelOpen reads this hidden state, so no separate flag
    // has to be kept in step with it.
    picEdit_->hide();

    connect(cmdNew, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    connect(cmdEdit, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    // This button stands for the list alone and calls the list's OK directly, whereas cmdOK_Click
    // chooses between panel and list.
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOKList_Click(); });
    connect(cmdEsc, &QPushButton::clicked, this, [this] { reject(); });
    connect(cmdOK_Edit, &QPushButton::clicked, this, [this] { cmdOK_Edit_Click(); });
    connect(cmdEsc_Edit, &QPushButton::clicked, this, [this] { cmdEsc_Edit_Click(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(headings);
    layout->addWidget(LV1_, 1);
    layout->addWidget(picButtons_);
    layout->addWidget(picEdit_);
    // The panel's name goes into the list; the list's names are what is stored.
    StoresNoText(txtBudgetName_);

    // The form sees keys before its controls.
    installEventFilter(this);
    // Keys go to the control that has the focus, so a filter on the form alone would miss them.
    // Only children that exist at this point are covered, so this has to come after all controls
    // are made.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    Form_Load();
}

// Texts and font come first because the heading is measured with them. If the load fails, the list
// stays empty, the three editing buttons are disabled and loadError_ keeps the code, which later
// stops OK from saving.
void frmEditBudgetNames::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    // The "Show Private" heading wraps to its words; its column is as wide as the widest of
    // them and a gap, so that it stands apart from the names' heading.
    if (auto* labShow = findChild<QLabel*>(QStringLiteral("labLV_0"))) {
        const QFontMetrics metrics = labShow->fontMetrics();
        int widest = 0;
        for (const QString& word : labShow->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        // With a label 40 wide, a widest word of 50 and an average character of 6, the width
        // becomes max(40, 50 + 6 + 4) = 60.
        const int width = std::max(labShow->width(), widest + metrics.averageCharWidth() + 4);
        if (width > labShow->width()) {
            // The list's minimum width grows by the same amount, 20 in that example, so the name
            // and PIN columns keep their room.
            const int grown = width - labShow->width();
            labShow->setFixedWidth(width);
            LV1_->setColumnWidth(kShowColumn, width);
            LV1_->setMinimumWidth(LV1_->minimumWidth() + grown);
        }
    }
    DialogState().DialogCancelled = false;
    LV1_->clear();

    BudgetNameList budgets;
    int count = 0;
    loadError_ = 0;
    try {
        // A missing row comes back as a special count and not as an exception. It is turned into
        // an error code so that both kinds of failure take the same path below.
        count = LoadBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), budgets);
        if (count == BudgetNamesRowMissing)
            loadError_ = DaoErr::NoCurrentRecord;
    } catch (const DaoError& error) {
        loadError_ = error.number();
    }
    // A load that worked but found no budgets is kept apart from one that failed: the first may be
    // edited and saved, the second may not.
    loadedEmpty_ = loadError_ == 0 && count == 0;
    if (loadError_ != 0) {
        ShowListFailure(loadError_);
        for (const char* name : {"cmdNew", "cmdEdit", "cmdDelete"})
            findChild<QPushButton*>(QLatin1String(name))->setEnabled(false);
        return;
    }
    if (count > 0)
        for (const BudgetName& budget : budgets)
            AddEntry(budget);
    // Taken from the rows and not from the loaded records, so that ValuesChanged later compares
    // two lists made by the same conversion.
    loaded_ = EntriesToList();
}

// The list owns the new row, since it is passed as the parent. The budget's number is kept as a
// key in the row's data, out of the user's sight.
QTreeWidgetItem* frmEditBudgetNames::AddEntry(const BudgetName& budget)
{
    auto* entry = new QTreeWidgetItem(LV1_);
    entry->setData(kShowColumn, ListViewTagRole, EntryKey(budget.Number));
    // Makes Show Private switchable in the list itself, without the panel; EntriesToList picks up
    // the new state.
    entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
    entry->setTextAlignment(kPinColumn, Qt::AlignCenter);
    SetEntry(entry, budget.Name, budget.ShowPrivate, budget.RequestPin);
    return entry;
}

// Writes the visible values only. The key with the number is left alone, so a renamed budget keeps
// its number.
void frmEditBudgetNames::SetEntry(QTreeWidgetItem* entry, const QString& name, bool showPrivate,
                                  bool requestPin)
{
    entry->setText(kShowColumn, QString());
    entry->setText(kNameColumn, name);
    entry->setText(kPinColumn, requestPin ? kPinMark : QString());
    entry->setCheckState(kShowColumn, showPrivate ? Qt::Checked : Qt::Unchecked);
}

// The rows are the only store of the edited values, so the number is read from the key, Show
// Private from the check state and the PIN request from the mark. The records come in row order.
BudgetNameList frmEditBudgetNames::EntriesToList() const
{
    BudgetNameList budgets;
    for (int i = 0; i < LV1_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* entry = LV1_->topLevelItem(i);
        budgets.push_back({EntryNumber(entry), entry->text(kNameColumn),
                           entry->checkState(kShowColumn) == Qt::Checked,
                           entry->text(kPinColumn) == kPinMark});
    }
    return budgets;
}

bool frmEditBudgetNames::PanelOpen() const
{
    // isHidden tells only whether the panel itself was hidden, while isVisible would also be false
    // when the dialog is not on the screen.
    return !picEdit_->isHidden();
}

// The caller fills the boxes first, because their contents are recorded here for PanelChanged. The
// 0 stands in the number's place and is not compared.
void frmEditBudgetNames::OpenPanel()
{
    panelOpenedWith_ = {0, txtBudgetName_->text(), chkShowPrivate_->isChecked(),
                        chkRequestPIN_->isChecked()};
    picButtons_->hide();
    picEdit_->show();
    // Keeps the user from choosing another row, since cmdOK_Edit_Click writes to the row that is
    // current when it runs.
    LV1_->setEnabled(false);
    txtBudgetName_->setFocus();
}

// Neither applies nor asks: the callers have done that by now.
void frmEditBudgetNames::ClosePanel()
{
    picEdit_->hide();
    picButtons_->show();
    // Enabled before it is given the focus, which a disabled widget cannot take.
    LV1_->setEnabled(true);
    LV1_->setFocus();
}

// No row is made yet. It comes with the panel's OK, so leaving the panel with Esc has nothing to
// undo in the list.
void frmEditBudgetNames::cmdNew_Click()
{
    if (LV1_->topLevelItemCount() >= MaxBudgets) {
        ShowOkMessage(GetMessageText(MaxBudgetsMessage));
        return;
    }
    txtBudgetName_->clear();
    chkShowPrivate_->setChecked(true);
    chkRequestPIN_->setChecked(false);
    // Tells cmdOK_Edit_Click to add a row; cmdEdit_Click clears the flag so that the current row
    // is changed instead.
    AddingBudget = true;
    OpenPanel();
}

void frmEditBudgetNames::cmdEdit_Click()
{
    QTreeWidgetItem* entry = LV1_->currentItem();
    // A row can be current without being selected, and the user would then see no row marked for
    // editing.
    if (!entry || !entry->isSelected())
        return;
    txtBudgetName_->setText(entry->text(kNameColumn));
    chkShowPrivate_->setChecked(entry->checkState(kShowColumn) == Qt::Checked);
    chkRequestPIN_->setChecked(entry->text(kPinColumn) == kPinMark);
    AddingBudget = false;
    OpenPanel();
}

void frmEditBudgetNames::cmdOK_Edit_Click()
{
    // A character the file cannot keep is named while the name is still in its box.
    if (!StorableTextCheck().Box(txtBudgetName_).Confirm())
        return;
    // Read after the check, so that it is the text the check let through. An empty name adds and
    // changes nothing; the panel just closes.
    const QString name = txtBudgetName_->text();
    QTreeWidgetItem* entry = nullptr;
    if (!name.isEmpty()) {
        if (AddingBudget) {
            std::bitset<MaxBudgets> taken;
            RunGuarded([&] {
                taken = BudgetNumbersWithRows(Session().CurrentDatabase);
                return 0;
            });
            // Both the numbers in the list and those that still have rows in the database are
            // passed, so that a new budget does not take over the rows of another.
            if (const auto number = FirstFreeBudgetNumber(EntriesToList(), taken))
                entry = AddEntry({*number, name, true, false});
        } else {
            entry = LV1_->currentItem();
        }
    }
    // For a new row this replaces the two flags AddEntry was given with what the boxes say.
    if (entry)
        SetEntry(entry, name, chkShowPrivate_->isChecked(), chkRequestPIN_->isChecked());
    // Closing enables the list again before the row is made current.
    ClosePanel();
    if (entry)
        LV1_->setCurrentItem(entry);
}

// An unchanged panel closes without a question. If the user declines to discard, it stays open
// with its contents.
void frmEditBudgetNames::cmdEsc_Edit_Click()
{
    // The panel's typed name goes only after the one question.
    if (PanelChanged() && !ConfirmDiscard(txtBudgetName_->text()))
        return;
    ClosePanel();
}

// A closed panel does not count, because its boxes still hold what they were last used for.
bool frmEditBudgetNames::PanelChanged() const
{
    return PanelOpen() && (txtBudgetName_->text() != panelOpenedWith_.Name ||
                           chkShowPrivate_->isChecked() != panelOpenedWith_.ShowPrivate ||
                           chkRequestPIN_->isChecked() != panelOpenedWith_.RequestPin);
}

// Deletes the selected budget after two questions and then closes the dialog. The primary budget
// is refused before any question is asked.
void frmEditBudgetNames::cmdDelete_Click()
{
    QTreeWidgetItem* entry = LV1_->currentItem();
    if (!entry || !entry->isSelected())
        return;
    // Read while the row still exists; it tells DeleteBudget which budget is meant.
    const std::uint8_t number = EntryNumber(entry);
    if (number == PrimaryBudget) {
        ShowOkMessage(GetMessageText(PrimaryBudgetMessage));
        return;
    }
    const QString what = QLatin1Char('"') + entry->text(kNameColumn) + QLatin1Char('"');
    // Both questions must be confirmed, and declining the first skips the second.
    if (!ConfirmLoss(GetMessageText(kWarningMessage), what, MessageButtons::YesNo,
                     MessageIcon::Exclamation) ||
        !ConfirmLoss(GetMessageText(kSureMessage), what, MessageButtons::YesNo,
                     MessageIcon::Question))
        return;

    // The list is saved as it stands, with the changes made earlier in this visit.
    BudgetNameList budgets = EntriesToList();
    SetBusy(this, true);
    // The row is still in the list handed over; number marks the one to delete. The failure comes
    // back as a code, so the busy state is ended before it is shown.
    const int code = RunGuarded([&] {
        return DeleteBudget(Session().CurrentDatabase, CurrentBudgetUser(), number, budgets);
    });
    SetBusy(this, false);
    if (code != 0) {
        // Nothing was deleted or saved.
        ShowListFailure(code);
        return;
    }
    // Deleting the item also takes it out of the list. It happens only after the database call
    // succeeded, so a failure leaves the row in place.
    delete entry;
    Accept();
}

// Acts on the part that is open: with the panel open it applies the panel and the dialog stays,
// otherwise it saves the list.
void frmEditBudgetNames::cmdOK_Click()
{
    if (PanelOpen())
        cmdOK_Edit_Click();
    else
        cmdOKList_Click();
}

void frmEditBudgetNames::cmdOKList_Click()
{
    if (loadError_ != 0) {
        // What the list shows is not the stored list; saving it would lose budgets.
        Discard();
        return;
    }
    // Asked before the rows are read, because the check is given a setter that can rewrite a name
    // in its row.
    if (!ConfirmStoredTexts())
        return;
    const BudgetNameList budgets = EntriesToList();
    // When no budgets were stored and none were added there is nothing to write, and the dialog
    // closes as accepted without a save.
    if (!(loadedEmpty_ && budgets.empty())) {
        const int code = RunGuarded([&] {
            return SaveBudgetNames(Session().CurrentDatabase, CurrentBudgetUser(), budgets);
        });
        if (code != 0) {
            // Nothing was written; the changes stay to try again or leave with Esc.
            ShowListFailure(code);
            return;
        }
    }
    Accept();
}

// Esc goes back one step at a time, first out of the panel and then out of the dialog.
void frmEditBudgetNames::EscapePressed()
{
    if (PanelOpen())
        cmdEsc_Edit_Click();
    else
        reject();
}

bool frmEditBudgetNames::ValuesChanged() const
{
    // The rows are compared by value, so a name changed and changed back is no change. The panel
    // is asked separately, because its contents are not in the rows until they are applied.
    return IsChanged() || EntriesToList() != loaded_ || PanelChanged();
}

// Offers each name with a way to read it and a way to write it back. The functions hold a plain
// pointer to the row, so the rows must stay in the list while the check is in use.
void frmEditBudgetNames::AddStoredTexts(StorableTextCheck& check)
{
    for (int i = 0; i < LV1_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* entry = LV1_->topLevelItem(i);
        check.Entry([entry] { return entry->text(kNameColumn); },
                    [entry](const QString& name) { entry->setText(kNameColumn, name); }, LV1_);
    }
}

void frmEditBudgetNames::Closing(bool accepted)
{
    // Accepted covers a saved list and a deleted budget alike; a list that failed to load is left
    // through Discard instead.
    DialogState().DialogCancelled = !accepted;
}

bool frmEditBudgetNames::eventFilter(QObject* watched, QEvent* event)
{
    switch (KindOfKey(event)) {
    case KeyKind::CtrlEnter:
    case KeyKind::Esc:
        // The editor frame's keys.
        break;
    case KeyKind::Enter:
        // In the panel, Enter applies it unless a button has the focus (which Enter presses).
        if (PanelOpen() && !qobject_cast<QPushButton*>(watched)) {
            // The key is used up here, so neither the name box nor the dialog acts on the same
            // Enter again.
            cmdOK_Edit_Click();
            return true;
        }
        break;
    case KeyKind::Other:
        break;
    }
    return EditorFrame::eventFilter(watched, event);
}

} // namespace kv
