// Compacting and repairing database files.
#include "DaoFixture.h"

#include <QDir>
#include <QFileInfo>
#include <set>
#include <sqlite3.h>
#include <string>

using namespace kv;
using namespace kvtest;

namespace {

// A closed file with rows of about 300 bytes each; returns their keys.
std::set<std::int64_t> MakeMaintenanceFile(const QString& path, int rows)
{
    std::set<std::int64_t> keys;
    // The database closes when this variable goes out of scope at the return, so callers get a
    // file they can compact, repair or read as bytes at once.
    Database db = NewSampleDatabase(path);
    db.CreateProperty(QStringLiteral("KvnVersion"), dbText, "002.005.0017");
    db.BeginTrans();
    // The row number goes into fR3 and picks the letter of the text: row 27 gets 300 times 'B',
    // since 27 % 26 is 1. KeysOf works the letter out again from fR3, so a row that comes back
    // with another row's text is noticed.
    for (int i = 0; i < rows; ++i)
        keys.insert(AddRow(db, 17, i, std::string(300, static_cast<char>('A' + i % 26))));
    db.CommitTrans();
    return keys;
}

// Reads every row of tt and checks its text on the way, so each caller tests the contents along
// with the keys. The check is an EXPECT because an ASSERT cannot be used in a function that
// returns a value.
std::set<std::int64_t> KeysOf(const QString& path)
{
    std::set<std::int64_t> keys;
    Database db = DBEngine::OpenDatabase(path, true);
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT fPK, fR3, fEtx FROM tt"), dbOpenSnapshot);
    for (; !rs.Eof(); rs.MoveNext()) {
        const std::int64_t r3 = rs.Value(QStringLiteral("fR3")).integer();
        EXPECT_EQ(rs.Value(QStringLiteral("fEtx")),
                  DbValue(std::string(300, static_cast<char>('A' + r3 % 26))));
        keys.insert(rs.Value(QStringLiteral("fPK")).integer());
    }
    return keys;
}

// Sorted by name, so expected lists must be in name order too. A working file or a copy left
// beside the database shows up as an extra name, unless it is hidden.
QStringList MaintenanceFilesIn(const TempFolder& dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

} // namespace

TEST(DaoCompact, InPlaceKeepsEveryRowAndShrinksTheFile)
{
    TempFolder dir;
    const QString path = dir.file("c.kvn");
    const auto keys = MakeMaintenanceFile(path, 2000);
    {
        // The block closes the database again before the file is measured and compacted, as
        // compacting refuses a file that is open.
        Database db = DBEngine::OpenDatabase(path);
        db.Execute(QStringLiteral("DELETE * FROM tt WHERE fR3 >= 200"));
    }
    // Taken after the delete, so the shrinking has to come from compacting. 200 of 2000 rows are
    // left, a tenth, which leaves slack under the limit of a quarter.
    const qint64 before = QFileInfo(path).size();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    // Read back rather than compared with the two flags set above, because on Unix Qt also reports
    // the flags of the current user.
    const QFile::Permissions permissions = QFile::permissions(path);

    DBEngine::CompactDatabase(path);
    EXPECT_LT(QFileInfo(path).size(), before / 4);
    EXPECT_EQ(QFile::permissions(path), permissions);
    EXPECT_EQ(KeysOf(path).size(), 200u);
    // Stays open to the end of the test; the refusal checked last depends on it.
    Database db = DBEngine::OpenDatabase(path);
    EXPECT_EQ(db.GetProperty(QStringLiteral("KvnVersion")), DbValue("002.005.0017"));
    EXPECT_EQ(db.GetTableDef(QStringLiteral("tt")).Indexes().size(), 3u);
    EXPECT_EQ(MaintenanceFilesIn(dir), QStringList{QStringLiteral("c.kvn")});

    // Refused while the file is open in the program.
    EXPECT_DAO_ERROR(DBEngine::CompactDatabase(path), DaoErr::FileInUse);
}

TEST(DaoCompact, FailuresLeaveTheOriginal)
{
    TempFolder dir;
    const QString path = dir.file("c.kvn");
    MakeMaintenanceFile(path, 50);
    const QByteArray original = FileBytes(path);

    // To another name: a taken destination is refused.
    WriteFile(dir.file("taken.kvn"), "keep me");
    EXPECT_DAO_ERROR(DBEngine::CompactDatabase(path, dir.file("taken.kvn")),
                     DaoErr::DatabaseExists);
    EXPECT_EQ(FileBytes(dir.file("taken.kvn")), QByteArray("keep me"));
    // With a free destination the result goes there, and the source must stay the same byte for
    // byte, unlike when compacting in place.
    DBEngine::CompactDatabase(path, dir.file("copy.kvn"));
    EXPECT_EQ(KeysOf(dir.file("copy.kvn")).size(), 50u);
    EXPECT_EQ(FileBytes(path), original);

    // A file that is no database, or a damaged one, is not compacted, and nothing is left over.
    const QString text = dir.file("text.kvn");
    WriteFile(text, QByteArray(5000, 'q'));
    EXPECT_DAO_ERROR(DBEngine::CompactDatabase(text), DaoErr::NotADatabase);
    EXPECT_EQ(FileBytes(text), QByteArray(5000, 'q'));
    const QString cut = dir.file("cut.kvn");
    // The start of the file still reads as SQLite's, but half of the content is gone. This is the
    // damaged case, where the text file above is the one that was never a database; both give the
    // same error.
    WriteFile(cut, original.left(original.size() / 2));
    EXPECT_DAO_ERROR(DBEngine::CompactDatabase(cut), DaoErr::NotADatabase);
    EXPECT_EQ(FileBytes(cut), original.left(original.size() / 2));
    EXPECT_EQ(
        MaintenanceFilesIn(dir),
        (QStringList{QStringLiteral("c.kvn"), QStringLiteral("copy.kvn"), QStringLiteral("cut.kvn"),
                     QStringLiteral("taken.kvn"), QStringLiteral("text.kvn")}));
    EXPECT_DAO_ERROR(DBEngine::CompactDatabase(dir.file("missing.kvn")), DaoErr::FileNotFound);
}

TEST(DaoRepair, HealthyFileIsLeftAlone)
{
    TempFolder dir;
    const QString path = dir.file("ok.kvn");
    MakeMaintenanceFile(path, 100);
    // Comparing the bytes, not just the rows, shows that a healthy file is not even rewritten; the
    // folder list below shows that no damaged copy is made either.
    const QByteArray before = FileBytes(path);
    const auto result = DBEngine::RepairDatabase(path);
    EXPECT_FALSE(result.WasDamaged);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(MaintenanceFilesIn(dir), QStringList{QStringLiteral("ok.kvn")});
}

TEST(DaoRepair, DamagedAndTruncatedFilesAreRecovered)
{
    TempFolder dir;
    const QString source = dir.file("source.kvn");
    const auto keys = MakeMaintenanceFile(source, 3000);
    const QByteArray healthy = FileBytes(source);
    // Counts pages of 4096 bytes. The texts alone take 3000 * 300 = 900000 bytes, about 220 pages,
    // so the file passes the check for more than 200 and one bad page is a small part of it.
    const int pages = static_cast<int>(healthy.size() / 4096);
    ASSERT_GT(pages, 200);

    // Overwrites exactly one page in the middle: with 240 pages it starts at 120 * 4096 = 491520.
    // The pattern begins 7, 138, 13, and 7 is no valid type for a b-tree page in SQLite.
    QByteArray garbled = healthy;
    for (int i = 0; i < 4096; ++i)
        garbled[pages / 2 * 4096 + i] = static_cast<char>((i * 131 + 7) & 0xff);
    // Shares are of 3000 rows: 0.95 asks for 2850 back, 0.5 for 1500. A page holds at most 13 of
    // these texts, so one lost page of rows stays well within the first. The cut multiplies by
    // 4096 last, so it falls on a page boundary.
    const struct {
        const char* name;
        QByteArray bytes;
        double share; // of the rows that must come back
    } cases[] = {
        {"one page garbled", garbled, 0.95},
        {"last quarter cut off", healthy.left(pages * 3 / 4 * 4096), 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The first four characters give each case its own file, "one .kvn" (with the space) and
        // "last.kvn". Nothing is removed between the rounds, so the damaged copies must not share
        // a name.
        const QString path = dir.file(QStringLiteral("%1.kvn").arg(QLatin1String(c.name).left(4)));
        WriteFile(path, c.bytes);
        EXPECT_DAO_ERROR(DBEngine::OpenDatabase(path, true), DaoErr::NotADatabase);

        const auto result = DBEngine::RepairDatabase(path);
        EXPECT_TRUE(result.WasDamaged);
        EXPECT_EQ(result.DamagedCopy, path + QStringLiteral(".damaged"));
        EXPECT_EQ(FileBytes(result.DamagedCopy), c.bytes)
            << "the damaged original is kept as it was";
        EXPECT_NO_THROW(DBEngine::OpenDatabase(path, true));

        const auto back = KeysOf(path);
        // Every row counts, the one of the property table too.
        EXPECT_EQ(static_cast<std::int64_t>(back.size()) + 1, result.RowsRecovered);
        EXPECT_GE(static_cast<double>(back.size()), c.share * static_cast<double>(keys.size()));
        // Fewer rows may come back, but none that was never there: garbled bytes must not turn
        // into rows with made-up keys.
        for (std::int64_t k : back)
            EXPECT_TRUE(keys.count(k));
        Database db = DBEngine::OpenDatabase(path);
        EXPECT_EQ(db.GetTableDef(QStringLiteral("tt")).Indexes().size(), 3u);
        // The repaired table still holds its limits and hands out keys.
        EXPECT_DAO_ERROR(db.Execute(QStringLiteral("UPDATE tt SET fSec=300")), DaoErr::Overflow);
        AddRow(db, 1, 1);
        // Needed before the second repair, which would otherwise be refused because the file is in
        // use.
        db.Close();

        // A second repair finds nothing to do and keeps the first damaged copy.
        EXPECT_FALSE(DBEngine::RepairDatabase(path).WasDamaged);
        EXPECT_EQ(FileBytes(result.DamagedCopy), c.bytes);
    }
}

TEST(DaoRepair, WhatCannotBeRepairedStaysAsItIs)
{
    TempFolder dir;
    const QString text = dir.file("text.kvn");
    WriteFile(text, QByteArray("not a database at all, just some words in a file"));
    EXPECT_DAO_ERROR(DBEngine::RepairDatabase(text), DaoErr::NotADatabase);
    EXPECT_EQ(FileBytes(text), QByteArray("not a database at all, just some words in a file"));

    const QString empty = dir.file("empty.kvn");
    // SQLite itself opens a file of no bytes as a new, empty database, so the repair has to refuse
    // this one rather than report it as healthy.
    WriteFile(empty, QByteArray());
    EXPECT_DAO_ERROR(DBEngine::RepairDatabase(empty), DaoErr::NotADatabase);
    EXPECT_EQ(MaintenanceFilesIn(dir),
              (QStringList{QStringLiteral("empty.kvn"), QStringLiteral("text.kvn")}));

    const QString open = dir.file("open.kvn");
    MakeMaintenanceFile(open, 5);
    // Held open while the repair is tried; closing it earlier would take away the reason for the
    // refusal.
    Database db = DBEngine::OpenDatabase(open);
    EXPECT_DAO_ERROR(DBEngine::RepairDatabase(open), DaoErr::FileInUse);
}

// Damage to the file's header or length: the repair either refuses as damage, finds nothing its
// check calls damage, or keeps what the table still gives; it never puts a file without the table
// in the damaged one's place (the layer above judges whether what it kept is enough).
TEST(DaoRepair, DamageToTheHeaderNeverLeavesAFileWithoutItsTable)
{
    TempFolder dir;
    const QString source = dir.file("source.kvn");
    const auto keys = MakeMaintenanceFile(source, 60);
    const QByteArray healthy = FileBytes(source);
    // Each call changes one byte in a fresh copy of the healthy file, so the cases do not add up.
    const auto header = [&](int at, char value) {
        QByteArray bytes = healthy;
        bytes[at] = value;
        return bytes;
    };
    // Numbers in the header are big-endian. 0x20 at byte 16 turns a page size of 0x1000 (4096)
    // into 0x2000 (8192). Byte 59 is the low byte of the encoding, where 2 is UTF-16 and 7 is
    // nothing. The first page's own header starts at byte 100, and 0x7f at byte 103 claims at
    // least 0x7f00 = 32512 cells, far more than a page can hold.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut to 512 bytes", healthy.left(512)},
        {"page size at byte 16", header(16, 0x20)},
        {"text encoding 2 (bytes 56 to 59)", header(59, 2)},
        {"text encoding 7 (bytes 56 to 59)", header(59, 7)},
        {"cell count of the first page at byte 103", header(103, 0x7f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("damaged.kvn");
        WriteFile(path, c.bytes);
        try {
            const auto result = DBEngine::RepairDatabase(path);
            // When no damage is reported only the bytes are compared; the rows are not read, as
            // the file may still be unusable to the layer above.
            if (!result.WasDamaged) {
                EXPECT_EQ(FileBytes(path), c.bytes);
            } else {
                EXPECT_EQ(FileBytes(result.DamagedCopy), c.bytes);
                // Reading back happens inside the try: if the repaired file had no table, the
                // error would land in the catch below, whose checks expect the file as it was
                // before the repair.
                const auto back = KeysOf(path);
                EXPECT_FALSE(back.empty());
                for (std::int64_t k : back)
                    EXPECT_TRUE(keys.count(k));
            }
        } catch (const DaoError& e) {
            EXPECT_EQ(e.number(), DaoErr::NotADatabase) << e.what();
            EXPECT_EQ(FileBytes(path), c.bytes);
            EXPECT_EQ(MaintenanceFilesIn(dir),
                      (QStringList{QStringLiteral("damaged.kvn"), QStringLiteral("source.kvn")}));
        }
        // Every case uses the same name, so the file and any damaged copy must go before the next
        // round, or its folder list would show them.
        for (const QString& name : MaintenanceFilesIn(dir))
            if (name != QLatin1String("source.kvn"))
                QFile::remove(dir.file(name));
    }
}

// A table list whose every table is lost to the damage: the repair refuses, and the file stays.
TEST(DaoRepair, AFileWhoseTablesAreAllLostStaysAsItIs)
{
    TempFolder dir;
    const QString path = dir.file("damaged.kvn");
    MakeMaintenanceFile(path, 20);
    {
        // Plain SQLite is used because writable_schema lets the table list itself be edited. The
        // rows keep the type 'table' but carry the text of a view, and root page 9999 lies far
        // past the end of a file of 20 rows.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        // Every table's definition made one the repair does not compile, and the file damaged.
        EXPECT_EQ(sqlite3_exec(raw,
                               "PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql='CREATE "
                               "VIEW x AS SELECT 1' WHERE type='table'; UPDATE sqlite_schema SET "
                               "rootpage=9999 WHERE type='index';",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close_v2(raw);
    }
    // Read after the edit and the close, so the file is compared with its damaged state, not with
    // the one first made.
    const QByteArray damaged = FileBytes(path);
    EXPECT_DAO_ERROR(DBEngine::RepairDatabase(path), DaoErr::NotADatabase);
    EXPECT_EQ(FileBytes(path), damaged);
    EXPECT_EQ(MaintenanceFilesIn(dir), QStringList{QStringLiteral("damaged.kvn")});
}

// A row of the table list without a type or a name, as damage leaves it (here the row of an
// index): the repair reads past it and keeps every row of the table.
TEST(DaoRepair, ATableListRowWithoutATypeOrNameIsRepairedKeepingEveryRow)
{
    TempFolder dir;
    const QString source = dir.file("source.kvn");
    const auto keys = MakeMaintenanceFile(source, 40);
    for (const char* column : {"type", "name", "tbl_name"}) {
        SCOPED_TRACE(column);
        const QString path = dir.file("damaged.kvn");
        // QFile::copy does not overwrite, so the file of the round before has to go first; in the
        // first round there is nothing to remove.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(source, path));
        {
            sqlite3* raw = nullptr;
            ASSERT_EQ(
                sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr),
                SQLITE_OK);
            // A column name cannot be bound as a parameter, so it is joined into the text, giving
            // for example SET type=NULL WHERE name='fR3'.
            const std::string sql = std::string("PRAGMA writable_schema=ON; UPDATE sqlite_schema "
                                                "SET ") +
                                    column + "=NULL WHERE name='fR3';";
            EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close_v2(raw);
        }
        // Caught here so that a refused repair counts as a failure for this column and the
        // remaining columns are still tried.
        try {
            const auto result = DBEngine::RepairDatabase(path);
            EXPECT_TRUE(result.WasDamaged);
            EXPECT_EQ(KeysOf(path), keys);
        } catch (const DaoError& e) {
            ADD_FAILURE() << e.what();
        }
        // Clears the copy this round kept, so that the next one starts without it.
        QFile::remove(path + QStringLiteral(".damaged"));
    }
}
