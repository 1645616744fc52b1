// Action statements in the program's dialect, transactions, properties and table definitions.
#include "DaoFixture.h"
#include "platform/JetSql.h"

#include <QFileInfo>

using namespace kv;
using namespace kvtest;

namespace {

// Runs SQL text written in the Jet dialect against an SQLite-backed database and checks the rows,
// counts and error codes that come back. The translation test works on strings alone, while the
// others share a fixture that gives each test a new folder and a new sample database, so no rows
// carry over between tests. Within one test the steps do build on each other: rows added early are
// what later statements count, change or delete. Most checks read the result back through a second
// query, so a statement that reports success but changes the wrong rows is still caught.
class Statements : public ::testing::Test {
protected:
    // Must stay declared before db: members are initialised in declaration order, and the
    // initialiser of db calls dir.file(). Destruction runs in reverse, so the database goes away
    // before the folder object does.
    TempFolder dir;
    Database db = NewSampleDatabase(dir.file("st.kvn"));

    // Appends the condition to the SELECT as raw text, so it goes through the same dialect
    // translation as a full statement. Values in params are bound to the question marks from left
    // to right.
    std::int64_t Count(const QString& where, const DbParams& params = {})
    {
        return db
            .OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE ") + where, dbOpenSnapshot,
                           params)
            .RecordCount();
    }
};

} // namespace

// The expected strings are compared exactly, so spacing counts: tokens come out separated by
// single blanks, whatever the input spacing was. Keywords and names keep their case, while True
// and False become -1 and 0. A quoted string becomes a hex blob, with a doubled quote collapsed
// first: "it""s" is the four bytes 69 74 27 73. Format$ casts twice for the same reason, since
// SQLite never treats a text value and a blob as equal.
TEST(JetSql, Translations)
{
    const struct {
        const char* jet;
        const char* sqlite;
    } cases[] = {
        {"DELETE * FROM tt WHERE fPK=? WITH OWNERACCESS OPTION;", "DELETE FROM tt WHERE fPK = ?"},
        {"SELECT * FROM tt WHERE ((fR3 Mod 256) = 2)",
         "SELECT * FROM tt WHERE ( ( fR3 % 256 ) = 2 )"},
        {"SELECT * FROM TT WHERE (((fR2 Mod 4) \\ 2) =0)",
         "SELECT * FROM TT WHERE ( ( ( fR2 % 4 ) / 2 ) = 0 )"},
        {"UPDATE tt SET fF1=True, fF2=False", "UPDATE tt SET fF1 = -1 , fF2 = 0"},
        {"UPDATE tt SET fT5=Format$(fG1) WHERE ((fSec=11) AND (fT5 Is Null) AND (fG1>0))",
         "UPDATE tt SET fT5 = CAST(CAST(fG1 AS TEXT) AS BLOB) WHERE ( ( fSec = 11 ) AND ( fT5 Is "
         "Null ) AND ( "
         "fG1 > 0 ) )"},
        {"SELECT fT1 FROM tt WHERE fSec=3 And Not(fT1 Is Null) GROUP BY fT1 HAVING (Count(fPK)>1);",
         "SELECT fT1 FROM tt WHERE fSec = 3 And Not ( fT1 Is Null ) GROUP BY fT1 HAVING ( Count ( "
         "fPK ) > 1 )"},
        {"UPDATE tt SET fT4=\"it\"\"s\" WHERE [my col]='x'",
         "UPDATE tt SET fT4 = X'69742273' WHERE \"my col\" = X'78'"},
        {"SELECT * FROM tt WHERE fR3 Between 5 And 9 ;;",
         "SELECT * FROM tt WHERE fR3 Between 5 And 9"},
    };
    for (const auto& c : cases) {
        // Order matters here: StripTail edits the token list in place and must run before
        // Translate, because the closing semicolons and WITH OWNERACCESS OPTION have no place in
        // the SQLite text. Several semicolons in a row are dropped together.
        jet::Tokens t = jet::Tokenize(QString::fromUtf8(c.jet));
        jet::StripTail(t);
        EXPECT_EQ(jet::Translate(t), c.sqlite) << c.jet;
    }
    // These fail while being split into tokens, before any translation: a date literal between
    // hash signs, a string that is never closed, and a backtick.
    for (const char* bad :
         {"SELECT * FROM tt WHERE fD1 > #1/1/2000#", "UPDATE tt SET fT1='open", "SELECT `x`"})
        EXPECT_DAO_ERROR(jet::Tokenize(QString::fromUtf8(bad)), DaoErr::SyntaxError);
}

