/*
 * Checks how the categories of a Palm file are matched with, and added to, the category catalogue
 * of one section. The table test turns catalogue text into entries, maps the file's categories
 * onto them and joins the result back into text, so both ends are compared as plain strings.
 * Separate tests cover a catalogue with no id left and the step from a record's category number to
 * a section id. The last test runs load, map and save against a database that its fixture creates
 * anew.
 */
#include "exchange/PalmCategories.h"

#include "storage/KeyedDatabaseFixture.h"

using namespace kv;
using namespace kvtest;

namespace {

// Sets the two names only, because the mapping expected by these tests turns on names and on
// nothing else in the entry.
PalmCategoryEntry FileCategory(const char* longName, const char* shortName = "")
{
    PalmCategoryEntry e;
    e.LongName = QString::fromUtf8(longName);
    e.ShortName = QString::fromUtf8(shortName);
    return e;
}

struct MappingCase {
    const char* what;
    const char* section; // catalogue text
    std::vector<PalmCategoryEntry> file;
    // The section id expected for each file category, in file order; 0 is Unfiled.
    std::vector<int> map;
    const char* after; // catalogue text after the mapping
    // Stays 0 in the whole table. Rows that map an empty long name to 0 expect 0 here too, so this
    // counts only categories that needed an id and found none.
    int noFreeId = 0;
};

TEST(PalmCategoryMapping, Table)
{
    const MappingCase cases[] = {
        {"an existing name maps, a new one is appended with the lowest free id",
         "Business;1;Personal;2",
         {FileCategory("Business"), FileCategory("Travel")},
         {1, 3},
         "Business;1;Personal;2;Travel;3"},
        {"the one section category matches; it is neither overwritten nor duplicated",
         "Family;4",
         {FileCategory("Family")},
         {4},
         "Family;4"},
        {"the short name matches where the long one does not",
         "Work;5",
         {FileCategory("Office work", "Work")},
         {5},
         "Work;5"},
        {"letter case matters", "Work;5", {FileCategory("work", "WORK")}, {1}, "Work;5;work;1"},
        {"two file categories of one name make one new category",
         "",
         {FileCategory("Travel", "T1"), FileCategory("Travel", "T2")},
         {1, 1},
         "Travel;1"},
        {"blanks are trimmed when names are compared and when a category is stored",
         "Travel;2",
         {FileCategory(" Travel "), FileCategory("  Golf  ")},
         {2, 1},
         "Travel;2;Golf;1"},
        {"ids 1, 2 and 4 taken: the new ones get 3, then 5",
         "A;1;B;2;D;4",
         {FileCategory("C"), FileCategory("E")},
         {3, 5},
         "A;1;B;2;D;4;C;3;E;5"},
        {"the first match in catalogue order wins, by either name",
         "Home;3;Work;7",
         {FileCategory("Work", "Home")},
         {3},
         "Home;3;Work;7"},
        {"names cannot forge catalogue entries",
         "Home;1",
         {FileCategory("Evil;99;Home"), FileCategory("Tab\tbed\x01")},
         {2, 3},
         "Home;1;Evil99Home;2;Tabbed;3"},
        {"a cleaned name matches the catalogue's",
         "Home;1",
         {FileCategory("Ho;me\n")},
         {1},
         "Home;1"},
        {"an empty long name goes to Unfiled",
         "Home;1",
         {FileCategory("", ""), FileCategory(" ;\x02 ", "x")},
         {0, 0},
         "Home;1"},
        {"an empty long name may still match by its short name",
         "Home;1",
         {FileCategory("", "Home")},
         {1},
         "Home;1"},
        {"an empty short name does not match a nameless catalogue entry",
         ";6;Home;1",
         {FileCategory("Golf", "")},
         {2},
         ";6;Home;1;Golf;2"},
    };
    for (const MappingCase& c : cases) {
        const PalmCategoryMapping m =
            MapPalmCategories(ParseCatalogue(QString::fromUtf8(c.section)), c.file);
        EXPECT_EQ(m.PalmCategoryMap, c.map) << c.what;
        // Comparing the joined text also pins the order: existing entries keep their places and
        // new ones follow in file order.
        EXPECT_EQ(JoinCatalogue(m.ImportCategories), QString::fromUtf8(c.after)) << c.what;
        EXPECT_EQ(m.NoFreeId, c.noFreeId) << c.what;
    }
}

TEST(PalmCategoryMapping, NoFreeIdFilesAsUnfiled)
{
    std::vector<CategoryEntry> full;
    // Takes every ordinary id, and names each entry after its id, so "n17" has to map to 17.
    for (int id = 1; id <= LastCategoryId; ++id)
        full.push_back({QStringLiteral("n%1").arg(id), id});
    const PalmCategoryMapping m = MapPalmCategories(
        full, {FileCategory("n17"), FileCategory("new one"), FileCategory("another")});
    EXPECT_EQ(m.PalmCategoryMap, (std::vector<int>{17, 0, 0}));
    // "n17" matches by name and needs no id, so only the other two are counted.
    EXPECT_EQ(m.NoFreeId, 2);
    // Nothing with Unfiled's id enters the catalogue.
    EXPECT_EQ(m.ImportCategories.size(), full.size());
    // 0 means that no id is free. It is also Unfiled's id, so it must not be stored as a new
    // category's id.
    EXPECT_EQ(FindFreeCategoryId(full), 0);
    EXPECT_EQ(FindFreeCategoryId({{"a", 1}, {"b", 2}, {"d", 4}}), 3);
    // The special ids make no ordinary id unavailable.
    EXPECT_EQ(FindFreeCategoryId({{"x", 0}, {"y", -1}, {"z", 9999}}), 1);
}

TEST(PalmCategoryMapping, SectionCategoryOfARecord)
{
    PalmCategoryMapping m;
    // A record's category number counts from 1, with 0 for Unfiled, so number n takes element n -
    // 1: 1 gives 7 and 3 gives 3. Number 2 is known and maps to Unfiled, while 4 lies past the
    // list and gives no value.
    m.PalmCategoryMap = {7, 0, 3};
    const std::pair<std::int32_t, std::optional<int>> cases[] = {
        {0, 0},
        {1, 7},
        {2, 0},
        {3, 3},
        {4, std::nullopt},
        {-1, std::nullopt},
        {std::numeric_limits<std::int32_t>::max(), std::nullopt},
    };
    for (const auto& [number, expected] : cases)
        EXPECT_EQ(m.SectionCategory(number), expected) << number;
    // A file without categories knows only Unfiled.
    EXPECT_EQ(PalmCategoryMapping().SectionCategory(1), std::nullopt);
}

class PalmSectionCategories : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        NewFile();
        OpenCurrentDatabase();
    }
};

