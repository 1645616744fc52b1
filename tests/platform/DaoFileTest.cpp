// Creating and opening database files, and how bad files are refused.
#include "DaoFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <sqlite3.h>
#include <string>

using namespace kv;
using namespace kvtest;

TEST(DaoFile, CreateRefusesTakenPathsAndOpenNeverCreates)
{
    TempFolder dir;
    const QString existing = dir.file("taken.kvn");
    WriteFile(existing, "precious bytes");
    EXPECT_DAO_ERROR(DBEngine::CreateDatabase(existing), DaoErr::DatabaseExists);
    EXPECT_EQ(FileBytes(existing), QByteArray("precious bytes"));

    EXPECT_DAO_ERROR(DBEngine::CreateDatabase(dir.file("no/such/folder/x.kvn")),
                     DaoErr::PathNotFound);
    EXPECT_FALSE(QFileInfo::exists(dir.file("no")));

    EXPECT_DAO_ERROR(DBEngine::OpenDatabase(dir.file("missing.kvn")), DaoErr::FileNotFound);
    EXPECT_DAO_ERROR(DBEngine::OpenDatabase(dir.file("missing.kvn"), true), DaoErr::FileNotFound);
    EXPECT_DAO_ERROR(DBEngine::OpenDatabase(dir.file("nofolder/missing.kvn")),
                     DaoErr::PathNotFound);
    EXPECT_DAO_ERROR(DBEngine::OpenDatabase(dir.path()), DaoErr::PathNotFound);
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing.kvn")));

    {
        Database db = DBEngine::CreateDatabase(dir.file("new.kvn"));
        EXPECT_TRUE(db.IsOpen());
        EXPECT_EQ(db.Name(), dir.file("new.kvn"));
    }
    EXPECT_GT(QFileInfo(dir.file("new.kvn")).size(), 0);
    Database again = DBEngine::OpenDatabase(dir.file("new.kvn"), true);
    EXPECT_TRUE(again.TableNames().isEmpty());
}

TEST(DaoFile, BadFilesGive3049AndStayUnchanged)
{
    TempFolder dir;
    // A real database with rows, to cut and to damage.
    const QString good = dir.file("good.kvn");
    {
        Database db = NewSampleDatabase(good);
        for (int i = 0; i < 300; ++i)
            AddRow(db, 17, i, std::string(400, static_cast<char>('a' + i % 26)));
    }
    const QByteArray healthy = FileBytes(good);
    ASSERT_GT(healthy.size(), 40 * 4096);

    QByteArray damagedPage = healthy;
    for (int i = 0; i < 4096; ++i)
        damagedPage[20 * 4096 + i] = static_cast<char>((i * 37) & 0xff);
    QByteArray badHeader = healthy;
    badHeader[0] = 'X';

    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("This is a letter, not a database.\n")},
        {"random", QByteArray(8192, '\x5a')},
        {"bad header", badHeader},
        {"truncated mid-page", healthy.left(healthy.size() / 2 + 100)},
        {"truncated at a page", healthy.left(10 * 4096)},
        {"damaged page", damagedPage},
    };
    for (const auto& c : cases) {
        const QString path = dir.file(QStringLiteral("bad-%1.kvn").arg(QLatin1String(c.name)));
        WriteFile(path, c.bytes);
        // The test-open and the ordinary open find every one of them: nothing is ever written
        // to a damaged file.
        EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path, true), DaoErr::NotADatabase);
        EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path), DaoErr::NotADatabase);
        EXPECT_EQ(DBEngine::CheckDatabase(path).value_or(DaoError(0)).number(),
                  DaoErr::NotADatabase)
            << c.name;
        EXPECT_EQ(FileBytes(path), c.bytes) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-journal"))) << c.name;
    }
    EXPECT_NO_THROW(DBEngine::OpenDatabase(good, true));
}

