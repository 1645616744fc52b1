// Tasks stored, read back, sorted, listed and deleted on a real keyed database.
#include "notes/records/TaskRecord.h"

#include "NotesFixture.h"
#include "storage/BaseDates.h"
#include "storage/Categories.h"
#include "storage/DateUnits.h"
#include "storage/OwnedText.h"

using namespace kv;
using namespace kvtest;

namespace {

// Exercises tasks from the dialog's values down to the stored columns and back. Fixture tests
// build a TaskRecord, directly or by way of EntryFromTask and ApplyTaskEntry, store it, and then
// look at the raw columns and at what LoadTask, ListTasks or ReadOpenTaskSummaries return. The
// sort key and filler date tests need no database. A missing date is carried as a filler day
// before the column bases, so checks ask whether a date is shown and not which day it is. This
// fixed day serves as today, so that overdue results do not depend on the clock.
const QDate kToday{2024, 5, 15};

// Add takes the saving user as its last argument. The default 0 is also the number the fixture's
// logged-in user has, which is why a summary of a task added this way is expected to name me as
// owner.
class Tasks : public NotesTest {
protected:
    // A task as the dialog hands it over, stored through the real save path.
    std::int32_t Add(const QString& subject, int priority = TaskPriority::Normal,
                     std::optional<QDate> due = std::nullopt,
                     std::optional<QDate> completed = std::nullopt, int category = 0,
                     bool isPrivate = false, std::uint8_t user = 0)
    {
        TaskRecord task = NewTaskDefaults(category);
        TaskEntry entry = EntryFromTask(task);
        entry.Subject = subject;
        entry.Priority = priority;
        entry.HasDueDate = due.has_value();
        // A missing due or completion day enters as an invalid date with its box unticked;
        // ApplyTaskEntry then puts a filler in its place, as it does for the dialog.
        entry.DueDate = due.value_or(QDate());
        entry.Completed = completed.has_value();
        entry.CompletionDate = completed.value_or(QDate());
        entry.Private = isPrivate;
        ApplyTaskEntry(entry, task);
        EXPECT_TRUE(SaveTask(Db(), task, user).ok());
        return task.Key;
    }

    TaskRecord Load(std::int32_t key)
    {
        TaskRecord task;
        EXPECT_EQ(LoadTask(Db(), key, task), NoteLoad::Loaded);
        return task;
    }

    QStringList Subjects(int category, bool withCompleted)
    {
        QStringList subjects;
        for (const TaskRecord& task : ListTasks(Db(), category, withCompleted))
            subjects << task.Subject;
        subjects.sort();
        return subjects;
    }
};

// Builds a record in memory for the sort key tests. A missing date becomes a drawn filler, so a
// key that used the date without looking at HasDueDate or Completed would not give the fixed
// 1999999.
TaskRecord Task(int priority, std::optional<QDate> due, std::optional<QDate> completed)
{
    TaskRecord task = NewTaskDefaults(0);
    task.Priority = priority;
    task.HasDueDate = due.has_value();
    task.DueDate = due.value_or(TaskFillerDay());
    task.Completed = completed.has_value();
    task.CompletionDate = completed.value_or(TaskFillerDay());
    return task;
}

} // namespace

