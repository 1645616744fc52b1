// Forward-only reads and the data version of a file.
#include "DaoFixture.h"

#include <sqlite3.h>

using namespace kv;
using kvtest::AddRow;
using kvtest::NewSampleDatabase;

namespace {

class DaoStream : public testing::Test {
protected:
    void SetUp() override { db = NewSampleDatabase(dir.file(QStringLiteral("s.kvn"))); }
    void TearDown() override { db.Close(); }

    // Runs SQL on a connection of its own: another program writing the file.
    void OtherConnection(const char* sql)
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(dir.fileUtf8(QStringLiteral("s.kvn")).c_str(), &raw,
                                  SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close_v2(raw);
    }

    kvtest::TempFolder dir;
    Database db;
};

} // namespace

TEST_F(DaoStream, RowsComeOneStepAtATimeInTheStatementsDialect)
{
    const std::int64_t a = AddRow(db, 17, 5, "first");
    AddRow(db, 17, 9, "second");
    AddRow(db, 3, 5, "other section");
    RowStream rs = db.OpenRowStream(
        QStringLiteral("SELECT fPK, fR3, fEtx, fT1 FROM tt WHERE fSec+0=? And (fR3 Between ? And "
                       "?) ORDER BY fR3 WITH OWNERACCESS OPTION;"),
        {DbValue(17), DbValue(0), DbValue(100)});
    EXPECT_THROW(rs.Integer(0), DaoError); // no row before the first step
    ASSERT_TRUE(rs.Next());
    EXPECT_EQ(rs.ColumnCount(), 4);
    EXPECT_EQ(rs.Integer(0), a);
    EXPECT_EQ(rs.Bytes(2), "first");
    EXPECT_TRUE(rs.IsNull(3));
    EXPECT_EQ(rs.Bytes(3), std::string_view());
    ASSERT_TRUE(rs.Next());
    EXPECT_EQ(rs.Integer(1), 9);
    EXPECT_FALSE(rs.Next());
    EXPECT_FALSE(rs.Next());
    EXPECT_THROW(db.OpenRowStream(QStringLiteral("DELETE FROM tt")), DaoError);
    EXPECT_THROW(db.OpenRowStream(QStringLiteral("SELECT * FROM tt WHERE fSec=?")), DaoError);
}

TEST_F(DaoStream, TheDataVersionMovesWithEveryChangeByAnyone)
{
    AddRow(db, 17, 5);
    const DataVersionStamp start = db.DataVersion();
    // Reading changes nothing.
    for (RowStream rs = db.OpenRowStream(QStringLiteral("SELECT fPK FROM tt")); rs.Next();) {
    }
    EXPECT_EQ(db.DataVersion(), start);

    AddRow(db, 17, 6);
    const DataVersionStamp written = db.DataVersion();
    EXPECT_NE(written, start);

    db.BeginTrans();
    db.Execute(QStringLiteral("DELETE FROM tt"));
    db.Rollback();
    const DataVersionStamp rolledBack = db.DataVersion();
    EXPECT_NE(rolledBack, written);

    OtherConnection("DELETE FROM tt WHERE fR3=5");
    EXPECT_NE(db.DataVersion(), rolledBack);
}

// Statements are kept prepared by their text. One read while another of the same text is half
// way, and many others run meanwhile, each stream still steps through its own rows.
TEST_F(DaoStream, AStreamKeepsItsPlaceWhileManyOtherStatementsRun)
{
    db.BeginTrans();
    for (int r3 = 1; r3 <= 5; ++r3)
        AddRow(db, 17, r3);
    db.CommitTrans();
    const QString sql = QStringLiteral("SELECT fR3 FROM tt WHERE fSec=? ORDER BY fR3");
    RowStream first = db.OpenRowStream(sql, {DbValue(17)});
    ASSERT_TRUE(first.Next());
    EXPECT_EQ(first.Integer(0), 1);
    {
        RowStream twin = db.OpenRowStream(sql, {DbValue(17)});
        for (int r3 = 1; r3 <= 5; ++r3) {
            ASSERT_TRUE(twin.Next());
            EXPECT_EQ(twin.Integer(0), r3);
        }
    }
    ASSERT_TRUE(first.Next());
    EXPECT_EQ(first.Integer(0), 2);
    // Far more texts than are kept prepared at once.
    for (int i = 0; i < 300; ++i) {
        RowStream other = db.OpenRowStream(
            QStringLiteral("SELECT fR3 FROM tt WHERE fR3=%1 AND fSec=17").arg(i % 6));
        EXPECT_EQ(other.Next(), i % 6 != 0);
    }
    for (int r3 = 3; r3 <= 5; ++r3) {
        ASSERT_TRUE(first.Next());
        EXPECT_EQ(first.Integer(0), r3);
    }
    EXPECT_FALSE(first.Next());
    // The text read again after all that still gives its rows.
    RowStream again = db.OpenRowStream(sql, {DbValue(17)});
    ASSERT_TRUE(again.Next());
    EXPECT_EQ(again.Integer(0), 1);
}
