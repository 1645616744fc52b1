/*
 * Checks reopening a database without a new login, compacting and repairing its file, and the
 * steps of a restore: working out the target path, checking the restored file and putting it in
 * place. Reopening relies on Session(): a HeldPassphrase has to be taken while the database is
 * open, because CloseDatabase wipes the key material. The file operations are judged by their
 * return code and by comparing rows or whole files before and after. A refused or failed operation
 * has to leave the bytes as they were, and a file that gets replaced must stay on disk under
 * another name.
 */
#include "storage/DatabaseMaintenance.h"

#include "DamagedFiles.h"
#include "KeyedDatabaseFixture.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseOpening.h"
#include "storage/FieldCodec.h"
#include "storage/Users.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>
#include <vector>

using namespace kv;
using namespace kvtest;

namespace {

using DatabaseMaintenanceTest = KeyedDatabaseTest;

// Every row of tt as (fPK, fSec, fEtx), in key order: what a restore or a compaction must keep.
std::vector<std::tuple<std::int64_t, std::int64_t, ByteString>> Rows(const QString& path)
{
    // The result is compared as a whole, so a lost row, a changed key or a single different byte
    // in fEtx makes the test fail.
    Database db = DBEngine::OpenDatabase(path, true);
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fPK, fSec, fEtx FROM tt ORDER BY fPK"),
                                    dbOpenSnapshot);
    std::vector<std::tuple<std::int64_t, std::int64_t, ByteString>> rows;
    for (; !rs.Eof(); rs.MoveNext())
        rows.emplace_back(rs.Value("fPK").AsInteger(), rs.Value("fSec").AsInteger(),
                          rs.Value("fEtx").AsBytes());
    return rows;
}

// The rows get fSec 14, which the repair's message counts as Memo. The file size follows from
// count and fill: 300 rows of 2000 bytes are about 600000 bytes of payload. The fill letter runs
// from a to z and starts again.
void AddMemoRows(const QString& path, int count, int fill = 200)
{
    Database db = DBEngine::OpenDatabase(path);
    // One transaction around the loop spares a commit for every row.
    TransactionGuard transaction(db);
    for (int i = 0; i < count; ++i)
        db.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (14, 0, ?)"),
                   {ByteString(static_cast<std::size_t>(fill), static_cast<char>('a' + i % 26))});
    transaction.Commit();
    db.Close();
}

// ASSERT_TRUE needs a function that returns void. If it fails it leaves only this helper, and the
// calling test goes on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

TEST_F(DatabaseMaintenanceTest, ReopenWithHeldPassphraseSetsTheOpenStateAndCloseWipesAgain)
{
    NewFile();
    ASSERT_EQ(AfterDatabaseOpen(), 0);
    ASSERT_TRUE(Session().DatabaseOpen);

    // Has to come before CloseDatabase, which wipes what it takes its copy from.
    const HeldPassphrase held;
    ASSERT_TRUE(held.Held());
    CloseDatabase();
    ASSERT_FALSE(MasterKeyLoaded());
    ASSERT_FALSE(Session().DatabaseOpen);

    EXPECT_EQ(ReopenDatabase(held), 0);
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_TRUE(MasterKeyLoaded());
    EXPECT_TRUE(Session().CurrentDatabase.IsOpen());
    EXPECT_TRUE(shell.dialogs.empty()) << "no new login";
    EXPECT_TRUE(shell.enabled[DatabaseControl::mnuToolsBackup]);

    // The second close checks that a reopened database is wiped just like one opened by a login.
    CloseDatabase();
    EXPECT_FALSE(MasterKeyLoaded());
    EXPECT_FALSE(Session().DatabaseOpen);
}

TEST_F(DatabaseMaintenanceTest, NothingHeldWithoutAnOpenDatabase)
{
    NewFile();
    // AfterDatabaseOpen was not called, so there is no open database to take a passphrase from,
    // and reopening must fail without changing the open state.
    const HeldPassphrase held; // created, never opened
    EXPECT_FALSE(held.Held());
    EXPECT_NE(ReopenDatabase(held), 0);
    EXPECT_FALSE(Session().DatabaseOpen);
}

