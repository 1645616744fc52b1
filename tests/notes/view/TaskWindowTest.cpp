// The task window on a real keyed database, with a fixed today: the urgency order, the column
// sort cycle, completion by check box, priorities, the deletes and the dialog round trip.
#include "NoteDialogFixture.h"
#include "notes/records/NoteStores.h"
#include "notes/records/TaskRecord.h"
#include "notes/view/frmTodo.h"
#include "storage/Session.h"
#include "support/Screenshot.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTreeWidget>

using namespace kv;
using namespace kvtest;

namespace {

// Drives frmTodo as a user would and checks the result twice: in the rows of its tree and in the
// stored records. A test stores its tasks through Add, builds the window on Links so that its day
// is fixed, calls a handler or changes an item, then compares Column, Item or Selected with what
// it expects. LoadTask and CountRows then read the database itself. The session is shared with the
// window, so settings and the private flag are set before the window is built, or changed and then
// announced to it. Rows are looked up by subject, so the subjects used for a lookup must be unique
// in a test.
const QDate kWindowToday{2024, 5, 15};

// Starts a test with two task categories and no tasks, and holds the helpers that store tasks and
// read rows back by their subject.
class TaskWindow : public NoteDialogTest {
protected:
    TaskWindow()
    {
        WipeRecordCache();
        // The text pairs a name with its number: category 1 is Home and 2 is Work, the numbers
        // that Add and findData take later. EXPECT, because ASSERT returns from the function and
        // does not compile in a constructor.
        EXPECT_EQ(SaveCategory(QStringLiteral("Home;1;Work;2"), TaskSectionCode, 0), 0);
    }

    // Goes the way a dialog's result would: defaults for the category, an entry made from them,
    // the given values, then the entry applied to the record and saved. A failed save is only
    // recorded as a failure, since ASSERT cannot be used in a function that returns a value.
    std::int32_t Add(const QString& subject, int priority = TaskPriority::Normal,
                     std::optional<QDate> due = std::nullopt,
                     std::optional<QDate> done = std::nullopt, int category = 0,
                     bool isPrivate = false, const QString& note = QString(),
                     std::uint8_t owner = 0xFF)
    {
        TaskRecord task = NewTaskDefaults(category);
        TaskEntry entry = EntryFromTask(task);
        entry.Subject = subject;
        entry.Note = note;
        entry.Priority = priority;
        entry.Private = isPrivate;
        // The flag and the date come from one optional, so they cannot disagree: without a due
        // date the flag is false and the date is a null QDate.
        entry.HasDueDate = due.has_value();
        entry.DueDate = due.value_or(QDate());
        // A completion date is what makes a task completed here, so a finished task cannot be
        // stored without its day.
        entry.Completed = done.has_value();
        entry.CompletionDate = done.value_or(QDate());
        ApplyTaskEntry(entry, task);
        // 0xFF means the current user, so it cannot be passed as an owner of its own; another
        // number, such as 200, is used as given.
        EXPECT_TRUE(SaveTask(Session().CurrentDatabase, task,
                             owner == 0xFF ? Session().CurrentUser.Number : owner)
                        .ok());
        return task.Key;
    }

    // Replaces the clock, so that overdue marks and completion dates do not depend on the day the
    // tests run. With 15 May 2024 as today, 1 May is overdue and 20 May is still to come.
    static MemoTaskWindowLinks Links()
    {
        MemoTaskWindowLinks links;
        links.Today = [] { return kWindowToday; };
        return links;
    }

