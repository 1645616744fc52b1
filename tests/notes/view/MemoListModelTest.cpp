// The memo list's order on a list long enough to be sorted on the decrypt workers: the order an
// item list sorted while it was filled (each entry before those of equal text already in it)
// gives, entry for entry.
#include "notes/view/MemoListModel.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace kv;

TEST(MemoListModel, ALongListStandsAsAListSortedWhileFilledWould)
{
    const QStringList texts{QStringLiteral("apple"),          QStringLiteral("Apple"),
                            QStringLiteral("APPLE pie"),      QStringLiteral("banana"),
                            QStringLiteral("\u00C9clair"),    QStringLiteral("\u00E9clair"),
                            QStringLiteral("< Memo >"),       QStringLiteral("zebra"),
                            QStringLiteral("Zebra crossing"), QStringLiteral("10 things")};
    std::mt19937 random(62);
    std::vector<NoteListEntry> entries;
    for (std::int32_t key = 1; key <= 9000; ++key)
        entries.push_back(
            {key, texts[static_cast<qsizetype>(random() % texts.size())] +
                      (random() % 3 == 0 ? QString::number(random() % 50) : QString())});

    // The list as its items were put in one at a time, each at its lower bound.
    std::vector<NoteListEntry> expected;
    for (const NoteListEntry& entry : entries) {
        const auto at =
            std::lower_bound(expected.begin(), expected.end(), entry,
                             [](const NoteListEntry& listed, const NoteListEntry& added) {
                                 return listed.Text.compare(added.Text, Qt::CaseInsensitive) < 0;
                             });
        expected.insert(at, entry);
    }

    MemoListModel model;
    model.Reset(entries);
    ASSERT_EQ(model.Count(), static_cast<int>(expected.size()));
    for (int row = 0; row < model.Count(); ++row) {
        const NoteListEntry& want = expected[static_cast<std::size_t>(row)];
        ASSERT_EQ(model.KeyAt(row), want.Key) << row;
        ASSERT_EQ(model.index(row).data().toString(), want.Text) << row;
        ASSERT_EQ(model.index(row).data(Qt::UserRole).toInt(), want.Key) << row;
    }
    EXPECT_EQ(model.RowOfKey(expected[4321].Key), 4321);
    EXPECT_EQ(model.RowOfKey(0), -1);
}
