// Rows through recordsets: adding with defaults, finding, editing, deleting, moving.
#include "DaoFixture.h"
#include "platform/DateTime.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

class Recordsets : public ::testing::Test {
protected:
    TempFolder dir;
    Database db = NewSampleDatabase(dir.file("rs.kvn"));
};

} // namespace

TEST_F(Recordsets, AddNewGivesKeyAndDefaultsBeforeUpdate)
{
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    EXPECT_TRUE(rs.Bof());
    EXPECT_TRUE(rs.Eof());
    EXPECT_EQ(rs.RecordCount(), 0);

    const double before = ToOleDate(NaiveNow());
    rs.AddNew();
    const DbValue key = rs.Value(QStringLiteral("FPK")); // names are case-insensitive
    ASSERT_EQ(key.kind(), DbValue::Kind::Integer);
    EXPECT_NE(key.integer(), 0);
    EXPECT_GE(key.integer(), INT32_MIN);
    EXPECT_LE(key.integer(), INT32_MAX);
    for (const char* zero : {"fSec", "fSub", "fR1", "fR3", "fF1", "fG1"})
        EXPECT_EQ(rs.Value(QLatin1String(zero)), DbValue(0)) << zero;
    EXPECT_EQ(rs.Value(QStringLiteral("AE")), DbValue(1));
    EXPECT_EQ(rs.Value(QStringLiteral("fD2")), DbValue(0.0));
    const double added = rs.Value(QStringLiteral("fD1")).real();
    EXPECT_GE(added, before - 1e-6);
    EXPECT_LE(added, ToOleDate(NaiveNow()) + 1e-6);
    EXPECT_TRUE(rs.Value(QStringLiteral("fEtx")).IsNull());
    EXPECT_TRUE(rs.Value(QStringLiteral("fT1")).IsNull());
    EXPECT_DAO_ERROR(rs.SetValue(QStringLiteral("fPK"), 5), DaoErr::FieldNotUpdatable);
    rs.Update();

    Recordset found =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot, {key});
    ASSERT_FALSE(found.Eof());
    EXPECT_EQ(found.Value(QStringLiteral("AE")), DbValue(1));
    EXPECT_DOUBLE_EQ(found.Value(QStringLiteral("fD1")).real(), added);
    EXPECT_EQ(found.Value(QStringLiteral("fD2")), DbValue(0.0));
}

TEST_F(Recordsets, KeysAreNeverShared)
{
    std::set<std::int64_t> keys;
    db.BeginTrans();
    for (int i = 0; i < 3000; ++i)
        keys.insert(AddRow(db, 1, i));
    db.CommitTrans();
    EXPECT_EQ(keys.size(), 3000u);
    EXPECT_EQ(keys.count(0), 0u);

    // Two pending new rows never draw the same key, even before either is stored.
    Recordset a = db.OpenRecordset(QStringLiteral("tt"));
    Recordset b = db.OpenRecordset(QStringLiteral("tt"));
    std::set<std::int64_t> pending;
    for (int i = 0; i < 200; ++i) {
        a.AddNew();
        b.AddNew();
        EXPECT_NE(a.Value(QStringLiteral("fPK")), b.Value(QStringLiteral("fPK")));
        EXPECT_EQ(keys.count(a.Value(QStringLiteral("fPK")).integer()), 0u);
        a.CancelUpdate();
    }
    b.Update();
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("tt")).RecordCount(), 3001);
}

