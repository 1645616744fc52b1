/*
 * Shows the contacts of one category in a list, with the chosen contact in a read-only pane beside
 * it, and runs adding, editing, deleting and category changes on them. A category choice refills
 * the list through ShowListItems; SelectRow marks a row, and ListSelect_ItemClick then loads its
 * contact from the database into current_ and draws the pane. currentKey_ holds the key that
 * current_ belongs to, or 0 when there is none. Selections made by code run under
 * ProgrammaticChangeGuard, so the signal handlers ignore them and the code must call the click
 * method itself. Database errors end as a message, and current_ is wiped before another contact
 * takes its place.
 */
#include "contacts/view/frmAddress.h"

#include "contacts/records/ContactCalendarRows.h"
#include "contacts/records/ContactStore.h"
#include "contacts/view/ContactListModel.h"
#include "contacts/view/frmEditAddress.h"
#include "platform/DaoErrors.h"
#include "shell/controls/AddressBox.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/ListColumns.h"
#include "shell/controls/ListHelpers.h"
#include "shell/dialogs/frmEditCategories.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/guards/ProtectedEntry.h"
#include "shell/guards/ShownTexts.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/AddressText.h"
#include "shell/services/ApplyFormTexts.h"
#include "shell/services/Confirmations.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"
#include "shell/services/UiHooks.h"
#include "storage/Categories.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/UserFieldNames.h"
#include "texts/MessageTable.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

namespace kv {
namespace {

// Numbers of texts that GetMessageText looks up; the two column texts become the list's headers in
// Form_Load.
constexpr int kNameColumnMessage = 301;
constexpr int kInfoColumnMessage = 354;
constexpr int kContactsInMessage = 387;
constexpr int kContactInMessage = 388; // after a count of one
// The question gets " this contact?" appended in cmdDelete_Click, so its text has to read on into
// those words.
constexpr int kConfirmDeletionMessage = 14;
constexpr int kAdministratorOnlyMessage = 250;
constexpr int kDeleteAllMessage = 80;
constexpr int kAreYouSureMessage = 81;
constexpr int kDeleteCategoryMessage = 102;

// Design positions in twips.
constexpr int kListLeft = 45;
// The filter and the buttons start at 525 and are 330 high, so they end at 855 twips; the list
// starts 120 twips below them.
constexpr int kListTop = 975;
constexpr int kNameColumnWidth = 2100;
constexpr int kInfoColumnWidth = 3150;
constexpr int kPaneLeft = 45;
// Leaves 90 twips below the name line, which is 330 high. Form_Resize also takes this value as the
// smallest height of the list, so that the pane's height never turns negative.
constexpr int kPaneTop = 420;
constexpr int kNameLineHeight = 330;
// The contact frame keeps at least this width in Form_Resize, even when its right part then lies
// outside a narrow window.
constexpr int kMinimumFrameWidth = 4500;
// New, Delete and Edit: their lefts and width.
constexpr int kButtonLefts[] = {3750, 6510, 9285};
constexpr int kButtonWidth = 1680;

int X(int twips, const QWidget* widget)
{
    return TwipsToPixelsX(twips, widget);
}
int Y(int twips, const QWidget* widget)
{
    return TwipsToPixelsY(twips, widget);
}

} // namespace

// The controls must exist before Form_Load, which sets their texts, places them and fills the
// list.
frmAddress::frmAddress(QWidget* parent, AddressWindowLinks links)
    : QWidget(parent), links_(std::move(links))
{
    setObjectName(QStringLiteral("frmAddress"));
    // Closing only hides the window; the object lives on until its owner deletes it. Form_Unload
    // can therefore run at the close and again from the destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildControls();
    Form_Load();
}

// The child widgets are deleted by QWidget's own destructor, which runs after this body, so the
// list, its model and the text boxes can still be wiped here.
frmAddress::~frmAddress()
{
    Form_Unload();
    ForgetDrawnItems(ListSelect_);
    listRows_->Wipe();
    WipeShownTexts(this);
}

// ---- Controls ----

void frmAddress::BuildControls()
{
    Titel_ = new QLabel(this);
    Titel_->setObjectName(QStringLiteral("Titel"));
    QFont titleFont(QStringLiteral("Verdana"));
    titleFont.setPointSizeF(15.75);
    Titel_->setFont(titleFont);
    Titel_->move(X(45, this), Y(90, this));

    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSizeF(8.25);

    cboCategories_ = new QComboBox(this);
    cboCategories_->setObjectName(QStringLiteral("cboCategories"));
    cboCategories_->setGeometry(X(45, this), Y(525, this), X(2550, this), Y(330, this));
    // QComboBox emits activated only for a choice by the user. Code that sets the index has to
    // call cboCategories_Click itself, as SelectCategoryEntry does.
    connect(cboCategories_, &QComboBox::activated, this, [this] { cboCategories_Click(); });
    cboCategories_->installEventFilter(this);

    picEditCat_ = new QFrame(this);
    picEditCat_->setObjectName(QStringLiteral("picEditCat"));
    picEditCat_->setGeometry(X(2715, this), Y(525, this), X(315, this), Y(315, this));
    cmdEditCat_ = new QToolButton(picEditCat_);
    cmdEditCat_->setObjectName(QStringLiteral("cmdEditCat"));
    cmdEditCat_->setText(QStringLiteral("..."));
    cmdEditCat_->setGeometry(0, 0, X(315, this), Y(315, this));
    connect(cmdEditCat_, &QToolButton::clicked, this, [this] { cmdEditCat_Click(); });

    // Makes one of the three command buttons and connects it to the given member function. The
    // caption stays empty here; all three share top, width and height and differ only in name,
    // left edge and handler.
    const auto button = [&](const char* name, int left, void (frmAddress::*handler)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        b->setFont(tahoma);
        b->setGeometry(X(left, this), Y(525, this), X(kButtonWidth, this), Y(330, this));
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    cmdAdd_ = button("cmdAdd", kButtonLefts[0], &frmAddress::cmdAdd_Click);
    cmdDelete_ = button("cmdDelete", kButtonLefts[1], &frmAddress::cmdDelete_Click);
    cmdEdit_ = button("cmdEdit", kButtonLefts[2], &frmAddress::cmdEdit_Click);

    // The list is a view over the rows the contact store hands out: one item object per
    // contact would cost more to build, and hold more, than the cache's row itself.
    ListSelect_ = new QTreeView(this);
    ListSelect_->setObjectName(QStringLiteral("ListSelect"));
    // The model is a child of the view and is deleted with it, so listRows_ stays valid as long as
    // ListSelect_ does.
    listRows_ = new ContactListModel(ListSelect_);
    ListSelect_->setModel(listRows_);
    ListSelect_->setFont(tahoma);
    ListSelect_->setRootIsDecorated(false);
    ListSelect_->setUniformRowHeights(true);
    ListSelect_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The right click arrives as customContextMenuRequested and is handled in
    // ListSelect_MouseDown, which selects the row before the menu opens.
    ListSelect_->setContextMenuPolicy(Qt::CustomContextMenu);
    ListSelect_->setAllColumnsShowFocus(true);
    ShowWholeTextInTips(ListSelect_);
    // Needed beside the current-row signal below: after SelectRow(-1) the row stays current though
    // it is no longer selected, so a click on it changes no current row and only this signal
    // reports it.
    connect(ListSelect_, &QTreeView::clicked, this,
            [this](const QModelIndex& index) { ListSelect_ItemClick(index.row()); });
    // Loads a row only if its key differs from the one shown, and only when both rows are valid:
    // the first current row after a refill is loaded by the code that did the refill. The guard
    // test drops the moves made by SelectRow and by the changes to the model.
    connect(ListSelect_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                // The keyboard moves the selection as a click does.
                if (current.isValid() && previous.isValid() && !DialogState().ProgrammaticChange &&
                    listRows_->KeyAt(current.row()) != currentKey_)
                    ListSelect_ItemClick(current.row());
            });
    connect(ListSelect_, &QTreeView::doubleClicked, this, [this] { ListSelect_DblClick(); });
    connect(ListSelect_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ListSelect_MouseDown(at); });