TEST(DaoFile, ThoroughCheckFindsIndexesThatDisagreeWithTheirTable)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    {
        Database db = NewSampleDatabase(path);
        for (int i = 0; i < 50; ++i)
            AddRow(db, 17, 1000 + i);
    }
    EXPECT_FALSE(DBEngine::CheckDatabase(path).has_value());
    EXPECT_EQ(DBEngine::CheckDatabase(dir.file("missing.kvn")).value_or(DaoError(0)).number(),
              DaoErr::FileNotFound);

    // Each index now holds the other's entries: every page is sound, so an open (which checks
    // pages only) goes through, but lookups by either column find the wrong rows.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "PRAGMA writable_schema=ON; CREATE TEMP TABLE roots AS SELECT name, "
                           "rootpage FROM sqlite_schema WHERE name IN ('fSec', 'fR3'); "
                           "UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM roots WHERE "
                           "roots.name <> sqlite_master.name) WHERE name IN ('fSec', 'fR3');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(raw);
    const QByteArray before = FileBytes(path);
    const std::optional<DaoError> damage = DBEngine::CheckDatabase(path);
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->number(), DaoErr::NotADatabase);
    EXPECT_NO_THROW(DBEngine::OpenDatabase(path, true).Close());
    EXPECT_EQ(FileBytes(path), before) << "the check only reads";
}

namespace {

// The first line one connection's integrity pragma gives for the file.
QString PragmaVerdict(const QString& path, const char* pragma)
{
    sqlite3* db = nullptr;
    QString verdict = QStringLiteral("<cannot open>");
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, pragma, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            verdict =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return verdict;
}

// What one connection's "PRAGMA integrity_check(1)" says of the file: the verdict the user has
// always been shown for it.
QString WholeCheckVerdict(const QString& path)
{
    return PragmaVerdict(path, "PRAGMA integrity_check(1)");
}

bool RunSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
              SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return ok;
}

// What "PRAGMA quick_check(1)" says of the file: pages, b-trees and constraints, no index
// against its table.
QString PageCheckVerdict(const QString& path)
{
    return PragmaVerdict(path, "PRAGMA quick_check(1)");
}

std::uint32_t PageNumberAt(const QByteArray& bytes, int offset)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

} // namespace

