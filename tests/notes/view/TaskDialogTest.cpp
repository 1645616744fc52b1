// The task dialog driven by its control names on a real keyed database, with a fixed today.
#include "NoteDialogFixture.h"
#include "notes/records/TaskRecord.h"
#include "notes/view/CheckedDateEdit.h"
#include "notes/view/NotesStore.h"
#include "notes/view/frmEditTodo.h"
#include "records/RecordState.h"
#include "storage/BaseDates.h"
#include "support/KeyTable.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

using namespace kv;
using namespace kvtest;

namespace {

// The date handed to every dialog through Links().Today, so results such as kToday.addDays(9), 24
// May 2024, do not depend on the machine's clock.
const QDate kToday{2024, 5, 15};

// Adds the task dialog's needs to the shared fixture, whose constructor has already opened a fresh
// database, reset DialogState and set the English locale before a test body builds its dialog.
class TaskDialog : public NoteDialogTest {
protected:
    // The CategoriesEdited callback captures the fixture, so a dialog given these links must not
    // outlive the test. The dialogs here are locals of the test bodies and go first.
    frmEditTodo::Links Links()
    {
        frmEditTodo::Links links;
        links.Today = [] { return kToday; };
        links.CategoriesEdited = [this] { ++windowRefills; };
        return links;
    }
    // Each date sets its flag and its value together: an omitted date gives a false flag and an
    // invalid QDate. Equal arguments give equal entries, so a test can call this again to get the
    // expected values.
    static TaskEntry Entry(std::optional<QDate> due = std::nullopt,
                           std::optional<QDate> completed = std::nullopt)
    {
        TaskEntry entry;
        entry.Subject = QStringLiteral("Renew passport");
        entry.Note = QStringLiteral("photos");
        entry.Priority = TaskPriority::High;
        entry.HasDueDate = due.has_value();
        entry.DueDate = due.value_or(QDate());
        entry.Completed = completed.has_value();
        entry.CompletionDate = completed.value_or(QDate());
        return entry;
    }
    static CheckedDateEdit* Picker(QDialog& dialog, const char* name)
    {
        return Child<CheckedDateEdit>(dialog, name);
    }
    // What the user does with a picker: a click on its box, or a date chosen in its calendar.
    static void Tick(CheckedDateEdit* picker) { picker->CheckBox()->click(); }
    // Focus is dropped before the date is set because a change made while the box has focus counts
    // as typing still in progress, and its check waits until the box is left. Without focus the
    // change is judged at once, like a pick in the calendar.
    static void Choose(CheckedDateEdit* picker, const QDate& date)
    {
        picker->DateBox()->clearFocus();
        picker->DateBox()->setDate(date);
    }

    // Counts the calls of the CategoriesEdited link. GoogleTest builds a new fixture for each
    // test, so it starts at 0 every time.
    int windowRefills = 0;
};

} // namespace