    showContactFrame_ = new QFrame(this);
    showContactFrame_->setObjectName(QStringLiteral("showContactFrame"));
    showName_ = new QLineEdit(showContactFrame_);
    showName_->setObjectName(QStringLiteral("showName"));
    showName_->setReadOnly(true);
    QFont nameFont(QStringLiteral("Tahoma"));
    nameFont.setPointSizeF(12);
    nameFont.setBold(true);
    showName_->setFont(nameFont);
    showName_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(showName_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showName_MouseDown(at); });
    showContact_ = new QTextEdit(showContactFrame_);
    showContact_->setObjectName(QStringLiteral("showContact"));
    showContact_->setReadOnly(true);
    showContact_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    showContact_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse events of a scroll area go to its viewport and not to the box itself, so the filter
    // that looks for the left button's release is installed there.
    showContact_->viewport()->installEventFilter(this);
    connect(showContact_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showContact_MouseDown(at); });
}

// Fills the window once, in a fixed order: texts and labels, the sizes of the list, the
// categories, the remembered filter, the layout and at last the rows. ShowListItems reads the
// filter, so the category must be chosen before it runs.
void frmAddress::Form_Load()
{
    // BuildControls gave the buttons no captions; Form_Resize measures them to find the least
    // button width, so the texts have to be set first.
    ApplyFormTexts(this);
    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(false);
    LoadUserFieldNames();
    // ShowContactText passes these labels to BuildContactPane for each contact, so they are loaded
    // before the first row is shown.
    labels_ = LoadContactPaneLabels();

    listRows_->SetHeaders({GetMessageText(kNameColumnMessage), GetMessageText(kInfoColumnMessage)});
    ListSelect_->setColumnWidth(0, X(kNameColumnWidth, this));
    ListSelect_->setColumnWidth(1, X(kInfoColumnWidth, this));
    // The list is as wide as its two columns plus 330 twips. At 15 twips a pixel that is 140 + 210
    // + 22 = 372 pixels. The height given here is replaced by Form_Resize below.
    const int total = ListSelect_->columnWidth(0) + ListSelect_->columnWidth(1);
    ListSelect_->setGeometry(X(kListLeft, this), Y(kListTop, this), total + X(330, this),
                             Y(6120, this));
    // The frame starts where the list ends, so this has to follow the list's setGeometry;
    // Form_Resize later reads the frame's x to get its width.
    showContactFrame_->move(ListSelect_->x() + ListSelect_->width() + X(90, this),
                            ListSelect_->y());
    showName_->setGeometry(0, 0, X(kMinimumFrameWidth, this), Y(kNameLineHeight, this));
    showContact_->move(X(kPaneLeft, this), Y(kPaneTop, this));

    FillCategoryCombo();
    {
        // Without the guard a handler could take this selection for the user's choice; the rows
        // are filled once, by ShowListItems below.
        ProgrammaticChangeGuard quiet;
        SelectCategoryInCombo(cboCategories_, Session().UserSettings.ContactCategory);
    }
    Form_Resize();
    ShowListItems();

    if (links_.SectionBarEnabled)
        links_.SectionBarEnabled(true);
    if (links_.AddressMenu)
        links_.AddressMenu->menuAction()->setVisible(true);
    // Ctrl+C and Ctrl+X anywhere while the address book is shown restart the clipboard wipe.
    qApp->installEventFilter(this);
    // Tells Form_Unload that there is a filter on the application to take off again.
    watchingClipboardKeys_ = true;
}

