// Safety copies of database files and putting a finished file in place of another.
#include "DaoFixture.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

// Lists everything left in the folder, sorted by name, so a forgotten working file or journal
// makes a comparison fail. Expected lists must be written in that order.
QStringList FilesIn(const TempFolder& dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

// Counts through a real open of the file, so a copy that has the right name but is no readable
// database fails here as well.
std::int64_t RowCount(const QString& path)
{
    Database db = DBEngine::OpenDatabase(path, true);
    return db.OpenRecordset(QStringLiteral("tt"), dbOpenSnapshot).RecordCount();
}

} // namespace

TEST(DaoBackup, CopyHoldsTheRowsAndReplacesAnOlderCopy)
{
    TempFolder dir;
    const QString source = dir.file("data.kvn");
    const QString copy = dir.file("data.kvn.bak");
    {
        // The block closes the database before the file's bytes are read for comparison; later
        // tests use the same pattern.
        Database db = NewSampleDatabase(source);
        for (int i = 0; i < 50; ++i)
            AddRow(db, 17, i);
    }
    const QByteArray before = FileBytes(source);
    // Not a database at all, so the backup has to replace the old copy whole and cannot build on
    // its contents.
    WriteFile(copy, QByteArray("an older copy"));

    DBEngine::BackupDatabase(source, copy);
    EXPECT_EQ(FileBytes(source), before) << "the source is only read";
    EXPECT_EQ(RowCount(copy), 50);
    EXPECT_EQ(FilesIn(dir), (QStringList{"data.kvn", "data.kvn.bak"}));

    // With the source open in the program and a transaction running on it, the copy holds
    // what was committed, not the pending change.
    Database open = DBEngine::OpenDatabase(source);
    open.BeginTrans();
    // This 51st row exists only inside the open transaction; a copy that took in pending changes
    // would count 51.
    AddRow(open, 17, 99);
    DBEngine::BackupDatabase(source, copy);
    open.Rollback();
    EXPECT_EQ(RowCount(copy), 50);
}

TEST(DaoBackup, FailuresLeaveAnExistingCopyAlone)
{
    TempFolder dir;
    const QString copy = dir.file("x.bak");
    WriteFile(copy, QByteArray("the copy of yesterday"));
    const QString text = dir.file("text.kvn");
    WriteFile(text, QByteArray("no database, only words"));

    EXPECT_DAO_ERROR(DBEngine::BackupDatabase(dir.file("missing.kvn"), copy), DaoErr::FileNotFound);
    EXPECT_DAO_ERROR(DBEngine::BackupDatabase(text, copy), DaoErr::NotADatabase);
    // The source is no database either, yet the missing folder is what gets reported: the
    // destination is checked before the source's contents. The same order shows in the next call,
    // where a file copied onto itself gives FileInUse and not NotADatabase.
    EXPECT_DAO_ERROR(DBEngine::BackupDatabase(text, dir.file("no/such/folder.bak")),
                     DaoErr::PathNotFound);
    EXPECT_DAO_ERROR(DBEngine::BackupDatabase(text, text), DaoErr::FileInUse);
    EXPECT_EQ(FileBytes(copy), QByteArray("the copy of yesterday"));
    EXPECT_EQ(FileBytes(text), QByteArray("no database, only words"));
    // A refused backup must also leave no unfinished working file behind.
    EXPECT_EQ(FilesIn(dir), (QStringList{"text.kvn", "x.bak"}));
}

TEST(DaoBackup, InterruptedCopiesLeaveOneFixedNameThatTheNextCopyClears)
{
    TempFolder dir;
    const QString source = dir.file("data.kvn");
    {
        Database db = NewSampleDatabase(source);
        AddRow(db, 17, 1);
    }
    // What copies killed half way leave: the unfinished copy and its journal.
    const QString copy = dir.file("data.kvn.bak");
    // The working name is the copy's name plus ".writing", and SQLite looks for a journal under a
    // database's name plus "-journal". Both leftovers must go before a new copy starts, or it
    // would meet a stale file and a journal that does not belong to it.
    WriteFile(copy + QStringLiteral(".writing"), QByteArray(8192, 'w'));
    WriteFile(copy + QStringLiteral(".writing-journal"), QByteArray(512, 'j'));
    // Repeated, because a scheme that dodged the leftovers by choosing a new name each time would
    // pile up files, which the listing below would show.
    for (int i = 0; i < 3; ++i)
        DBEngine::BackupDatabase(source, copy);
    EXPECT_EQ(RowCount(copy), 1);
    EXPECT_EQ(FilesIn(dir), (QStringList{"data.kvn", "data.kvn.bak"}));
}

