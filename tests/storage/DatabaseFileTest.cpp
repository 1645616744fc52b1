/*
 * Checks what creating a database file leaves on disk, how its version text and property are
 * written, and how file and archive paths are worked out. The schema is examined twice, once
 * through the program's own database classes and once through the sqlite3 command-line program,
 * with the same column table as the expected value for both. Each test that needs a file makes it
 * in a TempFolder of its own. CreateArchiveDatabase takes no argument and goes by
 * Session().DbPath, so its test sets that shared path before each call and clears it when done.
 */
#include "storage/DatabaseFile.h"

#include "ScriptedShell.h"
#include "platform/DateTime.h"
#include "storage/Session.h"
#include "support/TestSupport.h"
#include "texts/MessageTable.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <set>

using namespace kv;
using kvtest::TempFolder;

namespace {

// The order counts: the schema tests compare these names by position, with the table definition,
// with GetTableFieldList and with the column list sqlite3 prints. A new column needs its place
// here as well as in the size checks of 21.
const char* const kTableColumns[] = {"fPK", "fEtx", "fSec", "fSub", "fR1", "fR2", "fR3",
                                     "fR4", "fR5",  "fF1",  "fF2",  "fF3", "fT1", "fT2",
                                     "fT3", "fT4",  "fT5",  "fD1",  "fD2", "fG1", "AE"};

// Output of the sqlite3 command-line program run on a file.
QString Sqlite3(const QString& path, const QString& sql)
{
    // The file is opened read-only, so looking at it cannot change it. A failure comes back as a
    // marker text instead of an empty one, so the comparison that fails shows what sqlite3 wrote
    // to its error output.
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), path, sql});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>")
            .arg(QString::fromUtf8(p.readAllStandardError()));
    // sqlite3 ends its output with a newline; trimming it lets callers compare with the bare
    // value.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray FileBytesOrMissing(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(DatabaseFile, NewFileHoldsTableIndexesAndVersion)
{
    TempFolder dir;
    const QString path = dir.file("new.kvn");
    ASSERT_EQ(CreateDatabaseFile(path), 0);

    Database db = DBEngine::OpenDatabase(path, true);
    EXPECT_EQ(db.TableNames(), QStringList{QStringLiteral("tt")});
    EXPECT_EQ(db.GetProperty(QStringLiteral("KvnVersion")), DbValue("002.005.0017"));
    const TableDef tt = db.GetTableDef(QStringLiteral("tt"));
    const auto list = GetTableFieldList();
    // Must stop the test on a mismatch, because the loop below indexes the fields by position.
    ASSERT_EQ(tt.Fields().size(), 21u);
    for (int i = 0; i < kTableFieldCount; ++i) {
        const FieldDef& f = tt.Fields()[static_cast<std::size_t>(i)];
        EXPECT_EQ(f.Name, QLatin1String(kTableColumns[i]));
        EXPECT_EQ(f.Name, list[static_cast<std::size_t>(i)].name);
        EXPECT_EQ(f.Type, list[static_cast<std::size_t>(i)].type) << kTableColumns[i];
        // A field listed without a default must read back with an empty default text, and one
        // without attributes with 0.
        EXPECT_EQ(f.DefaultValue,
                  list[static_cast<std::size_t>(i)].defaultValue.value_or(QString()))
            << kTableColumns[i];
        EXPECT_EQ(f.Attributes, list[static_cast<std::size_t>(i)].attributes.value_or(0))
            << kTableColumns[i];
    }
    // Every index becomes one text of name and fields, such as "fSec_fSub_fR3(fSec fSub fR3)", so
    // a single comparison covers the names, the fields and the order of both.
    QStringList indexes;
    for (const IndexDef& idx : tt.Indexes()) {
        indexes << idx.Name + QLatin1Char('(') + idx.Fields.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
        // PrimaryKey alone is primary and unique; the other indexes must accept rows with equal
        // values.
        EXPECT_EQ(idx.Primary, idx.Name == QLatin1String("PrimaryKey"));
        EXPECT_EQ(idx.Unique, idx.Primary);
    }
    EXPECT_EQ(indexes.join(QLatin1Char(' ')),
              QStringLiteral("PrimaryKey(fPK) fSec(fSec) fSub(fSub) fR1(fR1) fR2(fR2) fR3(fR3) "
                             "fR4(fR4) fR5(fR5) fSec_fSub_fR3(fSec fSub fR3)"));
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount(), 0);
}