TEST_F(Statements, EveryShapeTheProgramWritesRuns)
{
    // Rows 0 to 3 get fSec 11 and rows 4 to 7 get 17. The fR3 values are 0, 257, 514, 768, 1025,
    // 1282, 1536 and 1793, so the low byte is i % 3 and the rest is i. Odd rows hold "dup" in fT1,
    // even rows hold Null. The counts below all follow from this table.
    for (int i = 0; i < 8; ++i) {
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        rs.AddNew();
        rs.SetValue(QStringLiteral("fSec"), i < 4 ? 11 : 17);
        rs.SetValue(QStringLiteral("fR3"), 256 * i + (i % 3));
        rs.SetValue(QStringLiteral("fG1"), i);
        rs.SetValue(QStringLiteral("fT1"), i % 2 ? DbValue("dup") : DbValue());
        rs.Update();
    }
    // Bound values everywhere a value goes.
    EXPECT_EQ(Count(QStringLiteral("fSec=? And fR3 Between ? And ?"),
                    {DbValue(17), DbValue(0), DbValue(1300)}),
              2);
    // The low byte is 1 for i = 1, 4 and 7, hence three rows.
    EXPECT_EQ(Count(QStringLiteral("((fR3 Mod 256) = ?)"), {DbValue(1)}), 3);
    // 256 is a multiple of 4, so fR3 Mod 4 is again i % 3. Integer division by 2 turns 0, 1, 2
    // into 0, 0, 1, which leaves i = 2 and 5. A division that kept fractions would give 0.5 for
    // remainder 1.
    EXPECT_EQ(Count(QStringLiteral("(((fR3 Mod 4) \\ 2) =?)"), {DbValue(1)}), 2);
    EXPECT_EQ(Count(QStringLiteral("Not(fT1 Is Null)")), 4);
    // The loop never sets fF1, so this holds only if a new row starts with False and not Null.
    EXPECT_EQ(Count(QStringLiteral("fF1=False AND fSec=11")), 4);
    Recordset dups =
        db.OpenRecordset(QStringLiteral("SELECT fT1 FROM tt WHERE fSec=? And Not(fT1 Is Null) "
                                        "GROUP BY fT1 HAVING (Count(fPK)>1);"),
                         dbOpenSnapshot, {DbValue(11)});
    // Rows 1 and 3 form the single group. ASSERT ends the test here if it is missing, so the next
    // line never reads from an empty result.
    ASSERT_EQ(dups.RecordCount(), 1);
    EXPECT_EQ(dups.Value(0), DbValue("dup"));

    EXPECT_EQ(
        db.Execute(QStringLiteral("UPDATE tt SET fF1=True WHERE fSec=? WITH OWNERACCESS OPTION;"),
                   {DbValue(17)}),
        4);
    EXPECT_EQ(Count(QStringLiteral("fF1=True")), 4);
    // The contact category text: the decimal text of fG1, only where fT5 has no value at all.
    db.Execute(QStringLiteral("UPDATE tt SET fT5=? WHERE fG1=1"), {DbValue(ByteString())});
    // Row 0 fails fG1>0 and row 1 now holds an empty string, which is not Null, so only rows 2 and
    // 3 are changed.
    EXPECT_EQ(
        db.Execute(QStringLiteral(
            "UPDATE TT SET fT5=Format$(fG1) WHERE ((fSec=11) AND (fT5 Is Null) AND (fG1>0))")),
        2);
    Recordset t5 = db.OpenRecordset(
        QStringLiteral("SELECT fG1, fT5 FROM tt WHERE fSec=11 ORDER BY fG1"), dbOpenSnapshot);
    std::vector<DbValue> texts;
    for (; !t5.Eof(); t5.MoveNext())
        texts.push_back(t5.Value(QStringLiteral("fT5")));
    EXPECT_EQ(texts,
              (std::vector<DbValue>{DbValue(), DbValue(ByteString()), DbValue("2"), DbValue("3")}));
    // Checks that text produced by Format$ is stored in the same form as a bound value; if the two
    // differed in storage type, this comparison would find nothing.
    EXPECT_EQ(Count(QStringLiteral("fT5=?"), {DbValue("3")}), 1);

    // Matches rows 6 and 7, with 1536 itself included. Rows 4 and 5 are left for the next delete.
    EXPECT_EQ(db.Execute(QStringLiteral(
                             "DELETE * FROM tt WHERE fSec=? And fR3>=? WITH OWNERACCESS OPTION;"),
                         {DbValue(17), DbValue(1536)}),
              2);
    EXPECT_EQ(db.Execute(QStringLiteral("DELETE * FROM tt WHERE fSec=17")), 2);
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("SELECT * FROM tt")), DaoErr::CannotExecuteSelect);
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("DELETE * FROM tt WHERE fPK=?")),
                     DaoErr::TooFewParameters);
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("DELETE * FROM nothere")), DaoErr::TableNotFound);
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("UPDATE tt SET fT1=Bogus(1)")),
                     DaoErr::UndefinedFunction);
    // A second statement after the semicolon makes the whole text a syntax error. The count at the
    // end of the test shows that neither half ran, as the four rows with fSec 11 are still there.
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("DELETE FROM tt; DROP TABLE tt")),
                     DaoErr::SyntaxError);
    EXPECT_EQ(Count(QStringLiteral("fSec=11")), 4);
}

