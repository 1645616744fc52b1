/*
 * Lists the tasks of the filter's category in columns and lets the user add, edit, tick,
 * prioritise and delete them. ShowListItems rebuilds the rows from storage and tags each with its
 * task's key; since a refill replaces the items, handlers keep the key across it and select the
 * row again by it. A single record, task_, is loaded from the selected row, changed in the dialog
 * or directly, and then stored. Sorting goes through SortList, which keeps the sort state and the
 * comparison of the items in step, partly by way of hidden key columns. The filter must be loaded
 * before the first fill, because the rows take their category names from its combo box.
 */
#include "notes/view/frmTodo.h"

#include "notes/records/NoteStores.h"
#include "notes/view/NoteEditDialog.h"
#include "notes/view/NotesStore.h"
#include "notes/view/frmEditTodo.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/ListColumns.h"
#include "shell/controls/ListHelpers.h"
#include "shell/guards/TextSeal.h"
#include "shell/services/Confirmations.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/Twips.h"
#include "shell/services/UiHooks.h"
#include "storage/BaseDates.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <algorithm>

namespace kv {
namespace {

// Layout of one list column. A width of 0 marks a hidden column, which only carries a sort key.
struct ColumnSpec {
    int Width; // twips
    Qt::Alignment Alignment;
};
// Indexed by column number, so the rows must stay in the order of the column constants. The
// visible widths add up to 10290 twips.
constexpr std::array<ColumnSpec, frmTodo::ColumnCount> kColumns = {{
    {4200, Qt::AlignLeft},
    {1200, Qt::AlignHCenter},
    {690, Qt::AlignHCenter},
    {600, Qt::AlignHCenter},
    {600, Qt::AlignHCenter},
    {1800, Qt::AlignLeft},
    {1200, Qt::AlignLeft},
    {0, Qt::AlignLeft},
    {0, Qt::AlignLeft},
    {0, Qt::AlignLeft},
}};

// In-place editing of a task's text only where the last left-button release lay within the
// first column as laid out at the window's load; the edited text is never stored.
class TaskListWidget : public QTreeWidget {
public:
    TaskListWidget(std::function<bool()> mayEdit, QWidget* parent)
        : QTreeWidget(parent), mayEdit_(std::move(mayEdit))
    {
    }

protected:
    // Qt also calls this with NoEditTriggers to hand mouse events to the delegate, which is how a
    // click reaches the tick box; those calls must pass in any column. Only real edit triggers are
    // held to the first column and to mayEdit_.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        if (trigger != NoEditTriggers && (index.column() != 0 || !mayEdit_()))
            return false;
        return QTreeWidget::edit(index, trigger, event);
    }

private:
    std::function<bool()> mayEdit_;
};

// Texts sort without regard to case, by the column SortList names; the key columns are digits
// of equal length.
class TaskItem : public QTreeWidgetItem {
public:
    // Shared by all items, because operator< gets no column of its own. SortList has to set it
    // before it sorts.
    static inline int SortColumn = 0;
    bool operator<(const QTreeWidgetItem& other) const override
    {
        return text(SortColumn).compare(other.text(SortColumn), Qt::CaseInsensitive) < 0;
    }
};

// The overdue mark: a small lightning bolt.
QIcon LightningIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF bolt[] = {{9, 1}, {3, 9}, {7, 9}, {5, 15}, {13, 6}, {9, 6}, {11, 1}};
    painter.setPen(QPen(QColor(0x80, 0x50, 0x00), 1));
    painter.setBrush(QColor(0xFF, 0xC8, 0x00));
    painter.drawPolygon(bolt, static_cast<int>(std::size(bolt)));
    return QIcon(pixmap);
}