    // Reads the rows from top to bottom as they stand, so one comparison checks which tasks are
    // listed and in what order.
    static QStringList Column(frmTodo& window, int column = frmTodo::kTask)
    {
        QStringList texts;
        QTreeWidget* list = window.TodoList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    // findItems searches column 0 unless told otherwise, so this relies on kTask being the first
    // column. A failed ASSERT leaves only this helper; the test that called it goes on.
    static void Select(frmTodo& window, const QString& subject)
    {
        QTreeWidget* list = window.TodoList();
        const QList<QTreeWidgetItem*> found = list->findItems(subject, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << subject.toStdString();
        list->setCurrentItem(found.front());
    }
    // Gives null for no match and also for several, so a duplicate subject looks like a missing
    // one. The tests fetch the item again after a refill instead of keeping the pointer.
    static QTreeWidgetItem* Item(frmTodo& window, const QString& subject)
    {
        const QList<QTreeWidgetItem*> found =
            window.TodoList()->findItems(subject, Qt::MatchExactly);
        return found.size() == 1 ? found.front() : nullptr;
    }
    // Reads the current item, which Qt keeps apart from the selection: clearSelection leaves it in
    // place.
    static QString Selected(frmTodo& window)
    {
        QTreeWidgetItem* item = window.TodoList()->currentItem();
        return item ? item->text(frmTodo::kTask) : QString();
    }
};

} // namespace

TEST_F(TaskWindow, ListsByUrgencyWithItsColumns)
{
    // Stored in an order other than the expected one, so a list left in the order of storing would
    // fail.
    Add("Low later", TaskPriority::Low, QDate(2024, 6, 1));
    Add("High later", TaskPriority::High, QDate(2024, 6, 1));
    Add("Overdue", TaskPriority::Low, QDate(2024, 5, 1), {}, 1, true, "call first");
    Add("Due soon", TaskPriority::Low, QDate(2024, 5, 20));
    Add("No date", TaskPriority::High);
    Add("Done", TaskPriority::High, QDate(2024, 5, 2), QDate(2024, 5, 3));
    // Set before the window is built, because the first fill must already include the completed
    // task.
    Session().UserSettings.TodoShowCompleted = 1;
    frmTodo window(Links());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tasks"));
    EXPECT_EQ(window.TodoList()->headerItem()->text(frmTodo::kDue), QStringLiteral("Due Date"));
    // The date goes before the priority: Due soon is low but stands before High later. On the
    // equal date of 1 June the priority decides. No date follows the dated tasks although it is
    // high, and Done comes last although its due date has passed.
    EXPECT_EQ(Column(window),
              (QStringList{"Overdue", "Due soon", "High later", "Low later", "No date", "Done"}));
    EXPECT_EQ(Selected(window), QStringLiteral("Overdue"));

    QTreeWidgetItem* overdue = Item(window, "Overdue");
    ASSERT_NE(overdue, nullptr);
    EXPECT_FALSE(overdue->icon(frmTodo::kTask).isNull()) << "the overdue mark";
    EXPECT_EQ(overdue->text(frmTodo::kDue),
              QLocale().toString(QDate(2024, 5, 1), QLocale::ShortFormat));
    // A low priority shows one X and a high one three, as the check on the undated task below
    // confirms.
    EXPECT_EQ(overdue->text(frmTodo::kPriority), QStringLiteral("X"));
    EXPECT_EQ(overdue->text(frmTodo::kPrivate), QStringLiteral("P"));
    EXPECT_EQ(overdue->text(frmTodo::kNote), QStringLiteral("  N"));
    EXPECT_EQ(overdue->text(frmTodo::kCat), QStringLiteral("Home"));
    QTreeWidgetItem* done = Item(window, "Done");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->checkState(frmTodo::kTask), Qt::Checked);
    EXPECT_TRUE(done->icon(frmTodo::kTask).isNull()) << "completed: not overdue";
    EXPECT_EQ(done->text(frmTodo::kExec),
              QLocale().toString(QDate(2024, 5, 3), QLocale::ShortFormat));
    QTreeWidgetItem* noDate = Item(window, "No date");
    ASSERT_NE(noDate, nullptr);
    EXPECT_EQ(noDate->text(frmTodo::kDue), QString()) << "a filler day shows as empty";
    EXPECT_EQ(noDate->text(frmTodo::kPriority), QStringLiteral("X X X"));
    EXPECT_EQ(noDate->text(frmTodo::kCat), QStringLiteral("< Unfiled >"));