TEST_F(Recordsets, FindEditDelete)
{
    const std::int64_t a = AddRow(db, 1, 10, "first");
    const std::int64_t b = AddRow(db, 2, 20, "second");
    const std::int64_t c = AddRow(db, 2, 30, "third");

    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=") + QString::number(b)));
    EXPECT_FALSE(rs.NoMatch());
    EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("second"));
    rs.Edit();
    rs.SetValue(QStringLiteral("fEtx"), "changed");
    rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).integer() | 2);
    EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("changed"));
    rs.Update();
    EXPECT_EQ(rs.Value(QStringLiteral("AE")), DbValue(3));

    EXPECT_FALSE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(12345)}));
    EXPECT_TRUE(rs.NoMatch());
    EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("changed"))
        << "a failed find keeps the row";

    ASSERT_TRUE(rs.FindFirst(QStringLiteral("fSec=2 And fR3=30")));
    EXPECT_EQ(rs.Value(QStringLiteral("fPK")), DbValue(c));

    // CancelUpdate leaves the row as it was.
    rs.Edit();
    rs.SetValue(QStringLiteral("fR3"), 99);
    rs.CancelUpdate();
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(30));
    EXPECT_DAO_ERROR(rs.Update(), DaoErr::UpdateWithoutEdit);
    EXPECT_DAO_ERROR(rs.SetValue(QStringLiteral("fR3"), 1), DaoErr::UpdateWithoutEdit);
    EXPECT_DAO_ERROR(rs.Value(QStringLiteral("nope")), DaoErr::ItemNotFound);

    ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(a)}));
    rs.Delete();
    EXPECT_DAO_ERROR(rs.Value(QStringLiteral("fEtx")), DaoErr::RecordDeleted);
    EXPECT_DAO_ERROR(rs.Edit(), DaoErr::RecordDeleted);
    // Rows of a table come in key order; the next one after the deleted row follows.
    std::vector<std::int64_t> after;
    for (std::int64_t k : {b, c})
        if (k > a)
            after.push_back(k);
    std::sort(after.begin(), after.end());
    rs.MoveNext();
    if (after.empty())
        EXPECT_TRUE(rs.Eof());
    else
        EXPECT_EQ(rs.Value(QStringLiteral("fPK")), DbValue(after.front()));
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenSnapshot,
                               {DbValue(a)})
                  .RecordCount(),
              0);
}

TEST_F(Recordsets, DeleteThenMoveNextContinuesInOrder)
{
    std::vector<std::int64_t> keys;
    for (int i = 0; i < 6; ++i)
        keys.push_back(AddRow(db, 3, i));
    std::sort(keys.begin(), keys.end());
    // Without ORDER BY the rows come in key order; delete every second one while walking.
    for (bool findFirst : {true, false}) {
        SCOPED_TRACE(findFirst ? "positioned by a find" : "positioned by moving");
        Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=3"));
        if (findFirst)
            ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(keys[2])}));
        else {
            rs.MoveFirst();
            rs.MoveNext();
            rs.MoveNext();
        }
        EXPECT_EQ(rs.Value(0), DbValue(keys[2]));
        rs.Delete();
        rs.MoveNext();
        EXPECT_EQ(rs.Value(0), DbValue(keys[3]));
        rs.MovePrevious();
        EXPECT_EQ(rs.Value(0), DbValue(keys[1]));
        AddRow(db, 3, 2); // put a row back for the second round
        keys = {};
        Recordset all =
            db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE fSec=3"), dbOpenSnapshot);
        for (; !all.Eof(); all.MoveNext())
            keys.push_back(all.Value(0).integer());
    }
}