// The check runs in parts on several connections; every kind of damage must still be found by
// some part, and named as the check on one connection names it.
TEST(DaoFile, ThoroughCheckFindsDamageInTablesIndexesAndTheFreelist)
{
    TempFolder dir;
    const QString good = dir.file("good.kvn");
    {
        Database db = NewSampleDatabase(good);
        for (int i = 0; i < 300; ++i)
            AddRow(db, 17, 5000 + i, std::string(300, static_cast<char>('a' + i % 26)));
        // Pages on the freelist: a long row's overflow pages are freed with it.
        for (int i = 0; i < 20; ++i)
            AddRow(db, 17, 9000 + i, std::string(6000, static_cast<char>('a' + i % 26)));
        db.Execute(QStringLiteral("DELETE FROM tt WHERE fR3 >= 9000"));
    }
    ASSERT_EQ(WholeCheckVerdict(good), QStringLiteral("ok"));
    const QByteArray healthy = FileBytes(good);
    ASSERT_GT(PageNumberAt(healthy, 36), 0u) << "the file has free pages";

    const auto copyOfGood = [&](const char* name) {
        const QString path = dir.file(name);
        QFile::remove(path);
        QFile::copy(good, path);
        return path;
    };
    const auto rewritten = [&](const char* name, const std::function<void(QByteArray&)>& edit) {
        QByteArray bytes = healthy;
        edit(bytes);
        const QString path = dir.file(name);
        WriteFile(path, bytes);
        return path;
    };

    // An index entry missing: the index is rebuilt without one row and then declared whole
    // again, so every page is sound and only the index against its table shows it.
    const QString missingEntry = copyOfGood("missing-entry.kvn");
    ASSERT_TRUE(RunSql(missingEntry,
                       "DROP INDEX fR3; CREATE INDEX fR3 ON tt (fR3) WHERE fR3 <> 5007; "
                       "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE "
                       "INDEX fR3 ON tt (fR3)' WHERE name = 'fR3';"));
    // The table's root page scrambled.
    const std::uint32_t pageSize =
        (static_cast<std::uint8_t>(healthy[16]) << 8) | static_cast<std::uint8_t>(healthy[17]);
    int tableRoot = 0;
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(good.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(raw, "SELECT rootpage FROM sqlite_schema WHERE name='tt'", -1, &stmt,
                           nullptr);
        if (sqlite3_step(stmt) == SQLITE_ROW)
            tableRoot = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        sqlite3_close_v2(raw);
    }
    ASSERT_GT(tableRoot, 1);
    const QString scrambledTable = rewritten("scrambled-table.kvn", [&](QByteArray& bytes) {
        const qsizetype start = static_cast<qsizetype>(tableRoot - 1) * pageSize;
        for (qsizetype i = 8; i < pageSize; ++i)
            bytes[start + i] = static_cast<char>((i * 53) & 0xff);
    });
    // The header counts one free page more than the freelist holds.
    const QString freelistCount = rewritten("freelist-count.kvn", [&](QByteArray& bytes) {
        bytes[39] = static_cast<char>(static_cast<std::uint8_t>(bytes[39]) + 1);
    });
    // The freelist starts at the table's root page, which the table uses too.
    const QString freelistPage = rewritten("freelist-page.kvn", [&](QByteArray& bytes) {
        for (int i = 0; i < 4; ++i)
            bytes[32 + i] = static_cast<char>((tableRoot >> (8 * (3 - i))) & 0xff);
    });
    // The last leaf of the freelist's first trunk page dropped from it, and from the header's
    // count: a page nothing refers to.
    const std::uint32_t trunk = PageNumberAt(healthy, 32);
    const qsizetype trunkStart = static_cast<qsizetype>(trunk - 1) * pageSize;
    ASSERT_GT(PageNumberAt(healthy, static_cast<int>(trunkStart + 4)), 0u) << "a leaf to lose";
    const QString orphanPage = rewritten("orphan-page.kvn", [&](QByteArray& bytes) {
        for (const qsizetype count : {qsizetype{36}, trunkStart + 4}) {
            const std::uint32_t less = PageNumberAt(bytes, static_cast<int>(count)) - 1;
            for (int i = 0; i < 4; ++i)
                bytes[count + i] = static_cast<char>((less >> (8 * (3 - i))) & 0xff);
        }
    });
    // One entry of the index under another value (the row of 5007 filed under 5008, still in
    // order), every row with its one entry.
    // fR3 built over `key` and then declared over the column again, as the good file has it.
    const auto redeclaredIndex = [&](const char* name, const std::string& key) {
        const QString path = copyOfGood(name);
        const std::string sql = "DROP INDEX fR3; CREATE INDEX fR3 ON tt (" + key +
                                "); PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = "
                                "'CREATE INDEX fR3 ON tt (fR3)' WHERE name = 'fR3';";
        return RunSql(path, sql.c_str()) ? path : QString();
    };
    const QString changedValue = redeclaredIndex("changed-value.kvn", "fR3 + (fR3 = 5007)");
    ASSERT_FALSE(changedValue.isEmpty());

    // The index rebuilt over other values (the negated numbers, in their own order) and then
    // declared over the column again: every row has an entry, under the wrong key.
    const QString wrongKeys = redeclaredIndex("wrong-keys.kvn", "-fR3");
    ASSERT_FALSE(wrongKeys.isEmpty());
    // The index built in descending order and declared ascending: the right entries in the
    // wrong order.
    const QString reversed = redeclaredIndex("reversed.kvn", "fR3 DESC");
    ASSERT_FALSE(reversed.isEmpty());
    // An index declared unique over a column every row shares.
    const QString notUnique = copyOfGood("not-unique.kvn");
    ASSERT_TRUE(RunSql(notUnique, "CREATE INDEX bySec ON tt (fSec); PRAGMA writable_schema=ON; "
                                  "UPDATE sqlite_schema SET sql = 'CREATE UNIQUE INDEX bySec ON "
                                  "tt (fSec)' WHERE name = 'bySec';"));
    // The index of another table with the same rows and one more takes the place of fR3's: an
    // entry for a row tt does not hold (and the other table's index lacks one).
    const QString surplusEntry = copyOfGood("surplus-entry.kvn");
    ASSERT_TRUE(RunSql(surplusEntry,
                       "CREATE TABLE t2 (fR3); INSERT INTO t2 (rowid, fR3) SELECT fPK, fR3 FROM "
                       "tt; INSERT INTO t2 (rowid, fR3) SELECT max(fPK) + 1, 1 FROM tt; CREATE "
                       "INDEX i2 ON t2 (fR3); PRAGMA writable_schema=ON; CREATE TEMP TABLE roots "
                       "AS SELECT name, rootpage FROM sqlite_schema WHERE name IN ('fR3', 'i2'); "
                       "UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM roots WHERE "
                       "roots.name <> sqlite_master.name) WHERE name IN ('fR3', 'i2');"));
    // An index under a collation the scans do not compare by, with an entry missing: its table
    // keeps the engine's own check, which finds it.
    const QString otherCollation = copyOfGood("other-collation.kvn");
    ASSERT_TRUE(RunSql(otherCollation,
                       "UPDATE tt SET fT1 = 'Name ' || fR3; CREATE INDEX byName ON tt (fT1 "
                       "COLLATE NOCASE) WHERE fR3 <> 5011; PRAGMA writable_schema=ON; UPDATE "
                       "sqlite_schema SET sql = 'CREATE INDEX byName ON tt (fT1 COLLATE NOCASE)' "
                       "WHERE name = 'byName';"));

    // The indexes of the sample table are checked by the scans, one per index beside one of
    // the table; the other collation leaves the table to the engine's check.
    const auto parts = [](const QString& path) {
        const std::vector<QString> list = DBEngine::FileCheck(path).Parts();
        return QStringList(list.begin(), list.end());
    };
    const auto scansTable = [&](const QString& path) {
        return !parts(path)
                    .filter(QRegularExpression(QStringLiteral("^scan of table tt")))
                    .isEmpty();
    };
    const QStringList goodParts = parts(good);
    EXPECT_TRUE(scansTable(good));
    EXPECT_TRUE(goodParts.contains(QStringLiteral("scan of index fR3 of tt")));
    EXPECT_TRUE(goodParts.contains(QStringLiteral("scan of index fSec of tt")));
    EXPECT_FALSE(goodParts.contains(QStringLiteral("PRAGMA integrity_check('tt')")));
    for (const QString& path :
         {missingEntry, changedValue, wrongKeys, reversed, notUnique, surplusEntry})
        EXPECT_TRUE(scansTable(path)) << qPrintable(path);
    EXPECT_TRUE(parts(otherCollation).contains(QStringLiteral("PRAGMA integrity_check('tt')")));

    // Each damage by hand: whether its pages and b-trees are sound, so that only the indexes
    // against their tables can show it (the scans, or the engine's check of a table they leave
    // to it).
    struct Damage {
        QString path;
        bool pagesSound;
    };
    const Damage damages[] = {
        {missingEntry, true},   {changedValue, true},    {wrongKeys, true},
        {reversed, true},       {notUnique, true},       {surplusEntry, true},
        {otherCollation, true}, {scrambledTable, false}, {freelistCount, false},
        {freelistPage, false},  {orphanPage, false},
    };
    for (const auto& [path, pagesSound] : damages) {
        EXPECT_EQ(PageCheckVerdict(path) == QStringLiteral("ok"), pagesSound) << qPrintable(path);
        const QString verdict = WholeCheckVerdict(path);
        ASSERT_NE(verdict, QStringLiteral("ok")) << qPrintable(path);
        const QString expected = DaoError(DaoErr::NotADatabase, verdict).description();
        const QByteArray before = FileBytes(path);
        const std::optional<DaoError> damage = DBEngine::FileCheck(path).Result();
        ASSERT_TRUE(damage.has_value()) << qPrintable(path);
        EXPECT_EQ(damage->number(), DaoErr::NotADatabase) << qPrintable(path);
        EXPECT_EQ(damage->description(), expected) << qPrintable(path);
        EXPECT_EQ(DBEngine::CheckDatabase(path).value_or(DaoError(0)).description(), expected);
        EXPECT_EQ(FileBytes(path), before) << "the check only reads";
    }
    EXPECT_FALSE(DBEngine::FileCheck(good).Result().has_value());
}

