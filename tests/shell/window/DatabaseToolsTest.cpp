#include "shell/window/DatabaseTools.h"

#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "shell/dialogs/frmBackup.h"
#include "shell/dialogs/frmRestore.h"
#include "shell/services/CompressedBackup.h"
#include "shell/services/DialogState.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/UiHooks.h"
#include "shell/window/BoxWaysOut.h"
#include "shell/window/QtShellServices.h"
#include "storage/CloseDatabase.h"
#include "storage/DamagedFiles.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/FieldCodec.h"
#include "storage/ForwardingShell.h"
#include "storage/KeptCopyList.h"
#include "storage/KeyedDatabaseFixture.h"
#include "storage/OpenFileDamage.h"
#include "storage/Users.h"
#include "support/ModalBound.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <tuple>
#include <vector>

using namespace kv;
using namespace kvtest;

namespace {

const QString kBackupPath = QStringLiteral("BackupPath");

// The rows a backup, restore or compaction must keep, each as "fPK fSec digest". The
// information record and the user rows are left out: every close writes them anew.
using Rows = QStringList;

// Message 138 as the restore asks it: followed by where the database it replaces is kept.
QString RestoreQuestion(const QString& database, const QString& keptAs = QString())
{
    return GetMessageText(138) + QStringLiteral("\n\nThe database file now at\n") +
           QDir::toNativeSeparators(database) + QStringLiteral("\nis kept as\n") +
           QDir::toNativeSeparators(keptAs.isEmpty() ? ReplacedDatabasePath(database) : keptAs) +
           QStringLiteral("\nbeside the files earlier restores replaced. This window lists it, and "
                          "it stays until you delete it here.");
}

Rows RowsOf(const QString& path)
{
    Database db = DBEngine::OpenDatabase(path);
    Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT fPK, fSec, fEtx FROM tt WHERE fSec>2 Or (fSec=1 And fSub<3) "
                       "ORDER BY fPK"),
        dbOpenSnapshot);
    Rows rows;
    for (; !rs.Eof(); rs.MoveNext()) {
        const ByteString etx = rs.Value("fEtx").AsBytes();
        rows << QStringLiteral("%1 %2 %3")
                    .arg(rs.Value("fPK").AsInteger())
                    .arg(rs.Value("fSec").AsInteger())
                    .arg(qHash(QByteArray::fromStdString(etx)), 0, 16);
    }
    return rows;
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QStringList FilesIn(const QString& folder)
{
    QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

void Click(QDialog& dialog, const char* button)
{
    auto* b = dialog.findChild<QPushButton*>(QLatin1String(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// The rows of the list, each as its columns joined by "|".
QStringList ListedRows(QDialog& dialog)
{
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
    QStringList rows;
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
        QStringList columns;
        for (int c = 0; c < list->columnCount(); ++c)
            columns << list->topLevelItem(i)->text(c);
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

void Choose(QDialog& dialog, const QString& name)
{
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == name)
            list->setCurrentItem(list->topLevelItem(i));
}

// The question after a restore: the database file, the file it came from (a backup or a kept
// copy) and what it holds, then message 141.
void ExpectRestoredQuestion(const QString& text, const QString& database, const QString& source,
                            const QString& holds)
{
    const bool backup = source.endsWith(QStringLiteral(".kvz"));
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("The database file\n") + QDir::toNativeSeparators(database) +
                        QStringLiteral("\nis restored from ") +
                        (backup ? QStringLiteral("the backup\n") : QStringLiteral("the copy\n")) +
                        QDir::toNativeSeparators(source) + QLatin1Char('\n')))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(", which holds ") + holds +
                              QStringLiteral(", the newest entry of ")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(".\n\n") + GetMessageText(141))) << text.toStdString();
}

class DatabaseToolsTest : public KeyedDatabaseTest {
protected:
    DatabaseToolsTest()
    {
        db = NewFile(QStringLiteral("mydata.kvn"));
        {
            Database file = DBEngine::OpenDatabase(db);
            for (int i = 0; i < 40; ++i)
                file.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (14, 0, ?)"),
                             {ByteString(300, static_cast<char>('a' + i % 26))});
        }
        EXPECT_EQ(AfterDatabaseOpen(), 0);
        backups = folder.file(QStringLiteral("backups"));
        QDir().mkpath(backups);
        RegWriteString(kBackupPath, backups);
        UiHooks().ChooseFolder = [this](QWidget*, const QString& title, const QString& start) {
            folderRequests << title + QLatin1Char('|') + start;
            return folderAnswer;
        };
        MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            modals << dialog.objectName();
            if (dialog.objectName() == QLatin1String("frmBackup"))
                onBackupDialog(dialog);
            else if (dialog.objectName() == QLatin1String("frmRestore"))
                onRestoreDialog(dialog);
            return dialog.result();
        };
    }
    ~DatabaseToolsTest() override
    {
        MainWindowSlots() = MainWindowSlotTable();
        UiHooks() = DefaultUiHooks();
        DialogState() = DialogStateValues();
        RegWriteString(kBackupPath, QString());
        RegWriteString(QStringLiteral("MostRecentFiles\\1"), QString());
    }

    QStringList Backups() const { return QDir(backups).entryList({QStringLiteral("*.kvz")}); }

    bool Opened() const
    {
        return Session().DatabaseOpen && MasterKeyLoaded() && Session().CurrentDatabase.IsOpen();
    }

    QString db;
    QString backups;
    QStringList modals;
    QStringList folderRequests;
    QString folderAnswer;
    std::function<void(QDialog&)> onBackupDialog = [](QDialog& d) { Click(d, "cmdBackup"); };
    std::function<void(QDialog&)> onRestoreDialog = [](QDialog& d) { Click(d, "cmdRestore"); };
};

TEST_F(DatabaseToolsTest, BackupThenRestoreBringsBackTheSameRowsWithoutANewLogin)
{
    const Rows rows = RowsOf(db);
    DbBackup();
    ASSERT_EQ(Backups().size(), 1);
    const QString name = Backups().first();
    EXPECT_TRUE(name.startsWith(QStringLiteral("mydata")));
    EXPECT_EQ(shell.messageTexts(),
              QStringList{GetMessageText(136) + QLatin1Char('\n') +
                          QDir::toNativeSeparators(QDir(backups).filePath(name))});
    EXPECT_TRUE(Opened());
    EXPECT_EQ(RowsOf(db), rows);

    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=14"));
    ASSERT_NE(RowsOf(db), rows);

    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes}; // 138, 141
    DbRestore();
    ASSERT_EQ(shell.messages.size(), 2u) << shell.messageTexts().join("\n").toStdString();
    EXPECT_EQ(shell.messages[0].text, RestoreQuestion(db));
    ExpectRestoredQuestion(shell.messages[1].text, db, QDir(backups).filePath(name),
                           QStringLiteral("40 records (Memo: 40)"));
    EXPECT_TRUE(Opened());
    EXPECT_EQ(Session().DbPath, db);
    EXPECT_EQ(RowsOf(db), rows);
    EXPECT_TRUE(shell.dialogs.empty()) << "the passphrase was not asked for";
    // The replaced file is kept; nothing else is left beside the database.
    EXPECT_EQ(FilesIn(folder.path()),
              (QStringList{QStringLiteral("mydata.kvb"), QStringLiteral("mydata.kvn")}));
    EXPECT_EQ(CountRows(folder.file(QStringLiteral("mydata.kvb")), QStringLiteral("fSec=14")), 0);

    CloseDatabase();
    EXPECT_FALSE(MasterKeyLoaded());
}