TEST_F(Recordsets, MovingFollowsBofAndEof)
{
    for (int i = 0; i < 3; ++i)
        AddRow(db, 5, 30 - i * 10); // fR3 30, 20, 10
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=5 ORDER BY fR3"));
    EXPECT_FALSE(rs.Bof());
    std::vector<std::int64_t> seen;
    for (; !rs.Eof(); rs.MoveNext())
        seen.push_back(rs.Value(QStringLiteral("fR3")).integer());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{10, 20, 30}));
    EXPECT_DAO_ERROR(rs.MoveNext(), DaoErr::NoCurrentRecord);
    EXPECT_DAO_ERROR(rs.Value(QStringLiteral("fR3")), DaoErr::NoCurrentRecord);
    rs.MovePrevious();
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(30));
    rs.MoveFirst();
    rs.MovePrevious();
    EXPECT_TRUE(rs.Bof());
    EXPECT_DAO_ERROR(rs.MovePrevious(), DaoErr::NoCurrentRecord);
    rs.MoveLast();
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(30));
    EXPECT_EQ(rs.RecordCount(), 3);

    // The find follows the recordset's order.
    ASSERT_TRUE(rs.FindFirst(QStringLiteral("fR3 >= 20")));
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(20));

    // An edit through an ordered dynaset over a query.
    rs.Edit();
    rs.SetValue(QStringLiteral("fT1"), "note");
    rs.Update();
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT fT1 FROM tt WHERE fR3=20"), dbOpenSnapshot)
                  .Value(0),
              DbValue("note"));

    Recordset empty = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=99"));
    EXPECT_TRUE(empty.Bof() && empty.Eof());
    EXPECT_DAO_ERROR(empty.MoveFirst(), DaoErr::NoCurrentRecord);
    EXPECT_DAO_ERROR(empty.MoveNext(), DaoErr::NoCurrentRecord);
    EXPECT_DAO_ERROR(empty.Edit(), DaoErr::NoCurrentRecord);
    empty.AddNew();
    empty.SetValue(QStringLiteral("fSec"), 99);
    empty.Update();
    EXPECT_EQ(empty.RecordCount(), 1);
    empty.MoveFirst();
    EXPECT_EQ(empty.Value(QStringLiteral("fSec")), DbValue(99));
}

TEST_F(Recordsets, NullEmptyAndNulBytesRoundTrip)
{
    const ByteString withNul("a\0b\0\xff", 5);
    const struct {
        const char* column;
        DbValue value;
    } cases[] = {
        {"fEtx", DbValue(withNul)},
        {"fEtx", DbValue(ByteString())},
        {"fEtx", DbValue()},
        {"fT1", DbValue(ByteString(255, '\0'))},
        {"fT1", DbValue(ByteString())},
        {"fT1", DbValue()},
        {"fEtx", DbValue(ByteString(100000, '\x80'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + DebugString(c.value).substr(0, 40));
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        rs.AddNew();
        const DbValue key = rs.Value(QStringLiteral("fPK"));
        rs.SetValue(QLatin1String(c.column), c.value);
        rs.Update();
        Recordset back =
            db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), dbOpenDynaset, {key});
        EXPECT_EQ(back.Value(QLatin1String(c.column)), c.value);
        // The same value bound into a statement finds the row again.
        if (!c.value.IsNull()) {
            Recordset q =
                db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE ") +
                                     QLatin1String(c.column) + QStringLiteral("=? AND fPK=?"),
                                 dbOpenSnapshot, {c.value, key});
            EXPECT_EQ(q.RecordCount(), 1);
        }
        db.Execute(QStringLiteral("DELETE * FROM tt WHERE fPK=?"), {key});
    }
    // Null and the empty text are told apart by queries too.
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    rs.AddNew();
    rs.SetValue(QStringLiteral("fT1"), ByteString());
    rs.Update();
    rs.AddNew();
    rs.Update();
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE Not(fT1 Is Null)"),
                               dbOpenSnapshot)
                  .RecordCount(),
              1);
}