// Tables of every kind of value the engine files in an index: Nulls, integers, reals (whole
// ones, which the engine stores as integers, among them), texts and blobs in columns of every
// affinity, equal keys in indexes that allow them, descending and many-column indexes. The scans
// find such a file sound, as the engine does; tables whose indexes they cannot read keep the
// engine's check; and a wrong entry in a small table is found as in the large one.
TEST(DaoFile, ThoroughCheckReadsEveryKindOfValueAndEveryTable)
{
    TempFolder dir;
    const QString sound = dir.file("sound.kvn");
    {
        Database db = NewSampleDatabase(sound);
        for (int i = 0; i < 40; ++i)
            AddRow(db, 17, 100 + i % 7);
    }
    ASSERT_TRUE(RunSql(
        sound,
        "CREATE TABLE a (id INTEGER PRIMARY KEY, n INT, r REAL, t TEXT, b BLOB, x);"
        "CREATE INDEX a_n ON a (n); CREATE INDEX a_r ON a (r DESC); CREATE INDEX a_tb ON a (t, b);"
        "CREATE INDEX a_x ON a (x, n DESC); CREATE UNIQUE INDEX a_u ON a (b);"
        "INSERT INTO a (id, n, r, t, b, x) VALUES (-5, 1, 1.5, 'b', x'00ff', NULL),"
        " (3, '10', 2, 'a', NULL, 7), (4, 'ten', -0.0, 'a', NULL, 7.0),"
        " (9, NULL, 1e300, '', x'', '7'), (12, 1, -2.5, 'A', x'01', x'37'),"
        " (7000000000, 2.0, 9223372036854775807, 'a', x'0100', 2.5),"
        " (-7000000000, -9223372036854775808, NULL, NULL, x'02', -1);"
        "CREATE TABLE b (v, w); CREATE INDEX b_vw ON b (v, w);"
        "INSERT INTO b VALUES (1, 1), (1.0, 1), ('1', 1), (x'31', 1), (NULL, 1), (NULL, NULL),"
        " (1, 1), ('é', 'é'), ('e', x'65');"
        "CREATE TABLE w (k TEXT PRIMARY KEY, v) WITHOUT ROWID; INSERT INTO w VALUES ('k', 1);"
        "CREATE TABLE e (v); CREATE INDEX e_plus ON e (v + 1); INSERT INTO e VALUES (1), (2);"
        "CREATE TABLE p (v); CREATE INDEX p_positive ON p (v) WHERE v > 0;"
        "INSERT INTO p VALUES (-1), (1);"
        "CREATE TABLE c (v TEXT COLLATE NOCASE); CREATE INDEX c_v ON c (v);"
        "INSERT INTO c VALUES ('a'), ('A');"
        "CREATE TABLE none (v); INSERT INTO none VALUES (1);"));
    ASSERT_EQ(WholeCheckVerdict(sound), QStringLiteral("ok"));

    const std::vector<QString> list = DBEngine::FileCheck(sound).Parts();
    const QStringList parts(list.begin(), list.end());
    for (const char* part :
         {"PRAGMA quick_check(1)", "scan of index a_n of a", "scan of index a_r of a",
          "scan of index a_tb of a", "scan of index a_x of a", "scan of index a_u of a",
          "scan of index b_vw of b", "PRAGMA integrity_check('w')", "PRAGMA integrity_check('e')",
          "PRAGMA integrity_check('p')", "PRAGMA integrity_check('c')",
          "PRAGMA integrity_check('none')", "PRAGMA integrity_check('sqlite_schema')"})
        EXPECT_TRUE(parts.contains(QLatin1String(part))) << part;
    for (const char* table : {"a", "b"})
        EXPECT_FALSE(parts.contains(
            QStringLiteral("PRAGMA integrity_check('%1')").arg(QLatin1String(table))))
            << table;
    EXPECT_FALSE(DBEngine::FileCheck(sound).Result().has_value());

    // The small table's index without the entries of one value, declared whole again.
    const QString missing = dir.file("missing.kvn");
    QFile::copy(sound, missing);
    ASSERT_TRUE(RunSql(missing, "DROP INDEX b_vw; CREATE INDEX b_vw ON b (v, w) WHERE v IS NOT "
                                "'1'; PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = "
                                "'CREATE INDEX b_vw ON b (v, w)' WHERE name = 'b_vw';"));
    // The real column's index in ascending order where it is declared descending.
    const QString ascending = dir.file("ascending.kvn");
    QFile::copy(sound, ascending);
    ASSERT_TRUE(RunSql(ascending, "DROP INDEX a_r; CREATE INDEX a_r ON a (r); PRAGMA "
                                  "writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE "
                                  "INDEX a_r ON a (r DESC)' WHERE name = 'a_r';"));
    for (const QString& path : {missing, ascending}) {
        ASSERT_EQ(PageCheckVerdict(path), QStringLiteral("ok")) << qPrintable(path);
        const QString verdict = WholeCheckVerdict(path);
        ASSERT_NE(verdict, QStringLiteral("ok")) << qPrintable(path);
        const std::optional<DaoError> damage = DBEngine::FileCheck(path).Result();
        ASSERT_TRUE(damage.has_value()) << qPrintable(path);
        EXPECT_EQ(damage->description(), DaoError(DaoErr::NotADatabase, verdict).description());
    }
}