TEST_F(DatabaseMaintenanceTest, ReopenOfAFileTheHeldPassphraseDoesNotOpenFailsAndWipes)
{
    // The two files have different passphrases. The session is reset between them so that the
    // passphrase held later is the one of the second file.
    const QString other = folder.file(QStringLiteral("other.kvn"));
    ASSERT_EQ(CreateKeyedDatabase(other, QStringLiteral("Another passphrase 1")), 0);
    ResetStorageSession();
    NewFile();
    ASSERT_EQ(AfterDatabaseOpen(), 0);
    const HeldPassphrase held;
    CloseDatabase();

    // ReopenDatabase goes by the session's path, so the held passphrase now meets a file it does
    // not fit. The failed attempt must leave neither the key nor the hash behind.
    Session().DbPath = other;
    EXPECT_EQ(ReopenDatabase(held), WrongPassphraseCode);
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_FALSE(MasterKeyLoaded());
    EXPECT_TRUE(Session().PassphraseHash256.empty());
}

// After a restore the file is opened again without the passphrase dialog; damage met there
// gets the same question as at any opening.
TEST_F(DatabaseMaintenanceTest, ReopeningADamagedFileOffersTheRepair)
{
    const QString path = NewFile();
    AddMemoRows(path, 30);
    ASSERT_EQ(AfterDatabaseOpen(), 0);
    const HeldPassphrase held;
    CloseDatabase();
    // Done while the database is closed. The damage concerns the indexes and the rows survive it,
    // which is why the repair further down can keep all 30.
    SwapIndexes(path, "fSec", "fSub");
    const QByteArray damaged = FileBytes(path);

    // With No the opening fails, the session is wiped and the damaged file keeps every byte.
    shell.answers = {MessageAnswer::No};
    EXPECT_EQ(ReopenDatabase(held), DaoErr::NotADatabase);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.endsWith(QStringLiteral("\n\n") + DamagedFileQuestionEnd()));
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_TRUE(Session().PassphraseHash256.empty());
    EXPECT_EQ(FileBytes(path), damaged);

    // The path is set again for the second attempt, and the messages are cleared so that their
    // count starts from zero. The same held passphrase serves twice, because the failed attempt
    // wiped only the session.
    Session().DbPath = path;
    shell.messages.clear();
    shell.answers = {MessageAnswer::Yes};
    EXPECT_EQ(ReopenDatabase(held), 0);
    // The question, then what the repair kept.
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_TRUE(shell.messages[1].text.contains(QStringLiteral("30 records (Memo: 30)")))
        << shell.messages[1].text.toStdString();
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_TRUE(shell.dialogs.empty()) << "no new login";
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=14")), 30);
}

TEST_F(DatabaseMaintenanceTest, CompactionKeepsTheRowsAndShrinksTheFile)
{
    const QString path = NewFile();
    AddMemoRows(path, 300, 2000);
    // Deletes the rows whose key is not a multiple of three, about two thirds of them, which
    // leaves unused pages inside the file.
    ExecuteOn(path, QStringLiteral("DELETE FROM tt WHERE fSec=14 AND (fPK Mod 3)<>0"));
    const auto rows = Rows(path);
    // Measured after the deletion, so the smaller size checked below can only come from the
    // compaction.
    const qint64 before = QFileInfo(path).size();

    ASSERT_EQ(CompactDatabaseFile(path), 0);
    EXPECT_EQ(Rows(path), rows);
    EXPECT_LT(QFileInfo(path).size(), before);
    // Nothing of the work is left beside the file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("data.kvn")});
}

TEST_F(DatabaseMaintenanceTest, FailedCompactionOrRepairLeavesTheFileAsItWas)
{
    const QString path = NewFile();
    const QByteArray bytes = FileBytes(path);
    {
        // Refused while the program holds the file open.
        Database open = DBEngine::OpenDatabase(path);
        // Both operations replace the file, so they must refuse while a Database object still has
        // it open.
        EXPECT_EQ(CompactDatabaseFile(path), DaoErr::FileInUse);
        EXPECT_EQ(RepairAndCompactDatabaseFile(path), DaoErr::FileInUse);
    }
    EXPECT_EQ(FileBytes(path), bytes);

    const QString foreign = folder.file(QStringLiteral("foreign.kvn"));
    // Not a database at all: compaction and repair must report an error and must not put an empty
    // database in place of the text.
    const QByteArray text = QByteArray("not a database at all, only some text\n").repeated(200);
    WriteFile(foreign, text);
    EXPECT_NE(CompactDatabaseFile(foreign), 0);
    EXPECT_NE(RepairAndCompactDatabaseFile(foreign), 0);
    EXPECT_EQ(FileBytes(foreign), text);

    EXPECT_NE(CompactDatabaseFile(folder.file(QStringLiteral("missing.kvn"))), 0);
}