TEST_F(Recordsets, ValuesOutsideTheColumnRangeAreRefused)
{
    const struct {
        const char* column;
        DbValue value;
        int error; // 0: accepted
        DbValue stored;
    } cases[] = {
        {"fSec", DbValue(255), 0, DbValue(255)},
        {"fSec", DbValue(256), DaoErr::Overflow, {}},
        {"fSec", DbValue(-1), DaoErr::Overflow, {}},
        {"fSec", DbValue(2.5), 0, DbValue(2)}, // rounded half to even
        {"fSec", DbValue(3.5), 0, DbValue(4)},
        {"fG1", DbValue(-32768), 0, DbValue(-32768)},
        {"fG1", DbValue(32768), DaoErr::Overflow, {}},
        {"fR1", DbValue(std::int64_t{2147483647}), 0, DbValue(2147483647)},
        {"fR1", DbValue(std::int64_t{2147483648}), DaoErr::Overflow, {}},
        {"fR1", DbValue(std::int64_t{-2147483649}), DaoErr::Overflow, {}},
        {"fR1", DbValue(1e300), DaoErr::Overflow, {}},
        {"fR1", DbValue(" 42 "), 0, DbValue(42)},
        {"fR1", DbValue("forty"), DaoErr::ConversionError, {}},
        {"fR1", DbValue(ByteString()), DaoErr::ConversionError, {}},
        {"fT1", DbValue(ByteString(256, 'x')), DaoErr::FieldTooSmall, {}},
        {"fT1", DbValue(12), 0, DbValue("12")},
        {"fF1", DbValue(true), 0, DbValue(-1)},
        {"fF1", DbValue(7), 0, DbValue(-1)},
        {"fF1", DbValue(), DaoErr::NullNotAllowed, {}},
        {"fD2", DbValue(3e6), DaoErr::Overflow, {}},
        {"fD2", DbValue(36526), 0, DbValue(36526.0)},
    };
    const std::int64_t key = AddRow(db, 4, 4);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " = " + DebugString(c.value).substr(0, 30));
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(key)}));
        const DbValue old = rs.Value(QLatin1String(c.column));
        rs.Edit();
        if (c.error) {
            EXPECT_DAO_ERROR(rs.SetValue(QLatin1String(c.column), c.value), c.error);
            rs.Update();
            EXPECT_EQ(rs.Value(QLatin1String(c.column)), old) << "nothing written";
        } else {
            rs.SetValue(QLatin1String(c.column), c.value);
            rs.Update();
            EXPECT_EQ(rs.Value(QLatin1String(c.column)), c.stored);
        }
    }
    // Statements meet the same limits, and a refused statement changes nothing.
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("UPDATE tt SET fSec=fSec+300")), DaoErr::Overflow);
    EXPECT_DAO_ERROR(
        db.Execute(QStringLiteral("UPDATE tt SET fT1=?"), {DbValue(ByteString(300, 'y'))}),
        DaoErr::FieldTooSmall);
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("UPDATE tt SET fG1=?"), {DbValue(70000)}),
                     DaoErr::Overflow);
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot);
    EXPECT_EQ(rs.Value(QStringLiteral("fSec")), DbValue(4));
}

TEST_F(Recordsets, SnapshotsAndQueriesAreReadOnly)
{
    AddRow(db, 11, 1);
    AddRow(db, 11, 2);
    Recordset snap =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=11"), dbOpenSnapshot);
    EXPECT_FALSE(snap.Updatable());
    EXPECT_DAO_ERROR(snap.AddNew(), DaoErr::ReadOnly);
    EXPECT_DAO_ERROR(snap.Edit(), DaoErr::ReadOnly);
    EXPECT_DAO_ERROR(snap.Delete(), DaoErr::ReadOnly);
    EXPECT_TRUE(snap.FindFirst(QStringLiteral("fR3=2")));
    // A snapshot is a copy: later changes do not show in it.
    db.Execute(QStringLiteral("DELETE * FROM tt"));
    EXPECT_EQ(snap.Value(QStringLiteral("fR3")), DbValue(2));
    EXPECT_EQ(snap.RecordCount(), 2);

    AddRow(db, 12, 1);
    AddRow(db, 12, 1);
    AddRow(db, 13, 1);
    Recordset groups = db.OpenRecordset(
        QStringLiteral("SELECT fSec FROM tt GROUP BY fSec HAVING fSec>10;"), dbOpenDynaset);
    EXPECT_FALSE(groups.Updatable());
    EXPECT_EQ(groups.RecordCount(), 2);
    EXPECT_EQ(groups.Value(QStringLiteral("fSec")), DbValue(12));
    EXPECT_DAO_ERROR(groups.FindFirst(QStringLiteral("fSec=13")), DaoErr::NotSupported);
    EXPECT_DAO_ERROR(groups.Edit(), DaoErr::ReadOnly);

    EXPECT_DAO_ERROR(db.OpenRecordset(QStringLiteral("nosuchtable")), DaoErr::TableNotFound);
    EXPECT_DAO_ERROR(db.OpenRecordset(QStringLiteral("SELECT nosuch FROM tt")),
                     DaoErr::TooFewParameters);
    EXPECT_DAO_ERROR(db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?")),
                     DaoErr::TooFewParameters);
    EXPECT_DAO_ERROR(db.OpenRecordset(QStringLiteral("tt"), 1), DaoErr::InvalidOperation);
}