// A database of many compression blocks comes back row for row.
TEST_F(DatabaseToolsTest, ALargeDatabaseComesBackFromItsBackup)
{
    {
        Database& file = Session().CurrentDatabase;
        file.BeginTrans();
        std::uint32_t state = 46;
        for (int i = 0; i < 3000; ++i) {
            ByteString row(400, '\0');
            for (char& c : row) {
                state = state * 1664525u + 1013904223u;
                c = static_cast<char>(state >> 24);
            }
            file.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (14, 0, ?)"),
                         {row});
        }
        file.CommitTrans();
    }
    const Rows rows = RowsOf(db);
    DbBackup();
    ASSERT_EQ(Backups().size(), 1);
    const BackupResult trailer = ReadBackupTrailer(QDir(backups).filePath(Backups().first()));
    ASSERT_TRUE(trailer.ok());
    EXPECT_GT(trailer.backup.uncompressedSize, 4 * 256 * 1024);

    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=14"));
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes}; // 138, 141
    DbRestore();
    ASSERT_EQ(shell.messages.size(), 2u) << shell.messageTexts().join("\n").toStdString();
    EXPECT_EQ(shell.messages[0].text, RestoreQuestion(db));
    ExpectRestoredQuestion(shell.messages[1].text, db, QDir(backups).filePath(Backups().first()),
                           QStringLiteral("3040 records (Memo: 3040)"));
    EXPECT_TRUE(Opened());
    EXPECT_EQ(RowsOf(db), rows);
    EXPECT_EQ(rows.filter(QStringLiteral(" 14 ")).size(), 3040);
}

TEST_F(DatabaseToolsTest, RestoreAsksTheFolderAndLandsInTheOneChosen)
{
    const Rows rows = RowsOf(db);
    DbBackup();
    const QString elsewhere = folder.file(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    const QString replaced = elsewhere + QStringLiteral("/mydata.kvn");
    ASSERT_TRUE(QFile::copy(db, replaced));
    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=14"));
    const Rows emptied = RowsOf(db);

    // Each way out of the folder dialog restores nothing: Cancel, Esc and the close box, where
    // Esc and the close box restored to the proposed folder as OK does.
    const std::function<void(QDialog&)> waysOut[] = {
        [](QDialog& dialog) { Click(dialog, "cmdCancel"); },
        [](QDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
        [](QDialog& dialog) { dialog.close(); },
    };
    for (const auto& wayOut : waysOut) {
        bool cancelShown = false;
        onBackupDialog = [&](QDialog& dialog) {
            auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("cmdCancel"));
            cancelShown = cancel && !cancel->isHidden();
            dialog.show();
            wayOut(dialog);
        };
        shell.messages.clear();
        shell.answers = {MessageAnswer::Ok};
        DbRestore();
        EXPECT_TRUE(cancelShown);
        EXPECT_FALSE(shell.messageTexts().contains(RestoreQuestion(db)));
        EXPECT_TRUE(Opened());
        EXPECT_EQ(Session().DbPath, db);
        EXPECT_EQ(RowsOf(db), emptied);
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvb"))));
    }

    QString proposed;
    onBackupDialog = [&](QDialog& dialog) {
        auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("txtBackupTo"));
        ASSERT_NE(box, nullptr);
        proposed = box->text();
        box->setText(elsewhere);
        Click(dialog, "cmdBackup");
    };
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::No}; // 138, 141
    DbRestore();
    // The folder the backup was made in is proposed; the one chosen receives the file.
    EXPECT_EQ(QDir(proposed), QDir(folder.path()));
    EXPECT_EQ(Session().DbPath, replaced);
    EXPECT_EQ(RowsOf(replaced), rows);
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/mydata.kvb")));
    EXPECT_EQ(RowsOf(db), emptied);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvb"))));
}

TEST_F(DatabaseToolsTest, ASecondBackupNeverReplacesTheFirst)
{
    DbBackup();
    ASSERT_EQ(Backups().size(), 1);
    const QString first = QDir(backups).filePath(Backups().first());
    const QByteArray firstBytes = FileBytes(first);
    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=14"));
    DbBackup();
    DbBackup();
    EXPECT_EQ(Backups().size(), 3);
    EXPECT_EQ(FileBytes(first), firstBytes);
    EXPECT_TRUE(Opened());
}

TEST_F(DatabaseToolsTest, FailedOrCancelledBackupLeavesTheDatabaseOpen)
{
    const Rows rows = RowsOf(db);
    onBackupDialog = [this](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("txtBackupTo"))
            ->setText(folder.file(QStringLiteral("no/such/folder")));
        Click(d, "cmdBackup");
    };
    DbBackup();
    EXPECT_TRUE(shell.messageTexts().contains(GetMessageText(137)));
    EXPECT_TRUE(Opened());
    EXPECT_TRUE(Backups().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("no"))));

    shell.messages.clear();
    const QByteArray bytes = FileBytes(db);
    onBackupDialog = [](QDialog& d) { Click(d, "cmdCancel"); };
    DbBackup();
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(Opened());
    EXPECT_EQ(FileBytes(db), bytes) << "Cancel closes and compacts nothing";
    EXPECT_EQ(RowsOf(db), rows);
}

// A file found damaged while it was open is not rewritten by a backup, which would begin by
// compacting it: whether the damage was named before (at an unlock) or is found now, the backup
// names it, asks for no folder, writes nothing and leaves the database open.
TEST_F(DatabaseToolsTest, BackupOfAFileFoundDamagedWritesNothing)
{
    for (const bool namedBefore : {true, false}) {
        SCOPED_TRACE(namedBefore ? "named at an unlock" : "found by the backup");
        ResetStorageSession();
        db = NewFile(namedBefore ? QStringLiteral("named.kvn") : QStringLiteral("found.kvn"));
        ASSERT_EQ(AfterDatabaseOpen(), 0);
        ExecuteOn(db, QStringLiteral("DELETE * FROM tt WHERE fSec=2"));
        if (namedBefore) {
            shell.entries = {passphrase};
            ASSERT_TRUE(VerifyPassphrase(false));
        }
        shell.messages.clear();
        modals.clear();
        const QByteArray damaged = FileBytes(db);

        DbBackup();
        ASSERT_EQ(shell.messages.size(), 1U) << shell.messageTexts().join("\n").toStdString();
        const QString text = shell.messages.front().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("The database file is damaged: it holds no "
                                                   "user record")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("No backup is made of it"))) << text.toStdString();
        EXPECT_TRUE(modals.isEmpty());
        EXPECT_TRUE(Backups().isEmpty());
        EXPECT_EQ(FileBytes(db), damaged);
        EXPECT_TRUE(Opened());
        EXPECT_EQ(NamedOpenFileDamage(), NoUserRowCode);
    }
}