    // The filter and the show-completed box.
    window.CategoryFilter()->setCurrentIndex(window.CategoryFilter()->findData(1));
    EXPECT_EQ(Column(window), QStringList{"Overdue"});
    window.CategoryFilter()->setCurrentIndex(0);
    // The box starts ticked from the setting of 1, so one click clears it; the setting and the
    // list must both follow without another call.
    Child<QCheckBox>(window, "ShowCompleted")->click();
    EXPECT_EQ(Session().UserSettings.TodoShowCompleted, 0);
    EXPECT_FALSE(Column(window).contains("Done"));
}

TEST_F(TaskWindow, HeaderClicksCycleTheSortOrders)
{
    Add("b", TaskPriority::Low, QDate(2024, 12, 1));
    Add("a", TaskPriority::High, QDate(2024, 2, 9));
    Add("C", TaskPriority::Normal, QDate(2024, 10, 30));
    // Set before the window is built, since the window writes its dates in the default locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    frmTodo window(Links());
    // The steps build on each other, as the window remembers the last column and direction. Clicks
    // on the task column give ascending order without regard to case (by character code C would
    // come first), then descending, then urgency again: a was due on 9 February and is overdue, C
    // follows on 30 October and b on 1 December. Priority starts with the highest, the due date
    // with the earliest.
    struct Step {
        int Column;
        QStringList Order;
    };
    // The short dates 12/1/24, 2/9/24 and 10/30/24 sort differently as texts and as dates.
    const Step steps[] = {
        {frmTodo::kTask, {"a", "b", "C"}},     {frmTodo::kTask, {"C", "b", "a"}},
        {frmTodo::kTask, {"a", "C", "b"}},     {frmTodo::kPriority, {"a", "C", "b"}},
        {frmTodo::kPriority, {"b", "C", "a"}}, {frmTodo::kDue, {"a", "C", "b"}},
        {frmTodo::kDue, {"b", "C", "a"}},
    };
    // Sorted as texts the dates would run 10/30/24, 12/1/24, 2/9/24, which is C, b, a. The
    // expected a, C, b and its reverse match neither direction of that, so only a comparison of
    // real dates passes.
    for (const Step& step : steps) {
        window.TodoList_ColumnClick(step.Column);
        EXPECT_EQ(Column(window), step.Order) << step.Column;
    }
    // The last step was the second click on the due column, so the key must be the one for the
    // latest date first.
    EXPECT_EQ(window.SortKey(), frmTodo::kDateDue);
}

TEST_F(TaskWindow, TheCheckBoxCompletesAndReopensTasks)
{
    const std::int32_t key = Add("Pay rent", TaskPriority::Normal, QDate(2024, 5, 30));
    Add("Other");
    frmTodo window(Links());
    // Ticked while completed tasks are hidden: it stays, ticked and dated today.
    Item(window, "Pay rent")->setCheckState(frmTodo::kTask, Qt::Checked);
    // Ticking does not refill the list, or the finished task would vanish under the user's hand.
    EXPECT_EQ(Column(window).size(), 2);
    EXPECT_EQ(Item(window, "Pay rent")->text(frmTodo::kExec),
              QLocale().toString(kWindowToday, QLocale::ShortFormat));
    EXPECT_EQ(Selected(window), QStringLiteral("Pay rent"));
    TaskRecord stored;
    // Reads the record back by its key, so the checks below concern what was stored and not what
    // the row shows. ASSERT, because after a failed load the record would hold nothing worth
    // comparing.
    ASSERT_EQ(LoadTask(Session().CurrentDatabase, key, stored), NoteLoad::Loaded);
    EXPECT_TRUE(stored.Completed);
    EXPECT_EQ(stored.CompletionDate, kWindowToday);
    EXPECT_TRUE(stored.HasDueDate) << "the due date stays";

    // Cleared: stored at once and the list is read again.
    window.TodoList_ColumnClick(frmTodo::kTask);
    // The header click just before moved the sort key away from kSort. Finding kSort again below
    // therefore proves that the refill took place.
    Item(window, "Pay rent")->setCheckState(frmTodo::kTask, Qt::Unchecked);
    ASSERT_EQ(LoadTask(Session().CurrentDatabase, key, stored), NoteLoad::Loaded);
    EXPECT_FALSE(stored.Completed);
    EXPECT_EQ(window.SortKey(), frmTodo::kSort) << "refilled in urgency order";
    EXPECT_EQ(Selected(window), QStringLiteral("Pay rent"));

    // The pop-up's Completed ticks (never toggles); after a refill it is gone from the list.
    window.mnuCompleted();
    // The second call meets a task that is already completed; a toggle would reopen it and fail
    // the check below.
    window.mnuCompleted();
    ASSERT_EQ(LoadTask(Session().CurrentDatabase, key, stored), NoteLoad::Loaded);
    EXPECT_TRUE(stored.Completed);
    window.ShowListItems();
    EXPECT_EQ(Column(window), QStringList{"Other"});
}

// Unticking refills the list from inside the tick's own signal; Qt and every later receiver of
// that signal still read the ticked item once the window's handler has returned.
TEST_F(TaskWindow, AnUntickedItemOutlivesTheRefillItsTickStarted)
{
    Add("Pay rent");
    frmTodo window(Links());
    Item(window, "Pay rent")->setCheckState(frmTodo::kTask, Qt::Checked);
    window.TodoList_ColumnClick(frmTodo::kTask);
    QString seen;
    // Connected after the window was built, so Qt calls this receiver after the window's own
    // handler, when the refill is done. Had the refill deleted the item at once, this would read
    // freed memory.
    QObject::connect(window.TodoList(), &QTreeWidget::itemChanged,
                     [&](QTreeWidgetItem* item, int) { seen = item->text(frmTodo::kTask); });
    Item(window, "Pay rent")->setCheckState(frmTodo::kTask, Qt::Unchecked);
    EXPECT_EQ(seen, QStringLiteral("Pay rent"));
    EXPECT_EQ(window.SortKey(), frmTodo::kSort) << "refilled";
    // The refilled list must hold exactly one row for the task, as Item gives null for two.
    ASSERT_NE(Item(window, "Pay rent"), nullptr);
    EXPECT_EQ(Item(window, "Pay rent")->checkState(frmTodo::kTask), Qt::Unchecked);
}

TEST_F(TaskWindow, PriorityFromThePopUpIsStoredAndTheTaskStaysSelected)
{
    const std::int32_t key = Add("Plan", TaskPriority::Low);
    Add("Other", TaskPriority::Normal);
    frmTodo window(Links());
    Select(window, "Plan");
    window.mnuTodoPriority(TaskPriority::High);
    // Neither task has a date, so the priority ranks them: Plan, now high, must stand before
    // Other, which is normal.
    EXPECT_EQ(Column(window).front(), QStringLiteral("Plan"));
    EXPECT_EQ(Selected(window), QStringLiteral("Plan"));
    TaskRecord stored;
    ASSERT_EQ(LoadTask(Session().CurrentDatabase, key, stored), NoteLoad::Loaded);
    EXPECT_EQ(stored.Priority, TaskPriority::High);
}

TEST_F(TaskWindow, AddAndEditGoThroughTheDialog)
{
    frmTodo window(Links());
    // Queued before the command, because the dialog is open while the command runs and the checks
    // after it need the dialog closed.
    scripts.push_back([](QDialog& dialog) {
        ASSERT_TRUE(Activate(dialog));
        // The accented letter checks that text beyond ASCII survives typing, storing and reading
        // back.
        Type(dialog, "ctlTask", QStringLiteral("Caf\u00E9 bill"));
        Click(dialog, "ctlPri_0");
        Click(dialog, "cmdOK");
    });
    window.cmdAdd_Click();
    EXPECT_EQ(Column(window), QStringList{"Caf\u00E9 bill"});
    EXPECT_EQ(Column(window, frmTodo::kPriority), QStringList{"X X X"});

    // The edit command works on the selected task, so the row is chosen first.
    Select(window, "Caf\u00E9 bill");
    scripts.push_back([](QDialog& dialog) {
        ASSERT_TRUE(Activate(dialog));
        Type(dialog, "ctlNote", QStringLiteral("by Friday"));
        Click(dialog, "cmdOK");
    });
    window.mnuTodoEdit();
    EXPECT_EQ(Column(window, frmTodo::kNote), QStringList{"  N"});
    EXPECT_EQ(Selected(window), QStringLiteral("Caf\u00E9 bill"));

    // Left with Esc: nothing stored.
    scripts.push_back([](QDialog& dialog) { Click(dialog, "cmdEsc"); });
    window.cmdAdd_Click();
    // One row after an add, an edit and an abandoned add: the edit changed the stored task instead
    // of adding a second one.
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=15")), 1);
}

TEST_F(TaskWindow, PrivateTasksShowOnlyWhilePrivateRecordsAre)
{
    Add("Open");
    Add("Secret", TaskPriority::Normal, {}, {}, 0, true);
    Session().ShowPrivate = false;
    frmTodo window(Links());
    EXPECT_EQ(Column(window), QStringList{"Open"});
    Session().ShowPrivate = true;
    // Changing the session's flag is not enough for an open window; this call makes it read the
    // list again.
    window.PrivateRecordsSwitched();
    EXPECT_EQ(Column(window).size(), 2);
    EXPECT_EQ(Selected(window), QStringLiteral("Open")) << "the selection is kept";
}

// The window lists every user's tasks; its deletes take what they say, every user's, and the
// questions count them, with Cancel the default.
TEST_F(TaskWindow, DeletesTakeWhatTheQuestionsCount)
{
    // Five tasks, three of them completed. Category 2 holds only completed ones, and category 1
    // keeps one open task of the user and one of owner 200.
    Add("Mine", TaskPriority::Normal, {}, {}, 1);
    Add("Mine done", TaskPriority::Normal, {}, kWindowToday, 2);
    Add("Hidden done", TaskPriority::Normal, {}, kWindowToday, 2, true);
    Add("Theirs", TaskPriority::Normal, {}, {}, 1, false, {}, 200);
    Add("Theirs done", TaskPriority::Normal, {}, kWindowToday, 1, false, {}, 200);
    Session().ShowPrivate = false;
    frmTodo window(Links());

    // The selected task, after its question.
    Select(window, "Theirs");
    shell.answers = {MessageAnswer::Cancel};
    window.mnuTodoDeleteItem();
    EXPECT_EQ(Messages(), QStringList{GetMessageText(29) + " \r\n\r\n   Theirs"});
    EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::Cancel);
    // Mine and Theirs: the cancelled delete removed nothing, and the completed tasks are not
    // listed.
    EXPECT_EQ(Column(window).size(), 2);