TEST(TaskSortKeys, PutOpenOverdueEarlyAndUrgentFirst)
{
    const QDate yesterday = kToday.addDays(-1);
    const QDate tomorrow = kToday.addDays(1);
    // Day numbers counted from 30 December 1899, written out: 14, 15 and 16 May 2024.
    const QString yesterdaySerial = QStringLiteral("0045426");
    const QString todaySerial = QStringLiteral("0045427");
    const QString tomorrowSerial = QStringLiteral("0045428");
    struct Case {
        const char* what;
        TaskRecord task;
        QString sort, due, exec;
    };
    // Sort is ten characters: 0 or 1 for completed, 0 for overdue or 1 for not, seven digits for
    // the due date, and the priority. High and due yesterday gives 0, 0, 0045426, 0. Without a due
    // date the digits are 1999999, which sorts after any day number that starts with 0.
    const Case cases[] = {
        {"defaults", Task(1, {}, {}), QStringLiteral("011999999") + QStringLiteral("1"),
         QStringLiteral("1999999"), QStringLiteral("1999999")},
        {"overdue high", Task(0, yesterday, {}), QStringLiteral("000045426") + "0", yesterdaySerial,
         QStringLiteral("1999999")},
        {"due tomorrow high", Task(0, tomorrow, {}), QStringLiteral("010045428") + "0",
         tomorrowSerial, QStringLiteral("1999999")},
        {"due today is not overdue", Task(2, kToday, {}), QStringLiteral("010045427") + "2",
         todaySerial, QStringLiteral("1999999")},
        {"completed low without due date", Task(2, {}, kToday),
         QStringLiteral("111999999") + QStringLiteral("2"), QStringLiteral("1999999"), todaySerial},
        {"priority from the Palm import", Task(3, {}, {}), QStringLiteral("0119999993"),
         QStringLiteral("1999999"), QStringLiteral("1999999")},
    };
    for (const Case& c : cases) {
        const TaskSortKeys keys = MakeTaskSortKeys(c.task, kToday);
        EXPECT_EQ(keys.Sort, c.sort) << c.what;
        EXPECT_EQ(keys.DateDue, c.due) << c.what;
        EXPECT_EQ(keys.DateExec, c.exec) << c.what;
    }

    // Ascending order: open before completed, overdue first, earlier due dates, no due date
    // last, High before Normal before Low.
    std::vector<std::pair<QString, const char*>> order = {
        {MakeTaskSortKeys(Task(2, {}, kToday), kToday).Sort, "completed"},
        {MakeTaskSortKeys(Task(2, {}, {}), kToday).Sort, "no date low"},
        {MakeTaskSortKeys(Task(0, {}, {}), kToday).Sort, "no date high"},
        {MakeTaskSortKeys(Task(1, tomorrow.addDays(5), {}), kToday).Sort, "later"},
        {MakeTaskSortKeys(Task(2, tomorrow, {}), kToday).Sort, "tomorrow"},
        {MakeTaskSortKeys(Task(2, yesterday, {}), kToday).Sort, "overdue"},
    };
    // Pairs compare by key first and by the label's pointer only on a tie. The six keys differ,
    // from 0000454262 for overdue to 1119999992 for completed, so the pointers never decide.
    std::sort(order.begin(), order.end());
    std::vector<std::string> names;
    for (const auto& entry : order)
        names.emplace_back(entry.second);
    EXPECT_EQ(names, (std::vector<std::string>{"overdue", "tomorrow", "later", "no date high",
                                               "no date low", "completed"}));
    EXPECT_TRUE(IsTaskOverdue(Task(1, yesterday, {}), kToday));
    EXPECT_FALSE(IsTaskOverdue(Task(1, yesterday, kToday), kToday));
}

TEST(TaskDates, FillersLieBeforeEveryRealDay)
{
    // Every filler lies before both bases, so that no list shows it as a date.
    std::set<QDate> seen;
    for (int i = 0; i < 200; ++i) {
        const QDate filler = TaskFillerDay();
        EXPECT_LE(filler, FillerThresholdDay);
        EXPECT_GT(filler, FillerThresholdDay.addDays(-FillerRangeDays));
        EXPECT_LE(DateToDayNum(filler, DayColumnBaseDate), 0);
        EXPECT_NE(DateToDayNum(filler, MinuteBaseDate), 0) << "a real count, not the overflow 0";
        seen.insert(filler);
    }
    // Repeats are allowed among the 200 draws; more than 150 different days shows that the fillers
    // are spread out and are not one constant.
    EXPECT_GT(seen.size(), 150u);
    // The list shows a date only from the second day after its column's base.
    EXPECT_FALSE(ShowsTaskDate(DayColumnBaseDate, DayColumnBaseDate));
    EXPECT_FALSE(ShowsTaskDate(DayColumnBaseDate.addDays(1), DayColumnBaseDate));
    EXPECT_TRUE(ShowsTaskDate(DayColumnBaseDate.addDays(2), DayColumnBaseDate));
    EXPECT_FALSE(ShowsTaskDate(FillerThresholdDay, DayColumnBaseDate));
    EXPECT_FALSE(ShowsTaskDate(QDate(), DayColumnBaseDate));
}