TEST_F(Statements, AlterTableAddsColumnsAllOrNothing)
{
    AddRow(db, 1, 1);
    db.Execute(QStringLiteral("ALTER TABLE tt ADD COLUMN fR4 LONG;"));
    // One column of the statement exists already: none of them is added.
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral(
                         "ALTER TABLE tt ADD COLUMN fT4 TEXT(255), fR4 LONG, fD3 DATETIME;")),
                     DaoErr::FieldExists);
    // fT4 stands before the clashing fR4 in the statement, so adding columns one by one without
    // undoing them would have left it behind.
    EXPECT_DAO_ERROR(db.GetTableDef(QStringLiteral("tt")).Field(QStringLiteral("fT4")),
                     DaoErr::ItemNotFound);
    db.Execute(QStringLiteral("ALTER TABLE tt ADD COLUMN fT4 TEXT(255), fD3 DATETIME;"));
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("ALTER TABLE tt ADD COLUMN fR4 LONG;")),
                     DaoErr::FieldExists);
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("ALTER TABLE tt ADD COLUMN fX MONEY")),
                     DaoErr::FieldDefinitionSyntax);
    // Refused as a syntax error even though fR4 exists.
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("ALTER TABLE tt DROP COLUMN fR4")),
                     DaoErr::AlterTableSyntax);

    const TableDef t = db.GetTableDef(QStringLiteral("tt"));
    // New columns go to the end in the order the statement names them.
    EXPECT_EQ(t.Fields().back().Name, QStringLiteral("fD3"));
    EXPECT_EQ(t.Field(QStringLiteral("fT4")).Type, dbText);
    EXPECT_EQ(t.Field(QStringLiteral("fT4")).Size, 255);
    EXPECT_EQ(t.Field(QStringLiteral("fR4")).Type, dbLong);
    EXPECT_EQ(t.Field(QStringLiteral("fD3")).Type, dbDate);
    // Old rows have no value in new columns; the new columns keep their type's limits.
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    EXPECT_TRUE(rs.Value(QStringLiteral("fR4")).IsNull());
    rs.Edit();
    // 2 to the power of 40 does not fit the 32 bits of a dbLong. Edit has to come first, since
    // SetValue works on a row opened for change.
    EXPECT_DAO_ERROR(rs.SetValue(QStringLiteral("fR4"), DbValue(std::int64_t{1} << 40)),
                     DaoErr::Overflow);
    // 256 bytes is one more than the declared size of 255. The row added at the start is needed,
    // as an UPDATE that matches no row would have no value to reject.
    EXPECT_DAO_ERROR(
        db.Execute(QStringLiteral("UPDATE tt SET fT4=?"), {DbValue(ByteString(256, 'z'))}),
        DaoErr::FieldTooSmall);
}

