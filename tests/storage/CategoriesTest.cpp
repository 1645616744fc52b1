/*
 * Checks the category catalogue, a text of name;id pairs joined by semicolons, first through the
 * plain text functions and then as encrypted rows of the table tt. The text tests need no
 * database. The database tests start from a new file opened for the session, save a catalogue or
 * plant a row through a second handle, and load it back by section and budget number. Planted rows
 * with a wrong owner, a wrong section byte or another row's ciphertext must load as an empty text
 * with return code 0.
 */
#include "storage/Categories.h"

#include "KeyedDatabaseFixture.h"
#include "storage/PayloadCodec.h"
#include "storage/UserFieldNames.h"

using namespace kv;
using namespace kvtest;

namespace {

struct FindCase {
    const char* catalogue;
    const char* name;
    int id;
    const char* after;
};

TEST(CategoryText, FindOrAddCategory)
{
    // The match ignores case, so WORK finds Work;7, but it compares names only: the name 1 does
    // not find the entry with id 1 and is added under 8, one above the highest id. Cleaning comes
    // before the lookup, so Ho;me becomes Home and matches id 1. The entry with id 40000 is
    // dropped when the text is rewritten, and B then gets 2.
    const FindCase cases[] = {
        {"", "Family", 1, "Family;1"},
        {"Family;1;Work;7", "WORK", 7, "Family;1;Work;7"},
        {"Family;1;Work;7", "1", 8, "Family;1;Work;7;1;8"},
        // Names cannot break the catalogue or carry control characters.
        {"Home;1", "Bad;name\x01\n", 2, "Home;1;Badname;2"},
        {"Home;1", "Ho;me", 1, "Home;1"},
        // New ids stay below 9999: past the top the lowest free one is taken.
        {"A;9998", "B", 1, "A;9998;B;1"},
        {"A;1;B;9998", "C", 2, "A;1;B;9998;C;2"},
        {"Old;40000;A;1", "B", 2, "A;1;B;2"},
    };
    for (const FindCase& c : cases) {
        QString catalogue = QString::fromLatin1(c.catalogue);
        EXPECT_EQ(FindOrAddCategory(catalogue, QString::fromLatin1(c.name)), c.id)
            << c.catalogue << " / " << c.name;
        EXPECT_EQ(catalogue, QString::fromLatin1(c.after)) << c.catalogue << " / " << c.name;
    }

    // With every id taken nothing is added and the record stays unfiled.
    std::vector<CategoryEntry> full;
    // Ids 1 to 9998 are the whole range handed out, so there is neither a next id nor a gap.
    // Leaving one out would let the call fill it instead of returning 0.
    for (int id = 1; id <= 9998; ++id)
        full.push_back({QStringLiteral("n%1").arg(id), id});
    QString catalogue = JoinCatalogue(full);
    const QString before = catalogue;
    EXPECT_EQ(FindOrAddCategory(catalogue, QStringLiteral("one more")), 0);
    EXPECT_EQ(catalogue, before);
}

TEST(CategoryText, CategoryNamesToIds)
{
    QString catalogue = QStringLiteral("Home;1");
    // Ids come back in the order of the names, not of the catalogue: Work is new and gets 2, while
    // home matches Home;1 despite its case and blanks.
    EXPECT_EQ(CategoryNamesToIds(catalogue, QStringLiteral("  Work ;  home  ")),
              QStringLiteral("2 1"));
    EXPECT_EQ(catalogue, QStringLiteral("Home;1;Work;2"));
    EXPECT_EQ(CategoryNamesToIds(catalogue, QStringLiteral("   ")), QString());
    EXPECT_EQ(CategoryNamesToIds(catalogue, QStringLiteral("Work;;\t;Club")),
              QStringLiteral("2 3"));
    EXPECT_EQ(catalogue, QStringLiteral("Home;1;Work;2;Club;3"));
}

TEST(CategoryText, ParseJoinAndFreeIds)
{
    EXPECT_EQ(ParseCatalogue(QStringLiteral("Work;1;home;2")),
              (std::vector<CategoryEntry>{{"Work", 1}, {"home", 2}}));
    // Damaged pairs are left out: no number, beyond a category column, unpaired.
    EXPECT_EQ(ParseCatalogue(QStringLiteral("A;x;B;70000;C;-3;D;4;E")),
              (std::vector<CategoryEntry>{{"C", -3}, {"D", 4}}));
    EXPECT_TRUE(ParseCatalogue(QString()).empty());
    // Joining cleans the names too, since a semicolon inside a name would shift the pairs after it
    // when the text is parsed again.
    EXPECT_EQ(JoinCatalogue({{"a;b", 1}, {QStringLiteral("c\u0085d\u0007"), 2}}),
              QStringLiteral("ab;1;cd;2"));
    EXPECT_EQ(CleanCategoryName(QStringLiteral(" Caf\u00e9 & Co\t;")),
              QStringLiteral(" Caf\u00e9 & Co"));

    EXPECT_EQ(LowestFreeCategoryId({1, 2, 4}), 3);
    EXPECT_EQ(LowestFreeCategoryId({}), 1);
    EXPECT_EQ(LowestFreeCategoryId({-1, 0, 9999, 2}), 1);
}

class Categories : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        path = NewFile();
        OpenCurrentDatabase();
    }

    // Adds a catalogue row as another writer (or an older version) would have left it.
    std::int32_t AddCatalogueRow(int section, const ByteString& plainAfterPrefix, bool textForm,
                                 std::int32_t owner, int sectionByte, int r3 = 0)
    {
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        rs.AddNew();
        // The key has to be read before the encryption below, because EncryptBound ties the
        // ciphertext to this row's fPK.
        const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
        rs.SetValue("fSec", 10);
        rs.SetValue("fSub", section);
        // This column names the current user even when owner is someone else, so the mismatch
        // exists only inside the encrypted prefix.
        rs.SetValue("fR1", Session().CurrentUser.Id);
        rs.SetValue("fR3", r3);
        rs.SetValue("fF1", textForm);
        ByteString plain = RecordIdBytes(owner);
        plain += static_cast<char>(sectionByte);
        plain += plainAfterPrefix;
        rs.SetValue("fEtx", FieldCodec(id, FieldMode::EncryptBound, std::string_view(plain)));
        rs.Update();
        return id;
    }

    QString Load(int section, std::optional<int> budget = std::nullopt)
    {
        // The text starts out non-empty, so a load that finds nothing has to clear it and not just
        // leave it alone.
        QString catalogue = QStringLiteral("stale");
        EXPECT_EQ(LoadCategories(section, budget, catalogue), 0);
        return catalogue;
    }

    QString path;
};

} // namespace