TEST_F(Tasks, ANewTaskWithTheDefaultsStoresFillersAndNoFlags)
{
    const std::int32_t key = Add(QStringLiteral("Call the bank"));
    EXPECT_EQ(Column(key, "fSec").AsInteger(), 15);
    EXPECT_EQ(Column(key, "fSub").AsInteger(), 1);
    for (const char* flag : {"fF1", "fF2", "fF3"})
        EXPECT_FALSE(Column(key, flag).AsBool()) << flag;
    // fR2 holds the completion day and fR3 the due day, counted from different bases. A filler has
    // to be negative in both and still fit a signed 16-bit count.
    for (const char* day : {"fR2", "fR3"}) {
        EXPECT_LT(Column(key, day).AsInteger(), 0) << day;
        EXPECT_GE(Column(key, day).AsInteger(), -32767) << day;
    }
    const TaskRecord task = Load(key);
    EXPECT_EQ(MakeTaskSortKeys(task, kToday).Sort, QStringLiteral("0119999991"));
    EXPECT_FALSE(ShowsTaskDate(task.DueDate, DayColumnBaseDate));
    EXPECT_FALSE(ShowsTaskDate(task.CompletionDate, MinuteBaseDate));
    EXPECT_EQ(PayloadFields(key), (std::vector<int>{0, 1, 2}));
    // Noise in the unused columns, new at every save.
    const ByteString noise = Column(key, "fT2").AsBytes();
    EXPECT_GE(noise.size(), 8u);
    TaskRecord again = task;
    ASSERT_TRUE(SaveTask(Db(), again, me).ok());
    EXPECT_NE(Column(key, "fT2").AsBytes(), noise);
    EXPECT_EQ(Column(key, "AE").AsInteger(), 3);
    EXPECT_EQ(Column(key, "fR5").AsInteger(), 0);

    // The two fillers are drawn one by one: over ten tasks they cannot all agree unless they
    // share one draw (by chance about once in 10^35).
    bool differ = false;
    for (int i = 0; i < 10 && !differ; ++i) {
        const std::int32_t other = Add(QStringLiteral("Task %1").arg(i));
        differ = Column(other, "fR2").AsInteger() != Column(other, "fR3").AsInteger();
    }
    EXPECT_TRUE(differ);
}

TEST_F(Tasks, EveryDateTheDialogAcceptsIsStoredAndListedAsItself)
{
    // The dialog's pickers run from 1 January 1980 to 1 January 2080; the day columns are
    // 16-bit counts, so both ends must come back as the same days and show in the list.
    for (const QDate day : {QDate(1980, 1, 2), QDate(2080, 1, 1)}) {
        const std::int32_t key = Add(QStringLiteral("Edge"), TaskPriority::Normal, day, day);
        const TaskRecord task = Load(key);
        EXPECT_EQ(task.DueDate, day);
        EXPECT_EQ(task.CompletionDate, day);
        EXPECT_TRUE(task.HasDueDate);
        EXPECT_TRUE(task.Completed);
        // From 1 January 1980 to 1 January 2080 there are 36525 days, more than a positive 16-bit
        // count can hold. With the far end kept at or below 32767, the near end falls before the
        // base and is a negative count, so the checks for a positive value apply to 2080 alone.
        if (day.year() == 2080) {
            EXPECT_TRUE(ShowsTaskDate(task.DueDate, DayColumnBaseDate));
            EXPECT_TRUE(ShowsTaskDate(task.CompletionDate, MinuteBaseDate));
            EXPECT_GT(Column(key, "fR3").AsInteger(), 0);
            EXPECT_LE(Column(key, "fR3").AsInteger(), 32767);
            EXPECT_GT(Column(key, "fR2").AsInteger(), 0);
            EXPECT_LE(Column(key, "fR2").AsInteger(), 32767);
        }
    }
}