TEST(DatabaseFile, NewFileAsTheSqliteProgramSeesIt)
{
    TempFolder dir;
    const QString path = dir.file("cli.kvn");
    ASSERT_EQ(CreateDatabaseFile(path), 0);

    QStringList columns;
    for (const char* c : kTableColumns)
        columns << QLatin1String(c);
    EXPECT_EQ(Sqlite3(path, QStringLiteral(
                                "SELECT group_concat(name, ' ') FROM pragma_table_info('tt');")),
              columns.join(QLatin1Char(' ')));
    EXPECT_EQ(Sqlite3(path, QStringLiteral("SELECT name FROM pragma_table_info('tt') WHERE pk=1;")),
              QStringLiteral("fPK"));
    // Eight names here against nine in the test above: SQLite keeps no separate index for an
    // INTEGER PRIMARY KEY. Ordering by rowid lists the indexes in the order they were created.
    EXPECT_EQ(
        Sqlite3(path, QStringLiteral(
                          "SELECT group_concat(name, ' ') FROM (SELECT name FROM "
                          "sqlite_schema WHERE type='index' AND tbl_name='tt' ORDER BY rowid);")),
        QStringLiteral("fSec fSub fR1 fR2 fR3 fR4 fR5 fSec_fSub_fR3"));
    // The key is the row id itself, and its index carries the name PrimaryKey.
    EXPECT_TRUE(
        Sqlite3(path, QStringLiteral("SELECT sql FROM sqlite_schema WHERE name='tt';"))
            .contains(QLatin1String("\"fPK\" INTEGER CONSTRAINT \"PrimaryKey\" PRIMARY KEY")));
    // The cast prints the value as text whatever storage class it was saved with.
    EXPECT_EQ(
        Sqlite3(path, QStringLiteral(
                          "SELECT CAST(Value AS TEXT) FROM kvProperties WHERE Name='KvnVersion';")),
        QStringLiteral("002.005.0017"));
    // WAL mode is recorded in the file itself, so another program would see it here; "delete"
    // means the file uses the ordinary rollback journal.
    EXPECT_EQ(Sqlite3(path, QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("delete"));
    EXPECT_EQ(Sqlite3(path, QStringLiteral("SELECT count(*) FROM tt;")), QStringLiteral("0"));
}

TEST(DatabaseFile, RowAddedWithNoValues)
{
    TempFolder dir;
    const QString path = dir.file("rows.kvn");
    ASSERT_EQ(CreateDatabaseFile(path), 0);
    Database db = DBEngine::OpenDatabase(path);
    // A set drops duplicates, so a size of 3 at the end proves that each row got a key of its own.
    std::set<std::int64_t> keys;
    for (int i = 0; i < 3; ++i) {
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        // Taken before AddNew, since fD1 is filled with the current time. OLE dates count days, so
        // the tolerance of 2.0 / 86400 used below is two seconds.
        const double before = ToOleDate(NaiveNow());
        rs.AddNew();
        // The key can be read before Update, which is what makes it possible to find this very row
        // again afterwards.
        const std::int64_t key = rs.Value(QStringLiteral("fPK")).integer();
        EXPECT_NE(key, 0);
        keys.insert(key);
        rs.Update();
        // Moves to the saved row, so the checks below see what was stored and not the values being
        // edited.
        ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {DbValue(key)}));
        for (const char* zero :
             {"fSec", "fSub", "fR1", "fR2", "fR3", "fR4", "fR5", "fF1", "fF2", "fF3", "fG1"})
            EXPECT_EQ(rs.Value(QLatin1String(zero)), DbValue(0)) << zero;
        EXPECT_EQ(rs.Value(QStringLiteral("fD2")), DbValue(0.0));
        EXPECT_EQ(rs.Value(QStringLiteral("AE")), DbValue(1));
        EXPECT_NEAR(rs.Value(QStringLiteral("fD1")).real(), before, 2.0 / 86400);
        // The text fields and fEtx have no default: they stay null, which is not the same as
        // empty.
        for (const char* none : {"fEtx", "fT1", "fT2", "fT3", "fT4", "fT5"})
            EXPECT_TRUE(rs.Value(QLatin1String(none)).IsNull()) << none;
    }
    EXPECT_EQ(keys.size(), 3u);
}

