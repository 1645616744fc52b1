/*
 * Edits the categories of one section as rows of a list, each with its name as text and its id
 * under ItemDataRole. The section arrives in the shared DialogState, and showing the dialog loads
 * the list. New, Rename and Delete change the rows alone; cmdOK_Click stores the list in one go
 * with SaveCategoryList. What happened goes back through DialogState: the id last added, a flag
 * for a deletion and whether the dialog was cancelled.
 */
#include "shell/dialogs/frmEditCategories.h"

#include "platform/DaoErrors.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/Controls.h"
#include "shell/controls/ListHelpers.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/StorableText.h"
#include "shell/services/UiHooks.h"
#include "storage/Categories.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <vector>

namespace kv {
namespace {

// The name typed into the prompt, cleaned; empty after Cancel.
QString AskCategoryName(int titleMessage, const QString& defaultText)
{
    // A missing input hook counts as Cancel. A name of which cleaning leaves nothing also comes
    // back empty, and the callers then change nothing.
    if (!UiHooks().InputBox)
        return QString();
    const std::optional<QString> answer =
        UiHooks().InputBox(QString(), GetMessageText(titleMessage), defaultText);
    return answer ? CleanCategoryName(*answer) : QString();
}

// A failure code: a negative message number, or an engine error's number.
void ShowFailure(int code)
{
    // A code of -19 shows message 19. A code of 3022 shows message 206 followed by 3022 and, on
    // the next line, the engine's own text.
    if (code < 0)
        ShowOkMessage(GetMessageText(-code));
    else
        ShowOkMessage(GetMessageText(206) + QLatin1Char(' ') + QString::number(code) +
                      QLatin1Char('\n') + DaoErrorText(code));
}

constexpr int kAddressSection = 11;

// The rows of the section (of the budget, for the budget section) filed under the category: a
// row's category column, and for the address book also its list of ids. Every owner's rows
// count, as the section's lists show them.
std::int64_t RecordsFiledUnder(int section, std::optional<int> budget, int id)
{
    Database& db = Session().CurrentDatabase;
    QString sql = QStringLiteral("SELECT fG1, fT5 FROM tt WHERE fSec=?");
    DbParams params{DbValue(static_cast<std::int64_t>(section))};
    if (budget) {
        sql += QStringLiteral(" And fSub=?");
        params.push_back(DbValue(static_cast<std::int64_t>(*budget)));
    }
    const QString idText = QString::number(id);
    std::int64_t count = 0;
    Recordset rs =
        db.OpenRecordset(sql + QStringLiteral(" WITH OWNERACCESS OPTION;"), dbOpenSnapshot, params);
    for (; !rs.Eof(); rs.MoveNext()) {
        // A row counts once even when both places name the category: a column of 4 with the list
        // "4 7" adds one for id 4.
        bool filed = rs.Value(0).AsInteger() == id;
        // The list is split at its blanks and compared id by id. In "12 31", a plain text search
        // for 1 would find a match where the category is not listed.
        if (!filed && section == kAddressSection && !rs.Value(1).IsNull())
            filed =
                rs.Value(1).AsText().split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(idText);
        if (filed)
            ++count;
    }
    return count;
}

} // namespace

frmEditCategories::frmEditCategories(QWidget* parent) : EditorFrame(parent)
{
    setObjectName(QStringLiteral("frmEditCategories"));

    CatList_ = new QListWidget(this);
    CatList_->setObjectName(QStringLiteral("CatList"));
    CatList_->setSelectionMode(QAbstractItemView::SingleSelection);
    cmdNew_ = NewButton(this, "cmdNew");
    auto* cmdRename = NewButton(this, "cmdRename");
    auto* cmdDelete = NewButton(this, "cmdDelete");
    cmdOK_ = NewButton(this, "cmdOK");
    cmdOK_->setDefault(true);
    auto* cmdEsc = NewButton(this, "cmdEsc");

    connect(cmdNew_, &QPushButton::clicked, this, [this] { cmdNew_Click(); });
    connect(cmdRename, &QPushButton::clicked, this, [this] { cmdRename_Click(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdOK_, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdEsc, &QPushButton::clicked, this, [this] { reject(); });

    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {cmdNew_, cmdRename, cmdDelete})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdEsc);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(CatList_, 1);
    layout->addLayout(buttons);
    resize(340, 260);
    // Only texts and font are set at construction; the categories wait for the first show, when
    // Form_Activate reads the section from DialogState.
    Form_Load();
}

void frmEditCategories::Form_Load()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
}

void frmEditCategories::showEvent(QShowEvent* event)
{
    EditorFrame::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored.
    // Loading again then would throw away edits not yet saved.
    if (!event->spontaneous())
        Form_Activate();
}