TEST_F(Tasks, DatesTextsAndFlagsRoundTrip)
{
    // The description and the note up to the payload's limit; the list column keeps the
    // description's beginning.
    TaskRecord task = NewTaskDefaults(6);
    task.Subject = Text1252OfLength(MaxTextLength);
    task.Note = Text1252OfLength(MaxTextLength);
    task.Priority = TaskPriority::High;
    task.Private = true;
    task.HasDueDate = true;
    task.DueDate = QDate(2031, 12, 31);
    task.Completed = true;
    task.CompletionDate = QDate(2024, 2, 29);
    ASSERT_TRUE(SaveTask(Db(), task, me).ok());
    const TaskRecord stored = Load(task.Key);
    // SaveTask takes the record by reference and fills in its key, owner and HasNote, so the saved
    // record can be compared as a whole with the one loaded.
    EXPECT_EQ(stored, task);
    EXPECT_TRUE(stored.HasNote);
    EXPECT_EQ(Column(task.Key, "fR3").AsInteger(), DayColumnBaseDate.daysTo(QDate(2031, 12, 31)));
    EXPECT_EQ(Column(task.Key, "fR2").AsInteger(), MinuteBaseDate.daysTo(QDate(2024, 2, 29)));
    EXPECT_TRUE(Column(task.Key, "fF1").AsBool());
    EXPECT_TRUE(Column(task.Key, "fF2").AsBool());
    EXPECT_TRUE(Column(task.Key, "fF3").AsBool());
    EXPECT_EQ(Column(task.Key, "fG1").AsInteger(), 6);
    // The encrypted list column stays within 255 bytes, and 232 characters of the description are
    // what it keeps; the full text comes back from the payload.
    EXPECT_LE(Column(task.Key, "fT1").AsBytes().size(), 255u);
    EXPECT_EQ(DecodeOwnedText(task.Key, Column(task.Key, "fT1"), true), task.Subject.left(232));

    // Too long a description or note, or a priority no Byte holds, is refused.
    for (auto change : std::vector<std::function<void(TaskRecord&)>>{
             [](TaskRecord& t) { t.Subject += QLatin1Char('x'); },
             [](TaskRecord& t) { t.Note += QLatin1Char('x'); },
             [](TaskRecord& t) { t.Priority = -1; },
         }) {
        // Each change starts from a fresh copy of the stored record, so one refusal cannot hide
        // behind another. The texts already have MaxTextLength characters, so a single x takes
        // them over the limit.
        TaskRecord refused = stored;
        change(refused);
        EXPECT_EQ(SaveTask(Db(), refused, me).Message, -UpdateImpossibleMessage);
    }
    EXPECT_EQ(Load(task.Key), stored);
}

TEST_F(Tasks, AnEmptyNoteIsLeftOutAndANoteOfBlanksIsKept)
{
    const std::int32_t empty = Add(QStringLiteral("No note"));
    EXPECT_FALSE(Column(empty, "fF2").AsBool());
    EXPECT_EQ(PayloadFields(empty), (std::vector<int>{0, 1, 2}));

    TaskRecord task = Load(empty);
    task.Note = QStringLiteral("   ");
    task.HasNote = false; // the save follows the note, not a stale flag
    ASSERT_TRUE(SaveTask(Db(), task, me).ok());
    EXPECT_TRUE(task.HasNote);
    EXPECT_TRUE(Column(empty, "fF2").AsBool());
    EXPECT_EQ(Load(empty).Note, QStringLiteral("   "));
}

TEST_F(Tasks, TheSavingUserBecomesTheOwner)
{
    const std::int32_t key = Add(QStringLiteral("Shared"), 1, {}, {}, 0, false, 5);
    EXPECT_EQ(static_cast<unsigned char>(ListText(key)[0]), 5);
    TaskRecord task = Load(key);
    EXPECT_EQ(task.Owner, 5);
    // Saving as user 2 moves the task away from user 5, both in the record passed in and in the
    // owner byte of the list text, and the two have to agree.
    ASSERT_TRUE(SaveTask(Db(), task, 2).ok());
    EXPECT_EQ(task.Owner, 2);
    EXPECT_EQ(Load(key).Owner, 2);
    const ByteString listText = ListText(key);
    EXPECT_EQ(static_cast<unsigned char>(listText[0]), 2);
    // The second byte is the private flag, 0 here; the description starts at the third byte with
    // no length or terminator around it.
    EXPECT_EQ(listText[1], 0);
    EXPECT_EQ(listText.substr(2), ByteString("Shared"));
}