TEST_F(DatabaseToolsTest, BadBackupsAreRefusedAndTheOpenDatabaseStaysAsItWas)
{
    // A good backup to cut and bend, and backups of things that are no database of this user.
    const QString sources = folder.file(QStringLiteral("sources"));
    QDir().mkpath(sources + QStringLiteral("/sub"));
    const QString goodKvz = folder.file(QStringLiteral("sources/good.kvz"));
    ASSERT_TRUE(CompressFile(db, goodKvz).ok());
    const QByteArray good = FileBytes(goodKvz);
    const QString text = sources + QStringLiteral("/notes.kvn");
    WriteFile(text, QByteArray("a text file, not a database\n").repeated(100));
    const QString textKvz = folder.file(QStringLiteral("sources/text.kvz"));
    ASSERT_TRUE(CompressFile(sources + QStringLiteral("/sub/../notes.kvn"), textKvz).ok());
    const QString otherKvz = folder.file(QStringLiteral("sources/other.kvz"));
    {
        // The same file with this database's schema and keys, but keyed to another passphrase:
        // a copy of a file made elsewhere.
        const QString elsewhere = folder.file(QStringLiteral("sources/elsewhere.kvn"));
        QFile::copy(db, elsewhere); // closed copy of an idle file
        Database file = DBEngine::OpenDatabase(elsewhere);
        file.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=2"));
        file.Close();
        ASSERT_TRUE(CompressFile(elsewhere, otherKvz).ok());
    }

    auto withSize = [&](std::uint32_t size) {
        QByteArray bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[bytes.size() - 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        return bytes;
    };
    QByteArray crafted = good;
    for (qsizetype i = 10; i < 200; ++i)
        crafted[i] = static_cast<char>(i * 7);
    auto withStoredPath = [&](const QByteArray& path) {
        QByteArray bytes = good;
        const int length = static_cast<unsigned char>(bytes.at(bytes.size() - 6));
        const QByteArray tail = bytes.right(5);
        bytes.chop(6 + length);
        return bytes + path + static_cast<char>(path.size()) + tail;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        int message;
    };
    const std::vector<Case> cases = {
        {"zero-length", QByteArray(), 133},
        {"truncated", good.left(good.size() / 2), 131},
        {"foreign", QByteArray("PK\x03\x04 some other archive format").repeated(40), 131},
        {"damaged stream", crafted, 131},
        {"negative size", withSize(0xFFFFFFFFu), 131},
        {"size too large", withSize(0x7FFFFFFFu), 131},
        {"size too small", withSize(7), 131},
        {"no database inside, stored path with ..", FileBytes(textKvz), 131},
        {"another passphrase", FileBytes(otherKvz), 85},
        // Qt takes ":name" for a resource path, which no folder can hold.
        {"stored name with a leading colon", withStoredPath("C:\\Data\\:mydata.kvn"), 131},
        {"stored path :name", withStoredPath(":mydata.kvn"), 131},
    };
    // Whatever lands in the working directory is found there.
    const QString current = folder.file(QStringLiteral("current"));
    QDir().mkpath(current);
    const QString previousCurrent = QDir::currentPath();
    QDir::setCurrent(current);
    const Rows rows = RowsOf(db);
    const QStringList filesBefore = FilesIn(folder.path());
    const QStringList sourcesBefore = FilesIn(sources);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : Backups())
            QFile::remove(QDir(backups).filePath(name));
        WriteFile(QDir(backups).filePath(QStringLiteral("mydata201231235959.kvz")), c.bytes);
        shell.messages.clear();
        shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
        onRestoreDialog = [](QDialog& d) {
            // A backup whose contents cannot be read is not preselected: the user chooses it.
            Choose(d, QStringLiteral("mydata.kvn"));
            Click(d, "cmdRestore");
            // The dialog stays open after a refusal; the user gives up.
            if (static_cast<frmRestore&>(d).Result() == frmRestore::Outcome::Cancelled)
                Click(d, "cmdCancel");
        };
        DbRestore();
        EXPECT_EQ(shell.messageTexts(), QStringList{GetMessageText(c.message)});
        EXPECT_TRUE(Opened());
        EXPECT_EQ(Session().DbPath, db);
        EXPECT_EQ(RowsOf(db), rows);
        EXPECT_EQ(FilesIn(folder.path()), filesBefore);
        EXPECT_EQ(FilesIn(sources), sourcesBefore);
        EXPECT_EQ(FilesIn(current), QStringList());
    }
    QDir::setCurrent(previousCurrent);
}

TEST_F(DatabaseToolsTest, TheStoredPathNamesTheFileButNeverItsFolder)
{
    const QString outside = folder.file(QStringLiteral("outside"));
    QDir().mkpath(outside + QStringLiteral("/sub"));
    const QString victim = outside + QStringLiteral("/victim.kvn");
    ASSERT_TRUE(QFile::copy(db, victim));
    const QByteArray victimBytes = FileBytes(victim);
    ASSERT_TRUE(CompressFile(outside + QStringLiteral("/sub/../victim.kvn"),
                             QDir(backups).filePath(QStringLiteral("victim201231235959.kvz")))
                    .ok());

    shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
    DbRestore();
    EXPECT_EQ(FileBytes(victim), victimBytes);
    EXPECT_EQ(FilesIn(outside), QStringList{QStringLiteral("victim.kvn")});
    EXPECT_EQ(Session().DbPath, folder.file(QStringLiteral("victim.kvn")));
    EXPECT_TRUE(Opened());
    // The database open before stays where it was: another name was restored beside it.
    EXPECT_TRUE(QFileInfo::exists(db));
}

TEST_F(DatabaseToolsTest, CancelAfterTheQuestionKeepsTheDatabaseOpenAndTheExpandedFile)
{
    DbBackup();
    shell.messages.clear();
    shell.answers = {MessageAnswer::Cancel, MessageAnswer::Yes}; // 138 Cancel, 139 Yes
    const QByteArray bytes = FileBytes(db);
    DbRestore();
    EXPECT_EQ(shell.messageTexts(), (QStringList{RestoreQuestion(db), GetMessageText(139)}));
    // Enter answers both questions with what keeps the open database in its place.
    ASSERT_EQ(shell.defaultButtons.size(), 2u);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::Cancel);
    EXPECT_EQ(shell.defaultButtons[1].second, MessageAnswer::Yes);
    EXPECT_TRUE(Opened());
    EXPECT_TRUE(DialogState().ProgrammaticChange);
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvr"))));
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvb"))));
    EXPECT_EQ(FileBytes(db), bytes);
}

TEST_F(DatabaseToolsTest, RestoredButNotOpenedLeavesNoPassphraseInMemory)
{
    DbBackup();
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::No}; // 138 OK, 141 No
    DbRestore();
    ASSERT_EQ(shell.messages.size(), 2u) << shell.messageTexts().join("\n").toStdString();
    EXPECT_EQ(shell.messages[0].text, RestoreQuestion(db));
    ExpectRestoredQuestion(shell.messages[1].text, db, QDir(backups).filePath(Backups().first()),
                           QStringLiteral("40 records (Memo: 40)"));
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_FALSE(MasterKeyLoaded());
    EXPECT_TRUE(Session().PassphraseHash256.empty());
    EXPECT_EQ(Session().DbPath, db);
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvb"))));
}

TEST_F(DatabaseToolsTest, DeleteRemovesTheChosenBackupOnlyAfterYes)
{
    for (const char* name : {"my071208153045.kvz", "my071208153046.kvz"})
        WriteFile(QDir(backups).filePath(QLatin1String(name)), "x");
    frmRestore dialog;
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
    // Neither reads as a backup: nothing is preselected, and Delete does nothing.
    shell.answers = {MessageAnswer::Yes};
    Click(dialog, "cmdDelete");
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(Backups().size(), 2);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)
                ->data(0, Qt::UserRole)
                .toString()
                .endsWith(QStringLiteral("045.kvz")))
            list->setCurrentItem(list->topLevelItem(i));
    shell.answers = {MessageAnswer::No, MessageAnswer::Yes};
    Click(dialog, "cmdDelete");
    EXPECT_EQ(Backups().size(), 2);
    Click(dialog, "cmdDelete");
    EXPECT_EQ(Backups(), QStringList{QStringLiteral("my071208153046.kvz")});
    EXPECT_EQ(list->topLevelItemCount(), 1);
    // The question names the file; No, which keeps it, is the default.
    EXPECT_EQ(shell.messageTexts(),
              (QStringList{GetMessageText(145) + "\r\n\r\n   my071208153045.kvz",
                           GetMessageText(145) + "\r\n\r\n   my071208153045.kvz"}));
    ASSERT_EQ(shell.defaultButtons.size(), 2u);
    for (const auto& [text, button] : shell.defaultButtons)
        EXPECT_EQ(button, MessageAnswer::No);
}