    // Completed: asked even when none is listed; hidden private ones and another user's go too.
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok};
    window.mnuTodoDeleteCompleted();
    // The three are Mine done, Hidden done and Theirs done, from both categories and both owners,
    // though none of them is in the list.
    EXPECT_EQ(Messages(), QStringList{GetMessageText(82) +
                                      "\r\n\r\n   3 completed tasks of every category and user"});
    EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::Cancel);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=15")), 2);

    // All: nothing while the filter shows no task.
    shell.messages.clear();
    // Both tasks of category 2 were completed and are gone by now, so this filter leaves the list
    // empty.
    window.CategoryFilter()->setCurrentIndex(window.CategoryFilter()->findData(2));
    window.mnuTodoDeleteAll();
    EXPECT_TRUE(Messages().isEmpty());
    window.CategoryFilter()->setCurrentIndex(window.CategoryFilter()->findData(1));
    EXPECT_EQ(Column(window).size(), 2) << "the user's and another user's";
    // Two answers, because deleting everything asks two questions in a row; both carry the same
    // count.
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Ok};
    window.mnuTodoDeleteAll();
    const QString what = QStringLiteral(
        "\r\n\r\n   2 tasks of every category and user, completed and private ones included");
    EXPECT_EQ(Messages(), (QStringList{GetMessageText(80) + what, GetMessageText(81) + what}));
    EXPECT_EQ(Column(window), QStringList());
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=15")), 0);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=10 And fSub=15")), 0);
    // Home and Work have left the filter along with the tasks.
    EXPECT_EQ(window.CategoryFilter()->count(), 2) << "All and Unfiled";
}