TEST_F(Statements, TransactionsUndoAsAWhole)
{
    const std::int64_t keep = AddRow(db, 1, 1);
    db.BeginTrans();
    AddRow(db, 2, 2);
    db.Execute(QStringLiteral("UPDATE tt SET fR3=99 WHERE fPK=?"), {DbValue(keep)});
    db.Rollback();
    EXPECT_EQ(Count(QStringLiteral("fSec=2")), 0);
    // Only the kept row ever had fR3 = 1, so finding it again proves that the update was undone
    // along with the insert.
    EXPECT_EQ(Count(QStringLiteral("fR3=1")), 1);

    // Nested levels: an inner rollback undoes only the inner work.
    db.BeginTrans();
    AddRow(db, 3, 3);
    db.BeginTrans();
    EXPECT_EQ(db.TransactionLevel(), 2);
    AddRow(db, 4, 4);
    db.Rollback();
    // This second inner level commits into the outer one, so row 5 becomes permanent only with the
    // outer CommitTrans. Rows 3 and 5 survive and row 4 does not, which gives the count of 2.
    db.BeginTrans();
    AddRow(db, 5, 5);
    db.CommitTrans();
    db.CommitTrans();
    EXPECT_EQ(db.TransactionLevel(), 0);
    EXPECT_EQ(Count(QStringLiteral("fSec IN (3, 4, 5)")), 2);
    EXPECT_EQ(Count(QStringLiteral("fSec=4")), 0);

    {
        // Leaving the block without Commit rolls the work back, so an early return or an exception
        // cannot leave a transaction open.
        TransactionGuard guard(db);
        AddRow(db, 6, 6);
    }
    EXPECT_EQ(Count(QStringLiteral("fSec=6")), 0);
    {
        TransactionGuard guard(db);
        AddRow(db, 7, 7);
        guard.Commit();
    }
    EXPECT_EQ(Count(QStringLiteral("fSec=7")), 1);
    // Both calls need an open level. That they fail here also shows that the guards above closed
    // theirs.
    EXPECT_DAO_ERROR(db.CommitTrans(), DaoErr::NotInTransaction);
    EXPECT_DAO_ERROR(db.Rollback(), DaoErr::NotInTransaction);
}

TEST_F(Statements, InsertIntoAnotherFile)
{
    const QString archivePath = dir.file("st.kva");
    {
        Database archive = NewSampleDatabase(archivePath);
    }
    const std::int64_t a = AddRow(db, 12, 1, "appointment a");
    AddRow(db, 12, 2, "appointment b");
    AddRow(db, 14, 3, "memo");

    // Inside a transaction that is rolled back, the copy is undone too.
    db.BeginTrans();
    // The target path can be bound like any other value, as UTF-8 bytes, or be written into the
    // statement in double quotes as further down.
    EXPECT_EQ(db.Execute(QStringLiteral("INSERT INTO tt IN ? SELECT * From tt WHERE (fSec=12);"),
                         {DbValue(archivePath.toUtf8().toStdString())}),
              2);
    db.Rollback();
    EXPECT_EQ(DBEngine::OpenDatabase(archivePath).OpenRecordset(QStringLiteral("tt")).RecordCount(),
              0);

    db.BeginTrans();
    db.Execute(QStringLiteral("INSERT INTO tt IN \"") + archivePath +
                   QStringLiteral("\" SELECT * From tt WHERE ((fSec=12) AND (fR3 <= ?));"),
               {DbValue(1)});
    db.CommitTrans();
    Database archive = DBEngine::OpenDatabase(archivePath);
    Recordset rs = archive.OpenRecordset(QStringLiteral("tt"));
    ASSERT_EQ(rs.RecordCount(), 1);
    // The copy keeps the primary key of the source row and does not draw a new one, which is why
    // copying the row again collides.
    EXPECT_EQ(rs.Value(QStringLiteral("fPK")), DbValue(a));
    EXPECT_EQ(rs.Value(QStringLiteral("fEtx")), DbValue("appointment a"));

    // The same rows again: their keys are taken, the statement fails and copies nothing.
    EXPECT_DAO_ERROR(
        db.Execute(QStringLiteral("INSERT INTO tt IN ? SELECT * From tt WHERE fSec=12"),
                   {DbValue(archivePath.toUtf8().toStdString())}),
        DaoErr::DuplicateKey);
    // Row b was not in the archive yet and its key was free, so a count of 1 shows that it was not
    // copied past the failure of row a.
    EXPECT_EQ(archive.OpenRecordset(QStringLiteral("tt")).RecordCount(), 1);
    EXPECT_DAO_ERROR(db.Execute(QStringLiteral("INSERT INTO tt IN ? SELECT * From tt"),
                                {DbValue(dir.file("none.kva").toUtf8().toStdString())}),
                     DaoErr::FileNotFound);
    // A wrong path must not leave a new, empty database behind.
    EXPECT_FALSE(QFileInfo::exists(dir.file("none.kva")));
}