// The parts read the file on connections of their own: from the check's start to its answer
// no other program may commit, or a table and its indexes would be read from different files.
// Once the check has answered, it holds nothing.
TEST(DaoFile, ThoroughCheckKeepsWritersOutUntilItAnswers)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    {
        Database db = NewSampleDatabase(path);
        for (int i = 0; i < 50; ++i)
            AddRow(db, 17, i);
    }
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    const char* write = "UPDATE tt SET fR3 = fR3 WHERE fR3 = 1";
    {
        DBEngine::FileCheck check(path);
        EXPECT_EQ(sqlite3_exec(writer, write, nullptr, nullptr, nullptr), SQLITE_BUSY);
        EXPECT_FALSE(check.Result().has_value());
        EXPECT_EQ(sqlite3_exec(writer, write, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    sqlite3_close_v2(writer);
}

TEST(DaoFile, ThoroughCheckStoppedHalfwayLetsGoOfTheFile)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    {
        Database db = NewSampleDatabase(path);
        for (int i = 0; i < 200; ++i)
            AddRow(db, 17, i, std::string(300, 'q'));
    }
    {
        DBEngine::FileCheck check(path);
    }
    // No connection of the stopped check holds the file: it can be replaced at once.
    const QString copy = dir.file("copy.kvn");
    DBEngine::BackupDatabase(path, copy);
    EXPECT_NO_THROW(DBEngine::ReplaceDatabaseFile(copy, path));
    EXPECT_FALSE(DBEngine::CheckDatabase(path).has_value());
}

TEST(DaoFile, LockedFileGives3734AndStaysUnchanged)
{
    TempFolder dir;
    const QString path = dir.file("locked.kvn");
    {
        Database db = NewSampleDatabase(path);
        AddRow(db, 1, 1);
    }
    const QByteArray before = FileBytes(path);

    // Another connection (as another program would) holds an exclusive lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);

    EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path, true), DaoErr::Locked);
    EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path), DaoErr::Locked);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(other);
    EXPECT_EQ(FileBytes(path), before);
    Database db = DBEngine::OpenDatabase(path, true);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount(), 1);
}

