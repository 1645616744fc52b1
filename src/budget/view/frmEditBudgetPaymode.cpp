/*
 * Lets a user change payment modes in memory and write them in one save. The constructor builds
 * and connects the widgets; the modes are read when the dialog is shown and go into editor_, which
 * holds the working copy. New, Rename, Move and Delete change editor_ and then have ShowModes
 * rebuild the list from it, so a row number is also an index into editor_.Modes(). OK checks the
 * names first and then applies editor_ to the database, unless loadError_ says that the reading
 * failed.
 */
#include "budget/view/frmEditBudgetPaymode.h"

#include "budget/records/BudgetRecords.h"
#include "budget/view/ListEditorSupport.h"
#include "shell/controls/ListHelpers.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/StorableText.h"
#include "shell/services/UiHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kv {
namespace {

constexpr int kSelectItemMessage = 18;
// Its text fills the second placeholder of the deletion question.
constexpr int kNotSpecifiedMessage = 371;

// The category editor's words do not fit here: the payment-mode editor speaks of payment modes.
const QString kNewTitle = QStringLiteral("New payment mode");
const QString kRenameTitle = QStringLiteral("Rename payment mode");
const QString kNamePrompt = QStringLiteral("Name of the payment mode:");

// The parent owns the button, so nothing here deletes it. Without a text it starts blank, as all
// but the two arrow buttons do.
QPushButton* NewDialogButton(QWidget* parent, const QString& name, const QString& text = QString())
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

// The text typed into the standard input box; empty after Cancel.
QString AskModeName(const QString& title, const QString& defaultText)
{
    // With no input box installed the question counts as cancelled.
    if (!UiHooks().InputBox)
        return QString();
    const std::optional<QString> answer = UiHooks().InputBox(kNamePrompt, title, defaultText);
    // Cancel and an empty answer both come back as an empty text, so callers cannot tell them
    // apart.
    return answer.value_or(QString());
}

} // namespace

frmEditBudgetPaymode::frmEditBudgetPaymode(QWidget* parent) : EditorFrame(parent)
{
    setObjectName(QStringLiteral("frmEditBudgetPaymode"));

    CatList_ = new QListWidget(this);
    CatList_->setObjectName(QStringLiteral("CatList"));
    CatList_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Kept as a member, unlike the other buttons, because Form_Activate gives it the focus.
    cmdNew_ = NewDialogButton(this, QStringLiteral("cmdNew"));
    auto* cmdRename = NewDialogButton(this, QStringLiteral("cmdRename"));
    auto* cmdDelete = NewDialogButton(this, QStringLiteral("cmdDelete"));
    auto* cmdMoveUp = NewDialogButton(this, QStringLiteral("cmdMove_0"), QString(QChar(0x25B2)));
    auto* cmdMoveDown = NewDialogButton(this, QStringLiteral("cmdMove_1"), QString(QChar(0x25BC)));
    auto* cmdOK = NewDialogButton(this, QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* cmdEsc = NewDialogButton(this, QStringLiteral("cmdEsc"));

    connect(cmdNew_, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    connect(cmdRename, &QPushButton::clicked, this, [this] { cmdRename_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdMoveUp, &QPushButton::clicked, this, [this] { cmdMove_Click(0); });
    connect(cmdMoveDown, &QPushButton::clicked, this, [this] { cmdMove_Click(1); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdEsc, &QPushButton::clicked, this, [this] { reject(); });

    auto* moves = new QHBoxLayout;
    moves->addWidget(cmdMoveUp);
    moves->addWidget(cmdMoveDown);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdNew_, cmdRename, cmdDelete})
        buttons->addWidget(button);
    buttons->addLayout(moves);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdEsc);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(CatList_, 1);
    layout->addLayout(buttons);
    resize(340, 280);
    // Comes last because the texts and the font are applied to widgets that must exist by then.
    Form_Load();
}

void frmEditBudgetPaymode::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
}

void frmEditBudgetPaymode::showEvent(QShowEvent* event)
{
    EditorFrame::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Loading again then would replace editor_ and lose the unsaved changes.
    if (!event->spontaneous())
        Form_Activate();
}

// Starts each showing from the stored list. A missing row and a DaoError both set loadError_,
// which keeps OK from saving; a count of 0 leaves loadError_ at 0, so the empty list can be filled
// and saved.
void frmEditBudgetPaymode::Form_Activate()
{
    PaymentModeList modes;
    loadError_ = 0;
    try {
        const int count = GetPaymentModes(Session().CurrentDatabase, CurrentBudgetUser(), modes);
        if (count == PaymentModesRowMissing)
            loadError_ = DaoErr::NoCurrentRecord;
        else if (count == 0)
            modes.clear(); // an unusable row: the user starts a list afresh
    } catch (const DaoError& error) {
        loadError_ = error.number();
    }
    if (loadError_ != 0) {
        modes.clear();
        ShowListFailure(loadError_);
    }
    // The new editor replaces the one of an earlier showing together with its changes. It must be
    // in place before ShowModes, which reads it.
    editor_ = PaymentModeEditor(std::move(modes));
    ShowModes(std::nullopt);
    // Reset here so that an id left by an earlier showing is not taken for a mode created in this
    // one.
    DialogState().NewCategoryId = 0;
    cmdNew_->setFocus();
}

