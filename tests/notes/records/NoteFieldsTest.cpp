#include "notes/records/ConfidentialRecord.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/NoteStores.h"
#include "notes/records/TaskRecord.h"
#include "support/RecordFieldsCheck.h"

#include <gtest/gtest.h>

using namespace kv;

// Each note record's table names its stored layout, carries every field through its payload and
// overwrites every text it holds.
TEST(NoteFields, MemoTableCoversEveryField)
{
    test::ExpectTableMatchesLayout(MemoFields, MemoLayoutText);
    test::ExpectEveryFieldRoundTrips(MemoFields, MemoRecord());
    test::ExpectEveryFieldOverwritten(MemoFields, MemoRecord());
}

TEST(NoteFields, TaskTableCoversEveryField)
{
    test::ExpectTableMatchesLayout(TaskFields, TaskLayoutText);
    test::ExpectEveryFieldRoundTrips(TaskFields, TaskRecord());
    test::ExpectEveryFieldOverwritten(TaskFields, TaskRecord());
}

TEST(NoteFields, ConfidentialTableCoversEveryField)
{
    test::ExpectTableMatchesLayout(ConfidentialFields, ConfidentialLayoutText);
    test::ExpectEveryFieldRoundTrips(ConfidentialFields, ConfidentialRecord());
    test::ExpectEveryFieldOverwritten(ConfidentialFields, ConfidentialRecord());
}

TEST(NoteFields, TheWipesEmptyEveryMember)
{
    MemoRecord memo;
    test::FillEveryField(MemoFields, memo);
    memo.Key = 5;
    memo.Category = 3;
    WipeMemo(memo);
    EXPECT_EQ(memo, MemoRecord());

    TaskRecord task;
    test::FillEveryField(TaskFields, task);
    task.HasDueDate = true;
    WipeTask(task);
    EXPECT_EQ(task, TaskRecord());

    ConfidentialRecord record;
    test::FillEveryField(ConfidentialFields, record);
    record.Kind = 4;
    WipeConfidential(record);
    EXPECT_EQ(record, ConfidentialRecord());
}

TEST(NoteFields, DetachedCopiesKeepTheirTextsWhenTheOriginalIsWiped)
{
    MemoRecord memo;
    test::FillEveryField(MemoFields, memo);
    const MemoRecord copy = DetachedMemo(memo);
    ZeroFields(MemoFields, memo);
    EXPECT_EQ(copy.Subject, QStringLiteral("secret 31676 of field 4"));
    EXPECT_EQ(copy.Memo, QStringLiteral("secret 39595 of field 5"));
}