TEST_F(DatabaseToolsTest, RestoreWithoutAnOpenDatabaseAsksForThePassphrase)
{
    const Rows rows = RowsOf(db);
    DbBackup();
    CloseDatabase();
    ASSERT_FALSE(Session().DatabaseOpen);
    QFile::remove(db);
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Yes}; // 138, 140, 141
    shell.entries = {passphrase};
    DbRestore();
    // No file where the restored one goes: the question says that nothing is replaced.
    EXPECT_EQ(shell.messageTexts(),
              (QStringList{GetMessageText(138) +
                               QStringLiteral("\n\nThere is no database file "
                                              "at\n") +
                               QDir::toNativeSeparators(db) +
                               QStringLiteral("\nnow: the restored file takes that name, and "
                                              "nothing is replaced."),
                           GetMessageText(140), shell.messages[2].text}));
    ExpectRestoredQuestion(shell.messages[2].text, db, QDir(backups).filePath(Backups().first()),
                           QStringLiteral("40 records (Memo: 40)"));
    EXPECT_EQ(shell.dialogs.size(), 1);
    EXPECT_TRUE(Opened());
    EXPECT_EQ(RowsOf(db), rows);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvb"))));
}

TEST_F(DatabaseToolsTest, RepairAndCompactReopensWithoutANewLogin)
{
    const Rows rows = RowsOf(db);
    EXPECT_TRUE(mnuDbRepair(db));
    EXPECT_EQ(shell.messageTexts(), QStringList{GetMessageText(166)});
    EXPECT_TRUE(Opened());
    EXPECT_TRUE(shell.dialogs.empty());
    EXPECT_EQ(RowsOf(db), rows);
    CloseDatabase();
    EXPECT_FALSE(MasterKeyLoaded());

    shell.messages.clear();
    EXPECT_FALSE(mnuDbRepair(QString()));
    EXPECT_FALSE(mnuDbRepair(folder.file(QStringLiteral("missing.kvn"))));
    EXPECT_EQ(shell.messageTexts(), QStringList(2, GetMessageText(134)));
}

TEST_F(DatabaseToolsTest, FailedRepairIsReportedAndTheFileReopensUnchanged)
{
    // A leftover connection of the program on the file makes the engine refuse.
    Database extra = DBEngine::OpenDatabase(db);
    const Rows rows = RowsOf(db);
    EXPECT_FALSE(mnuDbRepair(db));
    ASSERT_EQ(shell.messages.size(), 1);
    EXPECT_TRUE(shell.messages[0].text.startsWith(QStringLiteral("The repair and compaction of\n") +
                                                  db + QStringLiteral("\nfailed.\n\n")))
        << shell.messages[0].text.toStdString();
    EXPECT_TRUE(shell.messages[0].text.endsWith(QStringLiteral("The file is as it was.")));
    EXPECT_TRUE(Opened());
    extra.Close();
    EXPECT_EQ(RowsOf(db), rows);
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral(".damaged")));
}

TEST_F(DatabaseToolsTest, BackupDialogModes)
{
    RegWriteString(kBackupPath, QString());
    RegWriteString(QStringLiteral("MostRecentFiles\\1"), db);
    DialogState().DialogResult = QString();
    {
        frmBackup dialog;
        EXPECT_EQ(dialog.windowTitle(), GetMessageText(277));
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblBackup_0"))->text(),
                  GetMessageText(278));
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->isHidden());
        const QString proposed = folder.file(QStringLiteral("Backup"));
        EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("txtBackupTo"))->text(), proposed);
        EXPECT_TRUE(QFileInfo(proposed).isDir());
        EXPECT_EQ(RegReadString(kBackupPath), proposed);
        Click(dialog, "cmdCancel");
        EXPECT_EQ(DialogState().DialogResult.toString(), QString());
    }
    RegWriteString(kBackupPath, QStringLiteral("/kept"));
    DialogState().DialogResult = backups;
    {
        frmBackup dialog;
        EXPECT_EQ(dialog.windowTitle(), GetMessageText(274));
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("cmdBackup"))->text(),
                  GetMessageText(276));
        // A way out that restores nothing, beside OK.
        EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->isHidden());
        Click(dialog, "cmdBackup");
        EXPECT_EQ(DialogState().DialogResult.toString(), backups);
        EXPECT_EQ(RegReadString(kBackupPath), QStringLiteral("/kept"));
    }
    // No folder known and none chosen: the dialog ends before it is shown.
    RegWriteString(kBackupPath, QString());
    RegWriteString(QStringLiteral("MostRecentFiles\\1"), QString());
    Session().DbPath.clear();
    DialogState().DialogResult = QString();
    frmBackup none;
    EXPECT_TRUE(none.ClosedAtLoad());
    EXPECT_EQ(folderRequests.size(), 1);
}

TEST_F(DatabaseToolsTest, RestoreListReadsTitleAndStampBeforeTheFirstDot)
{
    for (const char* name : {"my071208153045.kvz", "my071208153045.2.kvz", "x.kvz", "readme.txt"})
        WriteFile(QDir(backups).filePath(QLatin1String(name)), "x");
    frmRestore dialog;
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
    ASSERT_EQ(list->topLevelItemCount(), 3);
    // None reads as a backup: each is listed by its own time (the stamp of its name, else the
    // file's last write), marked so, and none is preselected.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("cmdRestore"))->isEnabled());
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("x.kvn"));
    EXPECT_FALSE(list->topLevelItem(0)->text(1).isEmpty());
    EXPECT_EQ(list->topLevelItem(1)->data(0, Qt::UserRole).toString(),
              QDir(backups).filePath(QStringLiteral("my071208153045.2.kvz")));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(list->topLevelItem(row)->text(3),
                  QStringLiteral("contents unknown (not a readable backup), listed by the time "
                                 "the backup was made"));

    const std::vector<std::tuple<QString, QString, QDateTime>> cases = {
        {QStringLiteral("my071208153045.kvz"), QStringLiteral("my.kvn"),
         MakeDateTime(QDate(2007, 12, 8), QTime(15, 30, 45))},
        {QStringLiteral("my071208153045.3.kvz"), QStringLiteral("my.kvn"),
         MakeDateTime(QDate(2007, 12, 8), QTime(15, 30, 45))},
        {QStringLiteral("071208153045.kvz"), QStringLiteral(".kvn"),
         MakeDateTime(QDate(2007, 12, 8), QTime(15, 30, 45))},
        {QStringLiteral("my071399153045.kvz"), QStringLiteral("my071399153045.kvn"), QDateTime()},
        {QStringLiteral("x.kvz"), QStringLiteral("x.kvn"), QDateTime()},
    };
    for (const auto& [file, original, stamp] : cases) {
        const BackupListEntry entry = ReadBackupFileName(file);
        EXPECT_EQ(entry.OriginalName, original) << file.toStdString();
        EXPECT_EQ(entry.Stamp, stamp) << file.toStdString();
    }

    for (const QString& name : QDir(backups).entryList(QDir::Files))
        QFile::remove(QDir(backups).filePath(name));
    dialog.FillBackupList();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QStringLiteral("cmdRestore"))->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("cmdDelete"))->isHidden());
}

} // namespace

