// The calendar window's task and contact side lists: filling them for the chosen category,
// switching between them, the drag of a task or contact onto the week frame, where it becomes
// one appointment, and handing a task to the task section's editor.
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/CalendarState.h"
#include "calendar/view/CalendarGrid.h"
#include "calendar/view/SideLists.h"
#include "calendar/view/frmCalendar.h"
#include "records/RecordState.h"
#include "shell/CategoryCombo.h"
#include "shell/DialogState.h"
#include "shell/ListHelpers.h"
#include "shell/Twips.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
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

constexpr char kSideListMime[] = "application/x-kelvane-side-list-item";

// The task list's columns: priority, due day, text, and the sort key (never shown).
enum TodoColumn { kP = 0, kDue, kTaskText, kSortKey };

// The four row images: overdue, then high, normal and low priority.
QIcon TaskImage(int image)
{
    static const QColor colours[] = {QColor(200, 0, 0), QColor(230, 120, 0), QColor(40, 140, 60),
                                     QColor(130, 130, 130)};
    const QColor colour = colours[std::clamp(image, 1, 4) - 1];
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(130));
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    if (image == 1) {
        p.setPen(QPen(Qt::white, 1.6));
        p.drawLine(QPointF(6, 3.5), QPointF(6, 6.8));
        p.drawPoint(QPointF(6, 8.6));
    }
    return QIcon(pixmap);
}

QByteArray EncodeDrag(const SideListDrag& drag)
{
    return QByteArray::number(static_cast<qulonglong>(drag.Serial)) + '\n' + drag.Text.toUtf8();
}

SideListDrag DecodeDrag(const QByteArray& bytes)
{
    const qsizetype line = bytes.indexOf('\n');
    SideListDrag drag;
    if (line < 0)
        return drag;
    drag.Serial = bytes.left(line).toULongLong();
    drag.Text = QString::fromUtf8(bytes.mid(line + 1));
    return drag;
}

// Takes the side list's drags on the week frame; other drags pass on to the frame itself.
class SideListDropTarget : public QObject {
public:
    SideListDropTarget(frmCalendar& window, QObject* parent) : QObject(parent), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!drag->mimeData()->hasFormat(QLatin1String(kSideListMime)))
                return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!drop->mimeData()->hasFormat(QLatin1String(kSideListMime)))
                return false;
            drop->acceptProposedAction();
            window_.DropSideListItem(
                DecodeDrag(drop->mimeData()->data(QLatin1String(kSideListMime))),
                drop->position().toPoint());
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    frmCalendar& window_;
};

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
    weekFrame_->setAcceptDrops(true);
    weekFrame_->installEventFilter(new SideListDropTarget(*this, this));
    todoList_->setMouseTracking(true);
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
    todoList_->setIconSize(QSize(12, 12));
    todoList_->setSelectionMode(QAbstractItemView::SingleSelection);
    todoList_->setDragEnabled(false);
    const int widths[] = {270, 690, 1800, 0};
    for (int c = 0; c < 4; ++c)
        todoList_->setColumnWidth(c, TwipsToPixelsX(widths[c], this));
    todoList_->setColumnHidden(kSortKey, true);
    todoList_->header()->setStretchLastSection(false);
    todoList_->header()->setSectionResizeMode(kTaskText, QHeaderView::Stretch);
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

SideListDrag frmCalendar::BeginSideListDrag(const QString& text)
{
    draggedItemText_ = text;
    return {++dragSerial_, text};
}

void frmCalendar::StartDrag(const SideListDrag& drag)
{
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kSideListMime), EncodeDrag(drag));
    mime->setText(drag.Text);
    auto* qdrag = new QDrag(this);
    qdrag->setMimeData(mime);
    qdrag->exec(Qt::CopyAction);
}

void frmCalendar::TodoList_MouseDown(Qt::MouseButton button, const QPoint& point)
{
    if (button == Qt::RightButton) {
        if (links_.PopupMenu)
            links_.PopupMenu("mnuCalendarTodoRC");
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
    StartDrag(BeginSideListDrag(item->text(kTaskText)));
}

void frmCalendar::AddressList_MouseDown(Qt::MouseButton button)
{
    HideDragAndSelection();
    if (button != Qt::LeftButton)
        return;
    QListWidgetItem* item = addressList_->currentItem();
    if (!item)
        return;
    StartDrag(BeginSideListDrag(item->text()));
}

bool frmCalendar::DropSideListItem(const SideListDrag& drag, const QPoint& point)
{
    HideDragAndSelection();
    // One drag makes one appointment, however often its drop is delivered.
    if (drag.Serial == 0 || drag.Serial == droppedSerial_ || drag.Serial > dragSerial_)
        return false;
    droppedSerial_ = drag.Serial;
    if (CalendarState().CurrentView == CalendarView::Month)
        return false;
    bool onAllDayBox = false;
    if (weekFrame_->BoxAt(point, onAllDayBox) >= 0)
        return false;
    const double x = point.x() / weekFrame_->PixelsPerTwipX();
    const double y = point.y() / weekFrame_->PixelsPerTwipY();
    const bool allDay = y < geometry_.GridTopOffset;
    const std::int32_t under =
        geometry_.GridPositionToMinutes(x, allDay ? y : y - geometry_.HourFrameTop(), allDay);
    if (under == 0)
        return false;

    const UserSettingsValues& settings = Session().UserSettings;
    AppointmentRecord record;
    record.Owner = Session().CurrentUser.Number;
    record.Private = false;
    record.Start = allDay ? static_cast<std::int32_t>(DayOfMinuteCount(under) * 1440) : under;
    record.End = record.Start + (allDay ? 1440 : settings.AppDuration);
    record.AllDay = allDay ? 1 : 0;
    record.Alarm = 0;
    record.AlarmDelay = 0;
    record.Subject = drag.Text;
    CalendarStateValues& state = CalendarState();
    state.SelectionStart = record.Start;
    state.SelectionEnd = record.End;
    int saved = 0;
    try {
        saved = SaveAppointment(Session().CurrentDatabase, record);
    } catch (const DaoError& error) {
        ShowOkMessage(error.description());
        return false;
    }
    WipeAppointment(record);
    if (saved != 0)
        return false;
    RecordState().DataChanged = true;
    const QDate day = MinuteBaseDate.addDays(DayOfMinuteCount(state.SelectionStart));
    if (day != currentDate_)
        calDate_DateClick(day);
    else
        LoadAppointments();
    RecordState().DataChanged = false;
    return true;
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
