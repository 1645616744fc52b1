// The calendar window's task and contact side lists: filling them for the chosen category,
// switching between them, the drag of a task or contact onto the week frame, where it becomes
// one appointment, and handing a task to the task section's editor.
#include "calendar/records/CalendarState.h"
#include "calendar/view/CalendarGrid.h"
#include "calendar/view/SideLists.h"
#include "calendar/view/frmCalendar.h"
#include "contacts/records/ContactLayout.h"
#include "notes/records/NoteRows.h"
#include "shell/controls/CategoryCombo.h"
#include "shell/controls/ListColumns.h"
#include "shell/controls/ListHelpers.h"
#include "shell/services/Twips.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHeaderView>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace kv {
namespace {

// The task list's columns: priority, due day, text, and the sort key (never shown).
enum TodoColumn { kP = 0, kDue, kTaskText, kSortKey };

// The task list's column layout, made once with its columns.
ListColumnLayout* TodoColumns(QTreeWidget* list)
{
    return dynamic_cast<ListColumnLayout*>(
        list->findChild<QObject*>(QStringLiteral("TodoColumns"), Qt::FindDirectChildrenOnly));
}

// The four row images: overdue, then high, normal and low priority.
constexpr int kTaskImageSize = 10;

QIcon TaskImage(int image)
{
    static const QColor colours[] = {QColor(200, 0, 0), QColor(230, 120, 0), QColor(40, 140, 60),
                                     QColor(130, 130, 130)};
    const QColor colour = colours[std::clamp(image, 1, 4) - 1];
    // A dot with no room around it: the list's narrow side column needs every pixel.
    QPixmap pixmap(kTaskImageSize, kTaskImageSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(130));
    p.drawEllipse(QRectF(0.5, 0.5, 9, 9));
    if (image == 1) {
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(5, 2.5), QPointF(5, 5.8));
        p.drawPoint(QPointF(5, 7.6));
    }
    return QIcon(pixmap);
}

// Hands the presses of a side list to the window.
class SideListPress : public QObject {
public:
    SideListPress(std::function<void(QMouseEvent*)> press, QObject* parent)
        : QObject(parent), press_(std::move(press))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            press_(static_cast<QMouseEvent*>(event));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QMouseEvent*)> press_;
};

} // namespace

void frmCalendar::ConnectSideLists()
{
    for (int i = 0; i < 2; ++i)
        connect(optList_[static_cast<std::size_t>(i)], &QRadioButton::clicked, this,
                [this, i] { optList_Click(i); });
    // Only a choice of the user reaches the handler: a selection made by code raises nothing,
    // so no guard has to be set for it, and none can be left over to swallow the next click.
    connect(cboCat_, &QComboBox::activated, this, [this] { cboCat_Click(); });
    todoList_->viewport()->installEventFilter(new SideListPress(
        [this](QMouseEvent* e) { TodoList_MouseDown(e->button(), e->position().toPoint()); },
        this));
    addressList_->viewport()->installEventFilter(new SideListPress(
        [this](QMouseEvent* e) {
            if (QListWidgetItem* item = addressList_->itemAt(e->position().toPoint()))
                addressList_->setCurrentItem(item);
            AddressList_MouseDown(e->button());
        },
        this));
    // The week frame's drop asks the window for the dragged item's text (CalendarGrid.cpp).
    if (!links_.DroppedItemText)
        links_.DroppedItemText = [this](int section, std::int32_t key) {
            return TakeDraggedItemText(section, key);
        };
    todoList_->setMouseTracking(true);
    // A name too long for the side list ends in "…" and shows whole as a tool tip.
    addressList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addressList_->setTextElideMode(Qt::ElideRight);
    ShowWholeTextInTips(addressList_);
}

void frmCalendar::SetTodoListColumns()
{
    optList_[0]->setChecked(true);
    cboCat_->clear();
    LoadCategoryCombo(cboCat_, 15, true, true, false);
    cboCat_->setCurrentIndex(
        std::max(0, ListIndexFromItemData(cboCat_, Session().UserSettings.TaskCategory)));
    todoList_->clear();
    todoList_->setColumnCount(4);
    todoList_->setHeaderHidden(false);
    todoList_->setHeaderLabels(
        {QStringLiteral("P"), QStringLiteral("Due"), QStringLiteral("Task"), QString()});
    todoList_->setIconSize(QSize(kTaskImageSize, kTaskImageSize));
    todoList_->setSelectionMode(QAbstractItemView::SingleSelection);
    todoList_->setDragEnabled(false);
    const int widths[] = {270, 690, 1800, 0};
    std::vector<int> design;
    for (int c = 0; c < 4; ++c) {
        todoList_->setColumnWidth(c, TwipsToPixelsX(widths[c], this));
        design.push_back(TwipsToPixelsX(widths[c], this));
    }
    todoList_->setColumnHidden(kSortKey, true);
    // The priority with its mark and the due date show whole; the task's text takes the rest.
    if (!TodoColumns(todoList_)) {
        auto* columns = new ListColumnLayout(todoList_, std::move(design), {kTaskText});
        columns->setObjectName(QStringLiteral("TodoColumns"));
    }
    HookListView(todoList_);
    addressList_->setSelectionMode(QAbstractItemView::SingleSelection);
}