TEST(DaoFile, HandlesOnOnePathShareOneConnection)
{
    TempFolder dir;
    const QString path = dir.file("shared.kvn");
    Database main = NewSampleDatabase(path);
    Database writer = DBEngine::OpenDatabase(path);
    // The same file reached through another spelling of its path.
    Database third = DBEngine::OpenDatabase(dir.path() + QStringLiteral("/./shared.kvn"));

    main.BeginTrans();
    AddRow(writer, 9, 1);
    EXPECT_EQ(third.TransactionLevel(), 1);
    EXPECT_EQ(main.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount(), 1);
    main.Rollback();
    EXPECT_EQ(main.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount(), 0);

    writer.Close();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_DAO_ERROR(writer.Execute(QStringLiteral("DELETE FROM tt")), DaoErr::ObjectClosed);
    AddRow(main, 9, 2);
    EXPECT_EQ(third.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount(), 1);

    // A read-only handle on the shared connection reads but never writes.
    Database reader = DBEngine::OpenDatabase(path, true);
    EXPECT_EQ(reader.OpenRecordset(QStringLiteral("tt")).RecordCount(), 1);
    EXPECT_DAO_ERROR(reader.Execute(QStringLiteral("DELETE FROM tt")), DaoErr::ReadOnly);
    EXPECT_FALSE(reader.OpenRecordset(QStringLiteral("tt")).Updatable());

    // A recordset keeps the file's connection after every handle closed.
    Recordset rs = main.OpenRecordset(QStringLiteral("tt"));
    main.Close();
    third.Close();
    reader.Close();
    EXPECT_EQ(rs.Value(QStringLiteral("fSec")), DbValue(9));
}