TEST_F(Statements, Properties)
{
    EXPECT_DAO_ERROR(db.GetProperty(QStringLiteral("KvnVersion")), DaoErr::PropertyNotFound);
    // SetProperty changes an existing property only; CreateProperty has to come first. Names are
    // matched without regard to case, for reading as well as for detecting duplicates.
    EXPECT_DAO_ERROR(db.SetProperty(QStringLiteral("KvnVersion"), "x"), DaoErr::PropertyNotFound);
    db.CreateProperty(QStringLiteral("KvnVersion"), dbText, "002.005.0017");
    EXPECT_EQ(db.GetProperty(QStringLiteral("kvnversion")), DbValue("002.005.0017"));
    EXPECT_DAO_ERROR(db.CreateProperty(QStringLiteral("KVNVERSION"), dbText, "again"),
                     DaoErr::ObjectExists);
    // The length is given explicitly because the first byte is zero; without it the string would
    // be empty. The value checks that bytes which are not valid text survive storage.
    const ByteString odd("\0\x80\xff", 3);
    db.SetProperty(QStringLiteral("KvnVersion"), odd);
    db.CreateProperty(QStringLiteral("Count"), dbLong, 7);
    // Too large for 32 bits, so it is refused, and the old value 7 must still be there after
    // reopening.
    EXPECT_DAO_ERROR(db.SetProperty(QStringLiteral("Count"), DbValue(std::int64_t{1} << 33)),
                     DaoErr::Overflow);
    // Closing first makes the reads below come from the file through a new Database object.
    db.Close();

    Database again = DBEngine::OpenDatabase(dir.file("st.kvn"));
    EXPECT_EQ(again.GetProperty(QStringLiteral("KvnVersion")), DbValue(odd));
    EXPECT_EQ(again.GetProperty(QStringLiteral("Count")), DbValue(7));
    EXPECT_FALSE(again.TableNames().contains(QStringLiteral("kvProperties")));
    EXPECT_DAO_ERROR(again.GetProperty(QStringLiteral("Missing")), DaoErr::PropertyNotFound);
}