TEST_F(Categories, SavedCatalogueLoadsAgainForItsSectionOnly)
{
    EXPECT_EQ(Load(14), QString());
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1;Work;2"), 14, 0), 0);
    EXPECT_EQ(Load(14), QStringLiteral("Home;1;Work;2"));
    EXPECT_EQ(Load(15), QString());

    // A second save edits the same row; the filler is new each time.
    ByteString firstNoise;
    {
        Recordset rs = Session().CurrentDatabase.OpenRecordset(
            QStringLiteral("SELECT * FROM tt WHERE fSec=10"), dbOpenSnapshot);
        firstNoise = rs.Value("fT1").AsBytes();
        EXPECT_EQ(rs.Value("AE").AsInteger(), 1);
        EXPECT_TRUE(rs.Value("fF1").AsBool());
    }
    ASSERT_EQ(SaveCategory(QStringLiteral("Home;1"), 14, 0), 0);
    EXPECT_EQ(Load(14), QStringLiteral("Home;1"));
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=10")), 1);
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT * FROM tt WHERE fSec=10"), dbOpenSnapshot);
    EXPECT_EQ(rs.Value("AE").AsInteger(), 3);
    EXPECT_NE(rs.Value("fT1").AsBytes(), firstNoise);
    EXPECT_EQ(rs.Value("fR1").AsInteger(), Session().CurrentUser.Id);
}