TEST_F(Recordsets, FindOnAWholeTableUsesTheIndex)
{
    db.BeginTrans();
    std::int64_t last = 0;
    for (int i = 0; i < 20000; ++i)
        last = AddRow(db, i % 20, i);
    db.CommitTrans();
    // A find on the key or on an index column must not read the table: SQLite's plan for the
    // statement a find runs says so.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.Name().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    for (const char* criteria : {"fPK = ?", "fR3 = ?", "fSec = 1 AND fR3 = ?"}) {
        const std::string sql = std::string("EXPLAIN QUERY PLAN SELECT rowid FROM \"tt\" WHERE (") +
                                criteria + ") ORDER BY rowid";
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
        std::string plan;
        while (sqlite3_step(stmt) == SQLITE_ROW)
            plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)) + std::string("; ");
        sqlite3_finalize(stmt);
        EXPECT_NE(plan.find("SEARCH"), std::string::npos) << criteria << ": " << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << criteria << ": " << plan;
    }
    sqlite3_close_v2(raw);
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(last)}));
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(19999));
}

TEST_F(Recordsets, RowsReadAheadNeverGoStale)
{
    std::vector<std::int64_t> keys;
    db.BeginTrans();
    for (int i = 0; i < 100; ++i)
        keys.push_back(AddRow(db, 8, i));
    db.CommitTrans();
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT fPK, fR1, fR3 FROM tt WHERE fSec=8 ORDER BY fR3"));
    rs.MoveNext();
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(1));

    db.Execute(QStringLiteral("UPDATE tt SET fR1=5"));
    rs.MoveNext();
    EXPECT_EQ(rs.Value(QStringLiteral("fR1")), DbValue(5));

    db.BeginTrans();
    db.Execute(QStringLiteral("UPDATE tt SET fR1=6"));
    rs.MoveNext();
    EXPECT_EQ(rs.Value(QStringLiteral("fR1")), DbValue(6));
    db.Rollback();
    rs.MoveNext();
    EXPECT_EQ(rs.Value(QStringLiteral("fR1")), DbValue(5));
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(4));

    // A row deleted behind the recordset's back reads as deleted; the walk goes on past it.
    db.Execute(QStringLiteral("DELETE * FROM tt WHERE fPK=?"), {DbValue(keys[5])});
    rs.MoveNext();
    EXPECT_DAO_ERROR(rs.Value(QStringLiteral("fR3")), DaoErr::RecordDeleted);
    rs.MoveNext();
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(6));
    std::int64_t count = 1;
    for (rs.MoveNext(); !rs.Eof(); rs.MoveNext())
        ++count;
    EXPECT_EQ(count, 94);
    // Backwards, reading ahead the other way.
    rs.MoveLast();
    for (int r3 = 99; r3 >= 90; --r3, rs.MovePrevious())
        EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(r3));
}