TEST(DaoTemporaryFiles, RemovesOnlyTheLayersOwnLeftovers)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    // The names that count as leftovers: the database's own name, then .writing, .compacting or
    // .repairing, with a number or a journal suffix in some of them.
    const QStringList leftovers = {
        "data.kvn.writing",           "data.kvn.writing-journal",   "data.kvn.writing-2",
        "data.kvn.writing-2-journal", "data.kvn.compacting",        "data.kvn.compacting-17",
        "data.kvn.repairing",         "data.kvn.repairing-journal",
    };
    // Near misses that must survive. data.kvn-journal matters most: it is the database's own
    // journal, which SQLite needs to undo an interrupted transaction. Others have a suffix that is
    // no number, extra text after the number, or another database's name.
    const QStringList strangers = {
        "data.kvn",          "data.kvn-journal",        "data.kvn.bak",
        "data.kvn.damaged",  "data.kvn.writing-x",      "data.kvn.writing-2-notes",
        "other.kvn.writing", "data.kvn.compacting.txt",
    };
    for (const QString& name : leftovers + strangers)
        WriteFile(dir.file(name), QByteArray("x"));
    DBEngine::RemoveTemporaryFiles(path);
    QStringList expected = strangers;
    // FilesIn returns names in sorted order, while the list above is grouped for reading.
    expected.sort();
    EXPECT_EQ(FilesIn(dir), expected);
}

TEST(DaoReplace, FinishedFileTakesThePlaceOfTheOld)
{
    TempFolder dir;
    const QString target = dir.file("data.kvn");
    const QString finished = dir.file("data.kvn.new");
    // The old target is no database, so the replacement has to work without being able to read
    // what it replaces.
    WriteFile(target, QByteArray("old contents"));
    {
        Database db = NewSampleDatabase(finished);
        AddRow(db, 1, 1);
    }
    // Refused while either file is open in the program.
    {
        Database db = DBEngine::OpenDatabase(finished);
        EXPECT_DAO_ERROR(DBEngine::ReplaceDatabaseFile(finished, target), DaoErr::FileInUse);
    }
    // The refusal must come before anything is moved or removed.
    EXPECT_EQ(FileBytes(target), QByteArray("old contents"));

    DBEngine::ReplaceDatabaseFile(finished, target);
    EXPECT_EQ(RowCount(target), 1);
    // The finished file is gone from its own name: it is moved into place, and no second copy
    // stays behind.
    EXPECT_EQ(FilesIn(dir), QStringList{"data.kvn"});

    // Into an empty place too.
    {
        Database db = NewSampleDatabase(finished);
    }
    const QString fresh = dir.file("fresh.kvn");
    DBEngine::ReplaceDatabaseFile(finished, fresh);
    // No row was added to this second database, so zero tells it from the one-row file put in
    // place before.
    EXPECT_EQ(RowCount(fresh), 0);
    EXPECT_FALSE(QFileInfo::exists(finished));
}

TEST(DaoBackup, NewFilesCopiesAndReplacementsAreTheOwnersOnly)
{
    // Looks at the read and write bits of group and others only; the execute bits play no part.
    const auto othersMay = [](const QString& path) {
        return (QFile::permissions(path) &
                (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther)) != 0;
    };
    // Readable by group and others, so a copy that inherited this from its source or from the file
    // it replaces would be caught below.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                    QFile::ReadOther | QFile::ReadUser | QFile::WriteUser;
    TempFolder dir;
    const QString source = dir.file("data.kvn");
    {
        Database db = DBEngine::CreateDatabase(source);
    }
    EXPECT_FALSE(othersMay(source)) << "a new database";

    // Copies and replacements take no permissions from files others could read.
    ASSERT_TRUE(QFile::setPermissions(source, open));
    const QString copy = dir.file("data.kvn.bak");
    WriteFile(copy, QByteArray("an older copy"));
    ASSERT_TRUE(QFile::setPermissions(copy, open));
    DBEngine::BackupDatabase(source, copy);
    EXPECT_FALSE(othersMay(copy)) << "a safety copy";

    const QString finished = dir.file("finished.kvn");
    // The finished file comes from a backup and so starts out private, while the source it
    // replaces is still readable by others. The result must follow the new file and not the old
    // one.
    DBEngine::BackupDatabase(source, finished);
    DBEngine::ReplaceDatabaseFile(finished, source);
    EXPECT_FALSE(othersMay(source)) << "a file put in place of another";
}