TEST_F(Tasks, ACompletionClearedFromTheListShowsNoDate)
{
    const std::int32_t key = Add(QStringLiteral("Done"), 1, {}, kToday);
    TaskRecord task = Load(key);
    EXPECT_EQ(task.CompletionDate, kToday);
    task.Completed = false;
    // The zero date lies too far from MinuteBaseDate for a 16-bit count and is stored as 0. Read
    // back, 0 is the base day itself, and dates are shown only from two days after it, so the list
    // stays blank.
    task.CompletionDate = ZeroDate().date();
    ASSERT_TRUE(SaveTask(Db(), task, me).ok());
    EXPECT_EQ(Column(key, "fR2").AsInteger(), 0) << "the zero date is out of the day range";
    const TaskRecord stored = Load(key);
    EXPECT_FALSE(stored.Completed);
    EXPECT_FALSE(ShowsTaskDate(stored.CompletionDate, MinuteBaseDate));
    EXPECT_EQ(MakeTaskSortKeys(stored, kToday).DateExec, QStringLiteral("1999999"));
}

TEST_F(Tasks, UnreadableAndForeignRows)
{
    const std::int32_t key = Add(QStringLiteral("Kept"));
    const std::int32_t broken = Add(QStringLiteral("Broken"));
    // The fEtx bytes of one row are copied into the other. They still decode in their own row but
    // not under another row's key.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
              {Column(key, "fEtx"), DbValue(broken)});
    TaskRecord task = Load(key);
    const TaskRecord before = task;
    EXPECT_EQ(LoadTask(Db(), broken, task), NoteLoad::Unreadable);
    EXPECT_EQ(task, before);
    EXPECT_EQ(Subjects(-1, true), QStringList{QStringLiteral("Kept")})
        << "a row that does not decode is not listed";

    const std::int32_t memo = OtherSectionRow(14);
    // With the key of a row from section 14, the save, load and delete must each recognise that it
    // is no task; going by the key alone would overwrite or remove another section's data.
    task.Key = memo;
    EXPECT_EQ(SaveTask(Db(), task, me).Message, -UpdateImpossibleMessage);
    EXPECT_EQ(Column(memo, "fSec").AsInteger(), 14);
    EXPECT_EQ(Column(memo, "fT2").AsBytes(), ByteString("untouched"));
    EXPECT_EQ(LoadTask(Db(), memo, task), NoteLoad::OtherSection);
    EXPECT_EQ(DeleteTask(Db(), memo), 0);
    EXPECT_EQ(DeleteTask(Db(), broken), 1);
}

TEST_F(Tasks, TheListFiltersByCategoryCompletionAndPrivacy)
{
    Add(QStringLiteral("Open home"), 1, {}, {}, 1);
    Add(QStringLiteral("Done home"), 1, {}, kToday, 1);
    Add(QStringLiteral("Open work"), 1, {}, {}, 2);
    Add(QStringLiteral("Private work"), 1, {}, {}, 2, true);
    Add(QStringLiteral("Theirs"), 1, {}, {}, 2, false, 7);
    OtherSectionRow(14);

    EXPECT_EQ(Subjects(-1, false),
              (QStringList{QStringLiteral("Open home"), QStringLiteral("Open work"),
                           QStringLiteral("Private work"), QStringLiteral("Theirs")}));
    EXPECT_EQ(Subjects(9999, true).size(), 5) << "the edit entry counts as all";
    EXPECT_EQ(Subjects(1, true),
              (QStringList{QStringLiteral("Done home"), QStringLiteral("Open home")}));
    // Category 0 is a category of its own and not another way to ask for all, and none of the five
    // tasks is in it.
    EXPECT_EQ(Subjects(0, true), QStringList());
    // Hiding private tasks drops Private work but not Theirs: a different owner alone does not
    // keep a task off the list.
    Session().ShowPrivate = false;
    EXPECT_EQ(Subjects(2, true),
              (QStringList{QStringLiteral("Open work"), QStringLiteral("Theirs")}));
}