// The database moved to path, open there with the same keys.
static void MoveOpenDatabase(const QString& from, const QString& to)
{
    Session().CurrentDatabase.Close();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(to).absolutePath()));
    ASSERT_TRUE(QFile::rename(from, to));
    Session().DbPath = to;
    Session().CurrentDatabase = DBEngine::OpenDatabase(to);
}

TEST_F(DatabaseToolsTest, ADatabaseAndBackupFolderWithNonLatinNamesAreBackedUp)
{
    const QString home = folder.file(QString::fromUtf8("\u0418\u0432\u0430\u043d"));
    const QString moved = home + QString::fromUtf8("/\u03a9.kvn");
    MoveOpenDatabase(db, moved);
    const QString target = home + QString::fromUtf8("/\u0420\u0435\u0437\u0435\u0440\u0432");
    ASSERT_TRUE(QDir().mkpath(target));
    RegWriteString(kBackupPath, target);

    DbBackup();
    EXPECT_EQ(RegReadString(kBackupPath), target);
    const QStringList made = QDir(target).entryList({QStringLiteral("*.kvz")});
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made.first().startsWith(QString::fromUtf8("\u03a9")));
    EXPECT_EQ(shell.messageTexts(),
              QStringList{GetMessageText(136) + QLatin1Char('\n') +
                          QDir::toNativeSeparators(QDir(target).filePath(made.first()))});
    EXPECT_TRUE(Opened());
    EXPECT_EQ(Session().DbPath, moved);

    const QString out = folder.file(QStringLiteral("out.kvr"));
    ASSERT_TRUE(ExpandFile(target + QLatin1Char('/') + made.first(), out).ok());
    EXPECT_EQ(FileBytes(out), FileBytes(moved));
}

TEST_F(DatabaseToolsTest, ABackupThatCannotBeWrittenSaysWhy)
{
    // The folder chosen was removed before the backup could write there.
    const QString gone = folder.file(QStringLiteral("gone"));
    onBackupDialog = [&](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("txtBackupTo"))->setText(gone);
        Click(d, "cmdBackup");
    };
    DbBackup();
    EXPECT_EQ(shell.messageTexts(),
              (QStringList{QStringLiteral("The backup folder does not exist:\n") + gone,
                           GetMessageText(137)}));
    EXPECT_TRUE(Opened());
    EXPECT_FALSE(QFileInfo::exists(gone));
}

// The restore window lists every copy the program keeps beside the database after the backups,
// even with no backup in the folder, and puts the one chosen back in the database's place through
// the restore's own steps: the question, the replaced file kept as ".kvb", the copy itself kept.
TEST_F(DatabaseToolsTest, TheRestoreListsTheCopiesKeptBesideTheDatabaseAndPutsOneBack)
{
    const Rows rows = RowsOf(db);
    const QString keptBeforeChange = db + QStringLiteral(".bak-sound");
    ASSERT_TRUE(QFile::copy(db, keptBeforeChange));
    const QByteArray keptBytes = FileBytes(keptBeforeChange);
    WriteFile(db + QStringLiteral(".bak-pending"), "work in progress, no copy");
    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=14"));
    ASSERT_NE(RowsOf(db), rows);

    QStringList listed;
    QString tip;
    onRestoreDialog = [&](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            listed << list->topLevelItem(i)->text(0);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        QTreeWidgetItem* item = list->topLevelItem(0);
        tip = item->toolTip(0);
        EXPECT_FALSE(item->text(1).isEmpty()) << "the copy's date";
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("cmdRestore"))->isEnabled());
        list->setCurrentItem(item);
        Click(dialog, "cmdRestore");
    };
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes}; // the question, 141
    DbRestore();
    EXPECT_EQ(listed, QStringList{QStringLiteral("mydata.kvn.bak-sound")});
    EXPECT_TRUE(tip.contains(QDir::toNativeSeparators(keptBeforeChange))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("found changed by something other than Kelvane")));
    // The question names the copy for what it is, not as a backup of the backup folder.
    ASSERT_EQ(shell.messages.size(), 2u) << shell.messageTexts().join("\n").toStdString();
    const QString question = shell.messages[0].text;
    EXPECT_TRUE(
        question.startsWith(QStringLiteral("The database file is to be replaced with the copy\n") +
                            QDir::toNativeSeparators(keptBeforeChange) +
                            QStringLiteral("\n(the safety copy kept when")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral(", which holds 40 records (Memo: 40)")));
    EXPECT_TRUE(question.contains(RestoreQuestion(db).section(QStringLiteral("\n\n"), 1)));
    EXPECT_TRUE(question.endsWith(QStringLiteral("\n\nAccept changes?")));
    EXPECT_FALSE(question.contains(QStringLiteral("backup-folder")));
    ExpectRestoredQuestion(shell.messages[1].text, db, keptBeforeChange,
                           QStringLiteral("40 records (Memo: 40)"));
    EXPECT_TRUE(Opened());
    EXPECT_EQ(RowsOf(db), rows);
    EXPECT_TRUE(shell.dialogs.empty()) << "the passphrase was not asked for";
    EXPECT_EQ(FileBytes(keptBeforeChange), keptBytes);
    EXPECT_EQ(CountRows(folder.file(QStringLiteral("mydata.kvb")), QStringLiteral("fSec=14")), 0);
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvr"))));
}

// The restore list shows each backup's date and time, and every column's heading, whole, in
// every language of the tests: the date and size columns were cut at their designed widths.
TEST_F(DatabaseToolsTest, TheRestoreListsColumnsShowTheirTextsWhole)
{
    for (const char* name :
         {"mydata261217235959.kvz", "a-rather-long-database-name071208153045.kvz"})
        WriteFile(QDir(backups).filePath(QLatin1String(name)), "x");
    const QLocale before;
    for (const char* name : {"de_DE", "en_US", "es_ES", "pt_PT", "ja_JP"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        frmRestore dialog;
        dialog.show();
        QApplication::processEvents();
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 2) << name;
        const QFontMetrics metrics(list->font());
        for (int column = 1; column < 3; ++column) {
            const QString heading = list->headerItem()->text(column);
            EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(heading) + 8)
                << name << " " << heading.toStdString();
            for (int row = 0; row < 2; ++row) {
                const QString text = list->topLevelItem(row)->text(column);
                EXPECT_GE(list->columnWidth(column), metrics.horizontalAdvance(text) + 6)
                    << name << " " << text.toStdString();
            }
        }
        // The columns end inside the list: nothing to scroll sideways for.
        int sum = 0;
        for (int column = 0; column < 3; ++column)
            sum += list->columnWidth(column);
        EXPECT_LE(sum, list->viewport()->width()) << name;
    }
    QLocale::setDefault(before);
}