TEST_F(DatabaseMaintenanceTest, RepairRecoversTheRowsOfADamagedFile)
{
    const QString path = NewFile();
    AddMemoRows(path, 400, 900);
    const auto rows = Rows(path);
    QByteArray bytes = FileBytes(path);
    // Makes sure the file has enough pages for the middle one to lie in the table's data: 400 rows
    // of 900 bytes are about 360000 bytes, well above 40 * 4096 = 163840.
    ASSERT_GT(bytes.size(), 40 * 4096);
    // Scribble over a page in the middle of the table's data.
    const qsizetype page = (bytes.size() / 4096 / 2) * 4096;
    // The offset is rounded down to a page start: a file of 100 pages gives page 50, at 204800.
    // The first 8 bytes stay, which on a leaf page of a SQLite table are the page header; the
    // other 4088 bytes are lost.
    for (qsizetype i = page + 8; i < page + 4096; ++i)
        bytes[i] = static_cast<char>(0xA5);
    WriteFile(path, bytes);

    ASSERT_EQ(RepairAndCompactDatabaseFile(path), 0);
    const auto repaired = Rows(path); // every page reads again
    // Only about four rows of 900 bytes fit on a page, so the loss must stay under a tenth. The
    // upper bound makes sure that no row is recovered twice.
    EXPECT_GT(repaired.size(), rows.size() * 9 / 10);
    EXPECT_LE(repaired.size(), rows.size());
    // The file as it was before the repair is kept beside the repaired one.
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".damaged")));
    // The keys still unlock the repaired file.
    EXPECT_EQ(UnlockDatabase(path, passphrase), 0);
}

TEST(RestoredDatabasePath, OnlyTheCleanedFileNameOfTheStoredPathIsUsed)
{
    const QString folder = QStringLiteral("/data/kv");
    // Both "/" and "\" separate folders, and only what follows the last one counts. The last
    // extension is replaced, so "notes.db" gives "notes.kvn" while "my.home.kvn" keeps its first
    // dot. The result is empty when no usable name remains, as for "..", ".kvn" or a path that
    // ends in a separator. "C:evil.kvn" has no separator, so the colon is simply part of the name.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("C:\\Data\\mydata.kvn"), QStringLiteral("/data/kv/mydata.kvn")},
        {QStringLiteral("/home/u/my.home.kvn"), QStringLiteral("/data/kv/my.home.kvn")},
        {QStringLiteral("noextension"), QStringLiteral("/data/kv/noextension.kvn")},
        {QStringLiteral("/x/notes.db"), QStringLiteral("/data/kv/notes.kvn")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("/data/kv/passwd.kvn")},
        {QStringLiteral("C:\\a\\..\\..\\evil.kvn"), QStringLiteral("/data/kv/evil.kvn")},
        {QStringLiteral(".."), QString()},
        {QStringLiteral("a/.."), QString()},
        {QStringLiteral("C:\\Data\\"), QString()},
        {QStringLiteral("/x/.kvn"), QString()},
        {QString(), QString()},
        // A leading ":" is Qt's sign of a resource path; QDir::filePath would hand it back
        // unchanged, outside the folder.
        {QStringLiteral(":evil.kvn"), QString()},
        {QStringLiteral("C:\\Data\\:evil.kvn"), QString()},
        {QStringLiteral("/x/:"), QString()},
        {QStringLiteral("C:evil.kvn"), QStringLiteral("/data/kv/C:evil.kvn")},
    };
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(RestoredDatabasePath(folder, stored), expected) << stored.toStdString();
    // Without a folder the result is empty and not a relative path, which would depend on the
    // current directory.
    EXPECT_EQ(RestoredDatabasePath(QString(), QStringLiteral("a.kvn")), QString());
    // A folder that already ends in a slash, the root included, gets no second one.
    EXPECT_EQ(RestoredDatabasePath(QStringLiteral("/data/kv/"), QStringLiteral("a.kvn")),
              QStringLiteral("/data/kv/a.kvn"));
    EXPECT_EQ(RestoredDatabasePath(QStringLiteral("/"), QStringLiteral("a.kvn")),
              QStringLiteral("/a.kvn"));
    EXPECT_EQ(ExpandedBackupPath(QStringLiteral("/d/my.home.kvn")),
              QStringLiteral("/d/my.home.kvr"));
    EXPECT_EQ(ReplacedDatabasePath(QStringLiteral("/d/my.home.kvn")),
              QStringLiteral("/d/my.home.kvb"));
}

