/*
 * Exercises the filler values that FillUnusedColumns writes into a row of tt, where one flag per
 * column selects what gets filled. Each test starts from a fresh database file with a recordset on
 * it, adds a row and fills it through the fixture. Values are checked either before Update or
 * after the saved row is found again by its fPK.
 */
#include "storage/ColumnNoise.h"

#include "storage/DatabaseFile.h"
#include "storage/FieldCodec.h"
#include "support/TestSupport.h"

#include <array>
#include <gtest/gtest.h>
#include <set>

using namespace kv;
using kvtest::TempFolder;

namespace {

// Order matters: index i pairs with flag f[i] in Fill, and the loops take 0 to 2 as byte strings
// and 3 to 6 as integers.
const std::array<QString, 7> kColumns = {
    QStringLiteral("fT1"), QStringLiteral("fT2"), QStringLiteral("fT3"), QStringLiteral("fR1"),
    QStringLiteral("fR2"), QStringLiteral("fR3"), QStringLiteral("fR4")};

class ColumnNoise : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateDatabaseFile(dir_.file("noise.kvn")), 0);
        db_ = DBEngine::OpenDatabase(dir_.file("noise.kvn"));
        rs_ = db_.OpenRecordset(QStringLiteral("tt"));
    }

    // Gives every noise column a value that noise never has.
    void Mark()
    {
        // "mark" has 4 bytes where noise has 8, 16 or 24, and -5 lies below the smallest noise
        // integer, 0.
        for (int i = 0; i < 3; ++i)
            rs_.SetValue(kColumns[static_cast<std::size_t>(i)], DbValue("mark"));
        for (int i = 3; i < 7; ++i)
            rs_.SetValue(kColumns[static_cast<std::size_t>(i)], DbValue(-5));
    }

    void Fill(const std::array<bool, 7>& f)
    {
        FillUnusedColumns(rs_, f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    }

    // Destruction runs in reverse order, so the recordset goes before its database, and both
    // before the folder holding the file.
    TempFolder dir_;
    Database db_;
    Recordset rs_;
};

} // namespace

TEST_F(ColumnNoise, EachFlagFillsOnlyItsColumn)
{
    for (std::size_t flag = 0; flag <= kColumns.size(); ++flag) {
        SCOPED_TRACE(flag);
        std::array<bool, 7> flags{};
        if (flag < kColumns.size())
            flags[flag] = true; // the last round has every flag clear
        rs_.AddNew();
        Mark();
        Fill(flags);
        // Read before Update, because the saved row is looked up by this key.
        const DbValue id = rs_.Value(QStringLiteral("fPK"));
        rs_.Update();
        ASSERT_TRUE(rs_.FindFirst(QStringLiteral("fPK = ?"), {id}));
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            const DbValue v = rs_.Value(kColumns[c]);
            // In the last round flag is 7, which no c equals, so all seven marks must survive.
            if (c != flag) {
                EXPECT_EQ(v, c < 3 ? DbValue("mark") : DbValue(-5)) << kColumns[c].toStdString();
            } else if (c < 3) {
                ASSERT_EQ(v.kind(), DbValue::Kind::Bytes);
                EXPECT_TRUE(v.bytes().size() == 8 || v.bytes().size() == 16 ||
                            v.bytes().size() == 24);
            } else {
                ASSERT_EQ(v.kind(), DbValue::Kind::Integer);
                EXPECT_GE(v.integer(), 0);
            }
        }
    }
}

TEST_F(ColumnNoise, FormsOfTheNoise)
{
    std::set<std::size_t> lengths;
    bool zeroByte = false;
    for (int row = 0; row < 100; ++row) {
        rs_.AddNew();
        Fill({true, true, true, true, true, true, true});
        for (std::size_t c = 0; c < 3; ++c) {
            const ByteString noise = rs_.Value(kColumns[c]).bytes();
            lengths.insert(noise.size());
            zeroByte = zeroByte || noise.find('\0') != ByteString::npos;
            // Readers that decrypt a noise text get the empty string.
            EXPECT_EQ(FieldCodec(1, FieldMode::DecryptBound, noise), "");
        }
        for (std::size_t c = 3; c < 7; ++c) {
            const std::int64_t noise = rs_.Value(kColumns[c]).integer();
            EXPECT_GE(noise, 0);
            EXPECT_LE(noise, 2147483647);
        }
        rs_.Update();
    }
    // 300 texts were drawn (100 rows of 3), and comparing whole sets fails on a missing length as
    // well as on an unexpected one.
    EXPECT_EQ(lengths, (std::set<std::size_t>{8, 16, 24}));
    EXPECT_TRUE(zeroByte); // some 4800 random bytes: a NUL among them is all but certain
}

TEST_F(ColumnNoise, SavingTheRowAgainGivesNewNoise)
{
    rs_.AddNew();
    Fill({true, true, true, true, true, true, true});
    const DbValue id = rs_.Value(QStringLiteral("fPK"));
    rs_.Update();
    ASSERT_TRUE(rs_.FindFirst(QStringLiteral("fPK = ?"), {id}));
    std::array<DbValue, 7> first;
    for (std::size_t c = 0; c < 7; ++c)
        first[c] = rs_.Value(kColumns[c]);
    // Edit needs the saved row as the current one, hence the FindFirst above.
    rs_.Edit();
    Fill({true, true, true, true, true, true, true});
    rs_.Update();
    ASSERT_TRUE(rs_.FindFirst(QStringLiteral("fPK = ?"), {id}));
    // Counted per column, so even one value left over from the first fill fails the test.
    int same = 0;
    for (std::size_t c = 0; c < 7; ++c)
        same += rs_.Value(kColumns[c]) == first[c] ? 1 : 0;
    EXPECT_EQ(same, 0);
}