// Adds the items in the order of Modes(), which keeps row i equal to index i. An index past the
// end selects nothing: with 3 modes, 2 selects the last one and 3 clears the selection.
void frmEditBudgetPaymode::ShowModes(std::optional<std::size_t> selected)
{
    CatList_->clear();
    for (const PaymentMode& mode : editor_.Modes()) {
        auto* item = new QListWidgetItem(mode.Name, CatList_);
        item->setData(ItemDataRole, static_cast<int>(mode.Id));
    }
    if (selected && *selected < static_cast<std::size_t>(CatList_->count()))
        CatList_->setCurrentRow(static_cast<int>(*selected));
    else
        CatList_->setCurrentRow(-1);
}

// Goes by the selection and not by the current row, since Qt can have a current row that is not
// selected.
std::optional<std::size_t> frmEditBudgetPaymode::SelectedIndex() const
{
    const QList<QListWidgetItem*> selected = CatList_->selectedItems();
    if (selected.isEmpty())
        return std::nullopt;
    return static_cast<std::size_t>(CatList_->row(selected.constFirst()));
}

void frmEditBudgetPaymode::cmdNew_Click()
{
    const QString name = AskModeName(kNewTitle, QString());
    if (name.isEmpty())
        return;
    // Read before ShowModes, because clearing the list also drops the selection.
    const std::optional<std::size_t> selected = SelectedIndex();
    const int id = editor_.Add(name);
    // Add reports a full list as the negated message number; any other result that is not positive
    // ends the command without a message.
    if (id == -MaxItemsMessage) {
        ShowOkMessage(GetMessageText(MaxItemsMessage));
        return;
    }
    if (id <= 0)
        return;
    ShowModes(selected);
    // Each further New overwrites this, so the id of the latest one remains.
    DialogState().NewCategoryId = id;
}

void frmEditBudgetPaymode::cmdRename_Click()
{
    const std::optional<std::size_t> selected = SelectedIndex();
    if (!selected) {
        ShowOkMessage(GetMessageText(kSelectItemMessage));
        return;
    }
    const QString name = AskModeName(kRenameTitle, editor_.Modes()[*selected].Name);
    // An empty answer is passed on as well; the list is redrawn only when Rename returns true.
    if (editor_.Rename(*selected, name))
        ShowModes(selected);
}

void frmEditBudgetPaymode::cmdMove_Click(int index)
{
    const std::optional<std::size_t> selected = SelectedIndex();
    if (!selected)
        return;
    // Index 1 means down and 0 means up. Move returns the new position, and selecting it lets
    // repeated clicks carry the same mode further; without a result the list stays as it is.
    if (const auto moved = editor_.Move(*selected, index == 1))
        ShowModes(moved);
}

void frmEditBudgetPaymode::cmdDelete_Click()
{
    const std::optional<std::size_t> selected = SelectedIndex();
    if (!selected)
        return;
    // Both values go into one arg call, which fills the placeholders in a single pass. A mode
    // named "%2" is therefore shown as typed, where chained calls would replace it.
    const QString question =
        QStringLiteral("Confirm deletion of the payment mode \"%1\". Its transactions will show "
                       "the payment mode <%2>.")
            .arg(editor_.Modes()[*selected].Name, GetMessageText(kNotSpecifiedMessage));
    if (!ConfirmLoss(question))
        return;
    // Nothing is selected afterwards, so a second click on Delete does nothing until the user
    // picks another mode.
    if (editor_.Remove(*selected))
        ShowModes(std::nullopt);
}

void frmEditBudgetPaymode::cmdOK_Click()
{
    DialogStateValues& state = DialogState();
    if (loadError_ != 0) {
        // What the list shows is not the stored list; saving it would lose modes.
        Discard();
        return;
    }
    // Must precede Apply, because the setters from AddStoredTexts can still change names in
    // editor_.
    if (!ConfirmStoredTexts())
        return;
    SetBusy(this, true);
    const int code =
        RunGuarded([&] { return editor_.Apply(Session().CurrentDatabase, CurrentBudgetUser()); });
    // The busy state ends before the result is looked at, so the failure message does not appear
    // under it.
    SetBusy(this, false);
    if (code != 0) {
        // Nothing was written; the changes stay in the list to try again or leave with Esc.
        ShowListFailure(code);
        return;
    }
    state.DialogCancelled = false;
    Accept();
}

void frmEditBudgetPaymode::AddStoredTexts(StorableTextCheck& check)
{
    for (std::size_t i = 0; i < editor_.Modes().size(); ++i) {
        // The lambdas capture the index by value and look the name up on each call, so they hold
        // no reference to the loop variable or to a mode. The setter changes the one list item
        // directly instead of calling ShowModes, which would delete every item and the selection.
        check.Entry([this, i] { return editor_.Modes()[i].Name; },
                    [this, i](const QString& name) {
                        editor_.Rename(i, name);
                        if (QListWidgetItem* item = CatList_->item(static_cast<int>(i)))
                            item->setText(name);
                    },
                    CatList_);
    }
}

void frmEditBudgetPaymode::Closing(bool accepted)
{
    DialogState().DialogCancelled = !accepted;
}

std::optional<int> frmEditBudgetPaymode::Result() const
{
    // Depends on how the dialog ended, so it has to be asked after closing; until OK has succeeded
    // there is no result.
    if (!Accepted())
        return std::nullopt;
    return editor_.NewCategoryId();
}

} // namespace kv