TEST(DatabaseFile, ExistingFileIsNeverOverwritten)
{
    TempFolder dir;
    const QString path = dir.file("mine.kvn");
    ASSERT_EQ(CreateDatabaseFile(path), 0);
    {
        // The added row makes the file differ from a freshly created one, so a silent re-creation
        // would show in the bytes. The block ends the recordset and the database object before the
        // file is read.
        Database db = DBEngine::OpenDatabase(path);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        rs.AddNew();
        rs.Update();
    }
    const QByteArray before = FileBytesOrMissing(path);
    EXPECT_EQ(CreateDatabaseFile(path), DaoErr::DatabaseExists);
    EXPECT_EQ(FileBytesOrMissing(path), before);
    // A missing parent folder is reported with a code of its own.
    EXPECT_EQ(CreateDatabaseFile(dir.file("no/folder/x.kvn")), DaoErr::PathNotFound);
}

TEST(DatabaseFile, SetDatabasePropertyCreatesOrUpdates)
{
    TempFolder dir;
    Database db = DBEngine::CreateDatabase(dir.file("p.kvn"));
    // An empty result means success; on failure the result holds the error. The first call creates
    // the property and the second replaces its value.
    EXPECT_FALSE(SetDatabaseProperty(db, QStringLiteral("KvnVersion"), "002.004.0000", dbText));
    EXPECT_FALSE(SetDatabaseProperty(db, QStringLiteral("KvnVersion"), "002.005.0017", dbText));
    EXPECT_EQ(db.GetProperty(QStringLiteral("KvnVersion")), DbValue("002.005.0017"));
    // 99 is not a known field type, so the property is refused and the caller gets both a number
    // and a text.
    const auto failure = SetDatabaseProperty(db, QStringLiteral("Other"), DbValue(), 99);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->number(), DaoErr::InvalidFieldType);
    EXPECT_FALSE(failure->description().isEmpty());
}

TEST(DatabaseFile, VersionTexts)
{
    // The widths of 3, 3 and 4 digits are minimums: 17 becomes "0017", while 1000 and 123456 keep
    // all their digits. A minus sign goes in front of the padded number and does not use up a
    // digit.
    const struct {
        int major, minor, revision;
        const char* text;
    } cases[] = {
        {2, 5, 17, "002.005.0017"},
        {10, 0, 3, "010.000.0003"},
        {2, 4, 0, "002.004.0000"},
        {2, 1000, 0, "002.1000.0000"},
        {1234, 5, 123456, "1234.005.123456"},
        {0, 0, 0, "000.000.0000"},
        {-2, 5, 1, "-002.005.0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatVersionText(c.major, c.minor, c.revision), QLatin1String(c.text));
        EXPECT_EQ(VersionString(c.major, c.minor, c.revision), QLatin1String(c.text));
    }
    // Compared as texts: more digits than the field breaks the order, as it always did.
    EXPECT_LT(VersionString(2, 1000, 0), VersionString(2, 200, 0));
    // Within the field widths the order of the texts is the order of the numbers.
    EXPECT_LT(VersionString(2, 4, 0), VersionString(2, 5, 0));
}

TEST(DatabaseFile, FileNameOfPath)
{
    // The folder comes without its closing slash, so a file in the root and a bare name both give
    // an empty folder. A path that ends in a slash has a folder but no name.
    const struct {
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"/home/u/data/x.kvn", "x.kvn", "/home/u/data"},
        {"x.kvn", "x.kvn", ""},
        {"", "", ""},
        {"/x.kvn", "x.kvn", ""},
        {"/home/u/data/", "", "/home/u/data"},
        {"rel/dir/x.kvn", "x.kvn", "rel/dir"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNameOfPath(QLatin1String(c.path), false), QLatin1String(c.name)) << c.path;
        EXPECT_EQ(FileNameOfPath(QLatin1String(c.path), true), QLatin1String(c.folder)) << c.path;
    }
}