TEST_F(TaskDialog, ShowsTheTaskAndOkWithoutAChangeStoresNothing)
{
    // The due date, 10 January 2024, lies before kToday, so this also covers opening a task that
    // is already overdue.
    frmEditTodo dialog(Entry(QDate(2024, 1, 10)), Links());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Task"));
    EXPECT_EQ(Child<QGroupBox>(dialog, "PriFrame")->title(), QStringLiteral("Priority"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblTxt_4")->text(), QStringLiteral("Due Date:"));
    EXPECT_EQ(Child<QRadioButton>(dialog, "ctlPri_2")->text(), QStringLiteral("Low"));
    EXPECT_TRUE(Child<QRadioButton>(dialog, "ctlPri_0")->isChecked());
    EXPECT_EQ(TextOf(dialog, "ctlTask"), QStringLiteral("Renew passport"));
    EXPECT_EQ(TextOf(dialog, "ctlNote"), QStringLiteral("photos"));
    CheckedDateEdit* due = Picker(dialog, "ctlDateDue");
    EXPECT_TRUE(due->IsTicked());
    EXPECT_EQ(due->WidthTwips(), frmEditTodo::FilledWidth);
    EXPECT_EQ(due->Date(), QDate(2024, 1, 10)) << "a past due date stays while untouched";
    // The lower limit of the box is not today: a date edit forces its value into its range, so a
    // limit of today would alter the overdue date merely by showing it.
    EXPECT_EQ(due->DateBox()->minimumDate(), FillerThresholdDay);
    EXPECT_EQ(due->DateBox()->maximumDate(), FillerThresholdDay.addYears(100));
    CheckedDateEdit* completed = Picker(dialog, "ctlDateCompleted");
    EXPECT_FALSE(completed->IsTicked());
    EXPECT_EQ(completed->WidthTwips(), frmEditTodo::CollapsedWidth);
    // The dialog has not been shown yet, so isVisible() would be false for any control.
    // isVisibleTo() asks whether the box would appear once its picker does.
    EXPECT_FALSE(completed->DateBox()->isVisibleTo(completed));

    // Focus is only meaningful in an active window, so the test stops here if the dialog cannot
    // become active.
    ASSERT_TRUE(Activate(dialog));
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "ctlTask"));
    // Ctrl+Enter is sent to the multi-line note box, where Enter by itself belongs to the text.
    // The combination has to reach the dialog as OK and leave the note as it was.
    QTest::keyClick(Child<QWidget>(dialog, "ctlNote"), Qt::Key_Return, Qt::ControlModifier);
    const frmEditTodo::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Accepted);
    // Accepted and Changed are separate: OK on untouched values gives true and false, and
    // RecordStored keeps the false it had from the fixture's reset.
    EXPECT_FALSE(result.Changed);
    EXPECT_FALSE(DialogState().RecordStored);
    EXPECT_EQ(result.Values, Entry(QDate(2024, 1, 10)));
}

TEST_F(TaskDialog, ADescriptionIsNeeded)
{
    frmEditTodo dialog(Entry(), Links());
    ASSERT_TRUE(Activate(dialog));
    // An empty description is refused: one message, the dialog stays open and the focus returns to
    // the description.
    Child<QLineEdit>(dialog, "ctlTask")->clear();
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Messages(), QStringList{GetMessageText(297)});
    EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "ctlTask"));
    // Only an empty text is refused. The two blanks pass and come back untrimmed.
    Type(dialog, "ctlTask", QStringLiteral("  "));
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.DialogResult().Accepted) << "blanks are a description";
    EXPECT_EQ(dialog.DialogResult().Values.Subject, QStringLiteral("  "));
}

TEST_F(TaskDialog, ATickedDueDateStartsTodayAndNeverLiesInThePast)
{
    frmEditTodo dialog(Entry(), Links());
    CheckedDateEdit* due = Picker(dialog, "ctlDateDue");
    Tick(due);
    EXPECT_TRUE(due->IsTicked());
    EXPECT_EQ(due->Date(), kToday);
    EXPECT_EQ(due->WidthTwips(), frmEditTodo::TickedWidth);
    EXPECT_TRUE(due->DateBox()->isVisibleTo(due));

    // 14 May is one day too early, so the picker falls back to 15 May. That fallback is itself a
    // date change, and a handler that ran again for it would add a second message to the list.
    Choose(due, kToday.addDays(-1));
    EXPECT_EQ(Messages(), QStringList{GetMessageText(24)}) << "asked once: no handler re-entry";
    EXPECT_EQ(shell.messages.back().icon, MessageIcon::Exclamation);
    EXPECT_EQ(due->Date(), kToday);

    Choose(due, kToday.addDays(9));
    // Messages accumulate over the test, so a count still at 1 means that 24 May was taken without
    // a question.
    EXPECT_EQ(Messages().size(), 1);
    Click(dialog, "cmdOK");
    const frmEditTodo::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Changed);
    EXPECT_TRUE(result.Values.HasDueDate);
    EXPECT_EQ(result.Values.DueDate, kToday.addDays(9));
}