TEST_F(Statements, TableDefinitionsReadBack)
{
    // The lookup ignores case, but Name() returns the spelling stored with the table.
    const TableDef t = db.GetTableDef(QStringLiteral("TT"));
    EXPECT_EQ(t.Name(), QStringLiteral("tt"));
    QStringList names;
    for (const FieldDef& f : t.Fields())
        names << f.Name;
    EXPECT_EQ(names.join(QLatin1Char(' ')),
              QStringLiteral("fPK fEtx fSec fSub fR1 fR3 fF1 fT1 fT5 fD1 fD2 fG1 AE"));
    const FieldDef& pk = t.Field(QStringLiteral("fPK"));
    EXPECT_EQ(pk.Type, dbLong);
    EXPECT_EQ(pk.Attributes, dbAutoIncrField);
    EXPECT_EQ(pk.DefaultValue, QStringLiteral("GenUniqueID()"));
    EXPECT_EQ(t.Field(QStringLiteral("fEtx")).Type, dbMemo);
    EXPECT_EQ(t.Field(QStringLiteral("fSec")).Type, dbByte);
    EXPECT_EQ(t.Field(QStringLiteral("fSec")).DefaultValue, QStringLiteral("0"));
    EXPECT_EQ(t.Field(QStringLiteral("fF1")).Type, dbBoolean);
    EXPECT_EQ(t.Field(QStringLiteral("fT1")).Type, dbText);
    EXPECT_EQ(t.Field(QStringLiteral("fT1")).Size, 255);
    EXPECT_TRUE(t.Field(QStringLiteral("fT1")).DefaultValue.isEmpty());
    EXPECT_EQ(t.Field(QStringLiteral("fD1")).Type, dbDate);
    EXPECT_EQ(t.Field(QStringLiteral("fD1")).DefaultValue, QStringLiteral("Now()"));
    EXPECT_EQ(t.Field(QStringLiteral("fG1")).Type, dbInteger);
    EXPECT_EQ(t.Field(QStringLiteral("AE")).DefaultValue, QStringLiteral("1"));
    // ASSERT guards the indexing below, which would run past the end of a shorter list.
    ASSERT_EQ(t.Indexes().size(), 3u);
    EXPECT_EQ(t.Indexes()[0].Name, QStringLiteral("PrimaryKey"));
    EXPECT_TRUE(t.Indexes()[0].Primary);
    EXPECT_TRUE(t.Indexes()[0].Unique);
    EXPECT_EQ(t.Indexes()[0].Fields, QStringList{QStringLiteral("fPK")});
    EXPECT_EQ(t.Indexes()[1].Name, QStringLiteral("fSec"));
    EXPECT_FALSE(t.Indexes()[1].Primary || t.Indexes()[1].Unique);
    EXPECT_EQ(t.Indexes()[2].Fields, QStringList{QStringLiteral("fR3")});

    EXPECT_DAO_ERROR(db.GetTableDef(QStringLiteral("nothere")), DaoErr::ItemNotFound);
    EXPECT_DAO_ERROR(CreateSampleTable(db), DaoErr::TableExists);

    // Definitions the engine cannot store are refused whole.
    TableDef bad = db.CreateTableDef(QStringLiteral("other"));
    // AppendField accepts this field, and the refusal comes only from AppendTableDef. Unlike fPK
    // in the sample table, it is given neither the GenUniqueID() default nor a primary key index.
    FieldDef auto16 = bad.CreateField(QStringLiteral("n"), dbLong);
    auto16.Attributes = dbAutoIncrField;
    bad.AppendField(auto16);
    EXPECT_DAO_ERROR(db.AppendTableDef(bad), DaoErr::InvalidOperation);
    // A repeated field name is caught earlier, when it is appended to the definition and before
    // the database is involved.
    EXPECT_DAO_ERROR(bad.AppendField(auto16), DaoErr::FieldExists);
    TableDef odd = db.CreateTableDef(QStringLiteral("odd"));
    odd.AppendField(odd.CreateField(QStringLiteral("c"), 5));
    EXPECT_DAO_ERROR(db.AppendTableDef(odd), DaoErr::InvalidFieldType);
    TableDef unknownDefault = db.CreateTableDef(QStringLiteral("dflt"));
    FieldDef d = unknownDefault.CreateField(QStringLiteral("c"), dbText);
    // Now(), GenUniqueID() and plain numbers read back as defaults above; this expression is
    // rejected when the table is appended, not when the field is.
    d.DefaultValue = QStringLiteral("Date() + 1");
    unknownDefault.AppendField(d);
    EXPECT_DAO_ERROR(db.AppendTableDef(unknownDefault), DaoErr::UnknownDefault);
    // None of the three refused definitions left a table behind.
    EXPECT_EQ(db.TableNames(), QStringList{QStringLiteral("tt")});
}