// Takes the contact by value, so callers either move theirs in or pass an empty Contact() to leave
// none current. It does not touch currentKey_; the caller sets that to match.
void frmAddress::ReplaceCurrent(Contact next)
{
    // The contact shown before is the window's own copy: its texts go before it does.
    WipeContact(current_);
    current_ = std::move(next);
}

// Runs from closeEvent and from the destructor; unloaded_ makes the second call do nothing. It
// stores the filter for the next opening, stops the watching of keys and wipes the contact texts
// held in members.
void frmAddress::Form_Unload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    // The setting is a 16-bit number while the combo box holds an int, hence the cast; it must be
    // read while the combo box still exists.
    Session().UserSettings.ContactCategory =
        static_cast<std::int16_t>(GetSelectedCategoryId(cboCategories_));
    if (watchingClipboardKeys_) {
        // A closed window is not deleted, so without this it would go on receiving the key events
        // of the whole application.
        qApp->removeEventFilter(this);
        watchingClipboardKeys_ = false;
    }
    WipeString(savedFileAs_);
    WipeString(savedContactInfoText_);
    ReplaceCurrent(Contact());
}

void frmAddress::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    QWidget::closeEvent(event);
}

void frmAddress::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

// Lays out the buttons, then the list's height, then the contact frame. At 15 twips a pixel the
// design puts the first button at 250 and the last one's right edge at 731, so a window of 737
// pixels or more keeps the design. At 600 pixels, right is 594 and each button gets (594 - 250 -
// 12) / 3 = 110 pixels with spacing 7, which gives the lefts 250, 367 and 484.
void frmAddress::Form_Resize()
{
    // The three buttons stand where the design has them while the window is wide enough; in a
    // narrower one they move closer, and shrink no further than their captions, so that Edit
    // stays inside the window.
    QPushButton* const buttons[] = {cmdAdd_, cmdDelete_, cmdEdit_};
    const int first = X(kButtonLefts[0], this);
    const int designRight = X(kButtonLefts[2] + kButtonWidth, this);
    // Ends the row of buttons 90 twips before the window's edge, but never right of the design and
    // never left of the first button, so the space shared out below is not negative.
    const int right = std::max(first, std::min(designRight, width() - X(90, this)));
    const int gap = X(90, this);
    int least = 0;
    for (QPushButton* b : buttons)
        least = std::max(least, b->fontMetrics().horizontalAdvance(b->text()) + 16);
    // The caption width wins over the share of the space: buttons may then reach past right, but
    // their texts stay readable. 16 pixels are added to the widest caption.
    const int each =
        std::max(least, std::min(X(kButtonWidth, this), (right - first - 2 * gap) / 3));
    // Only the two spaces between the three buttons take up what is left over, and each is at
    // least the gap.
    const int spacing = std::max(gap, (right - first - 3 * each) / 2);
    for (int i = 0; i < 3; ++i) {
        const int left =
            right < designRight ? first + i * (each + spacing) : X(kButtonLefts[i], this);
        buttons[i]->setGeometry(left, buttons[i]->y(),
                                right < designRight ? each : X(kButtonWidth, this),
                                buttons[i]->height());
    }
    // The list reaches down to 90 twips above the window's bottom; a very low window keeps the
    // floor of kPaneTop.
    const int h = height() - ListSelect_->y() - Y(90, this);
    ListSelect_->resize(ListSelect_->width(), std::max(Y(kPaneTop, this), h));
    const int w = width() - showContactFrame_->x() - X(90, this);
    const int frameWidth = std::max(X(kMinimumFrameWidth, this), w);
    showContactFrame_->resize(frameWidth, ListSelect_->height());
    showName_->resize(frameWidth, showName_->height());
    // The text box has the same margin left and right, hence twice its x, and fills the frame from
    // its own top downwards. It needs the frame's new size, so the frame is resized first.
    showContact_->resize(frameWidth - 2 * showContact_->x(),
                         showContactFrame_->height() - showContact_->y());
    // The pane's one tab stop lies at 0.35 of its width.
    showContact_->setTabStopDistance(std::max(1.0, showContact_->width() * 0.35));
}

// Keeps the buttons and the main window's menu entries in step, so callers should not enable
// either alone. The order is add, edit, remove, unlike the buttons on screen. Menu links may be
// null and are then left out.
void frmAddress::SetButtonState(bool add, bool edit, bool remove)
{
    cmdAdd_->setEnabled(add);
    cmdEdit_->setEnabled(edit);
    cmdDelete_->setEnabled(remove);
    if (links_.AddEntry)
        links_.AddEntry->setEnabled(add);
    if (links_.EditEntry)
        links_.EditEntry->setEnabled(edit);
    if (links_.DeleteMenu)
        links_.DeleteMenu->menuAction()->setEnabled(remove);
}

// Runs a database action and turns a DaoError into a message; other exceptions pass through.
// Nothing is returned, so a caller that must know of a failure sets a variable as the action's
// last step, as cmdDelete_Click does, or starts from a value that stands for failure.
void frmAddress::Guarded(const std::function<void()>& action)
{
    try {
        action();
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
    }
}