TEST(DaoFile, JournalModeKeepsOneFile)
{
    TempFolder dir;
    const QString path = dir.file("single.kvn");
    Database db = NewSampleDatabase(path);
    AddRow(db, 1, 1);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA journal_mode", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "delete");
    sqlite3_finalize(stmt);
    sqlite3_close_v2(raw);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{QStringLiteral("single.kvn")});
}

TEST(DaoFile, TestOpenRollsBackTheJournalOfACrash)
{
    TempFolder dir;
    const QString path = dir.file("crashed.kvn");
    {
        Database db = NewSampleDatabase(path);
        for (int i = 0; i < 50; ++i)
            AddRow(db, 1, i, std::string(500, 'k'));
    }
    // The state a crash in the middle of a write leaves: the file and its journal, no lock.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA cache_size=1; BEGIN; UPDATE tt SET fR3=fR3+1000;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const QString copy = dir.file("copy.kvn");
    ASSERT_TRUE(QFile::copy(path, copy));
    ASSERT_TRUE(QFile::copy(path + QStringLiteral("-journal"), copy + QStringLiteral("-journal")));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(writer);

    Database db = DBEngine::OpenDatabase(copy, true);
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral("-journal")));
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fR3 >= 1000"), dbOpenSnapshot);
    EXPECT_EQ(rs.RecordCount(), 0);
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount(), 50);
}