TEST_F(TaskWindow, CommandsWithoutASelectionDoNotFail)
{
    Add("Only");
    frmTodo window(Links());
    // The current item survives this call, so the commands below must go by the selection to
    // notice that no task is chosen.
    window.TodoList()->clearSelection();
    window.mnuTodoEdit();
    window.mnuCompleted();
    window.mnuTodoPriority(TaskPriority::High);
    window.cmdDelete_Click();
    // Of the four commands only the delete shows a message; the others return silently.
    EXPECT_EQ(Messages(), QStringList{GetMessageText(18)});
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=15 And fSub=1 And fF3=False")), 1);
}

// In a wide window the list takes the window's width, its columns fill it, and the dates show
// whole in locales whose short dates are long.
TEST_F(TaskWindow, TheListFillsAWideWindowAndShowsItsDatesWhole)
{
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedKingdom),
                                  QLocale(QLocale::Hungarian, QLocale::Hungary)}) {
        // The default locale must change before the window is built, as its date texts follow it.
        QLocale::setDefault(locale);
        WipeRecordCache();
        Add("Pay the rent", TaskPriority::High, QDate(2024, 12, 31));
        // A completed task is needed to put a text in the kExec column, whose width is checked
        // below.
        Add("Filed", TaskPriority::Low, QDate(2024, 12, 28), QDate(2024, 12, 29));
        Session().UserSettings.TodoShowCompleted = 1;
        frmTodo window(Links());
        window.resize(1600, 1000);
        window.show();
        // Geometry and column widths are final only once the window is on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTreeWidget* list = window.TodoList();
        EXPECT_GE(list->geometry().right(), 1600 - 20) << locale.name().toStdString();
        // Hidden columns count as zero. The sum must equal the viewport exactly: less would leave
        // a gap at the right, more would call for scrolling.
        int sum = 0;
        for (int c = 0; c < list->columnCount(); ++c)
            sum += list->isColumnHidden(c) ? 0 : list->columnWidth(c);
        EXPECT_EQ(sum, list->viewport()->width()) << locale.name().toStdString();
        const QFontMetrics metrics(list->font());
        for (const int column : {static_cast<int>(frmTodo::kDue), static_cast<int>(frmTodo::kExec)})
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                EXPECT_GT(list->columnWidth(column),
                          metrics.horizontalAdvance(list->topLevelItem(i)->text(column)))
                    << locale.name().toStdString() << " column " << column;
        EXPECT_EQ(Item(window, "Filed")->text(frmTodo::kExec),
                  locale.toString(QDate(2024, 12, 29), QLocale::ShortFormat));
        SaveScreenshot(window, QStringLiteral("frmTodo-") + locale.name());
        window.close();
        // The next locale stores the same subjects again. Left in place, these rows would make two
        // matches, and Item would give null.
        DeleteAllTasks(Session().CurrentDatabase);
    }
}