TEST_F(Tasks, SummariesServeTheCalendarsSideList)
{
    const std::int32_t due = Add(QStringLiteral("Due"), 0, QDate(2024, 6, 1), {}, 3);
    const std::int32_t hidden = Add(QStringLiteral("Hidden"), 2, {}, {}, 3, true, 4);
    Add(QStringLiteral("Done"), 1, {}, kToday, 3);
    Add(QStringLiteral("Elsewhere"), 1, {}, {}, 5);
    Session().ShowPrivate = false;

    std::map<std::int32_t, TaskSummary> byKey;
    // Done is left out as completed and Elsewhere for its category, which leaves two summaries.
    // Hidden is among them although private tasks are switched off.
    for (const TaskSummary& s : ReadOpenTaskSummaries(Db(), 3))
        byKey[s.Key] = s;
    // This has to hold before byKey is indexed, since operator[] on a map adds an empty summary
    // for a missing key.
    ASSERT_EQ(byKey.size(), 2u);
    const TaskSummary& d = byKey[due];
    EXPECT_EQ(d.Text, QStringLiteral("Due"));
    EXPECT_EQ(d.Priority, 0);
    EXPECT_TRUE(d.HasDueDate);
    EXPECT_EQ(AddDays(static_cast<std::int16_t>(d.DueDay), DayColumnBaseDate), QDate(2024, 6, 1));
    EXPECT_EQ(d.Owner, me);
    EXPECT_FALSE(d.Private);
    const TaskSummary& h = byKey[hidden];
    EXPECT_EQ(h.Owner, 4);
    EXPECT_TRUE(h.Private) << "the side list decides what a private task shows";
    EXPECT_FALSE(h.HasDueDate);
    EXPECT_LE(h.DueDay, DateToDayNum(FillerThresholdDay, DayColumnBaseDate));
    EXPECT_EQ(ReadOpenTaskSummaries(Db(), -1).size(), 3u);
}

// The task window lists every user's tasks; the deletes take what it lists, and the count the
// questions name is what they take.
TEST_F(Tasks, DeletingAllOrTheCompletedTakesEveryUsersTasks)
{
    // A category of the task section, found as a row with fSec 10 and fSub 15. It shows how far
    // the two deletes go: it outlives the deletion of completed tasks and disappears with that of
    // all tasks.
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1"), 15, 0), 0);
    const std::int32_t open = Add(QStringLiteral("Open"));
    const std::int32_t done = Add(QStringLiteral("Done"), 1, {}, kToday);
    const std::int32_t hiddenDone = Add(QStringLiteral("Private done"), 1, {}, kToday, 0, true);
    const std::int32_t theirsDone = Add(QStringLiteral("Theirs done"), 1, {}, kToday, 0, false, 6);
    const std::int32_t theirsOpen = Add(QStringLiteral("Theirs open"), 1, {}, {}, 0, false, 6);
    Session().ShowPrivate = false;

    // Private done and Theirs done count although private tasks are hidden, so three of the five
    // tasks are completed. The count has to match what the delete below returns.
    EXPECT_EQ(CountTasks(Db(), true), 3);
    EXPECT_EQ(CountTasks(Db(), false), 5);
    EXPECT_EQ(DeleteCompletedTasks(Db()), 3);
    // A column of a row that is gone reads as null, which is how the deletion of a given key is
    // seen.
    EXPECT_TRUE(Column(done, "fSec").IsNull());
    EXPECT_TRUE(Column(hiddenDone, "fSec").IsNull()) << "private ones go too";
    EXPECT_TRUE(Column(theirsDone, "fSec").IsNull()) << "another user's go too";
    EXPECT_EQ(Column(open, "fSec").AsInteger(), 15);
    EXPECT_EQ(Count(QStringLiteral("fSec=10 And fSub=15")), 1);

    EXPECT_EQ(CountTasks(Db(), false), 2);
    EXPECT_EQ(DeleteAllTasks(Db()), 2);
    EXPECT_TRUE(Column(open, "fSec").IsNull());
    EXPECT_TRUE(Column(theirsOpen, "fSec").IsNull());
    EXPECT_EQ(Count(QStringLiteral("fSec=15")), 0);
    EXPECT_EQ(Count(QStringLiteral("fSec=10 And fSub=15")), 0);
    EXPECT_EQ(CountTasks(Db(), false), 0);
}