void frmCalendar::LoadTodoList()
{
    todoList_->clear();
    std::vector<TaskSideRow> rows;
    try {
        rows = ReadTaskSideRows(Session().CurrentDatabase, GetSelectedCategoryId(cboCat_), Today());
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        return;
    }
    for (const TaskSideRow& row : rows) {
        auto* item = new QTreeWidgetItem(todoList_);
        item->setText(kP, row.Priority);
        item->setIcon(kP, TaskImage(row.Image));
        item->setText(kDue, row.Due);
        item->setText(kTaskText, row.Text);
        item->setText(kSortKey, row.SortKey);
        item->setData(kP, ListViewTagRole, QString::number(row.Key));
    }
    if (todoList_->topLevelItemCount() > 0)
        todoList_->setCurrentItem(todoList_->topLevelItem(0));
    if (ListColumnLayout* columns = TodoColumns(todoList_))
        columns->Fit();
}

void frmCalendar::LoadContactList()
{
    addressList_->clear();
    std::vector<ContactSideEntry> entries;
    try {
        entries = ReadContactSideEntries(Session().CurrentDatabase, GetSelectedCategoryId(cboCat_));
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        return;
    }
    for (const ContactSideEntry& entry : entries) {
        auto* item = new QListWidgetItem(entry.Text, addressList_);
        item->setData(ItemDataRole, entry.Key);
    }
    if (addressList_->count() > 0)
        addressList_->setCurrentRow(0);
}

void frmCalendar::optList_Click(int index)
{
    HideDragAndSelection();
    optList_[static_cast<std::size_t>(index)]->setChecked(true);
    const bool tasks = index == 0;
    cboCat_->clear();
    LoadCategoryCombo(cboCat_, tasks ? 15 : 11, true, true, false);
    const UserSettingsValues& settings = Session().UserSettings;
    cboCat_->setCurrentIndex(std::max(
        0,
        ListIndexFromItemData(cboCat_, tasks ? settings.TaskCategory : settings.ContactCategory)));
    // A list that holds rows keeps them: it is read again only for a category choice.
    if (tasks) {
        if (todoList_->topLevelItemCount() == 0)
            LoadTodoList();
        else
            todoList_->setCurrentItem(todoList_->topLevelItem(0));
    } else {
        if (addressList_->count() == 0)
            LoadContactList();
        else
            addressList_->setCurrentRow(0);
    }
    addressList_->setVisible(!tasks);
    todoList_->setVisible(tasks);
}

void frmCalendar::cboCat_Click()
{
    HideDragAndSelection();
    const auto category = static_cast<std::int16_t>(GetSelectedCategoryId(cboCat_));
    if (optList_[0]->isChecked()) {
        Session().UserSettings.TaskCategory = category;
        LoadTodoList();
    } else {
        Session().UserSettings.ContactCategory = category;
        LoadContactList();
    }
}

void frmCalendar::BeginSideListDrag(int section, std::int32_t key, const QString& text)
{
    draggedItemText_ = text;
    draggedSection_ = section;
    draggedKey_ = key;
}

QString frmCalendar::TakeDraggedItemText(int section, std::int32_t key)
{
    if (section == 0 || section != draggedSection_ || key != draggedKey_)
        return QString();
    draggedSection_ = 0;
    draggedKey_ = 0;
    return draggedItemText_;
}

void frmCalendar::StartDrag()
{
    // Only the section and the key travel; the text stays in this window.
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(CalendarItemMimeType),
                  QByteArray::number(draggedSection_) + ' ' + QByteArray::number(draggedKey_));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

void frmCalendar::TodoList_MouseDown(Qt::MouseButton button, const QPoint& point)
{
    if (button == Qt::RightButton) {
        PopupMenu(links_.TaskMenu);
        return;
    }
    if (button != Qt::LeftButton)
        return;
    HideDragAndSelection();
    QTreeWidgetItem* item = todoList_->itemAt(point);
    if (!item)
        return;
    todoList_->setCurrentItem(item);
    // Only a press on the task's text begins its drag.
    if (todoList_->columnAt(point.x()) != kTaskText)
        return;
    BeginSideListDrag(TaskSectionCode, item->data(kP, ListViewTagRole).toString().toInt(),
                      item->text(kTaskText));
    StartDrag();
}

void frmCalendar::AddressList_MouseDown(Qt::MouseButton button)
{
    HideDragAndSelection();
    if (button != Qt::LeftButton)
        return;
    QListWidgetItem* item = addressList_->currentItem();
    if (!item)
        return;
    BeginSideListDrag(ContactSectionCode, item->data(ItemDataRole).toInt(), item->text());
    StartDrag();
}

void frmCalendar::mnuTodolistEdit()
{
    if (todoList_->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* item = todoList_->currentItem();
    if (!item)
        return;
    bool number = false;
    const int key = item->data(kP, ListViewTagRole).toString().toInt(&number);
    // The task section switches to itself, which closes this window: the switch runs once
    // this command has returned.
    if (number && links_.EditTask)
        QTimer::singleShot(0, qApp, [edit = links_.EditTask, key] { edit(key); });
}

} // namespace kv
