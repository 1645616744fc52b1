// The memo list's model: the entries in the order they come in (the list's, from ListMemos), what
// the view asks of them, and their texts overwritten as the model lets go of them.
#include "notes/view/MemoListModel.h"

#include "storage/Wipe.h"
#include "support/FreedTexts.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kvtest;

namespace {

// Texts of their own (not shared with a literal), marked for the freed-memory watch.
std::vector<NoteListEntry>
MarkedEntries(const std::vector<std::pair<std::int32_t, const char*>>& rows)
{
    std::vector<NoteListEntry> entries;
    for (const auto& [key, text] : rows)
        entries.push_back({key, QStringLiteral("kWqJ ") + QString::fromLatin1(text)});
    return entries;
}

} // namespace

TEST(MemoListModel, RowsStandAsTheyCameAndFollowARemove)
{
    MemoListModel model;
    // Not in any sorted order: the model keeps the order it is handed.
    model.Reset(MarkedEntries({{30, "zebra"}, {-7, "apple"}, {12, "Mango"}, {5, "apple"}}));
    ASSERT_EQ(model.Count(), 4);
    EXPECT_EQ(model.rowCount(), 4);
    const struct {
        int Row;
        std::int32_t Key;
        const char* Text;
    } rows[] = {
        {0, 30, "kWqJ zebra"}, {1, -7, "kWqJ apple"}, {2, 12, "kWqJ Mango"}, {3, 5, "kWqJ apple"}};
    for (const auto& row : rows) {
        EXPECT_EQ(model.KeyAt(row.Row), row.Key) << row.Row;
        EXPECT_EQ(model.TextAt(row.Row), QString::fromLatin1(row.Text)) << row.Row;
        const QModelIndex index = model.index(row.Row);
        EXPECT_EQ(index.data().toString(), QString::fromLatin1(row.Text)) << row.Row;
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), QString::fromLatin1(row.Text));
        EXPECT_EQ(index.data(Qt::UserRole).toInt(), row.Key) << row.Row;
        EXPECT_EQ(model.RowOfKey(row.Key), row.Row);
    }
    EXPECT_EQ(model.RowOfKey(99), -1);
    EXPECT_EQ(model.KeyAt(4), 0);
    EXPECT_EQ(model.TextAt(-1), QString());
    EXPECT_FALSE(model.index(4).data().isValid());

    model.RemoveRow(1);
    EXPECT_EQ(model.Count(), 3);
    EXPECT_EQ(model.KeyAt(0), 30);
    EXPECT_EQ(model.KeyAt(1), 12);
    EXPECT_EQ(model.KeyAt(2), 5);
    EXPECT_EQ(model.RowOfKey(-7), -1);
    model.RemoveRow(3); // outside the list: nothing
    EXPECT_EQ(model.Count(), 3);
}

// Texts the model alone holds are overwritten when it lets go of them: as a refill replaces
// them, as a row is removed, and at the wipe. A text it shares is left to its other holder.
TEST(MemoListModel, TextsLetGoOfAreOverwritten)
{
    if (!FreedTextWatch::Available())
        GTEST_SKIP() << "memory given back cannot be watched in this build";
    std::vector<NoteListEntry> kept = MarkedEntries({{3, "kept elsewhere"}});
    FreedTextWatch freed("kWqJ");
    MemoListModel model;
    model.Reset(MarkedEntries({{1, "first fill"}, {2, "second row"}}));
    std::vector<NoteListEntry> refill = MarkedEntries({{4, "refilled"}, {5, "removed"}});
    refill.push_back(kept.front());
    model.Reset(std::move(refill));
    model.RemoveRow(model.RowOfKey(5));
    model.Wipe();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_EQ(kept.front().Text, QStringLiteral("kWqJ kept elsewhere"));
    WipeString(kept.front().Text);
    EXPECT_EQ(freed.Stop(), std::vector<std::string>());
}