QString ShortDate(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace

QString frmTodo::PriorityText(int priority)
{
    switch (priority) {
    case TaskPriority::High:
        return QStringLiteral("X X X");
    case TaskPriority::Normal:
        return QStringLiteral("X X");
    case TaskPriority::Low:
        return QStringLiteral("X");
    default:
        return QString(); // a Palm priority beyond Low; its sort key still orders it last
    }
}

// The controls are built first, as the steps after that use them. The first row is selected once
// the list is filled; on an empty list nothing is selected.
frmTodo::frmTodo(MemoTaskWindowLinks links, QWidget* parent)
    : MemoTaskWindow("frmTodo", TaskSectionCode, &UserSettingsValues::TaskCategory,
                     std::move(links), parent)
{
    BuildControls();
    BeginLoad();
    // Its caption came with the form texts: as wide as the caption needs.
    ShowCompleted_->resize(std::max(ShowCompleted_->width(), ShowCompleted_->sizeHint().width()),
                           ShowCompleted_->height());
    {
        // Blocked so that setting the stored state does not run ShowCompleted_Click in the middle
        // of loading.
        const QSignalBlocker quiet(ShowCompleted_);
        ShowCompleted_->setChecked(Session().UserSettings.TodoShowCompleted != 0);
    }
    Guarded([this] {
        LoadFilter();
        ShowListItems();
    });
    if (TodoList_->topLevelItemCount() > 0)
        TodoList_->setCurrentItem(TodoList_->topLevelItem(0));
    EndLoad();
    // Installed on the viewport, not on the tree, because the viewport is the widget that receives
    // the mouse events.
    TodoList_->viewport()->installEventFilter(this);
}

frmTodo::~frmTodo()
{
    ClearTask();
    // Items taken out of the tree no longer belong to it, so they have to be deleted here.
    qDeleteAll(retiredItems_);
}

void frmTodo::BuildControls()
{
    Titel_->setStyleSheet(QStringLiteral("color:#0000FF"));
    ShowCompleted_ = new QCheckBox(this);
    ShowCompleted_->setObjectName(QStringLiteral("ShowCompleted"));
    // The limit is the first column's design width, 4200 twips or 280 pixels at 96 dpi, and stays
    // there when the columns are later fitted to the window.
    TodoList_ = new TaskListWidget(
        [this] { return lastLeftReleaseX_ <= TwipsToPixelsX(kColumns[kTask].Width, this); }, this);
    TodoList_->setObjectName(QStringLiteral("TodoList"));
    TodoList_->setRootIsDecorated(false);
    TodoList_->setUniformRowHeights(true);
    TodoList_->setAllColumnsShowFocus(true);
    TodoList_->setSelectionMode(QAbstractItemView::SingleSelection);
    TodoList_->setEditTriggers(QAbstractItemView::SelectedClicked |
                               QAbstractItemView::EditKeyPressed);
    TodoList_->setColumnCount(ColumnCount);
    TodoList_->header()->setSectionsClickable(true);
    TodoList_->header()->setSortIndicatorShown(true);
    TodoList_->header()->setStretchLastSection(false);
    QStringList headers;
    int total = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        // The captions are consecutive messages: column 0 takes message 289, column 3 message 292.
        // Columns past kExec are hidden and get an empty caption.
        headers << (c <= kExec ? GetMessageText(289 + c) : QString());
        columnWidths_[static_cast<std::size_t>(c)] = kColumns[static_cast<std::size_t>(c)].Width;
        total += kColumns[static_cast<std::size_t>(c)].Width;
    }
    TodoList_->setHeaderLabels(headers);
    std::vector<int> design;
    for (int c = 0; c < ColumnCount; ++c) {
        const ColumnSpec& spec = kColumns[static_cast<std::size_t>(c)];
        TodoList_->headerItem()->setTextAlignment(c, spec.Alignment | Qt::AlignVCenter);
        if (spec.Width == 0)
            TodoList_->setColumnHidden(c, true);
        else
            TodoList_->setColumnWidth(c, TwipsToPixelsX(spec.Width, this));
        // The layout gets one entry per column, in pixels; hidden columns keep their place with 0
        // so that the positions still match the column numbers.
        design.push_back(spec.Width == 0 ? 0 : TwipsToPixelsX(spec.Width, this));
    }
    // The task and category texts take what the window gives beyond the columns' needs.
    columns_ = new ListColumnLayout(TodoList_, std::move(design), {kTask, kCat});

    PlaceTwips(Titel_, 120, 90, 2715, 450);
    PlaceTwips(ShowCompleted_, 5865, 150, 2310, 285);
    PlaceTwips(cboCategories_, 105, 615, 2535, 315);
    PlaceTwips(Picture6_, 2730, 615, 315, 315);
    PlaceTwips(cmdEditCat_, 0, 0, 315, 315);
    PlaceTwips(cmdAdd_, 3285, 615, 1560, 330);
    PlaceTwips(cmdDelete_, 4935, 615, 1560, 330);
    PlaceTwips(cmdEdit_, 6600, 615, 1560, 330);
    // As wide as its columns at first; the window's width then decides (resizeEvent).
    PlaceTwips(TodoList_, 120, 1080, total + 300, 4305);

    connect(cmdAdd_, &QPushButton::clicked, this, [this] { cmdAdd_Click(); });
    connect(cmdDelete_, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdEdit_, &QPushButton::clicked, this, [this] { cmdEdit_Click(); });
    connect(ShowCompleted_, &QCheckBox::toggled, this, [this] { ShowCompleted_Click(); });
    connect(TodoList_->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { TodoList_ColumnClick(column); });
    connect(TodoList_, &QTreeWidget::itemDoubleClicked, this, [this] { cmdEdit_Click(); });
    connect(TodoList_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column != kTask)
            return;
        // A change raised while another is being handled must not clear the flag early; only the
        // outermost call resets it.
        const bool outer = !handlingTick_;
        handlingTick_ = true;
        TodoList_ItemCheck(TodoList_->indexOfTopLevelItem(item),
                           item->checkState(kTask) == Qt::Checked);
        if (outer)
            handlingTick_ = false;
    });
}