TEST_F(DatabaseMaintenanceTest, CheckRestoredFileTable)
{
    const QString good = NewFile(QStringLiteral("good.kvr"));
    const QString other = folder.file(QStringLiteral("other.kvr"));
    ASSERT_EQ(CreateKeyedDatabase(other, QStringLiteral("Another passphrase 1")), 0);
    // A sound SQLite file that lacks the table tt, to be refused like a file that is no database.
    const QString noTable = folder.file(QStringLiteral("notable.kvr"));
    ASSERT_EQ(CreateDatabaseFile(noTable), 0);
    ExecuteOn(noTable, QStringLiteral("DROP TABLE tt"));
    const QString text = folder.file(QStringLiteral("text.kvr"));
    WriteFile(text, QByteArray("plain text, no database\n").repeated(300));
    const QString empty = folder.file(QStringLiteral("empty.kvr"));
    WriteFile(empty, QByteArray());
    const QString truncated = folder.file(QStringLiteral("truncated.kvr"));
    AddMemoRows(good, 200, 900);
    const QByteArray goodBytes = FileBytes(good);
    // The first half still starts with a valid header, so looking at the beginning of the file
    // does not reveal the damage.
    WriteFile(truncated, goodBytes.left(goodBytes.size() / 2));

    const ByteString hash = HashString256(passphrase);
    const ByteString otherHash = HashString256(QStringLiteral("Another passphrase 1"));
    struct Case {
        QString path;
        ByteString hash;
        int expected;
    };
    // An empty hash means that the passphrase is not known, and the check then leaves it out: the
    // good file gives 0 both with its own hash and with none. The truncated file has the right
    // hash and is refused all the same.
    const std::vector<Case> cases = {
        {good, hash, 0},
        {good, {}, 0},
        {good, otherHash, RestoreWrongPassphraseCode},
        {other, otherHash, 0},
        {other, hash, RestoreWrongPassphraseCode},
        {noTable, {}, RestoreNotADatabaseCode},
        {text, {}, RestoreNotADatabaseCode},
        {empty, {}, RestoreNotADatabaseCode},
        {truncated, hash, RestoreNotADatabaseCode},
        {folder.file(QStringLiteral("missing.kvr")), {}, RestoreNotADatabaseCode},
    };
    for (const Case& c : cases) {
        const QByteArray before = FileBytes(c.path);
        EXPECT_EQ(CheckRestoredFile(c.path, c.hash), c.expected) << c.path.toStdString();
        EXPECT_EQ(FileBytes(c.path), before) << "the check only reads";
    }
    // SQLite can create a file that it is asked to open; checking a missing one must not do so.
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("missing.kvr"))));
}

