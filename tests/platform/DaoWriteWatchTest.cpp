// The watch on a file while it is open: the file's bytes vouched for at the end only when each is
// what the first read found or what this program wrote since.
#include "DaoFixture.h"

#include <QFileInfo>
#include <functional>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

// A file of many pages, with a row whose value can be found in the bytes.
void MakeFile(const QString& path)
{
    Database db = NewSampleDatabase(path);
    db.BeginTrans();
    for (int i = 0; i < 60; ++i)
        AddRow(db, 17, i, ByteString(3000, static_cast<char>('a' + i % 26)));
    AddRow(db, 12, 999, ByteString(600, 'Q'));
    db.CommitTrans();
}

// Changes one byte in place, as a sync tool or the disk would, without the engine.
void ChangeByteOnDisk(const QString& path, qsizetype at)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(at));
    char byte = 0;
    ASSERT_TRUE(file.getChar(&byte));
    ASSERT_TRUE(file.seek(at));
    ASSERT_TRUE(file.putChar(static_cast<char>(byte ^ 1)));
}

// Another program writing through the engine: a connection that bypasses this program's file
// layer, as one in another process does.
void OtherProgramUpdates(const QString& path)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, "unix"),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE tt SET fR3=fR3+1 WHERE fSec=12", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close_v2(other);
}

} // namespace

// The session's own writes, of any kind, keep the file vouched for; a byte that anything else
// changed, in place or through the engine, or bytes added to the file, never are.
TEST(DaoWriteWatch, OnlyBytesThisProgramWroteAreVouchedFor)
{
    struct Case {
        const char* name;
        // Runs while the file is open and watched.
        std::function<void(Database& db, const QString& path)> meanwhile;
        bool vouched;
    };
    const auto ourWrites = [](Database& db, const QString&) {
        db.BeginTrans();
        for (int i = 0; i < 40; ++i)
            AddRow(db, 15, i, ByteString(2500, 'n'));
        db.CommitTrans();
        db.Execute(QStringLiteral("UPDATE tt SET fR3=fR3+1 WHERE fSec=17"));
        db.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=15 AND fR3<20"));
    };
    const Case cases[] = {
        {"nothing written", [](Database&, const QString&) {}, true},
        {"rows added, changed and deleted", ourWrites, true},
        {"the file compacted in place by this program",
         [&](Database& db, const QString& path) {
             ourWrites(db, path);
             db.Execute(QStringLiteral("VACUUM"));
         },
         true},
        {"a byte of an untouched row changed on the disk",
         [](Database& db, const QString& path) {
             db.Execute(QStringLiteral("UPDATE tt SET fR3=1 WHERE fSec=17 AND fR3=0"));
             const qsizetype at = FileBytes(path).indexOf(QByteArray(600, 'Q'));
             ASSERT_GT(at, 0);
             ChangeByteOnDisk(path, at + 300);
         },
         false},
        {"a row changed by another program",
         [](Database&, const QString& path) { OtherProgramUpdates(path); }, false},
        {"bytes added to the file",
         [](Database&, const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write(QByteArray(4096, '\0'));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        const QString path = dir.file("data.kvn");
        MakeFile(path);
        {
            Database db = DBEngine::OpenDatabase(path);
            db.BeginTrans();
            db.CopyFileTo(dir.file("data.kvn.bak"), true);
            db.CommitTrans();
            c.meanwhile(db, path);
        }
        const std::optional<FileFingerprint> vouched = DBEngine::EndWatch(path);
        EXPECT_EQ(vouched.has_value(), c.vouched);
        if (vouched) {
            EXPECT_EQ(*vouched, DBEngine::FingerprintFile(path));
        }
        EXPECT_FALSE(DBEngine::EndWatch(path)) << "the watch ended";
    }
}

// A watch begins with a read of the whole file, by its fingerprint too, and follows the file
// whatever name reaches it; without one nothing is vouched for, and a dropped one is gone.
TEST(DaoWriteWatch, AWatchBeginsWithAWholeReadAndEndsOnce)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    MakeFile(path);
    EXPECT_FALSE(DBEngine::EndWatch(path)) << "no watch was on";

    const FileFingerprint before = DBEngine::FingerprintFile(path, true);
    const QString link = dir.file("link.kvn");
    ASSERT_TRUE(QFile::link(path, link));
    {
        Database db = DBEngine::OpenDatabase(link);
        AddRow(db, 14, 1, ByteString(5000, 'm'));
    }
    const std::optional<FileFingerprint> after = DBEngine::EndWatch(path);
    ASSERT_TRUE(after);
    EXPECT_NE(*after, before);
    EXPECT_EQ(*after, DBEngine::FingerprintFile(path));

    DBEngine::FingerprintFile(path, true);
    DBEngine::DropWatch(path);
    EXPECT_FALSE(DBEngine::EndWatch(path));
}