// One long description neither widens the list past the window nor pushes the columns after
// it out of sight: at the window's first size and at a large one every column ends inside the
// list, the dates and the category show whole, and the description is cut short.
TEST_F(TaskWindow, ALongDescriptionKeepsEveryColumnInSight)
{
    QString subject = QStringLiteral("Sort out the insurance claim for the water damage");
    // Three times: far wider than the list at either size, within what a description may hold.
    for (int i = 0; i < 3; ++i)
        subject += QStringLiteral(", then call the plumber, the landlord and the neighbours");
    // Category, note, private mark and due date are all filled, so the columns after the
    // description have something to show.
    Add(subject, TaskPriority::High, QDate(2024, 12, 31), std::nullopt, 2, true, "details");
    Add("Short", TaskPriority::Low, std::nullopt, QDate(2024, 5, 2), 1);
    Session().UserSettings.TodoShowCompleted = 1;
    for (const QSize& size : {QSize(800, 460), QSize(1600, 1000)}) {
        frmTodo window(Links());
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Lets pending layout and resize events run before widths are read.
        QApplication::processEvents();
        QTreeWidget* list = window.TodoList();
        EXPECT_LE(list->geometry().right(), size.width()) << size.width();
        const int inside = list->viewport()->width();
        for (int c = 0; c < list->columnCount(); ++c) {
            // A column that is hidden or has no width takes no room, so it has no edge to check.
            if (list->isColumnHidden(c) || list->columnWidth(c) == 0)
                continue;
            // The position is measured from the viewport's left edge, so position plus width is
            // where the column ends on screen.
            EXPECT_LE(list->header()->sectionViewportPosition(c) + list->columnWidth(c), inside)
                << size.width() << " column " << c;
        }
        const QFontMetrics metrics(list->font());
        QTreeWidgetItem* item = Item(window, subject);
        ASSERT_NE(item, nullptr);
        // The column is narrower than its text, so the description is the one that gives way.
        EXPECT_LT(list->columnWidth(frmTodo::kTask), metrics.horizontalAdvance(subject));
        for (const int column : {static_cast<int>(frmTodo::kDue), static_cast<int>(frmTodo::kCat),
                                 static_cast<int>(frmTodo::kExec)})
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                EXPECT_GT(list->columnWidth(column),
                          metrics.horizontalAdvance(list->topLevelItem(i)->text(column)))
                    << size.width() << " column " << column;
        // Only the small size is saved; the file name carries no size, so a second picture would
        // take the same name.
        if (size.width() == 800)
            SaveScreenshot(window, QStringLiteral("frmTodo-long"));
    }
}