TEST_F(Categories, BudgetCataloguesAreKeptApartByBudgetNumber)
{
    ASSERT_EQ(SaveCategory(QStringLiteral("Rent;1"), 17, 3), 0);
    ASSERT_EQ(SaveCategory(QStringLiteral("Food;1"), 17, 0), 0);
    EXPECT_EQ(Load(17, 3), QStringLiteral("Rent;1"));
    EXPECT_EQ(Load(17, 0), QStringLiteral("Food;1"));
    EXPECT_EQ(Load(17, 4), QString());
    ASSERT_EQ(SaveCategory(QStringLiteral("Rent;1;Car;2"), 17, 3), 0);
    EXPECT_EQ(Load(17, 3), QStringLiteral("Rent;1;Car;2"));
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=10 And fSub=17")), 2);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=10 And (fR3 Mod 256)=3")), 1);

    // A budget number that no row could be found by again is refused, nothing written.
    EXPECT_EQ(SaveCategory(QStringLiteral("X;1"), 17, 256), DaoErr::Overflow);
    EXPECT_EQ(SaveCategory(QStringLiteral("X;1"), 17, -1), DaoErr::Overflow);
    // Loading such a number is no error, and it must not fall back to budget 0, which 256 Mod 256
    // would point to.
    EXPECT_EQ(Load(17, 256), QString());
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=10")), 2);
}

TEST_F(Categories, OlderFormIsReadAndRewrittenAsText)
{
    // With fF1 false the payload is a run of packed fields, name and id in turn, numbered 0 to 4
    // throughout. The last name has no id after it and is dropped, and Work;Shop loses its
    // semicolon.
    ByteString payload;
    payload += PackField(QStringLiteral("Home"), TypeTag::Text, 0).value();
    payload += PackField(1, TypeTag::Long, 1).value();
    payload += PackField(QStringLiteral("Work;Shop"), TypeTag::Text, 2).value();
    payload += PackField(2, TypeTag::Long, 3).value();
    payload += PackField(QStringLiteral("unpaired"), TypeTag::Text, 4).value();
    AddCatalogueRow(15, payload, false, Session().CurrentUser.Id, 15);

    EXPECT_EQ(Load(15), QStringLiteral("Home;1;WorkShop;2"));
    // The load itself has converted the row: fF1 is now true, and the second load below reads the
    // text form with the same result.
    Recordset rs = Session().CurrentDatabase.OpenRecordset(
        QStringLiteral("SELECT * FROM tt WHERE fSec=10 And fSub=15"), dbOpenSnapshot);
    EXPECT_TRUE(rs.Value("fF1").AsBool());
    EXPECT_EQ(rs.Value("AE").AsInteger() & 2, 2);
    EXPECT_EQ(Load(15), QStringLiteral("Home;1;WorkShop;2"));
}

TEST_F(Categories, RowsThatAreNotTheUsersReadAsEmpty)
{
    AddCatalogueRow(11, "Home;1", true, Session().CurrentUser.Id + 1, 11);
    EXPECT_EQ(Load(11), QString()) << "another user's id in front";
    AddCatalogueRow(14, "Home;1", true, Session().CurrentUser.Id, 15);
    EXPECT_EQ(Load(14), QString()) << "another section's byte";

    // A row whose fEtx was copied from another row does not open.
    const std::int32_t a = AddCatalogueRow(15, "Home;1", true, Session().CurrentUser.Id, 15);
    // This row is filed under section 16 but carries byte 15, like the first. Once its fEtx is
    // copied there, the owner and section in the prefix would both fit, so only the binding to fPK
    // can make the load come back empty.
    const std::int32_t b = AddCatalogueRow(16, "Home;1", true, Session().CurrentUser.Id, 15);
    {
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {b}));
        const ByteString copied = rs.Value("fEtx").AsBytes();
        ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {a}));
        rs.Edit();
        rs.SetValue("fEtx", copied);
        rs.Update();
    }
    EXPECT_EQ(Load(15), QString());

    // Control characters stored by a damaged or foreign writer do not come out.
    AddCatalogueRow(17, "Ho\x01me;1", true, Session().CurrentUser.Id, 17, 5 + 256 * 7);
    EXPECT_EQ(Load(17, 5), QStringLiteral("Home;1"));
}

TEST_F(Categories, CategoryColumnOfARecord)
{
    Database db = DBEngine::OpenDatabase(path);
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    rs.AddNew();
    const auto id = static_cast<std::int32_t>(rs.Value("fPK").AsInteger());
    rs.SetValue("fSec", 14);
    rs.SetValue("fG1", 7);
    rs.Update();
    EXPECT_EQ(GetRecordCategoryField(id), 7);
    // A missing row also gives 0, so a caller cannot tell it from a record whose category column
    // holds 0.
    EXPECT_EQ(GetRecordCategoryField(id + 1), 0);
    Session().CurrentDatabase.Close();
    EXPECT_EQ(GetRecordCategoryField(id), 0) << "no database: 0, not an error";
}
