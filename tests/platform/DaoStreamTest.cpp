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