// Two restores in a row: the file the first one replaced, the newest of all, is not replaced by
// the second; each question names where the file in place goes, the restore window lists both
// kept files, and the newest comes back from there.
TEST_F(DatabaseToolsTest, TwoRestoresInARowKeepTheNewestFileAndItComesBackFromTheWindow)
{
    DbBackup();
    ASSERT_EQ(Backups().size(), 1);
    for (int i = 0; i < 2; ++i)
        Session().CurrentDatabase.Execute(
            QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (14, 0, ?)"),
            {ByteString(300, static_cast<char>('A' + i))});
    const Rows newest = RowsOf(db);
    ASSERT_EQ(CountRows(db, QStringLiteral("fSec=14")), 42);
    const QString kvb = folder.file(QStringLiteral("mydata.kvb"));
    const QString kvb2 = kvb + QStringLiteral("-2");

    // The backup and the kept files in one list.
    QString chosen = QStringLiteral("mydata.kvn");
    QStringList listed;
    onRestoreDialog = [&](QDialog& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
        ASSERT_NE(list, nullptr);
        listed.clear();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            listed << list->topLevelItem(i)->text(0);
            if (list->topLevelItem(i)->text(0) == chosen)
                list->setCurrentItem(list->topLevelItem(i));
        }
        Click(dialog, "cmdRestore");
    };
    for (const QString& keptAs : {kvb, kvb2}) {
        SCOPED_TRACE(keptAs.toStdString());
        shell.messages.clear();
        shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes}; // 138, 141
        DbRestore();
        ASSERT_EQ(shell.messages.size(), 2u) << shell.messageTexts().join("\n").toStdString();
        EXPECT_EQ(shell.messages[0].text, RestoreQuestion(db, keptAs));
        ExpectRestoredQuestion(shell.messages[1].text, db,
                               QDir(backups).filePath(Backups().first()),
                               QStringLiteral("40 records (Memo: 40)"));
        EXPECT_TRUE(Opened());
        EXPECT_EQ(CountRows(db, QStringLiteral("fSec=14")), 40);
    }
    EXPECT_EQ(RowsOf(kvb), newest);
    EXPECT_EQ(CountRows(kvb2, QStringLiteral("fSec=14")), 40);

    chosen = QStringLiteral("mydata.kvb");
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Yes};
    DbRestore();
    EXPECT_TRUE(listed.contains(QStringLiteral("mydata.kvb")));
    EXPECT_TRUE(listed.contains(QStringLiteral("mydata.kvb-2")));
    EXPECT_TRUE(Opened());
    EXPECT_EQ(RowsOf(db), newest);
    // Nothing was replaced on the way: the copy put back stays, and so does every other.
    EXPECT_EQ(RowsOf(kvb), newest);
    EXPECT_EQ(CountRows(kvb + QStringLiteral("-3"), QStringLiteral("fSec=14")), 40);
    CloseDatabase();
}

// Twenty restores in a row from one backup. The file in place before the first holds the newest
// data, and is never offered for deletion; once the program keeps as many replaced files as its
// number, each restore asks whether the oldest may go, naming what it holds, No the default.
// With No every replaced file stays; with Yes their number stays where it was.
TEST_F(DatabaseToolsTest, TwentyRestoresInARowDeleteNoReplacedFileWithoutTheUsersYes)
{
    DbBackup();
    ASSERT_EQ(Backups().size(), 1);
    // Entries made after the backup, the newest data of all.
    for (int i = 0; i < 2; ++i)
        Session().CurrentDatabase.Execute(
            QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx, fD1) VALUES (14, 0, ?, ?)"),
            {ByteString(300, static_cast<char>('A' + i)),
             DbValue(ToOleDate(QDateTime::currentDateTime().addSecs(120)))});
    const Rows newest = RowsOf(db);
    const QString kvb = folder.file(QStringLiteral("mydata.kvb"));
    const int limit = KeptCopyLimit(KeptCopyKind::ReplacedByRestore);
    const int declined = limit + 3;
    const auto replacedFiles = [&] {
        return static_cast<int>(KeptCopiesOfKind(db, KeptCopyKind::ReplacedByRestore).size());
    };
    onRestoreDialog = [&](QDialog& dialog) {
        Choose(dialog, QStringLiteral("mydata.kvn"));
        Click(dialog, "cmdRestore");
    };
    for (int restore = 1; restore <= 20; ++restore) {
        SCOPED_TRACE(restore);
        const int before = replacedFiles();
        const bool asked = before >= limit;
        const bool yes = restore > declined;
        // Where the replaced file goes: the first free name once the oldest has gone.
        const QString deleted =
            asked && yes ? KeptCopiesOfKind(db, KeptCopyKind::ReplacedByRestore).front().Copy.Path
                         : QString();
        QString keptAs = kvb;
        for (int n = 2; QFileInfo::exists(keptAs) && keptAs != deleted; ++n)
            keptAs = kvb + QStringLiteral("-%1").arg(n);
        shell.messages.clear();
        shell.defaultButtons.clear();
        shell.answers.clear();
        if (asked)
            shell.answers.push_back(yes ? MessageAnswer::Yes : MessageAnswer::No);
        shell.answers.push_back(MessageAnswer::Ok);  // 138
        shell.answers.push_back(MessageAnswer::Yes); // 141
        DbRestore();
        ASSERT_TRUE(Opened()) << shell.messageTexts().join("\n").toStdString();
        ASSERT_EQ(shell.messages.size(), asked ? 3u : 2u)
            << shell.messageTexts().join("\n").toStdString();
        if (asked) {
            const QString question = shell.messages[0].text;
            EXPECT_TRUE(question.contains(QStringLiteral("database files restores replaced")))
                << question.toStdString();
            EXPECT_TRUE(question.contains(QStringLiteral("It holds 40 records (Memo: 40)")))
                << question.toStdString();
            EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
        }
        // The restore's question names the name the replaced file takes.
        EXPECT_EQ(shell.messages[asked ? 1 : 0].text, RestoreQuestion(db, keptAs));
        EXPECT_EQ(replacedFiles(), yes ? before : before + 1);
        EXPECT_EQ(RowsOf(kvb), newest) << "the newest data is never the oldest copy";
    }
    EXPECT_EQ(replacedFiles(), declined);
    CloseDatabase();
}

// The window lists the copy with the newest data first, whatever the files' own times say: a
// replaced file with five memos, two of them newer, above a later-written one with three older
// memos. Each row shows its size and what it holds, and the tips tell them apart.
TEST_F(DatabaseToolsTest, TheRestoreWindowListsTheNewestDataFirst)
{
    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=14"));
    const QDateTime day = MakeDateTime(QDate(2026, 3, 2), QTime(9, 30));
    const auto addMemo = [&](int days) {
        Session().CurrentDatabase.Execute(
            QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx, fD1) VALUES (14, 0, ?, ?)"),
            {ByteString(30, 'm'), DbValue(ToOleDate(day.addDays(days)))});
    };
    for (int i = 0; i < 3; ++i)
        addMemo(i);
    CloseDatabase();
    const QString older = folder.file(QStringLiteral("mydata.kvb-6"));
    ASSERT_TRUE(QFile::copy(db, older));
    ASSERT_EQ(UnlockDatabase(db, passphrase), 0);
    ASSERT_EQ(AfterDatabaseOpen(), 0);
    addMemo(10);
    addMemo(11);
    CloseDatabase();
    const QString newer = folder.file(QStringLiteral("mydata.kvb-5"));
    ASSERT_TRUE(QFile::copy(db, newer));
    for (const auto& [file, days] : {std::pair{newer, 20}, std::pair{older, 30}}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(day.addDays(days), QFileDevice::FileModificationTime));
    }

    frmRestore dialog;
    const QStringList rows = ListedRows(dialog);
    ASSERT_EQ(rows.size(), 2) << rows.join("\n").toStdString();
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("mydata.kvb-5|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|5 records (Memo: 5)"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("mydata.kvb-6|"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(QStringLiteral("|3 records (Memo: 3)"))) << rows[1].toStdString();
    auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
    const QString size = QLocale().toString((QFileInfo(newer).size() + 1023) / 1024);
    EXPECT_EQ(list->topLevelItem(0)->text(2), size);
    EXPECT_NE(list->topLevelItem(0)->toolTip(0), list->topLevelItem(1)->toolTip(0));
    EXPECT_TRUE(list->topLevelItem(0)->toolTip(0).contains(QStringLiteral("Newest entry inside")));
}