TEST_F(TaskDialog, ACompletedTasksDueDateStaysAndMayBeRemoved)
{
    frmEditTodo dialog(Entry(QDate(2024, 5, 20), QDate(2024, 5, 10)), Links());
    CheckedDateEdit* due = Picker(dialog, "ctlDateDue");
    // 1 June is in the future and would pass for an open task. Here the task is completed, so the
    // choice is refused with a different message and the picker shows 10 May instead of the
    // original 20 May.
    Choose(due, QDate(2024, 6, 1));
    EXPECT_EQ(Messages(), QStringList{GetMessageText(23)});
    EXPECT_EQ(due->Date(), QDate(2024, 5, 10)) << "the completion date";
    EXPECT_EQ(due->WidthTwips(), frmEditTodo::FilledWidth);

    Tick(due); // unticking is allowed
    EXPECT_EQ(Messages().size(), 1);
    EXPECT_FALSE(due->IsTicked());
    EXPECT_EQ(due->WidthTwips(), frmEditTodo::CollapsedWidth);
    Click(dialog, "cmdOK");
    const frmEditTodo::Result result = dialog.DialogResult();
    EXPECT_TRUE(result.Changed);
    EXPECT_FALSE(result.Values.HasDueDate);
    EXPECT_TRUE(result.Values.Completed);
    EXPECT_EQ(result.Values.CompletionDate, QDate(2024, 5, 10));
}

TEST_F(TaskDialog, TheDueDateAloneIsNoChangeWhenTheTaskIsCompleted)
{
    frmEditTodo dialog(Entry(QDate(2024, 5, 20), QDate(2024, 5, 10)), Links());
    // The refused choice leaves the picker on 10 May while the entry came with 20 May. For a
    // completed task that difference alone must not make OK report a change.
    Choose(Picker(dialog, "ctlDateDue"), QDate(2024, 6, 1));
    Click(dialog, "cmdOK");
    EXPECT_FALSE(dialog.DialogResult().Changed);
}

TEST_F(TaskDialog, AClearedCompletionStartsFromTodayWhenTickedAgain)
{
    frmEditTodo dialog(Entry({}, QDate(2023, 12, 1)), Links());
    CheckedDateEdit* completed = Picker(dialog, "ctlDateCompleted");
    // Unticking drops 1 December 2023 for good: the second tick brings 15 May 2024, not the
    // earlier date.
    Tick(completed);
    EXPECT_FALSE(completed->IsTicked());
    EXPECT_EQ(completed->WidthTwips(), frmEditTodo::CollapsedWidth);
    Tick(completed);
    EXPECT_TRUE(completed->IsTicked());
    EXPECT_EQ(completed->Date(), kToday);
    EXPECT_EQ(completed->WidthTwips(), frmEditTodo::TickedWidth);
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.DialogResult().Changed);
    EXPECT_EQ(dialog.DialogResult().Values.CompletionDate, kToday);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(TaskDialog, ATypedDueDateCountsWhenTheUserIsDoneWithIt)
{
    frmEditTodo dialog(Entry(kToday.addDays(3)), Links());
    // The window has to be active so that moving the focus to the note box later really takes it
    // away from the date box.
    ASSERT_TRUE(Activate(dialog));
    CheckedDateEdit* due = Picker(dialog, "ctlDateDue");
    due->DateBox()->setFocus();
    // This date is in the past, yet no message may appear while the box has focus. Only the value
    // present on leaving counts, here 14 June 2024.
    due->DateBox()->setDate(QDate(2024, 1, 1)); // an intermediate value while typing
    EXPECT_TRUE(Messages().isEmpty());
    due->DateBox()->setDate(kToday.addDays(30));
    Child<QWidget>(dialog, "ctlNote")->setFocus(); // leaving the box finishes the entry
    EXPECT_TRUE(Messages().isEmpty());
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.DialogResult().Changed);
    EXPECT_EQ(dialog.DialogResult().Values.DueDate, kToday.addDays(30));
}

TEST_F(TaskDialog, PriorityAndThePalmsFourthPriority)
{
    frmEditTodo dialog(Entry(), Links());
    Click(dialog, "ctlPri_2");
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.DialogResult().Changed);
    EXPECT_EQ(dialog.DialogResult().Values.Priority, TaskPriority::Low);

    TaskEntry imported = Entry();
    // The value 3 matches none of the three option buttons, so the dialog opens with none checked,
    // and OK then yields Normal.
    imported.Priority = 3;
    frmEditTodo other(imported, Links());
    for (const char* option : {"ctlPri_0", "ctlPri_1", "ctlPri_2"})
        EXPECT_FALSE(Child<QRadioButton>(other, option)->isChecked()) << option;
    Click(other, "cmdOK");
    EXPECT_EQ(other.DialogResult().Values.Priority, TaskPriority::Normal);
}