void frmEditCategories::Form_Activate()
{
    DialogStateValues& state = DialogState();
    CatList_->clear();
    loadError_ = 0;
    std::optional<int> budget;
    if (state.CategorySection == BudgetSectionCode) {
        // Budget categories belong to one budget, whose id comes from DialogResult. Without an id
        // nothing is loaded, and the error kept here makes cmdOK_Click refuse to save the empty
        // list.
        budget = CategoryBudgetFromDialogResult();
        if (!budget)
            loadError_ = DaoErr::Overflow;
    }
    if (loadError_ == 0)
        loadError_ =
            LoadCategoryCombo(CatList_, state.CategorySection, false, false, false, budget);
    // DialogState outlives the dialog, so results left by an earlier use are cleared before this
    // one begins.
    state.NewCategoryId = 0;
    state.DialogFlag1 = false;
    cmdNew_->setFocus();
}

void frmEditCategories::cmdNew_Click()
{
    const QString name = AskCategoryName(355, QString());
    if (name.isEmpty())
        return;
    std::vector<int> used;
    // The ids come from the list and not from the database, so that categories added since the
    // load count as used and two new ones cannot share an id.
    for (int i = 0; i < CatList_->count(); ++i)
        used.push_back(CatList_->item(i)->data(ItemDataRole).toInt());
    const int id = LowestFreeCategoryId(used);
    // Zero means that there is no id to give, and the list stays as it is.
    if (id == 0)
        return;
    InsertCategorySorted(CatList_, name, id);
    DialogState().NewCategoryId = id;
}

void frmEditCategories::cmdRename_Click()
{
    const QList<QListWidgetItem*> selected = CatList_->selectedItems();
    if (selected.isEmpty()) {
        ShowOkMessage(GetMessageText(18));
        return;
    }
    QListWidgetItem* item = selected.constFirst();
    const int id = item->data(ItemDataRole).toInt();
    // Rows below FirstCategoryId and the CategoryEditId entry are left alone without a message.
    if (id < FirstCategoryId || id == CategoryEditId)
        return;
    const QString name = AskCategoryName(356, item->text());
    // Only the text changes. Records are filed by id, so they follow the category to its new name;
    // an empty answer keeps the old one.
    if (!name.isEmpty())
        item->setText(name);
}

void frmEditCategories::cmdDelete_Click()
{
    const QList<QListWidgetItem*> selected = CatList_->selectedItems();
    if (selected.isEmpty())
        return;
    QListWidgetItem* item = selected.constFirst();
    const int id = item->data(ItemDataRole).toInt();
    // The guard differs from the one for renaming: KeptCategoryId may be renamed but not deleted.
    if (id < FirstCategoryId || id == KeptCategoryId)
        return;
    const DialogStateValues& state = DialogState();
    std::optional<int> budget;
    if (state.CategorySection == BudgetSectionCode)
        budget = CategoryBudgetFromDialogResult();
    std::int64_t filed = 0;
    try {
        // The records are counted before the question, so that the user sees what the deletion
        // touches. If the count fails, the error is shown and the category stays.
        filed = RecordsFiledUnder(state.CategorySection, budget, id);
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        return;
    }
    const QString what = QLatin1Char('"') + item->text().trimmed() + QStringLiteral("\": ") +
                         CountText(filed, QStringLiteral("record"), QStringLiteral("records")) +
                         QStringLiteral(" filed under it");
    if (!ConfirmLoss(GetMessageText(19), what))
        return;
    // takeItem removes the row and passes its ownership to the caller, hence the delete; item must
    // not be used afterwards. The stored catalogue is unchanged until OK.
    delete CatList_->takeItem(CatList_->row(item));
    DialogState().DialogFlag1 = true;
}

void frmEditCategories::cmdOK_Click()
{
    DialogStateValues& state = DialogState();
    if (loadError_ != 0) {
        // What the list shows is not the stored catalogue; saving it would lose categories.
        ShowFailure(loadError_);
        Discard();
        return;
    }
    if (!ConfirmStoredTexts())
        return;
    // Zero means that the list was saved; other codes go to ShowFailure.
    const int code = SaveCategoryList(CatList_, state.CategorySection);
    if (code != 0) {
        // The edits stay in the list: the user may try again or leave with Esc.
        ShowFailure(code);
        return;
    }
    Accept();
}

void frmEditCategories::AddStoredTexts(StorableTextCheck& check)
{
    for (int row = 0; row < CatList_->count(); ++row) {
        QListWidgetItem* item = CatList_->item(row);
        // Each row is offered as a pair of functions that read and replace its text. They hold the
        // row's pointer, so they may run only while that row is still in the list.
        check.Entry([item] { return item->text(); },
                    [item](const QString& text) { item->setText(text); }, CatList_);
    }
}

void frmEditCategories::Closing(bool accepted)
{
    DialogStateValues& state = DialogState();
    state.DialogCancelled = !accepted;
    // Leaving without saving undoes the deletions too, so the flag must not report them.
    if (!accepted)
        state.DialogFlag1 = false;
}

} // namespace kv