// A damaged file a safety copy took the place of is listed, and comes back from the window: its
// rows read though its index is broken, so the file restored is repaired from a copy of it, and
// the damaged file itself stays as it is.
TEST_F(DatabaseToolsTest, ADamagedCopyComesBackFromTheWindow)
{
    const Rows rows = RowsOf(db);
    CloseDatabase();
    const QString damaged = db + QStringLiteral(".damaged");
    ASSERT_TRUE(QFile::copy(db, damaged));
    RedeclareIndex(damaged, "fSec", "fSec + 100");
    ASSERT_TRUE(DBEngine::CheckDatabase(damaged));
    const QByteArray damagedBytes = FileBytes(damaged);
    ASSERT_EQ(UnlockDatabase(db, passphrase), 0);
    ASSERT_EQ(AfterDatabaseOpen(), 0);
    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=14"));

    QStringList listed;
    onRestoreDialog = [&](QDialog& dialog) {
        listed = ListedRows(dialog);
        Choose(dialog, QStringLiteral("mydata.kvn.damaged"));
        Click(dialog, "cmdRestore");
    };
    shell.messages.clear();
    shell.answers = {MessageAnswer::Ok, MessageAnswer::Ok, MessageAnswer::Yes}; // note, 138, 141
    DbRestore();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("mydata.kvn.damaged|")));
    EXPECT_TRUE(listed[0].endsWith(QStringLiteral("|40 records (Memo: 40)")))
        << listed[0].toStdString();
    ASSERT_GE(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.contains(QStringLiteral("repaired from it")))
        << shell.messageTexts().join("\n").toStdString();
    EXPECT_TRUE(Opened());
    EXPECT_EQ(RowsOf(db), rows);
    EXPECT_EQ(FileBytes(damaged), damagedBytes);
    CloseDatabase();
}

// A kept copy is deleted from the window only after a question that names it and what it holds,
// No being the default.
TEST_F(DatabaseToolsTest, DeletingAKeptCopyNamesWhatItHolds)
{
    const QString kept = folder.file(QStringLiteral("mydata.kvb"));
    ASSERT_TRUE(QFile::copy(db, kept));
    frmRestore dialog;
    Choose(dialog, QStringLiteral("mydata.kvb"));
    shell.answers = {MessageAnswer::No};
    Click(dialog, "cmdDelete");
    EXPECT_TRUE(QFileInfo::exists(kept));
    ASSERT_EQ(shell.messages.size(), 1u);
    const QString question = shell.messages[0].text;
    EXPECT_TRUE(question.startsWith(GetMessageText(145)));
    EXPECT_TRUE(question.contains(QDir::toNativeSeparators(kept)));
    EXPECT_TRUE(question.contains(QStringLiteral("holds 40 records (Memo: 40)")))
        << question.toStdString();
    ASSERT_EQ(shell.defaultButtons.size(), 1u);
    EXPECT_EQ(shell.defaultButtons[0].second, MessageAnswer::No);
    shell.answers = {MessageAnswer::Yes};
    Click(dialog, "cmdDelete");
    EXPECT_FALSE(QFileInfo::exists(kept));
    EXPECT_TRUE(ListedRows(dialog).isEmpty());
}

namespace {

// The restore's questions as real boxes over the restore window, answered by a script of keys
// and closings; every other call of the user's side goes to the scripted shell. Installed for
// its lifetime.
class RealQuestions final : public ForwardingShell {
public:
    explicit RealQuestions(ScriptedShell& scripted)
        : ForwardingShell(scripted), scripted_(scripted), real_(5)
    {
        InstallShellServices(this);
        QObject::connect(&driver_, &QTimer::timeout, [this] { Drive(); });
        driver_.start(10);
    }
    ~RealQuestions() override { InstallShellServices(&scripted_); }
    RealQuestions(const RealQuestions&) = delete;
    RealQuestions& operator=(const RealQuestions&) = delete;

    // One way out per question box, in order: "Enter", "Esc", "close" (the close button and
    // Alt+F4 both close the window) or "time-out" (what the idle tick does to open windows).
    QStringList script;
    // The first line of each question box met.
    QStringList asked;

    MessageAnswer ShowMessage(const QString& text, MessageButtons buttons,
                              MessageIcon icon) override
    {
        return buttons == MessageButtons::Ok ? scripted_.ShowMessage(text, buttons, icon)
                                             : real_.ShowMessage(text, buttons, icon);
    }
    MessageAnswer ShowMessageWithDefault(const QString& text, MessageButtons buttons,
                                         MessageIcon icon, MessageAnswer preferred) override
    {
        return real_.ShowMessageWithDefault(text, buttons, icon, preferred);
    }
    MessageAnswer AskKeeping(const QString& text, MessageButtons buttons, MessageIcon icon,
                             MessageAnswer keep) override
    {
        return real_.AskKeeping(text, buttons, icon, keep);
    }

private:
    void Drive()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == handled_)
            return;
        handled_ = box;
        asked << box->text().section(QLatin1Char('\n'), 0, 0);
        const QString way = script.isEmpty() ? QStringLiteral("missing") : script.takeFirst();
        if (!LeaveBox(box, way))
            ADD_FAILURE() << "a question the script has no answer for: "
                          << box->text().toStdString();
    }

    ScriptedShell& scripted_;
    QtShellServices real_;
    QTimer driver_;
    QPointer<QMessageBox> handled_;
};

} // namespace

// Every way out of the restore's two questions keeps the open database where it is: Enter at the
// first, then Esc, the close button (Alt+F4) or the time-out at the confirmation, or the time-out
// over the first. Nothing is moved and "Open restored file?" never follows; only the file the
// expansion checked stays beside the database, as after Cancel and Yes.
TEST_F(DatabaseToolsTest, EveryWayOutOfTheRestoresQuestionsKeepsTheOpenDatabase)
{
    DbBackup();
    const QByteArray bytes = FileBytes(db);
    const QString question = GetMessageText(138).section(QLatin1Char('\n'), 0, 0);
    const QString confirmation = GetMessageText(139);
    const struct {
        QStringList script;
        QStringList asked;
    } cases[] = {
        {{"Enter", "Esc"}, {question, confirmation}},
        {{"Esc", "Esc"}, {question, confirmation}},
        {{"Enter", "close"}, {question, confirmation}},
        {{"close", "Enter"}, {question, confirmation}},
        {{"Enter", "time-out"}, {question, confirmation}},
        {{"time-out"}, {question}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.join(QLatin1Char(',')).toStdString());
        QFile::remove(folder.file(QStringLiteral("mydata.kvr")));
        const CloseModalsAfter bound(20000);
        RealQuestions questions(shell);
        questions.script = c.script;
        onRestoreDialog = [](QDialog& dialog) {
            QTimer::singleShot(0, &dialog, [&dialog] { Click(dialog, "cmdRestore"); });
            dialog.exec();
        };
        DbRestore();
        EXPECT_EQ(questions.asked, c.asked);
        EXPECT_TRUE(questions.script.isEmpty());
        EXPECT_TRUE(Opened());
        EXPECT_EQ(Session().DbPath, db);
        EXPECT_TRUE(DialogState().ProgrammaticChange);
        EXPECT_EQ(FileBytes(db), bytes);
        EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvb"))));
        EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("mydata.kvr"))));
    }
}