// A restore never removes the only copy of a file: the file it replaces is kept beside those
// earlier restores replaced, each under a name of its own, and the caller learns which.
TEST_F(DatabaseMaintenanceTest, PlacingKeepsEveryReplacedFile)
{
    const QString target = folder.file(QStringLiteral("mydata.kvn"));
    const QString kvb = folder.file(QStringLiteral("mydata.kvb"));
    const QString kvr = folder.file(QStringLiteral("mydata.kvr"));
    // Placing moves the files and does not look into them here, so short texts can stand for the
    // generations.
    WriteFile(target, "current");
    WriteFile(kvb, "older generation");
    WriteFile(kvr, "restored");

    // The restored file still open in the program: refused, and all stays as it was.
    ASSERT_EQ(CreateDatabaseFile(folder.file(QStringLiteral("busy.kvr"))), 0);
    {
        Database open = DBEngine::OpenDatabase(folder.file(QStringLiteral("busy.kvr")));
        EXPECT_EQ(PlaceRestoredFile(folder.file(QStringLiteral("busy.kvr")), target),
                  DaoErr::FileInUse);
    }
    EXPECT_EQ(FileBytes(target), "current");
    EXPECT_EQ(FileBytes(kvb), "older generation");
    // Removed because the list of files at the end is compared exactly.
    QFile::remove(folder.file(QStringLiteral("busy.kvr")));

    // The plain .kvb name is taken by the older generation, so numbering goes on with "-2".
    EXPECT_EQ(NextReplacedDatabasePath(target), kvb + QStringLiteral("-2"));
    QString keptAs;
    ASSERT_EQ(PlaceRestoredFile(kvr, target, &keptAs), 0);
    EXPECT_EQ(keptAs, kvb + QStringLiteral("-2"));
    EXPECT_EQ(FileBytes(target), "restored");
    EXPECT_EQ(FileBytes(kvb), "older generation");
    EXPECT_EQ(FileBytes(keptAs), "current");
    // The restored file is moved, not copied, so its old name is gone.
    EXPECT_FALSE(QFileInfo::exists(kvr));

    // And again: the third generation takes the next name.
    WriteFile(kvr, "restored again");
    ASSERT_EQ(PlaceRestoredFile(kvr, target, &keptAs), 0);
    EXPECT_EQ(keptAs, kvb + QStringLiteral("-3"));
    // What was restored the first time is now the file being replaced, and it is kept in turn.
    EXPECT_EQ(FileBytes(keptAs), "restored");
    QStringList files = QDir(folder.path()).entryList(QDir::Files);
    files.sort();
    // Four files and no others: the three replaced generations and the current one, with nothing
    // temporary left over.
    EXPECT_EQ(files, (QStringList{QStringLiteral("mydata.kvb"), QStringLiteral("mydata.kvb-2"),
                                  QStringLiteral("mydata.kvb-3"), QStringLiteral("mydata.kvn")}));

    // No database at the target yet: the restored file simply takes the name.
    const QString fresh = folder.file(QStringLiteral("fresh.kvn"));
    WriteFile(folder.file(QStringLiteral("fresh.kvr")), "restored too");
    // keptAs still holds the "-3" name from the call before. The function has to clear it when
    // nothing was replaced, or the caller would report a file that this restore did not keep.
    ASSERT_EQ(PlaceRestoredFile(folder.file(QStringLiteral("fresh.kvr")), fresh, &keptAs), 0);
    EXPECT_EQ(FileBytes(fresh), "restored too");
    EXPECT_TRUE(keptAs.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("fresh.kvb"))));
}

// A file moved to a free name never takes a name another file has, even one that appears
// between the look and the move.
TEST_F(DatabaseMaintenanceTest, AMoveToAFreeNameReplacesNothing)
{
    const QString base = folder.file(QStringLiteral("kept"));
    WriteFile(base, "first");
    WriteFile(base + QStringLiteral("-2"), "second");
    // A link that points nowhere holds its name too.
    ASSERT_TRUE(QFile::link(folder.file(QStringLiteral("nowhere")), base + QStringLiteral("-3")));
    const QString from = folder.file(QStringLiteral("moving"));
    WriteFile(from, "third");
    // The names are tried in the order kept, kept-2, kept-3, kept-4. QFileInfo::exists follows
    // links and says false for the dangling one, so a test by that alone would take "-3" for free.
    EXPECT_EQ(MoveToFreeName(from, base), base + QStringLiteral("-4"));
    EXPECT_EQ(FileBytes(base), "first");
    EXPECT_EQ(FileBytes(base + QStringLiteral("-2")), "second");
    EXPECT_EQ(FileBytes(base + QStringLiteral("-4")), "third");
    // The file has left its old name, which also sets up the last check: a source that no longer
    // exists.
    EXPECT_FALSE(QFileInfo::exists(from));
    // Nothing to move: nothing taken.
    EXPECT_TRUE(MoveToFreeName(from, base).isEmpty());
}