// A find by the key reads the row along with it. The row shows what the file holds when it is
// looked at: a change or deletion made between the find and the read is seen, however the key
// is written.
TEST_F(Recordsets, ARowFoundByItsKeyIsReadAsItStandsWhenLookedAt)
{
    const std::int64_t a = AddRow(db, 1, 10, "first");
    const std::int64_t b = AddRow(db, 2, 20, "second");
    struct Case {
        const char* criteria;
        bool bound; // the key as a parameter, else written into the criteria
    };
    for (const Case& c : {Case{"fPK=?", true}, Case{"fpk = ?", true}, Case{"[fPK]=?", true},
                          Case{"fPK=%1", false}}) {
        SCOPED_TRACE(c.criteria);
        const auto find = [&](Recordset& rs, std::int64_t key) {
            return c.bound ? rs.FindFirst(QLatin1String(c.criteria), {DbValue(key)})
                           : rs.FindFirst(QString::fromLatin1(c.criteria).arg(key));
        };
        db.Execute(QStringLiteral("UPDATE tt SET fR3=10 WHERE fPK=?"), {DbValue(a)});
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        ASSERT_TRUE(find(rs, a));
        db.Execute(QStringLiteral("UPDATE tt SET fR3=11 WHERE fPK=?"), {DbValue(a)});
        EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(11));
        EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("first"));

        ASSERT_TRUE(find(rs, b));
        db.Execute(QStringLiteral("UPDATE tt SET fEtx='moved' WHERE fPK=?"), {DbValue(b)});
        rs.Edit();
        EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("moved")) << "the edit starts from it";
        rs.SetValue(QStringLiteral("fR3"), 21);
        rs.Update();
        EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(21));
        EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("moved"));
        db.Execute(QStringLiteral("UPDATE tt SET fEtx='second', fR3=20 WHERE fPK=?"), {DbValue(b)});

        // A recordset whose condition leaves the row out does not find it by its key.
        Recordset section = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=1"));
        EXPECT_FALSE(find(section, b));
        EXPECT_EQ(section.Value(QStringLiteral("fPK")), DbValue(a)) << "the row stays";
        ASSERT_TRUE(find(section, a));
        EXPECT_EQ(section.Value(QStringLiteral("fEtx")), DbValue("first"));
    }

    // Deleted between the find and the read.
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(a)}));
    db.Execute(QStringLiteral("DELETE * FROM tt WHERE fPK=?"), {DbValue(a)});
    EXPECT_DAO_ERROR(rs.Value(QStringLiteral("fEtx")), DaoErr::RecordDeleted);
    EXPECT_DAO_ERROR(rs.Edit(), DaoErr::RecordDeleted);
    // Changed and then rolled back: the row as it was.
    ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(b)}));
    db.BeginTrans();
    db.Execute(QStringLiteral("UPDATE tt SET fR3=99 WHERE fPK=?"), {DbValue(b)});
    db.Rollback();
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(20));
}

// An edit works on the row as it stood when the edit began, whatever is read of it and when;
// Update writes only the columns set, so a change made meanwhile to another column stays.
TEST_F(Recordsets, AnEditWorksOnTheRowAsItWasWhenItBegan)
{
    const std::int64_t key = AddRow(db, 4, 40, "before");
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(key)}));
    rs.Edit();
    db.Execute(QStringLiteral("UPDATE tt SET fR3=41, fSec=5 WHERE fPK=?"), {DbValue(key)});
    // Read last column first, then others, one of them twice.
    EXPECT_EQ(rs.Value(QStringLiteral("AE")), DbValue(1));
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(40));
    rs.SetValue(QStringLiteral("fEtx"), "after");
    EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("after"));
    EXPECT_EQ(rs.Value(QStringLiteral("fSec")), DbValue(4));
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(40));
    EXPECT_EQ(rs.Value(QStringLiteral("fPK")), DbValue(key));
    rs.Update();
    EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("after"));
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(41));
    EXPECT_EQ(rs.Value(QStringLiteral("fSec")), DbValue(5));

    // Cancelled: the row reads as stored.
    rs.Edit();
    rs.SetValue(QStringLiteral("fR3"), 42);
    rs.CancelUpdate();
    EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(41));
}

// Column names are found whatever their case. Of two result columns whose names differ only in
// case, the first one answers to either spelling.
TEST_F(Recordsets, ColumnsAreFoundByNameInAnyCase)
{
    AddRow(db, 3, 30, "text");
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    for (const char* name : {"fR3", "FR3", "fr3"})
        EXPECT_EQ(rs.Value(QLatin1String(name)), DbValue(30)) << name;
    EXPECT_DAO_ERROR(rs.Value(QStringLiteral("fR")), DaoErr::ItemNotFound);

    Recordset query = db.OpenRecordset(
        QStringLiteral("SELECT fR3 AS n, fEtx AS N, Count(*) AS c FROM tt GROUP BY fR3, fEtx"),
        dbOpenSnapshot);
    ASSERT_EQ(query.FieldCount(), 3);
    for (const char* name : {"n", "N"})
        EXPECT_EQ(query.Value(QLatin1String(name)), DbValue(30)) << name;
    EXPECT_EQ(query.Value(1), DbValue("text"));
    // Read out of order: the last column first, then the first.
    EXPECT_EQ(query.Value(QStringLiteral("C")), DbValue(1));
    EXPECT_EQ(query.Value(0), DbValue(30));
}