TEST_F(TaskDialog, TheCategoryEditorMovesTheTaskAndRefillsTheFilter)
{
    // The category must be in the database before the dialog is built, or its list would have no
    // entry with key 1 to select.
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1"), 15, 0), 0);
    TaskEntry entry = Entry();
    entry.Category = 1;
    frmEditTodo dialog(entry, Links());
    EXPECT_EQ(Child<QComboBox>(dialog, "cboCategory")->currentData().toInt(), 1);
    // The click below runs the editor's script before it returns, so the script is queued first;
    // an empty queue is reported as a test failure. An empty name list makes the script leave with
    // Esc.
    scripts.push_back(CategoryEditor({}));
    Click(dialog, "cmdEditCat");
    EXPECT_EQ(DialogState().CategorySection, 15);
    // Even though the editor was left with Esc and made no category, the task moves from category
    // 1 to 0 and the window is told to refill once. OK then counts the move as a change.
    EXPECT_EQ(Child<QComboBox>(dialog, "cboCategory")->currentData().toInt(), 0);
    EXPECT_EQ(windowRefills, 1);
    Click(dialog, "cmdOK");
    EXPECT_TRUE(dialog.DialogResult().Changed);
}

TEST_F(TaskDialog, EscAfterAChangeAsksAndYesDiscards)
{
    // The answer is queued before the key press because the question is asked, and answered, while
    // Esc is being handled.
    shell.answers = {MessageAnswer::Yes};
    frmEditTodo dialog(Entry(), Links());
    ASSERT_TRUE(Activate(dialog));
    Click(dialog, "ctlPrivate");
    QTest::keyClick(Child<QWidget>(dialog, "ctlTask"), Qt::Key_Escape);
    EXPECT_EQ(Messages(),
              QStringList{GetMessageText(20) + "\r\n\r\n   " + TextOf(dialog, "ctlTask")});
    // No is the default button, so a hasty Enter keeps the edits.
    EXPECT_EQ(shell.defaultButtons.back().second, MessageAnswer::No);
    EXPECT_FALSE(dialog.isVisible());
    // Yes throws the tick on ctlPrivate away, so the caller sees no change and nothing marked as
    // stored.
    EXPECT_FALSE(dialog.DialogResult().Changed);
    EXPECT_FALSE(DialogState().RecordStored);
}

TEST_F(TaskDialog, TheDialogsValuesAreStored)
{
    TaskRecord task = NewTaskDefaults(-1);
    frmEditTodo dialog(EntryFromTask(task), Links());
    Child<QLineEdit>(dialog, "ctlTask")->setText(QStringLiteral("Book flights"));
    Child<QPlainTextEdit>(dialog, "ctlNote")->setPlainText(QStringLiteral("window seat"));
    Tick(Picker(dialog, "ctlDateDue"));
    Click(dialog, "ctlPrivate");
    Click(dialog, "cmdOK");
    ASSERT_TRUE(dialog.DialogResult().Changed);
    // The dialog's values reach the record only through this call; the test then stores the record
    // and reads it back under its key to compare what the database holds.
    ApplyTaskEntry(dialog.DialogResult().Values, task);
    ASSERT_TRUE(StoreTask(Session().CurrentDatabase, task));
    TaskRecord stored;
    ASSERT_EQ(LoadTask(Session().CurrentDatabase, task.Key, stored), NoteLoad::Loaded);
    EXPECT_EQ(stored.Subject, QStringLiteral("Book flights"));
    EXPECT_TRUE(stored.HasNote);
    EXPECT_TRUE(stored.Private);
    EXPECT_TRUE(stored.HasDueDate);
    EXPECT_EQ(stored.DueDate, kToday);
    EXPECT_FALSE(stored.Completed);
    EXPECT_TRUE(RecordState().DataChanged);
}