// --- The list.

void frmTodo::ShowListItems()
{
    int category = FilterId();
    // The filter value 9999 is passed to ListTasks as -1; other ids go through unchanged.
    if (category == 9999)
        category = -1;
    std::vector<TaskRecord> tasks;
    // A failed read leaves the list empty instead of showing part of the tasks.
    if (!Guarded([&] {
            tasks = ListTasks(Session().CurrentDatabase, category, ShowCompleted_->isChecked());
        }))
        tasks.clear();
    // Holds to the end of the method, so that neither clearing nor refilling the list raises
    // itemChanged and is taken for a tick.
    const QSignalBlocker quiet(TodoList_);
    qDeleteAll(retiredItems_);
    retiredItems_.clear();
    // During a tick Qt is still working with the item that raised the signal, so clear() must not
    // delete it. The items are detached instead and live until the next refill or the destructor.
    if (handlingTick_)
        retiredItems_ = TodoList_->invisibleRootItem()->takeChildren();
    TodoList_->clear();
    // An empty list leaves before SortList, so the sort state and the header's indicator stay as
    // they were.
    if (tasks.empty())
        return;
    const QDate today = Today();
    const QIcon overdue = LightningIcon();
    QList<QTreeWidgetItem*> items;
    for (TaskRecord& task : tasks) {
        const TaskSortKeys keys = MakeTaskSortKeys(task, today);
        auto* item = new TaskItem;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
        // The key is kept as text under the tag role of the first column; KeyOfItem and
        // SelectTaskByKey read it from there.
        item->setData(kTask, ListViewTagRole, QString::number(task.Key));
        item->setCheckState(kTask, task.Completed ? Qt::Checked : Qt::Unchecked);
        if (IsTaskOverdue(task, today))
            item->setIcon(kTask, overdue);
        item->setText(kTask, task.Subject);
        if (task.HasDueDate && ShowsTaskDate(task.DueDate, DayColumnBaseDate))
            item->setText(kDue, ShortDate(task.DueDate));
        item->setText(kPriority, PriorityText(task.Priority));
        item->setText(kPrivate, task.Private ? QStringLiteral("P") : QString());
        item->setText(kNote, task.HasNote ? QStringLiteral("  N") : QString());
        item->setText(kCat, CategoryName(task.Category).trimmed());
        if (task.Completed && ShowsTaskDate(task.CompletionDate, MinuteBaseDate))
            item->setText(kExec, ShortDate(task.CompletionDate));
        item->setText(kSort, keys.Sort);
        item->setText(kDateDue, keys.DateDue);
        item->setText(kDateExec, keys.DateExec);
        for (int c = 0; c < ColumnCount; ++c)
            item->setTextAlignment(c, kColumns[static_cast<std::size_t>(c)].Alignment |
                                          Qt::AlignVCenter);
        items << item;
        WipeTask(task);
    }
    TodoList_->addTopLevelItems(items);
    // Every refill with rows returns to the default order; a sort chosen by a header click lasts
    // only until then.
    SortList(kSort, Qt::AscendingOrder);
    columns_->Fit();
}

