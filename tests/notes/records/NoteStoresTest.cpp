// The memos and tasks in the record cache: lists refilled without decrypting again, writes of
// the section kept in step, and writes behind the section's back seen at the next list.
#include "notes/records/NoteStores.h"

#include "NotesFixture.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/TaskRecord.h"
#include "storage/Categories.h"

#include <algorithm>

using namespace kv;
using namespace kvtest;

namespace {

// Checks how memo and task lists are served from the record cache, using real rows in a keyed
// database file. The helpers store records through SaveMemo and SaveTask and return the listed
// texts sorted, and the tests compare those texts together with the caches' DecryptCount and
// ScopeReads. The counters tell a list filled from the cache apart from one that went back to the
// file. Since they are running totals, a test wipes the cache first or takes a baseline right
// after a full list.
class NoteStores : public NotesTest {
protected:
    // The caches are reached through free functions and not through the fixture, so what an
    // earlier test left in them has to go before the first list.
    NoteStores() { WipeRecordCache(); }

    std::int32_t AddMemo(const QString& subject, int category = 0)
    {
        MemoRecord memo = NewMemoDefaults(me, category, now);
        memo.Subject = subject;
        memo.Memo = Text1252OfLength(2000);
        EXPECT_TRUE(SaveMemo(Db(), memo, me, now).ok());
        return memo.Key;
    }
    std::int32_t AddTask(const QString& subject, int category = 0, bool completed = false)
    {
        TaskRecord task = NewTaskDefaults(category);
        task.Subject = subject;
        task.Completed = completed;
        task.CompletionDate = completed ? QDate(2024, 5, 1) : TaskFillerDay();
        task.DueDate = TaskFillerDay();
        EXPECT_TRUE(SaveTask(Db(), task, me).ok());
        return task.Key;
    }
    QStringList Memos(int category)
    {
        QStringList texts;
        for (const NoteListEntry& entry : ListMemos(Db(), category))
            texts << entry.Text;
        texts.sort();
        return texts;
    }
    QStringList Tasks(int category, bool withCompleted)
    {
        QStringList texts;
        for (const TaskRecord& task : ListTasks(Db(), category, withCompleted))
            texts << task.Subject;
        texts.sort();
        return texts;
    }
};

} // namespace

TEST_F(NoteStores, RefillsAfterAFilterChangeDecryptNothing)
{
    // Four memos land in each of the categories 0, 1 and 2. Of the six tasks, t0 and t1 are
    // completed, which leaves t3 and t5 as the open ones in category 1.
    for (int i = 0; i < 12; ++i)
        AddMemo(QStringLiteral("m%1").arg(i), i % 3);
    for (int i = 0; i < 6; ++i)
        AddTask(QStringLiteral("t%1").arg(i), i % 2, i < 2);
    WipeRecordCache();

    EXPECT_EQ(Memos(-1).size(), 12);
    EXPECT_EQ(MemoCache().DecryptCount(), 12u);
    EXPECT_EQ(Memos(1).size(), 4);
    EXPECT_EQ(Memos(-1).size(), 12);
    EXPECT_EQ(MemoCache().DecryptCount(), 12u) << "the category lies inside what was read";

    EXPECT_EQ(Tasks(-1, false).size(), 4);
    EXPECT_EQ(Tasks(1, false).size(), 2);
    EXPECT_EQ(Tasks(-1, true).size(), 6);
    // The first list read four open tasks and the third added t0 and t1, so 4 + 2 = 6; decrypting
    // the open ones again would have made it 10.
    EXPECT_EQ(TaskCache().DecryptCount(), 6u) << "only the completed ones were new";
    EXPECT_EQ(Tasks(9999, true), Tasks(-1, true));
}

TEST_F(NoteStores, TheSectionsWritesKeepTheListsCurrent)
{
    const std::int32_t kept = AddMemo(QStringLiteral("kept"), 1);
    const std::int32_t gone = AddMemo(QStringLiteral("gone"), 1);
    const std::int32_t moved = AddMemo(QStringLiteral("moved"), 1);
    const std::int32_t task = AddTask(QStringLiteral("open"), 1);
    AddTask(QStringLiteral("other"), 1);
    // A list over category -1 brings the whole section into the cache, so the baseline below
    // stands for a state in which no later filter needs the file.
    Memos(-1);
    const std::uint64_t memoReads = MemoCache().ScopeReads();

    MemoRecord memo;
    ASSERT_EQ(LoadMemo(Db(), moved, memo), NoteLoad::Loaded);
    memo.Category = 2;
    memo.Subject = QStringLiteral("moved on");
    ASSERT_TRUE(SaveMemo(Db(), memo, me, now).ok());
    EXPECT_EQ(DeleteMemo(Db(), gone), 1);
    AddMemo(QStringLiteral("new"), 1);
    EXPECT_EQ(Memos(1), (QStringList{"kept", "new"}));
    EXPECT_EQ(Memos(2), QStringList{"moved on"});
    EXPECT_EQ(MemoCache().ScopeReads(), memoReads) << "no read of the file was needed";
    (void)kept;

    // Another store's writes change the file, so the tasks are read once more first.
    Tasks(-1, true);
    const std::uint64_t taskReads = TaskCache().ScopeReads();
    TaskRecord t;
    ASSERT_EQ(LoadTask(Db(), task, t), NoteLoad::Loaded);
    t.Completed = true;
    t.CompletionDate = QDate(2024, 5, 2);
    ASSERT_TRUE(SaveTask(Db(), t, me).ok());
    EXPECT_EQ(Tasks(1, false), QStringList{"other"});
    EXPECT_EQ(DeleteCompletedTasks(Db()), 1);
    EXPECT_EQ(Tasks(-1, true), QStringList{"other"});
    EXPECT_EQ(DeleteAllTasks(Db()), 1);
    EXPECT_TRUE(Tasks(-1, true).isEmpty());
    EXPECT_EQ(TaskCache().ScopeReads(), taskReads);

    // Kept and new are the two memos left in category 1; moved on sits in 2 and survives.
    EXPECT_EQ(DeleteAllMemos(Db(), 1), 2);
    EXPECT_EQ(Memos(-1), QStringList{"moved on"});
}

TEST_F(NoteStores, AWriteBehindTheSectionsBackIsSeenAtTheNextList)
{
    const std::int32_t memo = AddMemo(QStringLiteral("memo"));
    const std::int32_t task = AddTask(QStringLiteral("task"));
    EXPECT_EQ(Memos(-1).size(), 1);
    EXPECT_EQ(Tasks(-1, true).size(), 1);
    // ExecuteOn works from the file's path, past SaveMemo and SaveTask, so the cache is not told
    // of the change. fG1 holds the category, and the memo has to turn up under 5.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fG1=5 WHERE fPK=?"), {DbValue(memo)});
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fF3=True, fSub=0 WHERE fPK=?"), {DbValue(task)});
    EXPECT_EQ(Memos(5), QStringList{"memo"});
    EXPECT_TRUE(Tasks(-1, false).isEmpty());
    const std::vector<TaskRecord> all = ListTasks(Db(), -1, true);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all.front().Completed);
    EXPECT_EQ(all.front().Priority, TaskPriority::High);
    ExecuteOn(path, QStringLiteral("DELETE FROM tt WHERE fPK=?"), {DbValue(memo)});
    EXPECT_TRUE(Memos(-1).isEmpty());
}