TEST_F(Tasks, ImportedTasksKeepFR1AndTheirOwnDates)
{
    TaskRecord task = NewTaskDefaults(0);
    task.Subject = QString(); // the Palm record may have none
    // Priority 3 lies one past the 2 used for low and is kept as it is, in fSub and at the end of
    // the sort key.
    task.Priority = 3;
    task.HasDueDate = false;
    task.DueDate = ZeroDate().date();
    task.Completed = false;
    task.CompletionDate = ZeroDate().date();
    const NoteSave saved = AddImportedTask(Db(), task, me, 815);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(Column(task.Key, "fR1").AsInteger(), 0) << "no noise in fR1";
    // The last argument of the import ends up in fR5; a task saved through SaveTask has 0 there.
    EXPECT_EQ(Column(task.Key, "fR5").AsInteger(), 815);
    EXPECT_EQ(Column(task.Key, "AE").AsInteger(), 1);
    EXPECT_EQ(Column(task.Key, "fR2").AsInteger(), 0);
    EXPECT_EQ(Column(task.Key, "fR3").AsInteger(), 0);
    EXPECT_EQ(Column(task.Key, "fSub").AsInteger(), 3);
    EXPECT_GE(Column(task.Key, "fT3").AsBytes().size(), 8u);
    // An empty description keeps its owner and flag bytes.
    EXPECT_EQ(ListText(task.Key), ByteString(std::string("\0\0", 2)));
    const TaskRecord stored = Load(task.Key);
    EXPECT_EQ(MakeTaskSortKeys(stored, kToday).Sort, QStringLiteral("0119999993"));
}

TEST_F(Tasks, TheDialogsValuesBecomeTheTask)
{
    // -1 is the list filter for all categories and no place to store a task, so the defaults turn
    // it into 0.
    TaskRecord task = NewTaskDefaults(-1);
    EXPECT_EQ(task.Category, 0);
    EXPECT_EQ(task.Priority, TaskPriority::Normal);
    // Key and Owner are not part of what the dialog edits; set to known values, they show that
    // ApplyTaskEntry leaves them alone.
    task.Key = 12;
    task.Owner = 3;
    TaskEntry entry = EntryFromTask(task);
    EXPECT_FALSE(entry.HasDueDate);
    EXPECT_FALSE(entry.DueDate.isValid()) << "no filler reaches the dialog";
    entry.Subject = QStringLiteral("Pay");
    entry.Note = QStringLiteral("n");
    entry.Priority = TaskPriority::Low;
    entry.HasDueDate = true;
    entry.DueDate = QDate(2024, 7, 1);
    entry.Category = 4;
    ApplyTaskEntry(entry, task);
    EXPECT_EQ(task.Key, 12);
    EXPECT_EQ(task.Owner, 3);
    EXPECT_TRUE(task.HasNote);
    EXPECT_EQ(task.DueDate, QDate(2024, 7, 1));
    EXPECT_FALSE(task.Completed);
    EXPECT_LE(task.CompletionDate, FillerThresholdDay) << "an unticked date gets a filler";
    // Turning the task back gives an equal entry, because the filler put in for the completion
    // date becomes an invalid date again.
    EXPECT_EQ(EntryFromTask(task), entry);
}

// A due date the day column cannot hold as a real day is refused, never stored as the filler
// that means "no due date"; a ticked due date that is not valid is refused too. The dialog's
// own range is stored as it is.
TEST_F(Tasks, DueDatesOutsideTheRangeAreRefused)
{
    // Accepted days run from the day after FillerThresholdDay up to and including the same date a
    // hundred years later. The threshold itself is a possible filler and would read as no due
    // date.
    const struct {
        const char* name;
        QDate due;
        int message;
    } cases[] = {
        {"the filler threshold itself", FillerThresholdDay, -InvalidDateMessage},
        {"a day past a hundred years", FillerThresholdDay.addYears(100).addDays(1),
         -InvalidDateMessage},
        {"the year 9999", QDate(9999, 12, 31), -InvalidDateMessage},
        {"an invalid date", QDate(2024, 2, 30), -InvalidDateMessage},
        {"the first real day", FillerThresholdDay.addDays(1), 0},
        {"the last day of the range", FillerThresholdDay.addYears(100), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TaskRecord task = NewTaskDefaults(0);
        TaskEntry entry = EntryFromTask(task);
        entry.Subject = QStringLiteral("due");
        entry.HasDueDate = true;
        entry.DueDate = c.due;
        // The ticked date goes through ApplyTaskEntry as it is, and the refusal comes from
        // SaveTask.
        ApplyTaskEntry(entry, task);
        const std::int64_t before =
            Db().OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=15"), dbOpenSnapshot)
                .RecordCount();
        EXPECT_EQ(SaveTask(Db(), task, 0).Message, c.message);
        EXPECT_EQ(
            Db().OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=15"), dbOpenSnapshot)
                .RecordCount(),
            before + (c.message == 0 ? 1 : 0));
        if (c.message == 0) {
            EXPECT_EQ(Load(task.Key).DueDate, c.due);
        }
    }
}
