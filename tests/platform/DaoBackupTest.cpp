// Safety copies of database files and putting a finished file in place of another.
#include "DaoFixture.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

using namespace kv;
using namespace kvtest;

namespace {

QStringList FilesIn(const TempFolder& dir)
{
    return QDir(dir.path()).entryList(QDir::Files, QDir::Name);
}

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
        Database db = NewSampleDatabase(source);
        for (int i = 0; i < 50; ++i)
            AddRow(db, 17, i);
    }
    const QByteArray before = FileBytes(source);
    WriteFile(copy, QByteArray("an older copy"));

    DBEngine::BackupDatabase(source, copy);
    EXPECT_EQ(FileBytes(source), before) << "the source is only read";
    EXPECT_EQ(RowCount(copy), 50);
    EXPECT_EQ(FilesIn(dir), (QStringList{"data.kvn", "data.kvn.bak"}));

    // With the source open in the program and a transaction running on it, the copy holds
    // what was committed, not the pending change.
    Database open = DBEngine::OpenDatabase(source);
    open.BeginTrans();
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
    EXPECT_DAO_ERROR(DBEngine::BackupDatabase(text, dir.file("no/such/folder.bak")),
                     DaoErr::PathNotFound);
    EXPECT_DAO_ERROR(DBEngine::BackupDatabase(text, text), DaoErr::FileInUse);
    EXPECT_EQ(FileBytes(copy), QByteArray("the copy of yesterday"));
    EXPECT_EQ(FileBytes(text), QByteArray("no database, only words"));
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
    WriteFile(copy + QStringLiteral(".writing"), QByteArray(8192, 'w'));
    WriteFile(copy + QStringLiteral(".writing-journal"), QByteArray(512, 'j'));
    for (int i = 0; i < 3; ++i)
        DBEngine::BackupDatabase(source, copy);
    EXPECT_EQ(RowCount(copy), 1);
    EXPECT_EQ(FilesIn(dir), (QStringList{"data.kvn", "data.kvn.bak"}));
}

TEST(DaoTemporaryFiles, RemovesOnlyTheLayersOwnLeftovers)
{
    TempFolder dir;
    const QString path = dir.file("data.kvn");
    const QStringList leftovers = {
        "data.kvn.writing",           "data.kvn.writing-journal",   "data.kvn.writing-2",
        "data.kvn.writing-2-journal", "data.kvn.compacting",        "data.kvn.compacting-17",
        "data.kvn.repairing",         "data.kvn.repairing-journal",
    };
    const QStringList strangers = {
        "data.kvn",          "data.kvn-journal",        "data.kvn.bak",
        "data.kvn.damaged",  "data.kvn.writing-x",      "data.kvn.writing-2-notes",
        "other.kvn.writing", "data.kvn.compacting.txt",
    };
    for (const QString& name : leftovers + strangers)
        WriteFile(dir.file(name), QByteArray("x"));
    DBEngine::RemoveTemporaryFiles(path);
    QStringList expected = strangers;
    expected.sort();
    EXPECT_EQ(FilesIn(dir), expected);
}

TEST(DaoReplace, FinishedFileTakesThePlaceOfTheOld)
{
    TempFolder dir;
    const QString target = dir.file("data.kvn");
    const QString finished = dir.file("data.kvn.new");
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
    EXPECT_EQ(FileBytes(target), QByteArray("old contents"));

    DBEngine::ReplaceDatabaseFile(finished, target);
    EXPECT_EQ(RowCount(target), 1);
    EXPECT_EQ(FilesIn(dir), QStringList{"data.kvn"});

    // Into an empty place too.
    {
        Database db = NewSampleDatabase(finished);
    }
    const QString fresh = dir.file("fresh.kvn");
    DBEngine::ReplaceDatabaseFile(finished, fresh);
    EXPECT_EQ(RowCount(fresh), 0);
    EXPECT_FALSE(QFileInfo::exists(finished));
}