// The byte copy of the opening: the file read once for the copy and the fingerprint.
TEST(DaoByteCopy, CopyHoldsTheBytesAndTheFingerprintTellsEveryByte)
{
    TempFolder dir;
    const QString source = dir.file("data.kvn");
    const QString copy = dir.file("data.kvn.bak-pending");
    {
        // Larger than one piece of the fingerprint, so that pieces hashed apart come together.
        Database db = NewSampleDatabase(source);
        db.BeginTrans();
        // 300 rows of 20,000 bytes make 6,000,000, above the 5 MiB (5,242,880 bytes) required
        // below. One transaction around them spares a commit for every row.
        for (int i = 0; i < 300; ++i)
            AddRow(db, 17, i, ByteString(20000, static_cast<char>('a' + i % 26)));
        db.CommitTrans();
    }
    const QByteArray before = FileBytes(source);
    // Guards the test itself: the loop below changes a byte just past 4 MiB, which would lie
    // outside a smaller file.
    ASSERT_GT(before.size(), 5 << 20);
    WriteFile(copy, QByteArray("an older copy"));

    FileFingerprint fingerprint{};
    {
        // The copy is made through an open database, which is closed again before the bytes are
        // compared.
        Database db = DBEngine::OpenDatabase(source);
        fingerprint = db.CopyFileTo(copy);
    }
    EXPECT_EQ(FileBytes(source), before) << "the source is only read";
    EXPECT_EQ(FileBytes(copy), before);
    // Computed afresh from each file, so the value returned by the copy must depend on the bytes
    // alone and not on the path or on how they were read.
    EXPECT_EQ(DBEngine::FingerprintFile(source), fingerprint);
    EXPECT_EQ(DBEngine::FingerprintFile(copy), fingerprint);
    EXPECT_EQ(FilesIn(dir), (QStringList{"data.kvn", "data.kvn.bak-pending"}));

    // One byte of a row changed in any piece, or zero bytes added, is another file. (The first
    // page stays as it is: a file whose schema does not read has no fingerprint.)
    for (const qsizetype at : {qsizetype{5 * 4096 + 2000}, qsizetype{(4 << 20) + 7},
                               before.size() - 1000}) {
        // Each round starts from the original bytes, so exactly one byte differs. XOR with 1 flips
        // its lowest bit and can never leave the value as it was.
        QByteArray changed = before;
        changed[at] = static_cast<char>(changed[at] ^ 1);
        WriteFile(copy, changed);
        EXPECT_NE(DBEngine::FingerprintFile(copy), fingerprint) << "byte " << at;
    }
    // Every original byte is still there; only the length and the trailing zeros can make the
    // fingerprint differ.
    WriteFile(copy, before + QByteArray(4096, '\0'));
    EXPECT_NE(DBEngine::FingerprintFile(copy), fingerprint);
}

TEST(DaoByteCopy, TheReadLockKeepsWritersOutToTheTransactionsEnd)
{
    TempFolder dir;
    const QString source = dir.file("data.kvn");
    {
        Database db = NewSampleDatabase(source);
        AddRow(db, 17, 1);
    }
    // A plain SQLite connection plays another program, outside the database layer and its own
    // checks for open files.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(source.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    // The lock a writer needs to put its changes into the file.
    const auto otherWrites = [&] {
        // No busy timeout is set on this connection, so a held lock gives SQLITE_BUSY at once.
        // When the lock is granted a real update is committed, which the fingerprint comparison
        // further down relies on.
        const int rc = sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_exec(other, "UPDATE tt SET fR3=fR3+1; COMMIT", nullptr, nullptr, nullptr);
        return rc;
    };

    Database db = DBEngine::OpenDatabase(source);
    // Begun before the copy so that the read lock taken by the copy lasts until CommitTrans. A
    // caller can then go on working with the file knowing that it still matches the copy.
    db.BeginTrans();
    const FileFingerprint fingerprint = db.CopyFileTo(dir.file("copy.kvn"));
    EXPECT_EQ(otherWrites(), SQLITE_BUSY) << "the file stays what was copied";
    db.CommitTrans();
    EXPECT_EQ(otherWrites(), SQLITE_OK);
    sqlite3_close_v2(other);
    // The fingerprint taken with the copy no longer fits the file, which is how a change made
    // after the copy can be told.
    EXPECT_NE(DBEngine::FingerprintFile(source), fingerprint);
    // Outside a transaction the copy holds its own lock only while it reads.
    EXPECT_EQ(db.CopyFileTo(dir.file("copy.kvn")), DBEngine::FingerprintFile(source));
}

TEST(DaoByteCopy, RefusalsAndLinksLeaveOtherFilesAlone)
{
    TempFolder dir;
    const QString source = dir.file("data.kvn");
    Database db = NewSampleDatabase(source);
    AddRow(db, 17, 1);
    // Turns the outcome into a number: 0 for a finished copy, otherwise the code of the DaoError.
    // An exception of another type is not caught and fails the test.
    const auto codeOf = [&](const QString& destination) {
        try {
            db.CopyFileTo(destination);
            return 0;
        } catch (const DaoError& e) {
            return e.number();
        }
    };
    EXPECT_EQ(codeOf(source), DaoErr::FileInUse);
    EXPECT_EQ(codeOf(dir.file("missing/copy.kvn")), DaoErr::PathNotFound);

    // A link someone placed at the copy's working name is removed, never written through.
    const QString victim = dir.file("victim.txt");
    WriteFile(victim, QByteArray("not to be overwritten"));
    const QString copy = dir.file("copy.kvn");
    // Writing through this link would put the database's bytes into victim.txt, so the contents of
    // the victim are checked after the copy.
    ASSERT_TRUE(QFile::link(victim, copy + QStringLiteral(".writing")));
    EXPECT_EQ(codeOf(copy), 0);
    EXPECT_EQ(FileBytes(victim), QByteArray("not to be overwritten"));
    EXPECT_EQ(FileBytes(copy), FileBytes(source));
    EXPECT_FALSE(QFile::permissions(copy) & (QFile::ReadGroup | QFile::ReadOther));
    // The listing would include a link left under the working name; its absence shows that it was
    // removed while the file it pointed to stayed.
    EXPECT_EQ(FilesIn(dir), (QStringList{"copy.kvn", "data.kvn", "victim.txt"}));
}