// ---- Categories ----

void frmAddress::RunImport(const SectionImport& import)
{
    if (!import)
        return;
    // The window could be destroyed while the import runs. The pointer becomes null then, and both
    // the refill handed to the import and the count after it are left out.
    const QPointer<frmAddress> window = this;
    import(this, [window] {
        if (!window)
            return;
    window->FillCategoryCombo();
    window->ShowListItems();
});
// The import's end clears the status line after the refill: the count is shown again.
if (window)
    ShowContactCount();
} // namespace kv

void frmAddress::FillCategoryCombo()
{
    ProgrammaticChangeGuard quiet;
    cboCategories_->clear();
    LoadCategoryCombo(cboCategories_, ContactSectionCode, true, true, false);
}

// Passed to the contact editor as CategoriesEdited, so it can run while that dialog is open. It
// restores the filter under the guard and leaves the rows alone: a refill here would change the
// current contact under the editor.
void frmAddress::RefillCategoryFilter()
{
    // Categories made in the contact editor must be known to the pane, which names a contact's
    // categories from this list; the filter shown stays.
    const int shown = GetSelectedCategoryId(cboCategories_);
    // Clears the entries and their selection, which is why the chosen id is read before it.
    FillCategoryCombo();
    ProgrammaticChangeGuard quiet;
    cboCategories_->setCurrentIndex(ListIndexFromItemData(cboCategories_, shown));
}

// Chooses a filter from code just as the user would, refill included. The guard ends before the
// click is called, because cboCategories_Click returns at once while it is set; a caller holding
// its own guard would get no refill.
void frmAddress::SelectCategoryEntry(int id)
{
    {
        ProgrammaticChangeGuard quiet;
        cboCategories_->setCurrentIndex(ListIndexFromItemData(cboCategories_, id));
    }
    cboCategories_Click();
}

// Switches to the first entry of the filter before it looks for the key, which also stores that
// entry as the remembered category. A key that is not in the list gives a negative row, and max
// turns that into row 0.
void frmAddress::ShowSearchHit(std::int32_t key)
{
    if (cboCategories_->count() > 0)
        SelectCategoryEntry(cboCategories_->itemData(0, ItemDataRole).toInt());
    if (listRows_->Count() == 0)
        return;
    const int row = std::max(0, listRows_->RowOfKey(key));
    SelectRow(row);
    ListSelect_ItemClick(row);
}

// Stores the new filter, refills the list and keeps the same contact chosen if the new list has
// it. Say key 42 was selected at row 5 and now stands at row 2: ShowListItems has chosen row 0, so
// row 2 is selected and loaded. If 42 is gone, row 0 stays and is not loaded twice.
void frmAddress::cboCategories_Click()
{
    if (DialogState().ProgrammaticChange)
        return;
    Session().UserSettings.ContactCategory =
        static_cast<std::int16_t>(cboCategories_->currentData(ItemDataRole).toInt());
    // Taken before the refill, which wipes the rows. Without a selection the first row counts as
    // the remembered one.
    std::optional<std::int32_t> remembered;
    if (const int row = SelectedRow(); row >= 0)
        remembered = listRows_->KeyAt(row);
    else if (listRows_->Count() > 0)
        remembered = listRows_->KeyAt(0);
    // With no entry chosen the first one is taken. SelectCategoryEntry comes back into this method
    // with a valid index, and that inner call stores the category and does the refill.
    if (cboCategories_->currentIndex() < 0 && cboCategories_->count() > 0) {
        SelectCategoryEntry(cboCategories_->itemData(0, ItemDataRole).toInt());
        return;
    }
    ShowListItems();
    if (listRows_->Count() == 0) {
        ClearPane();
        SetButtonState(true, false, false);
        return;
    }
    const int row = std::max(0, remembered ? listRows_->RowOfKey(*remembered) : 0);
    // The key is compared too, since the right row can be selected while its contact could not be
    // loaded.
    if (row != SelectedRow() || listRows_->KeyAt(row) != currentKey_) {
        SelectRow(row);
        ListSelect_ItemClick(row);
    }
    SetButtonState(true, true, true);
}

// Talks with the category editor through DialogState: section and flags are set before it opens
// and read after it closes. A cancelled dialog leaves combo box and list untouched.
void frmAddress::cmdEditCat_Click()
{
    // The list of category ids before the editing; it is compared after the refill to see whether
    // the set of categories has changed.
    const QString before = cboCategories_->property(ControlTagProperty).toString();
    DialogState().CategorySection = ContactSectionCode;
    DialogState().DialogCancelled = false;
    DialogState().DialogFlag1 = false;
    {
        frmEditCategories editor(this);
        ShowModalDialog(editor);
    }
    if (DialogState().DialogCancelled)
        return;
    const int current = GetSelectedCategoryId(cboCategories_);
    FillCategoryCombo();
    // Contacts are touched only if the ids differ and the dialog has set its flag; a changed name
    // alone leaves the ids equal.
    if (cboCategories_->property(ControlTagProperty).toString() != before &&
        DialogState().DialogFlag1)
        RefreshCategories();
    const int created = DialogState().NewCategoryId;
    // A category just made becomes the filter, but only if the entry found really carries its id;
    // otherwise the earlier filter is chosen again. Either way the rows are refilled.
    SelectCategoryEntry(
        created > 0 && ListIndexFromItemData(cboCategories_, created) >= 0 &&
                cboCategories_
                        ->itemData(ListIndexFromItemData(cboCategories_, created), ItemDataRole)
                        .toInt() == created
            ? created
            : current);
}