// One list, ordered by what each file holds: a replaced file (.kvb-3) whose newest entry is of
// 11:06 stands above a backup made at 11:03 and one made later, at 11:20, from the same older
// data (newest entry 11:02), whatever the files' own times say, and is preselected. A file that
// does not read as a backup is listed by the time in its name and marked so; on top, it leaves
// nothing preselected. Looking inside the backups writes nothing into them, nothing beside the
// database, and leaves nothing among the temporary files.
TEST_F(DatabaseToolsTest, TheRestoreListOrdersBackupsAndKeptCopiesByTheNewestEntryInside)
{
    const QString temporary = folder.file(QStringLiteral("temporary"));
    ASSERT_TRUE(QDir().mkpath(temporary));
    const QByteArray tmpdirBefore = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary));
    const QDate day(2026, 3, 2);
    const auto at = [&](int hour, int minute) { return MakeDateTime(day, QTime(hour, minute)); };
    const auto addMemo = [&](const QDateTime& added) {
        Session().CurrentDatabase.Execute(
            QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx, fD1) VALUES (14, 0, ?, ?)"),
            {ByteString(30, 'm'), DbValue(ToOleDate(added))});
    };
    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=14"));
    addMemo(at(10, 30));
    addMemo(at(11, 2));
    CloseDatabase();
    const auto backUp = [&](const QDateTime& stamp) {
        const QString path = QDir(backups).filePath(BackupFileName(db, stamp));
        EXPECT_TRUE(CompressFile(db, path).ok());
        return path;
    };
    const QString madeAt1103 = backUp(at(11, 3));
    const QString madeAt1120 = backUp(at(11, 20));
    const QString notABackup = QDir(backups).filePath(BackupFileName(db, at(10, 0)));
    WriteFile(notABackup, QByteArray("not a backup at all"));
    ASSERT_EQ(UnlockDatabase(db, passphrase), 0);
    ASSERT_EQ(AfterDatabaseOpen(), 0);
    addMemo(at(11, 6));
    CloseDatabase();
    const QString kvb3 = folder.file(QStringLiteral("mydata.kvb-3"));
    ASSERT_TRUE(QFile::copy(db, kvb3));
    {
        QFile file(kvb3);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(at(9, 0), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(UnlockDatabase(db, passphrase), 0);
    ASSERT_EQ(AfterDatabaseOpen(), 0);
    std::vector<std::pair<QString, QByteArray>> before;
    for (const QString& file : {madeAt1103, madeAt1120, notABackup, kvb3, db})
        before.emplace_back(file, FileBytes(file));
    const QStringList beside = FilesIn(folder.path());

    const auto tagOf = [](QTreeWidget* list, int row) {
        return list->topLevelItem(row)->data(0, Qt::UserRole).toString();
    };
    {
        frmRestore dialog;
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
        const QStringList rows = ListedRows(dialog);
        ASSERT_EQ(rows.size(), 4) << rows.join("\n").toStdString();
        EXPECT_EQ(tagOf(list, 0), kvb3);
        EXPECT_EQ(tagOf(list, 1), madeAt1120);
        EXPECT_EQ(tagOf(list, 2), madeAt1103);
        EXPECT_EQ(tagOf(list, 3), notABackup);
        EXPECT_TRUE(rows[0].endsWith(QStringLiteral("|3 records (Memo: 3)")))
            << rows[0].toStdString();
        EXPECT_TRUE(list->topLevelItem(0)->text(1).contains(QStringLiteral("11:06")));
        for (int row : {1, 2}) {
            EXPECT_TRUE(rows[row].startsWith(QStringLiteral("mydata.kvn|")));
            EXPECT_TRUE(rows[row].endsWith(QStringLiteral("|2 records (Memo: 2)")))
                << rows[row].toStdString();
            // The time shown is the newest entry inside; the backup's own is in the tip.
            EXPECT_TRUE(list->topLevelItem(row)->text(1).contains(QStringLiteral("11:02")));
            EXPECT_TRUE(
                list->topLevelItem(row)->toolTip(0).contains(QStringLiteral("A backup made ")));
        }
        EXPECT_TRUE(list->topLevelItem(3)->text(1).contains(QStringLiteral("10:00")));
        EXPECT_EQ(list->topLevelItem(3)->text(3),
                  QStringLiteral("contents unknown (not a readable backup), listed by the time "
                                 "the backup was made"));
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().first(), list->topLevelItem(0));
    }

    // A file on top whose contents cannot be read: nobody can tell which holds the newest data.
    const QString unreadable = QDir(backups).filePath(BackupFileName(db, at(12, 0)));
    WriteFile(unreadable, FileBytes(madeAt1103).left(300));
    {
        frmRestore dialog;
        auto* list = dialog.findChild<QTreeWidget*>(QStringLiteral("LV"));
        ASSERT_EQ(list->topLevelItemCount(), 5);
        EXPECT_EQ(tagOf(list, 0), unreadable);
        EXPECT_TRUE(
            list->topLevelItem(0)->text(3).startsWith(QStringLiteral("contents unknown (")));
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("cmdRestore"))->isEnabled());
    }

    for (const auto& [file, bytes] : before)
        EXPECT_EQ(FileBytes(file), bytes) << file.toStdString();
    EXPECT_EQ(FilesIn(folder.path()), beside);
    EXPECT_TRUE(QDir(temporary)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());
    qputenv("TMPDIR", tmpdirBefore);
    if (tmpdirBefore.isEmpty())
        qunsetenv("TMPDIR");
}

// A restore of a kept copy given up at its question leaves nothing new beside the database: the
// copy made of it to restore from goes at once (the kept copy itself stays listed), also for the
// expanded backup an earlier restore left, which is copied under a name of its own.
TEST_F(DatabaseToolsTest, ACancelledRestoreOfAKeptCopyLeavesNoCopyOfIt)
{
    CloseDatabase();
    for (const char* name : {"mydata.kvb", "mydata.kvr"}) {
        SCOPED_TRACE(name);
        const QString kept = folder.file(QLatin1String(name));
        ASSERT_TRUE(QFile::copy(db, kept));
        ASSERT_EQ(UnlockDatabase(db, passphrase), 0);
        ASSERT_EQ(AfterDatabaseOpen(), 0);
        const QStringList beside = FilesIn(folder.path());
        onRestoreDialog = [&](QDialog& dialog) {
            Choose(dialog, QLatin1String(name));
            Click(dialog, "cmdRestore");
        };
        shell.messages.clear();
        shell.answers = {MessageAnswer::Cancel, MessageAnswer::Yes}; // the question, 139
        DbRestore();
        ASSERT_EQ(shell.messages.size(), 2u) << shell.messageTexts().join("\n").toStdString();
        EXPECT_TRUE(shell.messages[0].text.startsWith(
            QStringLiteral("The database file is to be replaced with the copy\n") +
            QDir::toNativeSeparators(kept)));
        EXPECT_EQ(shell.messages[1].text, GetMessageText(139));
        EXPECT_TRUE(Opened());
        EXPECT_EQ(FilesIn(folder.path()), beside);
        CloseDatabase();
        QFile::remove(kept);
    }
}