// Looks the id up in the filter's combo box. A negative id counts as 0, so -1 gives the name of
// entry 0, or "Unfiled" when the combo box has no such entry.
QString frmTodo::CategoryName(int id) const
{
    if (id < 0)
        id = 0;
    for (int i = 0; i < cboCategories_->count(); ++i) {
        if (cboCategories_->itemData(i).toInt() == id)
            return cboCategories_->itemText(i);
    }
    return QStringLiteral("Unfiled");
}

// The key is read before the refill, which discards the selected item. A task the new list lacks
// is not selected again.
void frmTodo::FilterChanged()
{
    const std::optional<std::int32_t> key = KeyOfItem(SelectedItem());
    ShowListItems();
    if (key)
        SelectTaskByKey(*key);
}

void frmTodo::ShowCompleted_Click()
{
    const auto value = static_cast<std::uint8_t>(ShowCompleted_->isChecked() ? 1 : 0);
    // Nothing to do when the box already agrees with the setting, which saves a needless refill.
    if (value == Session().UserSettings.TodoShowCompleted)
        return;
    Session().UserSettings.TodoShowCompleted = value;
    ShowListItems();
}

void frmTodo::PrivateRecordsSwitched()
{
    FilterChanged();
}

QTreeWidgetItem* frmTodo::SelectedItem() const
{
    const QList<QTreeWidgetItem*> selected = TodoList_->selectedItems();
    if (!selected.isEmpty())
        return selected.front();
    return nullptr;
}

// Gives no key for a missing item or a tag that is not a number; callers must treat both as "no
// stored task".
std::optional<std::int32_t> frmTodo::KeyOfItem(const QTreeWidgetItem* item) const
{
    if (!item)
        return std::nullopt;
    bool numeric = false;
    const int key = item->data(kTask, ListViewTagRole).toString().toInt(&numeric);
    if (!numeric)
        return std::nullopt;
    return key;
}

// Leaves the selection as it is when no row carries the key.
void frmTodo::SelectTaskByKey(std::int32_t key)
{
    const QString tag = QString::number(key);
    for (int i = 0; i < TodoList_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = TodoList_->topLevelItem(i);
        if (item->data(kTask, ListViewTagRole).toString() == tag) {
            TodoList_->setCurrentItem(item);
            return;
        }
    }
}

void frmTodo::ShowSearchHit(std::int32_t key, int category)
{
    SelectFilter(category);
    // A hit may be a completed task, which the list shows only with this box ticked. If it was
    // off, the change is also kept in the user's settings through ShowCompleted_Click.
    ShowCompleted_->setChecked(true);
    // Needed even so: a box that was already ticked raises no signal and would not refill the
    // list.
    ShowListItems();
    if (TodoList_->topLevelItemCount() == 0)
        return;
    SelectTaskByKey(key);
    QTreeWidgetItem* row = SelectedItem();
    // When the hit is not listed, the first row is selected in its place, so there is a row to
    // scroll to.
    if (!row || KeyOfItem(row) != key) {
        row = TodoList_->topLevelItem(0);
        TodoList_->setCurrentItem(row);
    }
    TodoList_->scrollToItem(row);
}