// Recordsets on one table read their rows through one cached statement text: two open at once,
// each finding rows in turn, never read the other's row, and a recordset opened after one
// closed reads its own rows while the other still reads its.
TEST_F(Recordsets, RecordsetsOpenAtOnceReadTheirOwnRows)
{
    std::vector<std::int64_t> keys;
    db.BeginTrans();
    for (int i = 0; i < 6; ++i)
        keys.push_back(AddRow(db, 8, 100 + i));
    db.CommitTrans();

    const auto found = [&](Recordset& rs, int k) {
        EXPECT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(keys[k])}));
        return rs.Value(QStringLiteral("fR3"));
    };
    Recordset second = db.OpenRecordset(QStringLiteral("tt"));
    {
        Recordset first = db.OpenRecordset(QStringLiteral("tt"));
        EXPECT_EQ(found(second, 4), DbValue(104));
        EXPECT_EQ(found(first, 2), DbValue(102));
        EXPECT_EQ(second.Value(QStringLiteral("fR3")), DbValue(104));
        EXPECT_EQ(found(second, 5), DbValue(105));
        EXPECT_EQ(first.Value(QStringLiteral("fR3")), DbValue(102));
    }
    Recordset third = db.OpenRecordset(QStringLiteral("tt"));
    EXPECT_EQ(found(third, 1), DbValue(101));
    EXPECT_EQ(found(second, 3), DbValue(103));
    EXPECT_EQ(third.Value(QStringLiteral("fR3")), DbValue(101));

    // A row changed through one recordset reads changed through the other.
    third.Edit();
    third.SetValue(QStringLiteral("fR3"), 7);
    third.Update();
    EXPECT_EQ(found(second, 1), DbValue(7));
}

// An ordered dynaset whose rows are too many bytes to keep with their ids walks them all the
// same, in order, each with its own values, and sees a change made after it opened.
TEST_F(Recordsets, AnOrderedDynasetTooLargeToKeepReadsEveryRow)
{
    constexpr int kRows = 40; // of 512 KiB each, more than a dynaset keeps
    db.BeginTrans();
    for (int i = 0; i < kRows; ++i)
        AddRow(db, 9, kRows - i, ByteString(512 * 1024, static_cast<char>('a' + i % 26)));
    AddRow(db, 3, 0); // another section's row, outside the recordset
    db.CommitTrans();

    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT fR3, fEtx FROM tt WHERE fSec=9 ORDER BY fR3"));
    for (int r3 = 1; r3 <= kRows; ++r3, rs.MoveNext()) {
        ASSERT_FALSE(rs.Eof());
        EXPECT_EQ(rs.Value(QStringLiteral("fR3")), DbValue(r3));
        const ByteString etx = rs.Value(QStringLiteral("fEtx")).bytes();
        if (r3 == 3) {
            EXPECT_EQ(etx, ByteString("changed"));
        } else {
            EXPECT_EQ(etx.size(), 512u * 1024u) << r3;
            EXPECT_EQ(etx.front(), static_cast<char>('a' + (kRows - r3) % 26)) << r3;
        }
        if (r3 == 2)
            db.Execute(QStringLiteral("UPDATE tt SET fEtx='changed' WHERE fR3=3"));
    }
    EXPECT_TRUE(rs.Eof());
}

