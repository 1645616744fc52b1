// Journals beside a database file at its first open: the journal of a write of the file itself,
// cut off by a crash, is played back; any other is kept aside and never played into the file.
#include "DaoFixture.h"
#include "platform/Dao.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

constexpr int kPageSize = 4096;

// A file of the sample table with rows of text large enough to fill some pages.
void MakeFile(const QString& path, int rows, int firstR3 = 0)
{
    Database db = NewSampleDatabase(path);
    TransactionGuard transaction(db);
    for (int i = 0; i < rows; ++i)
        AddRow(db, 1, firstR3 + i, std::string(700, static_cast<char>('a' + i % 26)));
    transaction.Commit();
}

void RawExec(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

// The file and its journal as a crash in the middle of the write leaves them, under another
// name: the write runs with a cache of one page, so that its pages reach the file before the
// end, and the pair is copied while the write is still going on.
void CrashInTheMiddleOf(const QString& path, const char* write, const QString& crashed)
{
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "PRAGMA cache_size=1; BEGIN;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, write, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(writer);
    QFile::remove(crashed);
    QFile::remove(crashed + QStringLiteral("-journal"));
    ASSERT_TRUE(QFile::copy(path, crashed));
    ASSERT_TRUE(
        QFile::copy(path + QStringLiteral("-journal"), crashed + QStringLiteral("-journal")));
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(writer);
}

// A journal header as the engine writes it, with no page records.
QByteArray JournalHeader(quint32 startPages, quint32 pageSize, quint32 records = 0)
{
    QByteArray header(512, '\0');
    const unsigned char magic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::memcpy(header.data(), magic, 8);
    auto put = [&](int at, quint32 value) { qToBigEndian(value, header.data() + at); };
    put(8, records);
    put(12, 0x5eed1234); // the checksum's starting value
    put(16, startPages);
    put(20, 512);
    put(24, pageSize);
    return header;
}

// The files this program left sound, as the layer that remembers them tells the engine, for the
// object's life.
class SoundFilesKnown {
public:
    SoundFilesKnown()
    {
        DBEngine::SetSoundFileWitness([this](const QString&, const FileFingerprint& fingerprint) {
            return std::find(known.begin(), known.end(), fingerprint) != known.end();
        });
    }
    ~SoundFilesKnown() { DBEngine::SetSoundFileWitness({}); }
    std::vector<FileFingerprint> known;
};

std::int64_t Rows(const QString& path, const QString& where = QStringLiteral("fSec=1"))
{
    Database db = DBEngine::OpenDatabase(path, true);
    return db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE ") + where, dbOpenSnapshot)
        .RecordCount();
}

} // namespace

// The writes of the file's own that a crash cuts off: one that changes rows in place (its first
// page untouched until the end) and one that adds pages. The open rolls each back to the file
// as it was before, byte for byte.
TEST(DaoJournal, TheJournalOfACrashOfTheFilesOwnWriteIsPlayedBack)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    MakeFile(path, 120);
    const QByteArray before = FileBytes(path);
    // The file was left sound before the write that crashed; the write changed it since.
    SoundFilesKnown sound;
    sound.known.push_back(DBEngine::FingerprintFile(path));
    const struct {
        const char* name;
        const char* write;
    } writes[] = {
        {"rows changed in place", "UPDATE tt SET fR3 = fR3 + 1000, fEtx = randomblob(700);"},
        {"rows added",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
         "INSERT INTO tt (fPK, fSec, fR3, fEtx) SELECT 100000 + i, 1, 5000 + i, randomblob(900) "
         "FROM n;"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        const QString crashed = dir.file("crashed.kvn");
        CrashInTheMiddleOf(path, w.write, crashed);
        ASSERT_NE(FileBytes(crashed), before) << "the write reached the file before the crash";

        EXPECT_EQ(Rows(crashed, QStringLiteral("fR3 >= 1000")), 0);
        EXPECT_EQ(Rows(crashed), 120);
        EXPECT_FALSE(QFileInfo::exists(crashed + QStringLiteral("-journal")));
        EXPECT_FALSE(QFileInfo::exists(crashed + QStringLiteral("-journal.foreign")));
        EXPECT_FALSE(DBEngine::TakeJournalSetAside(crashed).has_value());
        EXPECT_EQ(FileBytes(crashed), before);
    }
}