void frmTodo::SortList(int column, Qt::SortOrder order)
{
    sortKey_ = column;
    sortOrder_ = order;
    // Must come before sortItems, whose comparisons read it. The tree's own automatic sorting is
    // not switched on, so setting the indicator below only draws the arrow.
    TaskItem::SortColumn = column;
    TodoList_->sortItems(column, order);
    // The key columns are hidden: the indicator goes on the column whose text they order.
    const int shown = column == kSort       ? -1
                      : column == kDateDue  ? kDue
                      : column == kDateExec ? kExec
                                            : column;
    TodoList_->header()->setSortIndicatorShown(shown >= 0);
    if (shown >= 0)
        TodoList_->header()->setSortIndicator(shown, order);
}

void frmTodo::TodoList_ColumnClick(int column)
{
    // The task column steps through three states: default order, subject ascending, subject
    // descending, then default again. Coming from another column, the first click restores the
    // default order.
    if (column == kTask) {
        if (sortKey_ == kSort)
            SortList(kTask, Qt::AscendingOrder);
        else if (sortKey_ == kTask && sortOrder_ == Qt::AscendingOrder)
            SortList(kTask, Qt::DescendingOrder);
        else
            SortList(kSort, Qt::AscendingOrder);
        return;
    }
    // Dates are shown in the locale's short form, which as text would put 10/1 before 9/1, so the
    // hidden key columns are sorted instead. The change has to precede the comparison with
    // sortKey_, which holds the key column; otherwise a second click would not reverse the order.
    if (column == kDue)
        column = kDateDue;
    else if (column == kExec)
        column = kDateExec;
    if (column == sortKey_) {
        SortList(column,
                 sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
        return;
    }
    // "X" sorts before "X X" and an empty text before "P", so descending order brings high
    // priority, private tasks and tasks with notes to the top on the first click.
    const bool descendingFirst = column == kPriority || column == kPrivate || column == kNote;
    SortList(column, descendingFirst ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// --- Reading and writing tasks.

void frmTodo::CoverRecords(TextSeal& seal)
{
    // The task in hand: an editor over the window edits it, and it is stored when that editor
    // is left with OK after the passphrase.
    TakeFieldTexts(seal, kv::TaskFields, task_);
}

void frmTodo::ClearTask()
{
    WipeTask(task_);
}

// Reads into a local record and replaces task_ only after a successful load, so an unreadable task
// leaves the one in hand untouched. If the row's task no longer exists, the dialog for a new task
// opens; the result is still false, so that callers stop there.
bool frmTodo::LoadSelectedTask()
{
    const std::optional<std::int32_t> key = KeyOfItem(SelectedItem());
    if (!key)
        return false;
    TaskRecord read;
    NoteLoad load = NoteLoad::Unreadable;
    if (!Guarded([&] { load = LoadTask(Session().CurrentDatabase, *key, read); }))
        return false;
    if (load == NoteLoad::NotFound) {
        cmdAdd_Click();
        return false;
    }
    if (load != NoteLoad::Loaded)
        return false;
    // The old texts are wiped before the new record takes their place.
    ClearTask();
    task_ = std::move(read);
    return true;
}

// Works on a copy of task_ and writes the values back only when the dialog reports a change. It
// does not store; the caller does so when the result is true.
bool frmTodo::EditInDialog()
{
    frmEditTodo::Links links;
    // Refills the filter with the current choice, so that categories edited from within the dialog
    // appear there as well.
    links.CategoriesEdited = [this] { RefillFilter(FilterId()); };
    links.Today = [this] { return Today(); };
    frmEditTodo dialog(EntryFromTask(task_), links, this);
    ShowModalDialog(dialog);
    frmEditTodo::Result result = dialog.DialogResult();
    if (result.Changed)
        ApplyTaskEntry(result.Values, task_);
    WipeString(result.Values.Subject);
    WipeString(result.Values.Note);
    return result.Changed;
}

void frmTodo::cmdAdd_Click()
{
    ClearTask();
    task_ = NewTaskDefaults(FilterId());
    if (!EditInDialog())
        return;
    StoreTask(Session().CurrentDatabase, task_);
    ShowListItems();
}

void frmTodo::cmdEdit_Click()
{
    if (TodoList_->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* item = SelectedItem();
    if (!item)
        return;
    // A row without a usable key has no task to load, so editing it becomes adding a new one.
    if (!KeyOfItem(item)) {
        cmdAdd_Click();
        return;
    }
    if (!LoadSelectedTask())
        return;
    // Noted before the dialog and the refill, to find the same task again in the rebuilt list.
    const std::int32_t key = task_.Key;
    if (!EditInDialog())
        return;
    StoreTask(Session().CurrentDatabase, task_);
    ShowListItems();
    SelectTaskByKey(key);
}

void frmTodo::cmdDelete_Click()
{
    if (TodoList_->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* item = SelectedItem();
    if (!item) {
        ShowOkMessage(GetMessageText(18));
        return;
    }
    if (!ConfirmDelete(29, item->text(kTask)))
        return;
    if (const std::optional<std::int32_t> key = KeyOfItem(item))
        Guarded([&] { DeleteTask(Session().CurrentDatabase, *key); });
    // Runs even if the deletion failed, so that the list again shows what is stored.
    ShowListItems();
}

void frmTodo::mnuTodoDeleteAll()
{
    if (TodoList_->topLevelItemCount() == 0)
        return;
    std::int64_t count = 0;
    // Counted first so that the question can say how many tasks would go; if counting fails,
    // nothing is asked or deleted.
    if (!Guarded([&] { count = CountTasks(Session().CurrentDatabase, false); }))
        return;
    if (!ConfirmDeleteAll(80, CountText(count, QStringLiteral("task"), QStringLiteral("tasks")) +
                                  QStringLiteral(" of every category and user, completed and "
                                                 "private ones included")))
        return;
    Guarded([&] { DeleteAllTasks(Session().CurrentDatabase); });
    RefillFilter(FilterId());
    ShowListItems();
}

// Does not look at the shown list first, since completed tasks can be missing from it while
// ShowCompleted_ is off.
void frmTodo::mnuTodoDeleteCompleted()
{
    std::int64_t count = 0;
    if (!Guarded([&] { count = CountTasks(Session().CurrentDatabase, true); }))
        return;
    if (!ConfirmLoss(GetMessageText(82), CountText(count, QStringLiteral("completed task"),
                                                   QStringLiteral("completed tasks")) +
                                             QStringLiteral(" of every category and user")))
        return;
    Guarded([&] { DeleteCompletedTasks(Session().CurrentDatabase); });
    ShowListItems();
}

void frmTodo::mnuTodoDeleteItem()
{
    cmdDelete_Click();
}

void frmTodo::mnuTodoEdit()
{
    cmdEdit_Click();
}

// Brings the stored task into line with the row's tick. Called by the tree's itemChanged and by
// mnuCompleted; it does nothing when the task already has that state.
void frmTodo::TodoList_ItemCheck(int row, bool checked)
{
    QTreeWidgetItem* item = TodoList_->topLevelItem(row);
    if (!item)
        return;
    // LoadSelectedTask reads the selected row, so the ticked row has to be selected first.
    TodoList_->setCurrentItem(item);
    const std::optional<std::int32_t> tag = KeyOfItem(item);
    if (!tag)
        return;
    // The record in hand is reused when it is already this task; otherwise it is loaded, and a
    // failed load ends the call with nothing stored.
    if (*tag != task_.Key && !LoadSelectedTask())
        return;
    const std::int32_t key = task_.Key;
    if (checked == task_.Completed)
        return;
    task_.Completed = checked;
    {
        // Without the block, the changes to the row's text and tick would raise itemChanged and
        // enter this method again.
        const QSignalBlocker quiet(TodoList_);
        if (checked) {
            task_.CompletionDate = Today();
            item->setText(kExec, ShortDate(task_.CompletionDate));
        } else {
            task_.CompletionDate = ZeroDate().date();
            item->setText(kExec, QString());
        }
        item->setCheckState(kTask, checked ? Qt::Checked : Qt::Unchecked);
    }
    StoreTask(Session().CurrentDatabase, task_);
    // Only unticking refills the list. A task just ticked keeps its row, with today's date, even
    // while completed tasks are hidden, until the next refill. After a refill the item is out of
    // the tree, so only the key is used from here on.
    if (!checked)
        ShowListItems();
    SelectTaskByKey(key);
}

void frmTodo::mnuCompleted()
{
    QTreeWidgetItem* item = SelectedItem();
    if (!item)
        return;
    {
        // The tick is set silently and the handler called directly below, so that it runs once and
        // not a second time through itemChanged.
        const QSignalBlocker quiet(TodoList_);
        item->setCheckState(kTask, Qt::Checked);
    }
    TodoList_ItemCheck(TodoList_->indexOfTopLevelItem(item), true);
}

void frmTodo::mnuTodoPriority(int level)
{
    const std::optional<std::int32_t> key = KeyOfItem(SelectedItem());
    // The whole record is stored, so it is loaded afresh first; the other fields then keep their
    // stored values.
    if (!key || !LoadSelectedTask())
        return;
    task_.Priority = level;
    StoreTask(Session().CurrentDatabase, task_);
    ShowListItems();
    SelectTaskByKey(*key);
}

// An empty import does nothing. The refill is handed over as a callback and happens when the
// import calls it, so the window must still exist at that time.
void frmTodo::RunImport(const SectionImport& import)
{
    if (!import)
        return;
    import(this, [this] {
        RefillFilter(FilterId());
    ShowListItems();
});
} // namespace kv

// --- Mouse and layout.

void frmTodo::ShowItemMenu()
{
    // Beeps when no row is selected or no item menu was supplied.
    if (SelectedItem() && Links().ItemMenu)
        UiHooks().PopupMenu(Links().ItemMenu);
    else
        QApplication::beep();
}

bool frmTodo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TodoList_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            // Only noted, and the event goes on to the tree; the position decides whether a click
            // may start in-place editing.
            lastLeftReleaseX_ = static_cast<int>(mouse->position().x());
        } else if (mouse->button() == Qt::RightButton) {
            // A right click selects the row under the pointer before the menu opens, so the menu's
            // commands act on that row. On empty space the selection stays and the menu applies to
            // it.
            if (QTreeWidgetItem* item = TodoList_->itemAt(mouse->position().toPoint()))
                TodoList_->setCurrentItem(item);
            ShowItemMenu();
            // The right-button release ends here and does not reach the tree.
            return true;
        }
    }
    return MemoTaskWindow::eventFilter(watched, event);
}

void frmTodo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QWidget* main = window();
    // Below this size of the main window the controls keep their last places.
    if (main->width() < 656 || main->height() < TwipsToPixelsY(470, this))
        return;
    // The list fills the window's width, never narrower than the row of buttons above it.
    const int margin = TwipsToPixelsX(120, this);
    // The least width reaches the Edit button's design right edge: 8160 twips less the list's left
    // edge of 120, or 536 pixels at 96 dpi. A window 800 pixels wide gives 800 - 8 - 8 = 784.
    const int least = TwipsToPixelsX(6600 + 1560, this) - TodoList_->x();
    TodoList_->resize(std::max(least, width() - TodoList_->x() - margin), TodoList_->height());
    // QRect::right() is the last pixel inside, hence the 1 added to get the edge.
    const int right = TodoList_->geometry().right() + 1;
    cmdEdit_->move(right - cmdEdit_->width(), cmdEdit_->y());
    ShowCompleted_->move(right - ShowCompleted_->width(), ShowCompleted_->y());
    const int addRight = cmdAdd_->geometry().right() + 1;
    // Centres Delete between Add and Edit, so Edit must have moved already. At 96 dpi and 800
    // pixels, Add ends at 323 and Edit starts at 688: 323 + 182 - 52 puts Delete at 453.
    cmdDelete_->move(addRight + (cmdEdit_->x() - addRight) / 2 - cmdDelete_->width() / 2,
                     cmdDelete_->y());
    // The height follows the window less a bottom margin and never falls below 1 pixel.
    TodoList_->resize(TodoList_->width(),
                      std::max(1, height() - TodoList_->y() - TwipsToPixelsY(120, this)));
}

} // namespace kv