// The savers' pattern (open the table, find by key, edit, update) runs on statements the
// connection keeps prepared. A new index or column, a save refused half way and a closed and
// reopened file each leave the next saves writing exactly their own values, a recordset open
// across the change still reading its row, and the transaction around them committing.
TEST_F(Recordsets, SavesGoOnThroughSchemaChangesFailedStepsAndReopening)
{
    const std::int64_t a = AddRow(db, 8, 1);
    const std::int64_t b = AddRow(db, 8, 2);
    const std::int64_t c = AddRow(db, 8, 3);
    const auto save = [&](Database& on, std::int64_t key, const char* column, int value) {
        Recordset rs = on.OpenRecordset(QStringLiteral("tt"));
        ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(key)}));
        rs.Edit();
        rs.SetValue(QLatin1String(column), value);
        rs.SetValue(QStringLiteral("fEtx"), ByteString("saved ") + ByteString(column));
        rs.Update();
    };
    const auto valueOf = [&](Database& on, std::int64_t key, const char* column) {
        Recordset rs = on.OpenRecordset(QStringLiteral("tt"));
        EXPECT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(key)}));
        return rs.Value(QLatin1String(column));
    };
    save(db, a, "fR1", 1);
    save(db, b, "fR1", 2);

    // A recordset reading its rows while the schema changes under it.
    Recordset held = db.OpenRecordset(QStringLiteral("tt"));
    ASSERT_TRUE(held.FindFirst(QStringLiteral("fR3=?"), {DbValue(2)}));
    EXPECT_EQ(held.Value(QStringLiteral("fR1")), DbValue(2));

    db.Execute(QStringLiteral("CREATE UNIQUE INDEX uxR1 ON tt (fR1)"));
    db.BeginTrans();
    // c's value taken by a: the update is refused and changes nothing.
    EXPECT_DAO_ERROR(save(db, c, "fR1", 1), DaoErr::DuplicateKey);
    save(db, c, "fR1", 3);
    db.CommitTrans();
    EXPECT_EQ(valueOf(db, a, "fR1"), DbValue(1));
    EXPECT_EQ(valueOf(db, b, "fR1"), DbValue(2));
    EXPECT_EQ(valueOf(db, c, "fR1"), DbValue(3));
    EXPECT_EQ(valueOf(db, c, "fEtx"), DbValue(ByteString("saved fR1")));
    // A failed insert leaves no half-written row and no statement in the way of the next.
    db.BeginTrans();
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("INSERT INTO tt (fPK, fR1) VALUES (?, ?)"),
                                {DbValue(a), DbValue(9)}),
                     DaoErr::DuplicateKey);
    db.Execute(QStringLiteral("INSERT INTO tt (fPK, fR1) VALUES (?, ?)"),
               {DbValue(std::int64_t{77}), DbValue(9)});
    db.CommitTrans();
    EXPECT_EQ(valueOf(db, 77, "fR1"), DbValue(9));

    ASSERT_TRUE(held.FindFirst(QStringLiteral("fR3=?"), {DbValue(3)}));
    EXPECT_EQ(held.Value(QStringLiteral("fR1")), DbValue(3));

    db.Execute(QStringLiteral("ALTER TABLE tt ADD COLUMN fR9 LONG;"));
    save(db, b, "fR9", 99);
    EXPECT_EQ(valueOf(db, b, "fR9"), DbValue(99));
    EXPECT_EQ(valueOf(db, b, "fR1"), DbValue(2));
    {
        RowStream whole =
            db.OpenRowStream(QStringLiteral("SELECT * FROM tt WHERE fPK=?"), {DbValue(b)});
        ASSERT_TRUE(whole.Next());
        EXPECT_EQ(whole.Integer(whole.ColumnCount() - 1), 99);
    }
    ASSERT_TRUE(held.FindFirst(QStringLiteral("fR3=?"), {DbValue(1)}));
    EXPECT_EQ(held.Value(QStringLiteral("fR1")), DbValue(1));
    held.Close();

    const QString file = dir.file("rs.kvn");
    db.Close();
    Database reopened = DBEngine::OpenDatabase(file);
    save(reopened, a, "fR9", 11);
    EXPECT_EQ(valueOf(reopened, a, "fR9"), DbValue(11));
    EXPECT_EQ(valueOf(reopened, a, "fR1"), DbValue(1));
    EXPECT_EQ(valueOf(reopened, c, "fR9"), DbValue());
}