// Journals that are not the file's own: each is kept aside whole, told of once with where it is
// kept, and the file opens as it is, keeping every byte. (A journal with nothing but a header for
// an empty file used to cut the file to nothing.)
TEST(DaoJournal, AJournalThatIsNotTheFilesOwnIsKeptAsideAndNeverPlayedBack)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    const QString other = dir.file("other.kvn");
    const QString crashedOther = dir.file("crashed-other.kvn");
    const QString earlier = dir.file("earlier.kvn");
    MakeFile(path, 60);
    const qint64 pages = QFileInfo(path).size() / kPageSize;
    MakeFile(other, 40, 300);
    CrashInTheMiddleOf(other, "UPDATE tt SET fEtx = randomblob(800), fR3 = fR3 + 7;", crashedOther);
    // A journal of this very file from a write cut off long ago, since followed by others.
    CrashInTheMiddleOf(path, "UPDATE tt SET fEtx = randomblob(700);", earlier);
    // Writes since that change every page the journal holds, each row keeping its size.
    RawExec(path, "UPDATE tt SET fEtx = randomblob(700);");
    const QByteArray good = FileBytes(path);
    // As this program left the file at its last sound close: no write of it has reached the
    // file since, so no journal of the program's can change it.
    SoundFilesKnown sound;
    sound.known.push_back(DBEngine::FingerprintFile(path));

    const QString journal = path + QStringLiteral("-journal");
    const QString wal = path + QStringLiteral("-wal");
    const struct {
        const char* name;
        QString leftover;
        std::function<QByteArray()> bytes;
    } cases[] = {
        {"a header that would cut the file to nothing", journal,
         [] { return JournalHeader(0, kPageSize); }},
        {"pages of another size", journal,
         [&] { return JournalHeader(static_cast<quint32>(pages), 1024); }},
        {"a journal for a larger file", journal,
         [&] { return JournalHeader(static_cast<quint32>(pages + 8), kPageSize); }},
        {"the journal of another file's crash", journal,
         [&] { return FileBytes(crashedOther + QStringLiteral("-journal")); }},
        {"a journal of this file from an earlier write", journal,
         [&] { return FileBytes(earlier + QStringLiteral("-journal")); }},
        {"a write-ahead log", wal,
         [&] {
             const QString logged = dir.file("logged.kvn");
             MakeFile(logged, 5);
             sqlite3* db = nullptr;
             sqlite3_open_v2(logged.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
             sqlite3_exec(db,
                          "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                          "UPDATE tt SET fR3 = 99;",
                          nullptr, nullptr, nullptr);
             const QByteArray log = FileBytes(logged + QStringLiteral("-wal"));
             sqlite3_close_v2(db);
             return log;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray leftover = c.bytes();
        ASSERT_GT(leftover.size(), 0);
        WriteFile(c.leftover, leftover);
        const QString kept = c.leftover + QStringLiteral(".foreign");

        // The file opens as it is, the journal kept beside it, never played back.
        DBEngine::OpenDatabase(path, true).Close();
        EXPECT_EQ(FileBytes(path), good);
        EXPECT_FALSE(QFileInfo::exists(c.leftover));
        EXPECT_EQ(FileBytes(kept), leftover);
        const std::optional<QString> told = DBEngine::TakeJournalSetAside(path);
        EXPECT_TRUE(told && told->contains(kept));
        EXPECT_FALSE(DBEngine::TakeJournalSetAside(path).has_value()) << "told once";

        EXPECT_EQ(Rows(path), 60);
        EXPECT_EQ(FileBytes(path), good);
        QFile::remove(kept);
        QFile::remove(c.leftover);
        WriteFile(path, good);
    }
}

// A journal beside the file while a connection writes is that write's own, whoever holds it:
// the engine's first open of the file leaves it, and the write still commits.
TEST(DaoJournal, TheJournalOfAWriteStillGoingOnIsLeftAlone)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    MakeFile(path, 20);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &writer, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN; UPDATE tt SET fR3 = 4242 WHERE fR3 = 3;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    const QString journal = path + QStringLiteral("-journal");
    ASSERT_TRUE(QFileInfo::exists(journal));

    EXPECT_EQ(Rows(path), 20);
    EXPECT_FALSE(DBEngine::CheckDatabase(path).has_value());
    EXPECT_TRUE(QFileInfo::exists(journal));
    EXPECT_FALSE(QFileInfo::exists(journal + QStringLiteral(".foreign")));
    EXPECT_EQ(sqlite3_exec(writer, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(writer);
    EXPECT_EQ(Rows(path, QStringLiteral("fR3 = 4242")), 1);
}