TEST(DatabaseFile, ArchivePathComesFromTheFileName)
{
    TempFolder dir;
    struct Case {
        QString db, archive;
    };
    // Only the last character of the name is replaced by "a" and the rest keeps its case, so
    // ".KVN" becomes ".KVa" and the one-letter name "x" becomes "a".
    const Case cases[] = {
        {QStringLiteral("/data/mydata.kvn"), QStringLiteral("/data/mydata.kva")},
        {QStringLiteral("/data/MYDATA.KVN"), QStringLiteral("/data/MYDATA.KVa")},
        {QStringLiteral("rel/x"), QStringLiteral("rel/a")},
        // A name that ends in "a" would be its own archive; a folder names no file.
        {QStringLiteral("/data/old.kva"), QString()},
        {QStringLiteral("/data/dir/"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArchivePathOf(c.db), c.archive) << c.db.toStdString();

    // A link under the archive's name that leads to the database is the database.
    const QString db = dir.file("linked.kvn");
    ASSERT_EQ(CreateDatabaseFile(db), 0);
    // The two names differ as texts, so comparing names is not enough: the link has to be followed
    // to find that both are one file.
    ASSERT_TRUE(QFile::link(db, dir.file("linked.kva")));
    EXPECT_TRUE(ArchivePathOf(db).isEmpty());
}

TEST(DatabaseFile, ArchiveBesideTheDatabase)
{
    TempFolder dir;
    const QString dbPath = dir.file("x.kvn");
    ASSERT_EQ(CreateDatabaseFile(dbPath), 0);
    Session().DbPath = dbPath;

    const QString archive = CreateArchiveDatabase();
    EXPECT_EQ(archive, dir.file("x.kva"));
    {
        Database db = DBEngine::OpenDatabase(archive);
        EXPECT_EQ(db.GetTableDef(QStringLiteral("tt")).Fields().size(), 21u);
        EXPECT_EQ(db.GetTableDef(QStringLiteral("tt")).Indexes().size(), 9u);
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        // With a row in it the archive no longer equals a new one, so equal bytes after the second
        // call show that it was not made again.
        rs.AddNew();
        rs.Update();
    }
    // An archive that exists already is returned unchanged.
    const QByteArray before = FileBytesOrMissing(archive);
    EXPECT_EQ(CreateArchiveDatabase(), archive);
    EXPECT_EQ(FileBytesOrMissing(archive), before);

    // A new archive is the user's alone, as the database is.
    const QFile::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFile::permissions(archive) & others);
    EXPECT_TRUE(QFile::permissions(archive) & QFileDevice::ReadOwner);

    // No database path: no archive and no message.
    {
        kvtest::ScriptedShell shell;
        Session().DbPath.clear();
        EXPECT_TRUE(CreateArchiveDatabase().isEmpty());
        EXPECT_TRUE(shell.messages.empty());
    }
    // A database that would be its own archive, and a folder that cannot take the file: no
    // archive, after a message.
    {
        kvtest::ScriptedShell shell;
        // This file does not exist; the name ending in "a" is enough for the refusal and its
        // message.
        Session().DbPath = dir.file("y.kva");
        EXPECT_TRUE(CreateArchiveDatabase().isEmpty());
        Session().DbPath = dir.file("gone/z.kvn");
        EXPECT_TRUE(CreateArchiveDatabase().isEmpty());
        // Stops here if a message is missing, because the checks below index the second one.
        ASSERT_EQ(shell.messages.size(), 2u);
        // Message 154, with the file it could not make.
        EXPECT_TRUE(shell.messages[1].text.startsWith(GetMessageText(154)));
        EXPECT_TRUE(shell.messages[1].text.contains(dir.file("gone/z.kva")));
    }
    // The session outlives this test, so the path must not be left for the next one.
    Session().DbPath.clear();
}