// Reads the ids still in use from the combo box's tag, so the combo box must be refilled first. A
// tag of "3 7 12" gives kept = 3, 7, 12, which goes to RemoveDeletedCategories with the current
// user's number.
void frmAddress::RefreshCategories()
{
    std::vector<int> kept;
    for (const QString& id : cboCategories_->property(ControlTagProperty)
                                 .toString()
                                 .split(QLatin1Char(' '), Qt::SkipEmptyParts))
        kept.push_back(id.toInt());
    Guarded([&] {
        RemoveDeletedCategories(Session().CurrentDatabase, Session().CurrentUser.Number, kept);
    });
}

// ---- The list ----

int frmAddress::SelectedRow() const
{
    const QModelIndexList selected = ListSelect_->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Only marks the row; the caller must call ListSelect_ItemClick to load its contact. A row outside
// the list, such as -1, just removes the selection.
void frmAddress::SelectRow(int row)
{
    ProgrammaticChangeGuard quiet;
    ListSelect_->clearSelection();
    if (row < 0 || row >= listRows_->Count())
        return;
    const QModelIndex index = listRows_->index(row, 0);
    ListSelect_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
    ListSelect_->scrollTo(index);
}

// Hands the window's own copies of contact texts to the seal, then covers the rows. A new member
// that holds contact text has to be added here.
void frmAddress::CoverRecords(TextSeal& seal)
{
    for (QVariant& value : current_.Values)
        seal.Take(value);
    seal.Take(current_.FileAs);
    seal.Take(savedFileAs_);
    seal.Take(savedContactInfoText_);
    listRows_->Cover();
}

// ShowContactText reads current_ and the row's name, so the sealed values must be back in place
// before this call and the rows are uncovered first.
void frmAddress::UncoverRecords()
{
    listRows_->Uncover();
    // The card pane was emptied with the rest; it shows the chosen contact again.
    if (SelectedRow() >= 0)
        ShowContactText();
}

// Refills the list for the chosen filter and shows its first contact. Callers that want another
// row save its key beforehand and select it afterwards, because currentKey_ changes here.
void frmAddress::ShowListItems()
{
    const int category = GetSelectedCategoryId(cboCategories_);
    {
        ProgrammaticChangeGuard quiet;
        // Wiping the rows can move the view's current row; the guard keeps the handler from
        // loading a contact in the middle of the refill.
        listRows_->Wipe();
    }
    std::vector<ContactNameRow> rows;
    bool anyContact = false;
    Guarded([&] {
        Database& db = Session().CurrentDatabase;
        rows = ListContactNames(db, category, Session().ShowPrivate);
        // Read after the listing, and it covers contacts outside the filter too. A database error
        // leaves it false, so the window then looks as it does with an empty address book.
        anyContact = ContactCache().Size() > 0;
    });
    if (!anyContact) {
        ClearPane();
        ListSelect_ItemClick(-1);
        // The count follows every change, down to none left.
        ShowContactCount();
        return;
    }
    {
        ProgrammaticChangeGuard quiet;
        listRows_->Reset(std::move(rows));
    }
    ShowContactCount();
    // The cache can hold contacts while the chosen category has none; then -1 goes on to
    // ListSelect_ItemClick, which switches off Edit and Delete and hides the text.
    const int first = listRows_->Count() > 0 ? 0 : -1;
    SelectRow(first);
    ListSelect_ItemClick(first);
}

// The singular text is used for exactly 1; 0 takes the plural. The name of the category follows in
// angle brackets.
void frmAddress::ShowContactCount()
{
    const int count = listRows_->Count();
    SetStatusComment(QString::number(count) + QLatin1Char(' ') +
                     GetMessageText(count == 1 ? kContactInMessage : kContactsInMessage) +
                     QStringLiteral(" <") + cboCategories_->currentText().trimmed() +
                     QLatin1Char('>'));
}

// Makes the row's contact the current one and draws it. The row must be selected already, since
// ShowContactText takes the name line from the selected row. In a list with rows, an invalid row
// leaves the contact and the buttons as they are.
void frmAddress::ListSelect_ItemClick(int row)
{
    isNewRecord_ = false;
    if (listRows_->Count() == 0 || row < 0 || row >= listRows_->Count()) {
        if (listRows_->Count() == 0)
            SetButtonState(true, false, false);
        ShowPaneForList();
        return;
    }
    const std::int32_t key = listRows_->KeyAt(row);
    Contact loaded;
    if (!LoadListedContact(key, loaded))
        return;
    // The loaded name is overwritten before the list's own text replaces it, so the pane and the
    // list show the same name.
    WipeString(loaded.FileAs);
    loaded.FileAs = listRows_->NameAt(row);
    ReplaceCurrent(std::move(loaded));
    currentKey_ = key;
    // Set before ShowContactText, which names the categories from these ids and not from current_.
    contactCategoryIds_ = current_.CategoryIds;
    contactCategoryId_ = ContactCategoryId(current_);
    ShowContactText();
    ShowPaneForList();
    // A contact shown can be edited and deleted, however the list came to hold it (an import
    // into an empty address book, the private records shown).
    SetButtonState(true, true, true);
}

// Loads a contact afresh from the database. After a database error the result is still NotFound,
// so Guarded's message is followed by the one for a missing record and the case is handled as
// such. On false, current_ is empty and currentKey_ is 0.
bool frmAddress::LoadListedContact(std::int32_t key, Contact& contact)
{
    ContactLoadResult result = ContactLoadResult::NotFound;
    Guarded([&] { result = LoadContact(Session().CurrentDatabase, key, contact); });
    if (result == ContactLoadResult::Loaded)
        return true;
    // Nothing of the contact shown before stays current under this key.
    ReplaceCurrent(Contact());
    currentKey_ = 0;
    ShowOkMessage(GetMessageText(NoRecordFoundMessage));
    return false;
}

void frmAddress::ShowPaneForList()
{
    const bool rows = listRows_->Count() > 0;
    showName_->setEnabled(rows);
    showContact_->setVisible(rows);
}

void frmAddress::ListSelect_DblClick()
{
    if (listRows_->Count() > 0)
        cmdEdit_Click();
}

// A right click first selects and loads the row under the pointer, so the menu's commands act on
// that contact. A click below the last row removes the selection and opens no menu.
void frmAddress::ListSelect_MouseDown(const QPoint& position)
{
    if (listRows_->Count() == 0)
        return;
    const QModelIndex at = ListSelect_->indexAt(position);
    if (!at.isValid()) {
        SelectRow(-1);
        return;
    }
    const int row = at.row();
    SelectRow(row);
    ListSelect_ItemClick(row);
    if (links_.ListMenu && UiHooks().PopupMenu)
        UiHooks().PopupMenu(links_.ListMenu);
}

// ---- The pane ----

void frmAddress::ClearPane()
{
    showName_->clear();
    WipeTextDocument(showContact_->document());
}

// Builds the pane's text from current_, the category ids and the labels, then shows it as plain
// text and formats it span by span. Without a selected row the contact's own FileAs stands in for
// the row's name.
void frmAddress::ShowContactText()
{
    const int row = SelectedRow();
    ContactPaneInput input;
    input.ListText = row >= 0 ? listRows_->NameAt(row) : current_.FileAs;
    input.CategoryIds = contactCategoryIds_;
    // Gives BuildContactPane id and name of every entry in the filter; an id missing there has no
    // name it could take from this input.
    for (int i = 0; i < cboCategories_->count(); ++i)
        input.Categories.emplace_back(cboCategories_->itemData(i, ItemDataRole).toInt(),
                                      cboCategories_->itemText(i).trimmed());
    const auto& names = Session().UserFieldLabels;
    for (int i = 0; i < UserFieldCount; ++i)
        input.UserFieldLabels[static_cast<std::size_t>(i)] = names[static_cast<std::size_t>(i)];
    ContactPane pane = BuildContactPane(current_.Values, input, labels_);

    ReplaceLineText(showName_, pane.NameLine);
    showName_->setCursorPosition(0);
    // The contact shown before goes overwritten, not given back with the store it was in.
    WipeTextDocument(showContact_->document());
    showContact_->setPlainText(pane.Text);
    QTextCursor cursor(showContact_->document());
    cursor.select(QTextCursor::Document);
    // Gives the whole text one plain format first, so that nothing from the contact before shows
    // through; the spans then change only weight and underline.
    QTextCharFormat base;
    base.setFont(QFont(QStringLiteral("Tahoma"), 9));
    base.setFontWeight(QFont::Normal);
    base.setFontUnderline(false);
    cursor.setCharFormat(base);
    for (const ContactPaneSpan& span : pane.Spans) {
        QTextCursor part(showContact_->document());
        // Spans count characters in pane.Text: Start 10 and Length 5 select the positions 10 to
        // 15, that is characters 10 to 14. The plain text must therefore be set unchanged before
        // the spans are applied.
        part.setPosition(span.Start);
        part.setPosition(span.Start + span.Length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setFontWeight(span.Bold ? QFont::Bold : QFont::Normal);
        format.setFontUnderline(span.Underline);
        // Merging keeps the font and size of the base format; setCharFormat would replace them.
        part.mergeCharFormat(format);
    }
    // A new cursor stands at the start without a selection, so the pane opens at its top.
    QTextCursor start(showContact_->document());
    showContact_->setTextCursor(start);
    // The boxes keep copies (or shares) of their own; what is this function's alone goes now.
    WipeString(pane.Text);
    WipeString(pane.NameLine);
}

void frmAddress::showContact_Click()
{
    if (!showContact_->toPlainText().isEmpty() && !showContact_->textCursor().hasSelection())
        GetCaretTokenKind(showContact_);
}

void frmAddress::showContact_MouseDown(const QPoint& position)
{
    if (showContact_->toPlainText().isEmpty())
        return;
    // The word under the pointer, unless the user has selected something.
    if (!showContact_->textCursor().hasSelection())
        showContact_->setTextCursor(showContact_->cursorForPosition(
            showContact_->viewport()->mapFrom(showContact_, position)));
    ShowAddressBoxMenu(showContact_);
}

// The pointer's position does not matter here, since the menu acts on the selected text; with
// nothing selected there is no menu.
void frmAddress::showName_MouseDown(const QPoint& position)
{
    (void)position;
    if (showName_->selectedText().isEmpty())
        return;
    // The name line offers what the pop-up menu offers for a word of any kind: copying it
    // (the main window's Copy copies the selection of the focused box).
    QMenu* menu = MainWindowServices().AddressBoxMenu;
    if (!menu)
        return;
    // The text is set before the menu opens, so that it is there when an entry is chosen.
    DialogState().DialogResult = showName_->selectedText();
    PrepareAddressBoxMenu(menu, TokenMultiLine, showName_->selectedText());
    showName_->setFocus();
    if (UiHooks().PopupMenu)
        UiHooks().PopupMenu(menu);
}

// ---- Commands ----

bool frmAddress::SaveEdited(const ContactEditorResult& result)
{
    // A copy, because the result is const and the caller still reads its Edited values afterwards.
    Contact contact = result.Edited;
    ContactSaveResult saved;
    int code = 0;
    bool failed = false;
    try {
        // The birthday and anniversary rows the editor's changes ask for belong to this save,
        // in the contact's own transaction.
        const UserSettingsValues& settings = Session().UserSettings;
        const std::vector<ContactDateRow> rows =
            ContactDateRows(contact, result.BirthdayChanged, result.AnniversaryChanged,
                            settings.Birthday2Calendar, settings.Anniversary2Calendar);
        code = SaveContactWithCalendarRows(Session().CurrentDatabase, contact, &CheckEmailPattern,
                                           rows, &saved);
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        failed = true;
    }
    if (failed)
        return false;
    // A negative code is a message number with its sign turned: -120 shows message 120.
    if (code < 0) {
        ShowOkMessage(GetMessageText(-code));
        return false;
    }
    currentKey_ = saved.Key;
    contactCategoryId_ = saved.CategoryId;
    contactCategoryIds_ = saved.CategoryIds;
    // cmdEdit_Click compares these two texts with the row in the list to decide whether a refill
    // is needed.
    savedFileAs_ = saved.FileAs;
    savedContactInfoText_ = saved.InfoText;
    isNewRecord_ = saved.IsNewRecord;
    contact.FileAs = saved.FileAs;
    ReplaceCurrent(std::move(contact));
    return true;
}

// Removes the selection and empties the pane, then lets the editor fill a new contact. It is saved
// only if the editor reports it as both stored and changed; otherwise just the pane's visibility
// is set again.
void frmAddress::cmdAdd_Click()
{
    isNewRecord_ = true;
    const int category = GetSelectedCategoryId(cboCategories_);
    SelectRow(-1);
    ClearPane();

    ContactEditorInput input;
    input.FilterCategory = category;
    input.CategoriesEdited = [this] { RefillCategoryFilter(); };
    ContactEditorResult result;
    {
        // The block ends the dialog's life before the save and the refill; its result is copied
        // out first.
        frmEditAddress editor(std::move(input), this);
        ShowModalDialog(editor);
        result = editor.Result();
    }
    if (!result.RecordStored) {
        ShowPaneForList();
        return;
    }
    if (!result.Changed || !SaveEdited(result)) {
        ShowPaneForList();
        return;
    }
    if (category != CategoryAllId && category != contactCategoryId_)
        SelectCategoryEntry(contactCategoryId_);
    const std::int32_t key = currentKey_;
    ShowListItems();
    if (const int row = listRows_->RowOfKey(key); row >= 0) {
        SelectRow(row);
        ListSelect_ItemClick(row);
    }
    if (listRows_->Count() > 0)
        SetButtonState(true, true, true);
}

// Reloads the selected contact, opens the editor and saves the changes. Afterwards it redraws just
// the pane if the row is still right, or else refills the list and looks for the contact by its
// key.
void frmAddress::cmdEdit_Click()
{
    const int category = GetSelectedCategoryId(cboCategories_);
    isNewRecord_ = false;
    int row = SelectedRow();
    if (row < 0)
        return;
    // The editor is filled from the row's contact as it is stored now: never from what an
    // earlier load left, so a save cannot write one contact's values under another's key.
    const std::int32_t key = listRows_->KeyAt(row);
    Contact contact;
    if (!LoadListedContact(key, contact))
        return;
    contact.FileAs = listRows_->NameAt(row);
    // The window needs a contact of its own here, since the one just loaded is moved into the
    // editor's input below.
    ReplaceCurrent(DetachedContact(contact));
    currentKey_ = key;

    ContactEditorInput input;
    input.Existing = std::move(contact);
    input.FilterCategory = category;
    input.CategoriesEdited = [this] { RefillCategoryFilter(); };
    ContactEditorResult result;
    {
        frmEditAddress editor(std::move(input), this);
        ShowModalDialog(editor);
        result = editor.Result();
    }
    bool refilled = false;
    if (result.RecordStored && result.Changed && SaveEdited(result)) {
        // A contact that has left the filtered category would vanish from the list, so the filter
        // follows it. That already refills the rows, and refilled prevents a second pass.
        if (category != CategoryAllId && category != contactCategoryId_) {
            SelectCategoryEntry(contactCategoryId_);
            refilled = true;
        }
    }
    row = SelectedRow();
    // A contact made private while private records are not shown has to leave the list, even if
    // its texts are the same.
    const bool hidden =
        result.Edited.Values[ContactField::Private].toBool() && !Session().ShowPrivate;
    // If key, name and info text in the row equal what was saved, the list is up to date and keeps
    // its place; only the pane is drawn again.
    if (row >= 0 && listRows_->KeyAt(row) == currentKey_ &&
        listRows_->NameAt(row) == savedFileAs_ && listRows_->InfoAt(row) == savedContactInfoText_ &&
        !hidden) {
        ShowContactText();
        return;
    }
    const std::int32_t shown = currentKey_;
    if (!refilled)
        ShowListItems();
    // A hidden contact is not found here, and the first row chosen by the refill stays.
    if (const int again = listRows_->RowOfKey(shown); again >= 0) {
        SelectRow(again);
        ListSelect_ItemClick(again);
    }
}

// Deletes in the database first and removes the row only when that worked, so a failed delete
// leaves the contact in the list. The first remaining row is shown next.
void frmAddress::cmdDelete_Click()
{
    isNewRecord_ = false;
    const int row = SelectedRow();
    if (row < 0)
        return;
    if (!ConfirmLoss(GetMessageText(kConfirmDeletionMessage) + QStringLiteral(" this contact?"),
                     listRows_->NameAt(row)))
        return;
    const std::int32_t key = listRows_->KeyAt(row);
    bool deleted = false;
    Guarded([&] {
        DeleteContact(Session().CurrentDatabase, key);
        // Reached only if DeleteContact did not throw; Guarded itself does not report a failure.
        deleted = true;
    });
    if (!deleted)
        return;
    {
        // Removing the row moves the view's current row, and the handler must not load a contact
        // before the selection is set below.
        ProgrammaticChangeGuard quiet;
        listRows_->RemoveRow(row);
    }
    // The deleted contact may still be the current one; it is wiped so that nothing of it stays
    // under a key that is gone.
    if (currentKey_ == key) {
        ReplaceCurrent(Contact());
        currentKey_ = 0;
    }
    const bool remain = listRows_->Count() > 0;
    if (remain) {
        SelectRow(0);
        ListSelect_ItemClick(0);
    } else {
        ClearPane();
        ShowPaneForList();
    }
    SetButtonState(true, remain, remain);
    ShowContactCount();
}

// Deletes the contacts of the chosen category, or all of them. Administrators only, and after two
// confirmations that both name the number of contacts. With the filter on "All" a category delete
// becomes a full one, and its questions say so.
void frmAddress::mnuAddressDeleteAll(bool onlyCategory)
{
    if (!Session().CurrentUser.IsAdministrator) {
        ShowOkMessage(GetMessageText(kAdministratorOnlyMessage));
        return;
    }
    if (listRows_->Count() == 0 && onlyCategory)
        return;
    const int category = GetSelectedCategoryId(cboCategories_);
    if (onlyCategory && category == CategoryAllId)
        onlyCategory = false;
    // The list shows a category's contacts as its delete takes them; "All" takes every contact
    // row, also those the list cannot show (private ones while they are hidden).
    std::size_t count = static_cast<std::size_t>(listRows_->Count());
    // The listing runs to bring the cache up to date; its rows are not used. With 8 rows in the
    // list and 20 contacts in the cache, a full delete asks about 20. If the listing fails, the
    // number of rows shown is kept.
    if (!onlyCategory)
        Guarded([&] {
            (void)ListContacts(Session().CurrentDatabase, CategoryAllId, Session().ShowPrivate);
            count = ContactCache().Size();
        });
    QString what = CountText(static_cast<qint64>(count), QStringLiteral("contact"),
                             QStringLiteral("contacts"));
    what += onlyCategory
                ? QStringLiteral(" in the category ") + cboCategories_->currentText().trimmed()
                : QStringLiteral(" of every category");
    // The second question comes only after a yes to the first; a no to either ends here, before
    // any change.
    if (!ConfirmLoss(GetMessageText(onlyCategory ? kDeleteCategoryMessage : kDeleteAllMessage),
                     what) ||
        !ConfirmLoss(GetMessageText(kAreYouSureMessage), what))
        return;
    Guarded([&] {
        Database& db = Session().CurrentDatabase;
        if (onlyCategory)
            DeleteListedContacts(db, category, Session().ShowPrivate);
        else
            DeleteContacts(db, std::nullopt);
    });
    // Done after a failed delete too: the refill then shows what the database still holds.
    ReplaceCurrent(Contact());
    currentKey_ = 0;
    FillCategoryCombo();
    ShowListItems();
}

// ---- Keys and events ----

void frmAddress::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_N:
            cmdAdd_Click();
            return;
        case Qt::Key_E:
            if (cmdEdit_->isEnabled())
                cmdEdit_Click();
            return;
        case Qt::Key_D:
            if (cmdDelete_->isEnabled())
                cmdDelete_Click();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

// Serves two kinds of watching: the whole application for keys, and single controls for their own
// events. Returning true ends the event there; the clipboard part only listens and lets the key go
// on.
bool frmAddress::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // A held key counts once, so its repeats do not restart the timer again and again.
        if (type == QEvent::KeyPress && !key->isAutoRepeat() &&
            KeyArmsClipboardWatch(key->key(), key->modifiers())) {
            if (ClipboardGuard* guard = ClipboardGuard::Instance())
                guard->ArmClipboardTimer();
        }
        // The window takes Ctrl+N, Ctrl+E and Ctrl+D before its controls.
        if (type == QEvent::KeyPress && key->modifiers() == Qt::ControlModifier &&
            (key->key() == Qt::Key_N || key->key() == Qt::Key_E || key->key() == Qt::Key_D)) {
            auto* widget = qobject_cast<QWidget*>(watched);
            // The editor dialogs have this window as parent but are windows of their own, so the
            // test keeps Ctrl+N in the contact editor from opening a second one. Keys sent to the
            // window itself are left out, as keyPressEvent gets those anyway.
            if (widget && widget != this && isAncestorOf(widget) && widget->window() == window()) {
                keyPressEvent(key);
                return true;
            }
        }
        // Any key on the filter opens its list (Tab still moves on).
        if (watched == cboCategories_ && type == QEvent::KeyPress &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab &&
            !cboCategories_->view()->isVisible()) {
            ShowComboDropDown(cboCategories_, true);
            return true;
        }
    }
    if (watched == showContact_->viewport() && type == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        showContact_Click();
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