TEST_F(TaskDialog, DatesAreTypedWholeInTheLocalesOrder)
{
    // The texts are UTF-8, as the Hungarian month name needs, and are therefore read with
    // fromUtf8. The same day is "10.5.24" in German order and "24.5.10" in Hungarian, so a fixed
    // field order would fail one of them.
    struct Case {
        const char* locale;
        const char* due;
        const char* completed;
    };
    // Due 20 January 2027, completed 10 May 2024, each written as the locale has it or with
    // the month named in the locale's language or in English.
    const Case cases[] = {
        {"de_DE", "20 Jan 2027", "10.5.24"},  {"de_DE", "20. Januar 2027", "10 Mai 2024"},
        {"en_US", "1/20/27", "May 10, 2024"}, {"hu_HU", "2027. 01. 20.", "2024. május 10."},
        {"hu_HU", "20 jan 2027", "24.5.10"},
    };
    for (const Case& c : cases) {
        // The locale is set before the dialog is built, so that its date boxes start out with it.
        // The fixture's destructor puts the default back.
        QLocale::setDefault(QLocale(QLatin1String(c.locale)));
        frmEditTodo dialog(Entry(kToday.addDays(3)), Links());
        ASSERT_TRUE(Activate(dialog));
        CheckedDateEdit* due = Picker(dialog, "ctlDateDue");
        due->DateBox()->setFocus();
        TypeText(due->DateBox(), QString::fromUtf8(c.due));
        Child<QWidget>(dialog, "ctlNote")->setFocus(); // leaving the box takes the date

        // The completion date is ticked first, as before; then typed, and OK comes by
        // Ctrl+Enter while it is still being typed.
        CheckedDateEdit* completed = Picker(dialog, "ctlDateCompleted");
        Tick(completed);
        completed->DateBox()->setFocus();
        // Ticking gave 15 May, so the 10 May expected below can only come from this typed text.
        TypeText(completed->DateBox(), QString::fromUtf8(c.completed));
        // The focus never leaves the box here, so OK itself has to take the unfinished text.
        QTest::keyClick(completed->DateBox(), Qt::Key_Return, Qt::ControlModifier);

        EXPECT_TRUE(dialog.DialogResult().Changed) << c.locale;
        EXPECT_EQ(dialog.DialogResult().Values.DueDate, QDate(2027, 1, 20))
            << c.locale << " " << c.due;
        EXPECT_TRUE(dialog.DialogResult().Values.Completed) << c.locale;
        EXPECT_EQ(dialog.DialogResult().Values.CompletionDate, QDate(2024, 5, 10))
            << c.locale << " " << c.completed;
        EXPECT_TRUE(Messages().isEmpty()) << c.locale;
    }
}

TEST_F(TaskDialog, ATypedTextThatNamesNoDateKeepsTheDialogOpenWithAMessage)
{
    frmEditTodo dialog(Entry(kToday.addDays(3)), Links());
    ASSERT_TRUE(Activate(dialog));
    CheckedDateEdit* due = Picker(dialog, "ctlDateDue");
    due->DateBox()->setFocus();
    // "Jam" is no month name, so OK is refused with a message and the date stays at 18 May, as
    // before the typing.
    QTest::keyClicks(due->DateBox(), QStringLiteral("20 Jam 2027"));
    QTest::keyClick(due->DateBox(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Messages(), QStringList{GetMessageText(49)});
    EXPECT_EQ(due->Date(), kToday.addDays(3));
}

TEST_F(TaskDialog, NoKeyComesBackToADateBox)
{
    // Both dates are given so that both pickers are ticked and their date boxes are shown and can
    // take the focus.
    frmEditTodo dialog(Entry(kToday.addDays(3), kToday), Links());
    ASSERT_TRUE(Activate(dialog));
    for (const char* name : {"ctlDateDue", "ctlDateCompleted"}) {
        QWidget* box = Picker(dialog, name)->DateBox();
        // The callback prepares the box for a key: a key may have closed the dialog, so it is
        // shown again, and a "2" is typed if no entry is in progress, so that keys meet the box in
        // its typing state.
        ExpectEachKeyArrivesOnce(box, name, [&dialog](QWidget* target) {
            if (!dialog.isVisible())
                Activate(dialog);
            target->setFocus();
            // The cast is unchecked and holds because the widget handed in is a picker's
            // DateBox().
            auto* dateBox = static_cast<WholeDateEdit*>(target);
            if (!dateBox->Typing())
                QTest::keyClicks(dateBox, "2");
            return target;
        });
    }
}
