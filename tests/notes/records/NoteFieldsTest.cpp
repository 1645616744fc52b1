#include "notes/records/ConfidentialRecord.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/NoteStores.h"
#include "notes/records/TaskRecord.h"
#include "support/FreedTexts.h"
#include "support/RecordFieldsCheck.h"

#include <functional>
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

namespace {

// A heap text of its own for each member: a shared or static one is not the holder's to wipe.
QString Secret(int member)
{
    return QStringLiteral("zWpYnote") + QString::number(member) + QString(40, QLatin1Char('s'));
}

} // namespace

// Each wipe a note record or the confidential dialog's values go through overwrites every text
// before letting go of it; a text set free as it was stays readable in memory given back. The
// members are filled by hand, not through the field tables, so that a member a table or a wipe
// leaves out is still filled.
TEST(NoteFields, TheWipesOverwriteEveryTextBeforeLettingGo)
{
    if (!kvtest::FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    const std::vector<std::pair<const char*, std::function<void()>>> wipes = {
        {"memo",
         [] {
             MemoRecord memo;
             memo.Subject = Secret(1);
             memo.Memo = Secret(2);
             kvtest::FreedTextWatch watch("zWpYnote");
             WipeMemo(memo);
             EXPECT_EQ(watch.Stop(), std::vector<std::string>());
         }},
        {"task",
         [] {
             TaskRecord task;
             task.Subject = Secret(1);
             task.Note = Secret(2);
             kvtest::FreedTextWatch watch("zWpYnote");
             WipeTask(task);
             EXPECT_EQ(watch.Stop(), std::vector<std::string>());
         }},
        {"confidential record",
         [] {
             ConfidentialRecord record;
             for (int i = 0; i < ConfidentialFieldCount; ++i)
                 record.Fields[i] = Secret(i);
             record.Notes = Secret(7);
             kvtest::FreedTextWatch watch("zWpYnote");
             WipeConfidential(record);
             EXPECT_EQ(watch.Stop(), std::vector<std::string>());
         }},
        {"confidential dialog's values",
         [] {
             ConfidentialEntry entry;
             for (int i = 0; i < ConfidentialFieldCount; ++i)
                 entry.Fields[i] = Secret(i);
             entry.Notes = Secret(7);
             kvtest::FreedTextWatch watch("zWpYnote");
             WipeConfidentialEntry(entry);
             EXPECT_EQ(watch.Stop(), std::vector<std::string>());
         }},
        {"confidential values applied to a record",
         [] {
             ConfidentialRecord record;
             for (int i = 0; i < ConfidentialFieldCount; ++i)
                 record.Fields[i] = Secret(i);
             record.Notes = Secret(7);
             ConfidentialEntry entry;
             kvtest::FreedTextWatch watch("zWpYnote");
             ApplyConfidentialEntry(entry, record);
             EXPECT_EQ(watch.Stop(), std::vector<std::string>());
         }},
    };
    for (const auto& [name, wipe] : wipes) {
        SCOPED_TRACE(name);
        wipe();
    }
}