TEST_F(PalmSectionCategories, LoadAndSaveTheUsersCatalogue)
{
    // The leftover entry shows that loading replaces the vector's contents, even when the section
    // has no catalogue yet.
    std::vector<CategoryEntry> entries{{"stale", 9}};
    ASSERT_EQ(LoadSectionCategories(14, entries), 0);
    EXPECT_TRUE(entries.empty());

    ASSERT_EQ(SaveCategory(QStringLiteral("Business;1;Personal;2"), 14, 0), 0);
    ASSERT_EQ(LoadSectionCategories(14, entries), 0);
    const PalmCategoryMapping m =
        MapPalmCategories(entries, {FileCategory("Business"), FileCategory("Travel")});
    ASSERT_EQ(SaveImportedCategories(14, m.ImportCategories), 0);

    QString catalogue;
    ASSERT_EQ(LoadCategories(14, std::nullopt, catalogue), 0);
    EXPECT_EQ(catalogue, QStringLiteral("Business;1;Personal;2;Travel;3"));
    // Other sections' catalogues are their own.
    ASSERT_EQ(LoadCategories(15, std::nullopt, catalogue), 0);
    // The variable still held section 14's text, so this also shows that loading an empty
    // catalogue overwrites it.
    EXPECT_EQ(catalogue, QString());
}

} // namespace
