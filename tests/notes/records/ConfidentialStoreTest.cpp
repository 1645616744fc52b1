// Confidential records through the record cache: the writers keep it current, so a listing
// after a save or a delete decrypts nothing again, and reading one record from it.
#include "notes/records/ConfidentialStore.h"

#include "NotesFixture.h"

using namespace kv;
using namespace kvtest;

namespace {

class ConfidentialCached : public NotesTest {
protected:
    ConfidentialCached() { WipeRecordCache(); }
    ~ConfidentialCached() override { WipeRecordCache(); }

    std::int32_t Add(int kind, const QString& title, const QString& secret = QString())
    {
        ConfidentialRecord record = NewConfidentialRecord(kind, me);
        record.Private = false;
        record.Fields[0] = title;
        record.Fields[3] = secret;
        EXPECT_TRUE(SaveConfidential(Db(), record, me, now).ok());
        return record.Key;
    }

    std::vector<std::int32_t> Keys(int kind)
    {
        std::vector<std::int32_t> keys;
        for (const NoteListEntry& entry : ListConfidential(Db(), kind))
            keys.push_back(entry.Key);
        return keys;
    }
};

} // namespace

TEST_F(ConfidentialCached, WritesKeepTheCacheCurrent)
{
    const std::int32_t first = Add(1, QStringLiteral("First"), QStringLiteral("pw1"));
    EXPECT_EQ(Keys(1), std::vector<std::int32_t>{first});
    ConfidentialStore& store = ConfidentialCache();
    const std::uint64_t decrypted = store.DecryptCount();

    // An edit, an addition and a deletion made through the record layer are listed without
    // reading a payload again.
    ConfidentialRecord record;
    ASSERT_EQ(LoadCachedConfidential(Db(), 1, first, record), NoteLoad::Loaded);
    record.Fields[3] = QStringLiteral("pw2");
    ASSERT_TRUE(SaveConfidential(Db(), record, me, now).ok());
    const std::int32_t second = Add(1, QStringLiteral("Second"));
    EXPECT_EQ(Keys(1),
              (std::vector<std::int32_t>{std::min(first, second), std::max(first, second)}));
    ConfidentialRecord again;
    ASSERT_EQ(LoadCachedConfidential(Db(), 1, first, again), NoteLoad::Loaded);
    EXPECT_EQ(again.Fields[3], QStringLiteral("pw2"));
    EXPECT_EQ(again.DateLastModified, MakeDateTime(QDate(2024, 5, 15), QTime(14, 30)));
    EXPECT_EQ(DeleteConfidential(Db(), first), 1);
    EXPECT_EQ(Keys(1), std::vector<std::int32_t>{second});
    EXPECT_EQ(store.DecryptCount(), decrypted);
    EXPECT_FALSE(store.Find(first).has_value());

    // A change by another connection is read on the next listing.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fG1=2 WHERE fPK=?"), {DbValue(second)});
    EXPECT_TRUE(Keys(1).empty());
    EXPECT_EQ(Keys(2), std::vector<std::int32_t>{second});
}

TEST_F(ConfidentialCached, ReadingOneRecord)
{
    const std::int32_t web = Add(1, QStringLiteral("Web"), QStringLiteral("secret"));
    const std::int32_t broken = Add(1, QStringLiteral("Broken"));
    const std::int32_t card = Add(7, QStringLiteral("Card"));
    // The payload of another row does not open under this row's key.
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fEtx=? WHERE fPK=?"),
              {Column(web, "fEtx"), DbValue(broken)});

    ConfidentialRecord record;
    ASSERT_EQ(LoadCachedConfidential(Db(), 1, web, record), NoteLoad::Loaded);
    EXPECT_EQ(record.Key, web);
    EXPECT_EQ(record.Kind, 1);
    EXPECT_EQ(record.Fields[3], QStringLiteral("secret"));
    struct Case {
        int kind;
        std::int32_t key;
        NoteLoad load;
    };
    const Case cases[] = {
        {1, broken, NoteLoad::Unreadable},
        {1, card, NoteLoad::NotFound}, // a record of another kind
        {1, 0, NoteLoad::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(LoadCachedConfidential(Db(), c.kind, c.key, record), c.load);
        EXPECT_EQ(record.Key, web) << "a failed read leaves the record in hand";
    }

    // The unreadable row is still listed under its title, which opens.
    EXPECT_EQ(ListConfidential(Db(), 1).size(), 2u);
}