// A file whose writes are refused keeps every byte, through the handles open then and those
// opened after, whatever the writer; it is read as before, and takes writes again once allowed.
TEST(DaoFile, RefusedWritesLeaveTheFileAsItWasAndReadingGoesOn)
{
    TempFolder dir;
    const QString path = dir.file("refused.kvn");
    const QString archive = dir.file("archive.kvn");
    NewSampleDatabase(archive).Close();
    Database db = NewSampleDatabase(path);
    db.CreateProperty(QStringLiteral("KvnVersion"), dbText, DbValue::FromText("002.005.0017"));
    const std::int64_t kept = AddRow(db, 1, 7, "key");
    AddRow(db, 17, 8, "row");
    const QString reason = QStringLiteral("it was found damaged while it was open");
    DBEngine::RefuseWrites(path, reason);
    const QByteArray before = FileBytes(path);
    const QByteArray archiveBefore = FileBytes(archive);

    struct Case {
        const char* name;
        std::function<void(Database&)> write;
    };
    const Case cases[] = {
        {"update", [](Database& d) { d.Execute(QStringLiteral("UPDATE tt SET fR3=1")); }},
        {"delete", [](Database& d) { d.Execute(QStringLiteral("DELETE * FROM tt")); }},
        {"insert",
         [](Database& d) { d.Execute(QStringLiteral("INSERT INTO tt (fSec) VALUES (3)")); }},
        {"added row", [](Database& d) { AddRow(d, 9, 9); }},
        {"edited row",
         [kept](Database& d) {
             Recordset rs = d.OpenRecordset(QStringLiteral("tt"));
             ASSERT_TRUE(rs.FindFirst(QStringLiteral("fPK=?"), {kept}));
             rs.Edit();
             rs.SetValue(QStringLiteral("fEtx"), DbValue(ByteString("other")));
             rs.Update();
         }},
        {"deleted row",
         [](Database& d) {
             Recordset rs = d.OpenRecordset(QStringLiteral("tt"));
             rs.Delete();
         }},
        {"property",
         [](Database& d) {
             d.SetProperty(QStringLiteral("KvnVersion"), DbValue::FromText("009.000.0000"));
         }},
        {"new property",
         [](Database& d) {
             d.CreateProperty(QStringLiteral("Other"), dbText, DbValue::FromText("x"));
         }},
        {"index", [](Database& d) { d.Execute(QStringLiteral("CREATE INDEX fT1 ON tt (fT1)")); }},
        {"rows copied out and deleted in one transaction",
         [&archive](Database& d) {
             TransactionGuard transaction(d);
             d.Execute(QStringLiteral("INSERT INTO tt IN ? SELECT * FROM tt WHERE fSec=17"),
                       {DbValue(ByteString(archive.toUtf8().toStdString()))});
             d.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=17"));
             transaction.Commit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The open handle, and one opened meanwhile through another spelling of the path.
        for (Database* handle : {&db, static_cast<Database*>(nullptr)}) {
            Database other;
            if (!handle) {
                other = DBEngine::OpenDatabase(dir.path() + QStringLiteral("/./refused.kvn"));
                handle = &other;
            }
            try {
                c.write(*handle);
                ADD_FAILURE() << "written";
            } catch (const DaoError& e) {
                EXPECT_EQ(e.number(), DaoErr::WritesRefused) << e.what();
                EXPECT_TRUE(e.description().contains(reason)) << e.what();
            }
            EXPECT_EQ(FileBytes(path), before);
            EXPECT_EQ(FileBytes(archive), archiveBefore);
            EXPECT_EQ(handle->TransactionLevel(), 0);
        }
    }
    EXPECT_EQ(db.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount(), 2);

    // A connection opened after every handle had closed refuses as well.
    db.Close();
    {
        Database again = DBEngine::OpenDatabase(path);
        EXPECT_DAO_ERROR(AddRow(again, 9, 9), DaoErr::WritesRefused);
        EXPECT_EQ(again.GetProperty(QStringLiteral("KvnVersion")).AsText(),
                  QStringLiteral("002.005.0017"));
    }
    EXPECT_EQ(FileBytes(path), before);

    DBEngine::AllowWrites(path);
    Database writer = DBEngine::OpenDatabase(path);
    AddRow(writer, 9, 9);
    EXPECT_EQ(writer.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount(), 3);
}

// The comparison of a table's indexes with the table through an open handle: it agrees on a
// sound file, the handle's own rows not yet committed included, and finds the indexes another
// connection set at odds with the table while the handle was open. It writes nothing.
TEST(DaoFile, IndexCheckOfAnOpenFileFindsIndexesAtOddsWithTheTable)
{
    TempFolder dir;
    const QString path = dir.file("open.kvn");
    Database db = NewSampleDatabase(path);
    for (int i = 0; i < 50; ++i)
        AddRow(db, 17, 1000 + i);
    EXPECT_FALSE(db.CheckIndexes(QStringLiteral("tt")).has_value());
    db.BeginTrans();
    AddRow(db, 3, 7);
    EXPECT_FALSE(db.CheckIndexes(QStringLiteral("tt")).has_value());
    db.Rollback();

    const int version = PragmaVerdict(path, "PRAGMA schema_version").toInt();
    ASSERT_TRUE(RunSql(path, "PRAGMA writable_schema=ON; CREATE TEMP TABLE roots AS SELECT name, "
                             "rootpage FROM sqlite_schema WHERE name IN ('fSec', 'fR3'); UPDATE "
                             "sqlite_master SET rootpage = (SELECT rootpage FROM roots WHERE "
                             "roots.name <> sqlite_master.name) WHERE name IN ('fSec', 'fR3');"));
    // The open connection reads the schema again, as after any change of it.
    ASSERT_TRUE(RunSql(path, ("PRAGMA schema_version=" + std::to_string(version + 1)).c_str()));
    const QByteArray before = FileBytes(path);
    const std::optional<DaoError> damage = db.CheckIndexes(QStringLiteral("tt"));
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(damage->number(), DaoErr::NotADatabase);
    EXPECT_TRUE(damage->description().contains(QStringLiteral("index"))) << damage->what();
    EXPECT_EQ(FileBytes(path), before);
}
