/*
 * Links the main window's menus, search and import to the task window. Commands go through
 * window_, a QPointer that is null while no task window exists, and then do nothing.
 * ConnectActions fills links_, which CreateWindow hands to the new window, so it has to run first.
 * SearchRecords reads the task store itself and therefore works without an open window.
 */
#include "notes/view/TaskModule.h"

#include "notes/records/NoteStores.h"
#include "records/StoreSearch.h"
#include "shell/controls/ListHelpers.h"
#include "storage/Session.h"
#include "texts/MessageTable.h"

#include <QAction>
#include <QLocale>
#include <QTreeWidget>

namespace kv {

// Args is deduced from the member pointer and from the arguments, and both must agree: a command
// taking int must be given an int, or the call does not compile.
template <class... Args> void TaskModule::OnWindow(void (frmTodo::*command)(Args...), Args... args)
{
    if (window_)
        (window_.data()->*command)(args...);
}

int TaskModule::Code() const
{
    return TaskSectionCode;
}

void TaskModule::RegisterRecords()
{
    (void)TaskCache();
}

QWidget* TaskModule::CreateWindow(frmMDI& main)
{
    (void)main;
    auto* window = new frmTodo(links_);
    // The module keeps a watching pointer and does not delete the window; a later window takes the
    // place of this one.
    window_ = window;
    return window;
}

void TaskModule::RefreshPrivate(QWidget* window)
{
    RefreshMemoTaskWindow(window);
}

void TaskModule::CoverRecords(QWidget* window, TextSeal& seal)
{
    CoverMemoTaskWindow(window, seal);
}

void TaskModule::UncoverRecords(QWidget* window)
{
    UncoverMemoTaskWindow(window);
}

void TaskModule::ConnectActions(SectionActions& actions)
{
    const auto on = [&](const char* entry, auto handler) {
        // With this as the context object, Qt drops the connections when the module is destroyed.
        connect(&actions.Action(entry), &QAction::triggered, this, handler);
    };
    on("mnuTodoNew", [this] { OnWindow(&frmTodo::cmdAdd_Click); });
    on("mnuTodoEdit", [this] { OnWindow(&frmTodo::mnuTodoEdit); });
    on("mnuTodoDeleteSelected", [this] { OnWindow(&frmTodo::mnuTodoDeleteItem); });
    on("mnuTodoDeleteCompleted", [this] { OnWindow(&frmTodo::mnuTodoDeleteCompleted); });
    on("mnuTodoDeleteAll", [this] { OnWindow(&frmTodo::mnuTodoDeleteAll); });
    on("mnuTodoRCEdit", [this] { OnWindow(&frmTodo::mnuTodoEdit); });
    on("mnuTodoRCCompleted", [this] { OnWindow(&frmTodo::mnuCompleted); });
    // Builds the entry names ending in _0, _1 and _2. The level is captured by value, since the
    // handler runs long after the loop.
    for (const int level : {0, 1, 2}) {
        const QByteArray entry = "mnuTodoRCPriorityLevel_" + QByteArray::number(level);
        on(entry.constData(), [this, level] { OnWindow(&frmTodo::mnuTodoPriority, level); });
    }
    on("mnuTodoRCDeleteItem", [this] { OnWindow(&frmTodo::mnuTodoDeleteItem); });
    // Until this line runs, a window created by CreateWindow would get empty links.
    links_ = MemoTaskLinks(actions, "mnuTodo", "mnuTodoRC");
}

void TaskModule::EditRecord(std::int32_t key)
{
    if (!window_)
        return;
    // The window's own category filter decides: a task it does not list is not opened.
    window_->SelectTaskByKey(key);
    // The current row may still be another task when the key is not listed. The tag is compared as
    // text, 42 as "42", so that the editor does not open on the wrong task.
    const QTreeWidgetItem* item = window_->TodoList()->currentItem();
    if (item && item->data(frmTodo::kTask, ListViewTagRole).toString() == QString::number(key))
        window_->mnuTodoEdit();
}

QWidget* TaskModule::ShownWindow() const
{
    return window_.data();
}

void TaskModule::RunImport(const SectionImport& import)
{
    if (window_)
        window_->RunImport(import);
}

void TaskModule::SearchRecords(const SearchVisitor& visit)
{
    // The fixed texts are fetched once, ahead of the search, because the lambda below runs for
    // each candidate row.
    const QString completed = GetMessageText(123);
    const QString due = GetMessageText(122) + QLatin1Char(' ');
    const QLocale locale;
    SearchStore(TaskCache(), Session().CurrentDatabase, TaskScope(-1, true), visit, TaskFields,
                [&](const CachedRecord<TaskRecord>& row) -> std::optional<SearchCandidate> {
                    const TaskRecord& task = row.Value;
                    SearchCandidate candidate;
                    candidate.Key = row.Key;
                    candidate.Private = task.Private;
                    // A task without text is listed with its section only.
                    if (!task.Subject.isEmpty()) {
                        candidate.Item = task.Subject;
                        // Completion goes before the due date: a completed task with a due date
                        // shows just the completed text.
                        if (task.Completed)
                            candidate.Spec = completed;
                        else if (task.HasDueDate)
                            candidate.Spec =
                                due + locale.toString(task.DueDate, QLocale::ShortFormat);
                    }
                    return candidate;
                });
}

void TaskModule::OpenSearchHit(const SearchHit& hit)
{
    if (!window_)
        return;
    // Stays 0 when the record is no longer found; the window is still asked to show the key.
    int category = 0;
    if (std::optional<CachedRecord<TaskRecord>> row =
            FindSearchHit(TaskCache(), Session().CurrentDatabase, hit.Key)) {
        category = row->Value.Category;
        // The category has been taken by now, so the fetched copy with the task's texts is wiped
        // before it is released.
        WipeTask(row->Value);
    }
    window_->ShowSearchHit(hit.Key, category);
}

} // namespace kv
