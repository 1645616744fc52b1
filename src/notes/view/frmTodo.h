#pragma once
// The task window: the tasks of the category the filter shows in a list with a check box per
// task (ticked: completed), most urgent first (open before completed, overdue first, then by due
// date, tasks without one last, then High before Normal before Low), completed ones only while
// "Show Completed Items" is ticked and private ones only while private records are shown.
// Clicking a column header sorts by it (the "Task" header cycles description ascending,
// descending and back to urgency; the date columns sort by date, not by the text shown).
// New and Edit go through the task dialog (frmEditTodo); the check box completes a task (today)
// or opens it again; the pop-up menu edits, completes, reprioritizes and deletes; the Tasks menu
// deletes the selected task, all of the user's completed tasks or all of the user's tasks. The
// window keeps the task it works on in TaskFields; rows are read and written through
// TaskRecord.h.
#include "notes/records/TaskRecord.h"
#include "notes/view/MemoTaskWindow.h"
#include "shell/window/SectionModule.h"

#include <array>

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class ListColumnLayout;

class frmTodo : public MemoTaskWindow {
public:
    // The list's columns.
    enum Column {
        kTask = 0,
        kDue,
        kPriority,
        kPrivate,
        kNote,
        kCat,
        kExec,
        kSort,
        kDateDue,
        kDateExec,
        ColumnCount
    };

    explicit frmTodo(MemoTaskWindowLinks links = {}, QWidget* parent = nullptr);
    ~frmTodo() override;

    // --- Public operations.
    void cmdAdd_Click();
    void ShowListItems();
    void mnuTodoDeleteAll();
    void mnuTodoDeleteCompleted();
    void mnuTodoDeleteItem();
    void mnuTodoEdit();
    void mnuCompleted();
    // level: 0 High, 1 Normal, 2 Low.
    void mnuTodoPriority(int level);
    // Runs an import into the tasks (shell/window/SectionModule.h); the window refills its filter
    // and list when the import says.
    void RunImport(const SectionImport& import);

    // --- Handlers that tests drive.
    void cmdEdit_Click();
    void cmdDelete_Click();
    void TodoList_ColumnClick(int column);
    // The check box of the list's row changed to checked.
    void TodoList_ItemCheck(int row, bool checked);
    // Selects the first item of the key; nothing when none has it.
    void SelectTaskByKey(std::int32_t key);
    // Shows the task of a search hit: the filter on its category, completed tasks listed, its
    // row (the first row when the list lacks it) selected and scrolled into view.
    void ShowSearchHit(std::int32_t key, int category);

    void PrivateRecordsSwitched() override;
    void CoverRecords(TextSeal& seal) override;

    QTreeWidget* TodoList() const { return TodoList_; }
    int SortKey() const { return sortKey_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }
    const TaskRecord& TaskFields() const { return task_; }

    // The priority column's text of a priority.
    static QString PriorityText(int priority);

protected:
    void FilterChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ShowCompleted_Click();
    // Reads the selected item's task into TaskFields; false when there is none to read (a
    // missing row starts an add instead).
    bool LoadSelectedTask();
    // The dialog for TaskFields; true when it was changed and TaskFields holds its values.
    bool EditInDialog();
    QTreeWidgetItem* SelectedItem() const;
    std::optional<std::int32_t> KeyOfItem(const QTreeWidgetItem* item) const;
    QString CategoryName(int id) const;
    void SortList(int column, Qt::SortOrder order);
    void ShowItemMenu();
    void ClearTask();

    TaskRecord task_;
    int sortKey_ = kSort;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    std::array<int, ColumnCount> columnWidths_{};
    int lastLeftReleaseX_ = 0; // pixels

    // A tick's handler may refill the list, but Qt reads the ticked item again once the handler
    // returns: the items a refill replaces meanwhile are deleted at the next refill.
    bool handlingTick_ = false;
    QList<QTreeWidgetItem*> retiredItems_;

    QCheckBox* ShowCompleted_ = nullptr;
    QTreeWidget* TodoList_ = nullptr;
    ListColumnLayout* columns_ = nullptr;
};

} // namespace kv
