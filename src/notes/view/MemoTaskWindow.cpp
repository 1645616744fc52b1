/*
 * Runs the common life of a list window filtered by category. The constructor builds the shared
 * controls; a derived window then calls BeginLoad, LoadFilter and EndLoad around the filling of
 * its own list, and Unload puts the filter back into the user's settings when the window goes. A
 * change of the filter reaches the derived window through FilterChanged, unless the combo's
 * signals are blocked or ProgrammaticChange is set. The free functions at the end take any QWidget
 * and pass the call on when it is a window of this class.
 */
#include "notes/view/MemoTaskWindow.h"

#include "platform/DaoErrors.h"
#include "platform/DateTime.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/Controls.h"
#include "shell/controls/ListHelpers.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/guards/ShownTexts.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/window/SectionModule.h"
#include "shell/window/frmMDI.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

namespace kv {
namespace {

} // namespace

MemoTaskWindow::MemoTaskWindow(const char* formName, int section,
                               std::int16_t UserSettingsValues::*setting, MemoTaskWindowLinks links,
                               QWidget* parent)
    : QWidget(parent), section_(section), setting_(setting), links_(std::move(links))
{
    setObjectName(QLatin1String(formName));
    Titel_ = new QLabel(this);
    Titel_->setObjectName(QStringLiteral("Titel"));
    QFont title(QStringLiteral("Verdana"));
    title.setPointSizeF(15.75);
    Titel_->setFont(title);
    Titel_->setStyleSheet(QStringLiteral("color:#0000FF"));
    cboCategories_ = new QComboBox(this);
    cboCategories_->setObjectName(QStringLiteral("cboCategories"));
    auto* picture6 = new QFrame(this);
    picture6->setObjectName(QStringLiteral("Picture6"));
    Picture6_ = picture6;
    cmdEditCat_ = NewButton(picture6, "cmdEditCat", QStringLiteral("..."));
    cmdAdd_ = NewButton(this, "cmdAdd");
    cmdDelete_ = NewButton(this, "cmdDelete");
    cmdEdit_ = NewButton(this, "cmdEdit");

    // FilterChanged is pure virtual here, so the filter must not change while this constructor
    // runs; the combo is still empty and nothing in the constructor adds an entry. The flag is
    // read when the signal comes, so code that sets it around a change keeps the list from being
    // read again.
    connect(cboCategories_, &QComboBox::currentIndexChanged, this, [this] {
        if (!DialogState().ProgrammaticChange)
            FilterChanged();
    });
    connect(cmdEditCat_, &QPushButton::clicked, this, [this] { cmdEditCat_Click(); });
}

MemoTaskWindow::~MemoTaskWindow()
{
    // Covers a window destroyed without a close event. The combo that Unload reads still exists,
    // because QWidget deletes its children after this body has run.
    Unload();
    // The list, the subject and the note box hold the texts of the records shown, private ones
    // among them; the window's end is where the lock and the close let go of them.
    WipeShownTexts(this);
}

int MemoTaskWindow::FilterId() const
{
    return GetSelectedCategoryId(cboCategories_);
}

QDate MemoTaskWindow::Today() const
{
    // The kv:: is needed: the plain name would find this member function and recurse.
    return links_.Today ? links_.Today() : kv::Today();
}

void MemoTaskWindow::BeginLoad()
{
    ApplyFormTexts(this);
    ApplyFormFont(this);
    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(false);
}

void MemoTaskWindow::LoadFilter()
{
    // Clearing, filling and selecting can each move the current index; unblocked, one load would
    // read the list several times.
    const QSignalBlocker quiet(cboCategories_);
    cboCategories_->clear();
    LoadCategoryCombo(cboCategories_, section_, true, true, false);
    SelectCategoryInCombo(cboCategories_, Session().UserSettings.*setting_);
}

// The filter goes on the controls that exist at this moment, so a derived window creates all of
// its controls before this call. A control added later gets its Ctrl keys without the preview.
void MemoTaskWindow::EndLoad()
{
    // Key preview: the window sees Ctrl keys before its controls.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(true);
    if (links_.SectionMenu)
        links_.SectionMenu->menuAction()->setVisible(true);
}

void MemoTaskWindow::RefillFilter(int selectId)
{
    const QSignalBlocker quiet(cboCategories_);
    cboCategories_->clear();
    LoadCategoryCombo(cboCategories_, section_, true, true, false);
    cboCategories_->setCurrentIndex(ListIndexFromItemData(cboCategories_, selectId));
}

void MemoTaskWindow::SelectFilter(int id)
{
    // Signals stay on here, unlike in RefillFilter, so the list follows the new entry.
    const int index = ListIndexFromItemData(cboCategories_, id);
    if (index != cboCategories_->currentIndex())
        cboCategories_->setCurrentIndex(index); // runs the filter's click
}

void MemoTaskWindow::cmdEditCat_Click()
{
    // DialogState carries the section to the editor and the new category's id back. The inner
    // block destroys the editor before the filter is filled again.
    DialogState().CategorySection = section_;
    {
        frmEditCategories editor(this);
        ShowModalDialog(editor);
    }
    RefillFilter(DialogState().NewCategoryId);
    // Called directly because RefillFilter is quiet, and so that the list is read again even when
    // the same entry ends up selected.
    FilterChanged();
}

bool MemoTaskWindow::ConfirmDelete(int message, const QString& text)
{
    return ConfirmLoss(GetMessageText(message) + QLatin1Char(' '), text);
}

bool MemoTaskWindow::ConfirmDeleteAll(int firstMessage, const QString& what)
{
    // Cancel at the first question skips the second.
    return ConfirmLoss(GetMessageText(firstMessage), what) && ConfirmLoss(GetMessageText(81), what);
}

bool MemoTaskWindow::Guarded(const std::function<void()>& command)
{
    // Other exceptions than DaoError pass through to the caller. What the command did before it
    // threw is not undone here.
    try {
        command();
        return true;
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        return false;
    }
}

std::uint8_t MemoTaskWindow::UserNumber()
{
    return Session().CurrentUser.Number;
}

std::int32_t MemoTaskWindow::UserId()
{
    return Session().CurrentUser.Id;
}

bool MemoTaskWindow::CtrlKey(int key)
{
    (void)key;
    return false;
}

bool MemoTaskWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out, so Ctrl with a keypad key counts, while Ctrl+Shift leaves
        // two flags and does not. Returning true keeps the key from the control.
        if ((key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && CtrlKey(key->key()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MemoTaskWindow::closeEvent(QCloseEvent* event)
{
    Unload();
    QWidget::closeEvent(event);
}

void MemoTaskWindow::Unload()
{
    // A close followed by the destructor comes here twice; the filter is stored the first time.
    if (unloaded_)
        return;
    unloaded_ = true;
    // The setting has 16 bits, so a category id must lie between -32768 and 32767 to come back
    // unchanged in LoadFilter.
    Session().UserSettings.*setting_ = static_cast<std::int16_t>(FilterId());
}

MemoTaskWindowLinks MemoTaskLinks(SectionActions& actions, const char* menu, const char* itemMenu)
{
    MemoTaskWindowLinks links;
    links.SectionMenu = &actions.Menu(menu);
    if (itemMenu)
        links.ItemMenu = &actions.Menu(itemMenu);
    // The lambda holds a QPointer by value, so a call after the main window is gone does nothing.
    QPointer<frmMDI> main = &actions.Window();
    links.SectionBarEnabled = [main](bool enabled) {
        if (main)
            main->OutlookBarEnabled(enabled);
    };
    return links;
}

void RefreshMemoTaskWindow(QWidget* window)
{
    // The cast gives null for a null pointer and for any other class of window; both are ignored.
    if (auto* shown = dynamic_cast<MemoTaskWindow*>(window))
        shown->PrivateRecordsSwitched();
}

void CoverMemoTaskWindow(QWidget* window, TextSeal& seal)
{
    if (auto* shown = dynamic_cast<MemoTaskWindow*>(window))
        shown->CoverRecords(seal);
}

void UncoverMemoTaskWindow(QWidget* window)
{
    if (auto* shown = dynamic_cast<MemoTaskWindow*>(window))
        shown->UncoverRecords();
}

} // namespace kv
