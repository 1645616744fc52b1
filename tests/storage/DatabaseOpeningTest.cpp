// Creating and opening database files end to end, through a scripted shell.
#include "storage/DatabaseOpening.h"

#include "DamagedFiles.h"
#include "KeyedDatabaseFixture.h"
#include "OldFileBuilder.h"
#include "platform/Registry.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/OpeningSteps.h"
#include "storage/PassphraseEntry.h"
#include "storage/RandomValues.h"
#include "storage/SoundFiles.h"
#include "storage/Users.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

using namespace kv;
using namespace kvtest;

namespace {

class DatabaseOpening : public KeyedDatabaseTest {
protected:
    QStringList FilesIn(const QString& dir = QString()) const
    {
        return QDir(dir.isEmpty() ? folder.path() : dir).entryList(QDir::Files, QDir::Name);
    }
    // The file closed and the session back to program start, as a fresh start would find it.
    void StartAfresh(const QString& path)
    {
        CloseDatabase();
        ResetStorageSession();
        shell.messages.clear();
        shell.log.clear();
        Session().DbPath = path;
    }
    int CountOf(const QString& entry) const { return static_cast<int>(shell.log.count(entry)); }

    const QString wrong = QStringLiteral("not the passphrase");
};

} // namespace

TEST_F(DatabaseOpening, NewDatabaseIsCreatedOpenedAndRemembered)
{
    shell.fileAnswer = folder.file(QStringLiteral("mine"));
    shell.entries = {passphrase};
    ASSERT_EQ(NewDatabase(), 0);

    StorageSession& s = Session();
    const QString path = folder.file(QStringLiteral("mine.kvn"));
    EXPECT_EQ(s.DbPath, path);
    EXPECT_TRUE(s.DatabaseOpen);
    EXPECT_TRUE(s.CurrentDatabase.IsOpen());
    EXPECT_TRUE(s.PassphraseHash160.empty());
    EXPECT_FALSE(s.PassphraseHash256.empty());
    EXPECT_EQ(FilesIn(), QStringList{QStringLiteral("mine.kvn")});
    EXPECT_EQ(RegReadString(QStringLiteral("MostRecentFiles\\1")), path);
    EXPECT_EQ(RegReadString(QStringLiteral("User\\LastUser")), QStringLiteral("Admin"));
    EXPECT_TRUE(shell.log.contains(QStringLiteral("start:mine.kvn|") + folder.path()));
    EXPECT_TRUE(shell.enabled[DatabaseControl::optSection]);

    ASSERT_EQ(shell.fileDialogs.size(), 1u);
    const FileDialogRequest& dialog = shell.fileDialogs.front();
    EXPECT_TRUE(dialog.Save);
    EXPECT_TRUE(dialog.ConfirmOverwrite);
    EXPECT_EQ(dialog.Title, GetMessageText(89));
    EXPECT_EQ(dialog.Filter, QStringLiteral("Velmora KVN-files (*.kvn)|*.kvn"));
    ASSERT_EQ(shell.dialogs.size(), 1u);
    EXPECT_TRUE(shell.dialogs.front().Confirm) << "a new passphrase is typed twice";

    // Opened again: one passphrase, no message, the status line's three texts.
    StartAfresh(path);
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_TRUE(Session().DatabaseOpen);
    const QStringList statuses = shell.log.filter(QStringLiteral("status:"));
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("status:Checking Database..."),
                                     QStringLiteral("status:Database Check OK. Opening..."),
                                     QStringLiteral("status:")}));
    EXPECT_TRUE(Session().PassphraseHash160.empty());
    // The safety copy's flush runs beside the open file; whatever reads the copy waits for it.
    SafetyCopy::WaitForPlacing();
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".bak")));
    EXPECT_EQ(FilesIn(), (QStringList{QStringLiteral("mine.kvn"), QStringLiteral("mine.kvn.bak")}));
}

TEST_F(DatabaseOpening, ExtensionIsAddedWhenTheFileNameHasNoDot)
{
    const struct {
        const char* chosen;
        const char* path;
    } cases[] = {
        {"/data/mine", "/data/mine.kvn"},
        {"/home/me/.hidden/my.files/mine", "/home/me/.hidden/my.files/mine.kvn"},
        {"/data/mine.db", "/data/mine.db"},
        {"/data/mine.kvn", "/data/mine.kvn"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithDatabaseExtension(QString::fromLatin1(c.chosen)),
                  QString::fromLatin1(c.path));

    // End to end in a folder whose name has a dot.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("my.files")));
    shell.fileAnswer = folder.file(QStringLiteral("my.files/mine"));
    shell.entries = {passphrase};
    ASSERT_EQ(NewDatabase(), 0);
    EXPECT_EQ(FilesIn(folder.file(QStringLiteral("my.files"))), QStringList{"mine.kvn"});
}

TEST_F(DatabaseOpening, CreatingOverAFileReplacesItOnlyWhenTheNewOneIsComplete)
{
    const QString path = NewFile(QStringLiteral("old.kvn"));
    const QByteArray before = FileBytes(path);
    ResetStorageSession();

    // Cancel in the passphrase dialog, and a save dialog cancelled: the old file stays.
    shell.fileAnswer = path;
    shell.entries = {std::nullopt};
    EXPECT_EQ(NewDatabase(), PassphraseCancelledCode);
    EXPECT_EQ(FileBytes(path), before);
    shell.fileAnswer.reset();
    EXPECT_EQ(NewDatabase(), FileDialogCancelledCode);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(FilesIn(), QStringList{QStringLiteral("old.kvn")});
    EXPECT_FALSE(Session().DatabaseOpen);

    // A creation that fails half way leaves the old file and no half-made one.
    shell.fileAnswer = path;
    ASSERT_TRUE(QFile(path + QStringLiteral(".creating"))
                    .open(QIODevice::WriteOnly)); // a stranger's file on the first building name
    shell.entries = {QStringLiteral("A new passphrase 1")};
    ASSERT_EQ(NewDatabase(), 0);
    EXPECT_EQ(FilesIn(),
              (QStringList{QStringLiteral("old.kvn"), QStringLiteral("old.kvn.creating")}));
    EXPECT_NE(FileBytes(path), before);

    // The new file answers to the new passphrase only.
    StartAfresh(path);
    shell.entries = {passphrase, std::nullopt};
    shell.answers = {MessageAnswer::Retry};
    EXPECT_EQ(OpenDatabaseChecked(), PassphraseCancelledCode);
    EXPECT_EQ(shell.messageTexts(), QStringList{GetMessageText(85)});
    StartAfresh(path);
    shell.entries = {QStringLiteral("A new passphrase 1")};
    EXPECT_EQ(OpenDatabaseChecked(), 0);
}

TEST_F(DatabaseOpening, CreatingOverTheOpenDatabaseIsRefused)
{
    const QString path = NewFile(QStringLiteral("open.kvn"));
    OpenCurrentDatabase();
    const QByteArray before = FileBytes(path);
    shell.fileAnswer = path;
    shell.entries = {QStringLiteral("A new passphrase 1")};
    EXPECT_EQ(NewDatabase(), DaoErr::FileInUse);
    Session().CurrentDatabase.Close();
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(FilesIn(), QStringList{QStringLiteral("open.kvn")});
}

TEST_F(DatabaseOpening, CreatingAtTheDefaultPathAsksNoFile)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Kelvane")));
    Session().DbPath = folder.file(QStringLiteral("Kelvane/mydata.kvn"));
    Session().CreateAtDefaultPath = true;
    shell.entries = {passphrase};
    ASSERT_EQ(NewDatabase(), 0);
    EXPECT_TRUE(shell.fileDialogs.empty());
    EXPECT_FALSE(Session().CreateAtDefaultPath);
    EXPECT_TRUE(QFileInfo::exists(folder.file(QStringLiteral("Kelvane/mydata.kvn"))));
}

TEST_F(DatabaseOpening, WrongWrongRightOpensAfterTwoMessagesAndTwoPauses)
{
    const QString path = NewFile();
    StartAfresh(path);
    shell.entries = {wrong, wrong, passphrase};
    shell.answers = {MessageAnswer::Retry, MessageAnswer::Retry};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_EQ(shell.messageTexts(), (QStringList{GetMessageText(85), GetMessageText(85)}));
    for (const RecordedMessage& m : shell.messages)
        EXPECT_EQ(m.buttons, MessageButtons::RetryCancel);
    EXPECT_EQ(CountOf(QStringLiteral("timerPW")), 2);
    EXPECT_EQ(CountOf(QStringLiteral("status:Stand By")), 2);
    // Once the retry got through, the status bar says nothing of the pause any more.
    QString lastStatus;
    for (const QString& entry : shell.log)
        if (entry.startsWith(QLatin1String("status:")))
            lastStatus = entry;
    EXPECT_EQ(lastStatus, QStringLiteral("status:"));
    EXPECT_EQ(shell.shutdowns, 0);
    EXPECT_EQ(Session().OpenAttempts, 3);
    EXPECT_TRUE(Session().DatabaseOpen);
}

TEST_F(DatabaseOpening, ThreeWrongPassphrasesEndTheProgramWithTheFileUntouched)
{
    const QString path = NewFile();
    StartAfresh(path);
    const QByteArray before = FileBytes(path);
    shell.entries = {wrong, wrong, wrong};
    shell.answers = {MessageAnswer::Retry, MessageAnswer::Retry, MessageAnswer::Retry};
    EXPECT_EQ(OpenDatabaseChecked(), ProgramEndingCode);
    EXPECT_EQ(shell.messages.size(), 2u) << "no message after the third failure";
    EXPECT_EQ(shell.shutdowns, 1);
    EXPECT_EQ(shell.databaseOpenAtShutdown, 0);
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_TRUE(Session().PassphraseHash256.empty());
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(FilesIn(), QStringList{QStringLiteral("data.kvn")}) << "no safety copy is left";
}

TEST_F(DatabaseOpening, CancelReturnsOrEndsTheProgram)
{
    const QString path = NewFile();
    const QByteArray before = FileBytes(path);

    // Cancel in the passphrase dialog: -98, no message, no pause.
    StartAfresh(path);
    shell.entries = {std::nullopt};
    EXPECT_EQ(OpenDatabaseChecked(), PassphraseCancelledCode);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(CountOf(QStringLiteral("timerPW")), 0);
    EXPECT_EQ(shell.shutdowns, 0);

    // Cancel in the error box after a wrong passphrase ends the program.
    StartAfresh(path);
    shell.entries = {wrong};
    shell.answers = {MessageAnswer::Cancel};
    EXPECT_EQ(OpenDatabaseChecked(), ProgramEndingCode);
    EXPECT_EQ(shell.shutdowns, 1);

    // With another database open, it only returns the code.
    StartAfresh(path);
    Session().DatabaseOpen = true;
    shell.entries = {wrong};
    shell.answers = {MessageAnswer::Cancel};
    EXPECT_EQ(OpenDatabaseChecked(), WrongPassphraseCode);
    EXPECT_EQ(shell.shutdowns, 1);
    // Nothing of the failed opening stays in the status bar.
    const QStringList statuses = shell.log.filter(QStringLiteral("status:"));
    ASSERT_TRUE(statuses.contains(QStringLiteral("status:Checking Database...")));
    EXPECT_EQ(statuses.last(), QStringLiteral("status:"));
    Session().DatabaseOpen = false;
    EXPECT_EQ(FileBytes(path), before);
}

TEST_F(DatabaseOpening, NewerFileIsRefusedAndLeftAsItWas)
{
    const QString path = NewFile();
    Session().DatabaseInfo.VersionMinor = 6;
    ASSERT_EQ(SaveDatabaseInfo(), 0);
    StartAfresh(path);
    const QByteArray before = FileBytes(path);

    shell.entries = {passphrase};
    EXPECT_EQ(OpenDatabaseChecked(), ProgramEndingCode);
    EXPECT_EQ(shell.messageTexts(), QStringList{GetMessageText(94)});
    EXPECT_EQ(shell.shutdowns, 1);
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(FilesIn(), QStringList{QStringLiteral("data.kvn")}) << "no safety copy";
}

TEST_F(DatabaseOpening, SameMajorMinorWithAnotherRevisionIsAcceptedAndStamped)
{
    const QString path = NewFile();
    Session().DatabaseInfo.VersionRevision = 99;
    ASSERT_EQ(SaveDatabaseInfo(), 0);
    StartAfresh(path);
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_EQ(Session().DatabaseInfo.VersionRevision, 17);
    ASSERT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(Session().DatabaseInfo.VersionRevision, 17);
}

TEST_F(DatabaseOpening, PartlyUnreadableRowsDoNotStopTheOpening)
{
    const QString path = NewFile();
    for (int section : {10, 14, 17})
        AddOldRow(path, {{"fSec", section},
                         {"fSub", 14},
                         {"fR1", Session().CurrentUser.Id},
                         {"fEtx", RandomByteString(37)},
                         {"fT1", RandomByteString(16)}});
    ExecuteOn(path, QStringLiteral("UPDATE tt SET fT1=? WHERE fSec=2"), {RandomByteString(40)});
    StartAfresh(path);
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(Session().UserSettings.IdleMinutes, 5) << "unreadable settings give the defaults";
}

TEST_F(DatabaseOpening, LeftoversOfInterruptedOpeningsGoAtTheNextOne)
{
    const QString path = NewFile();
    StartAfresh(path);
    // What openings killed while they copied the file left: the waiting copy, the copy being
    // written under the fixed name and under the numbered names of earlier versions, with
    // their journals; the expanded backup of a restore killed before it put the file in place;
    // and a stranger's file that only looks alike.
    for (const char* name :
         {"data.kvn.bak-pending", "data.kvn.bak-pending-journal", "data.kvn.bak-pending.writing",
          "data.kvn.bak-pending.writing-journal", "data.kvn.bak-pending.writing-2",
          "data.kvn.bak-pending.writing-3-journal", "data.kvn.compacting", "data.kvr",
          "data.kvn.bak-pending.writing-old"}) {
        QFile file(folder.file(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    SafetyCopy::WaitForPlacing();
    EXPECT_EQ(FilesIn(), (QStringList{QStringLiteral("data.kvn"), QStringLiteral("data.kvn.bak"),
                                      QStringLiteral("data.kvn.bak-pending.writing-old")}));
}

// A safety copy that cannot be made (here: its name is taken by a folder; on a full disk alike)
// does not stop the opening, but the user is told, and the older copy stays as it was.
TEST_F(DatabaseOpening, AnOpeningWithoutASafetyCopySaysSo)
{
    const QString path = NewFile();
    StartAfresh(path);
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    SafetyCopy::WaitForPlacing();
    const QByteArray older = FileBytes(SafetyCopy::BackupPath(path));
    ASSERT_FALSE(older.isEmpty());

    StartAfresh(path);
    ASSERT_TRUE(QDir().mkpath(SafetyCopy::PendingPath(path)));
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_TRUE(Session().DatabaseOpen);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_TRUE(shell.messages[0].text.startsWith(
        QStringLiteral("No safety copy of the database could be made (")))
        << shell.messages[0].text.toStdString();
    EXPECT_TRUE(shell.messages[0].text.contains(SafetyCopy::PendingPath(path)))
        << "the message names the file that could not be written";
    EXPECT_EQ(FileBytes(SafetyCopy::BackupPath(path)), older);
}

// A file the program left sound is recognised by its bytes: its opening needs neither the
// thorough check nor the purge. Any change made outside the program brings both back.
TEST_F(DatabaseOpening, AFileLeftSoundSkipsTheCheckAndThePurgeUntilItChanges)
{
    QStringList steps;
    SetOpeningStepObserver([&](const char* step) { steps << QString::fromUtf8(step); });
    struct StopObserving {
        ~StopObserving() { SetOpeningStepObserver({}); }
    } stop;
    const QString check = QStringLiteral("thorough check of the whole file");
    const QString purge = QStringLiteral("purge of copied rows");
    const auto openAgain = [&](const QString& path) {
        StartAfresh(path);
        steps.clear();
        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::No};
        return OpenDatabaseChecked();
    };
    const ByteString copied("the same encrypted text");

    shell.fileAnswer = folder.file(QStringLiteral("mine"));
    shell.entries = {passphrase};
    ASSERT_EQ(NewDatabase(), 0);
    const QString path = Session().DbPath;
    // The session's own writes keep the file known.
    Session().CurrentDatabase.Execute(
        QStringLiteral("INSERT INTO tt (fSec, fSub, fT1) VALUES (17, 1, ?)"), {copied});

    StartAfresh(path);
    const QByteArray closed = FileBytes(path);
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_FALSE(steps.contains(check));
    EXPECT_FALSE(steps.contains(purge));
    SafetyCopy::WaitForPlacing();
    EXPECT_EQ(FileBytes(path + QStringLiteral(".bak")), closed) << "the file before the opening";

    // A copied row put in by another program: checked, and the copy purged.
    CloseDatabase();
    ExecuteOn(path, QStringLiteral("INSERT INTO tt (fSec, fSub, fT1) VALUES (17, 1, ?)"), {copied});
    ASSERT_EQ(openAgain(path), 0);
    EXPECT_TRUE(steps.contains(check));
    EXPECT_TRUE(steps.contains(purge));
    EXPECT_EQ(CountRows(path, QStringLiteral("fT1=?"), {copied}), 1);

    // Known again after that session; damage done since is met by the check, and the file is
    // refused with the damaged-file question before anything is written to it.
    ASSERT_EQ(openAgain(path), 0);
    EXPECT_FALSE(steps.contains(check));
    CloseDatabase();
    SwapIndexes(path, "fSec", "fSub");
    const QByteArray damaged = FileBytes(path);
    EXPECT_EQ(openAgain(path), DaoErr::NotADatabase);
    EXPECT_TRUE(steps.contains(check));
    EXPECT_EQ(FileBytes(path), damaged);
    // The sound safety copy of the last opening is offered first; No to it brings the repair
    // question.
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_TRUE(shell.messages[0].text.contains(QDir::toNativeSeparators(path + ".bak")));
    EXPECT_TRUE(shell.messages[1].text.endsWith(DamagedFileQuestionEnd()));
    EXPECT_FALSE(Session().DatabaseOpen);
}

// The whole check runs beside the login; whatever the passphrase, damage it finds is named
// first, and nothing is written to the file.
TEST_F(DatabaseOpening, DamageIsNamedBeforeAWrongPassphrase)
{
    for (const bool right : {false, true}) {
        const QString path =
            NewFile(right ? QStringLiteral("right.kvn") : QStringLiteral("wrong.kvn"));
        StartAfresh(path);
        SwapIndexes(path, "fSec", "fSub");
        const QByteArray damaged = FileBytes(path);
        shell.messages.clear();
        shell.entries = {right ? passphrase : wrong};
        shell.answers = {MessageAnswer::No};
        EXPECT_EQ(OpenDatabaseChecked(), DaoErr::NotADatabase) << right;
        ASSERT_EQ(shell.messages.size(), 1u) << right;
        EXPECT_NE(shell.messages[0].text, GetMessageText(85)) << right;
        EXPECT_EQ(shell.messages[0].buttons, MessageButtons::YesNo) << right;
        EXPECT_EQ(FileBytes(path), damaged) << right;
        EXPECT_FALSE(QFileInfo::exists(SafetyCopy::PendingPath(path))) << right;
        EXPECT_FALSE(Session().DatabaseOpen);
    }
}

// Indexes whose every page is sound but whose entries are wrong, found only by comparing each
// index with its table: the opening names the damage and refuses the file before anything
// reaches it, and nothing of it is taken for sound. A "unique" index over keys that are not can
// hide the key record from the login; that, too, is the damage, never a fatal error that ends
// the program.
TEST_F(DatabaseOpening, IndexesAtOddsWithTheirTableStopTheOpeningBeforeAnyWrite)
{
    const char* rows = "INSERT INTO tt (fSec, fR3) VALUES (99, 11), (99, 12), (99, 13); ";
    const std::vector<std::pair<const char*, std::string>> damages = {
        {"wrong-keys.kvn", std::string(rows) +
                               "DROP INDEX fR3; CREATE INDEX fR3 ON tt (-fR3); PRAGMA "
                               "writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE INDEX "
                               "fR3 ON tt (fR3)' WHERE name = 'fR3';"},
        {"out-of-order.kvn", std::string(rows) +
                                 "DROP INDEX fR3; CREATE INDEX fR3 ON tt (fR3 DESC); PRAGMA "
                                 "writable_schema=ON; UPDATE sqlite_schema SET sql = 'CREATE "
                                 "INDEX fR3 ON tt (fR3)' WHERE name = 'fR3';"},
        {"not-unique.kvn", std::string(rows) +
                               "CREATE INDEX byR3 ON tt (fSec); PRAGMA writable_schema=ON; "
                               "UPDATE sqlite_schema SET sql = 'CREATE UNIQUE INDEX byR3 ON tt "
                               "(fSec)' WHERE name = 'byR3';"},
    };
    for (const auto& [name, sql] : damages) {
        const QString path = NewFile(QLatin1String(name));
        StartAfresh(path);
        RawSql(path, sql.c_str());
        const QByteArray damaged = FileBytes(path);
        shell.messages.clear();
        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::No};
        EXPECT_EQ(OpenDatabaseChecked(), DaoErr::NotADatabase) << name;
        EXPECT_FALSE(ProgramEnding()) << name;
        ASSERT_FALSE(shell.messages.empty()) << name;
        EXPECT_TRUE(shell.messages[0].text.contains(QLatin1String("damaged"))) << name;
        for (const auto& message : shell.messages)
            EXPECT_FALSE(message.text.startsWith(QLatin1String("Fatal Error"))) << name;
        EXPECT_FALSE(Session().DatabaseOpen) << name;
        EXPECT_EQ(FileBytes(path), damaged) << name;
        EXPECT_FALSE(QFileInfo::exists(SafetyCopy::PendingPath(path))) << name;
        EXPECT_FALSE(IsKnownSound(path, DBEngine::FingerprintFile(path))) << name;
    }
}

// A file the program left sound, at this very version, needs nothing of the upgrade: its opening
// writes nothing to it. Another revision's stamp, or a row put in by another program, still
// gets the upgrade.
TEST_F(DatabaseOpening, AnUnchangedFileOfThisVersionIsNotWrittenByItsOpening)
{
    shell.fileAnswer = folder.file(QStringLiteral("mine"));
    shell.entries = {passphrase};
    ASSERT_EQ(NewDatabase(), 0);
    const QString path = Session().DbPath;
    const auto openAgain = [&] {
        StartAfresh(path);
        shell.entries = {passphrase};
        return OpenDatabaseChecked();
    };

    ASSERT_EQ(openAgain(), 0);
    StartAfresh(path);
    const QByteArray closed = FileBytes(path);
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_EQ(FileBytes(path), closed);

    // The session's own save of another revision keeps the file known, and the stamp comes back.
    Session().DatabaseInfo.VersionRevision = 99;
    ASSERT_EQ(SaveDatabaseInfo(), 0);
    ASSERT_EQ(openAgain(), 0);
    EXPECT_EQ(Session().DatabaseInfo.VersionRevision, 17);
    ASSERT_EQ(LoadDatabaseInfo(), 0);
    EXPECT_EQ(Session().DatabaseInfo.VersionRevision, 17);

    // A contact row without its category text, written by another program, gets it.
    CloseDatabase();
    ExecuteOn(path, QStringLiteral("INSERT INTO tt (fSec, fSub, fG1) VALUES (11, 1, 7)"));
    ASSERT_EQ(openAgain(), 0);
    EXPECT_EQ(CountRows(path, QStringLiteral("fSec=11 And fT5='7'")), 1);
}

// A file of this version made before the budget's day index gets it at its first opening, and
// once: the next opening writes nothing. The safety copy is the file as it was.
TEST_F(DatabaseOpening, AFileOfThisVersionWithoutTheBudgetDayIndexGetsItOnce)
{
    shell.fileAnswer = folder.file(QStringLiteral("mine"));
    shell.entries = {passphrase};
    ASSERT_EQ(NewDatabase(), 0);
    const QString path = Session().DbPath;
    // Dropped by the session itself, so that the file stays one it left sound.
    Session().CurrentDatabase.Execute(QStringLiteral("DROP INDEX fSec_fSub_fR3"));
    const auto openAgain = [&] {
        StartAfresh(path);
        shell.entries = {passphrase};
        return OpenDatabaseChecked();
    };

    StartAfresh(path);
    ASSERT_FALSE(IndexesOf(path).contains(QStringLiteral("fSec_fSub_fR3")));
    const QByteArray without = FileBytes(path);
    ASSERT_EQ(openAgain(), 0);
    EXPECT_TRUE(IndexesOf(path).contains(QStringLiteral("fSec_fSub_fR3")));
    SafetyCopy::WaitForPlacing();
    EXPECT_EQ(FileBytes(path + QStringLiteral(".bak")), without);

    ASSERT_EQ(openAgain(), 0);
    StartAfresh(path);
    const QByteArray with = FileBytes(path);
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_EQ(FileBytes(path), with);
}

// The flush of the safety copy runs beside what follows the opening: the opening ends with the
// copy still on its way, and the close waits until it is in place.
TEST_F(DatabaseOpening, TheSafetyCopyIsPlacedBesideTheOpenFileAndTheCloseWaitsForIt)
{
    const QString path = NewFile();
    StartAfresh(path);
    const QByteArray before = FileBytes(path);
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    SafetyCopy::SetPlacingHook([released] { released.wait_for(std::chrono::seconds(30)); });
    struct StopHolding {
        std::promise<void>& release;
        bool done = false;
        ~StopHolding()
        {
            if (!done)
                release.set_value();
            SafetyCopy::SetPlacingHook({});
        }
    } stop{release};

    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_FALSE(QFileInfo::exists(SafetyCopy::BackupPath(path)));
    EXPECT_TRUE(QFileInfo::exists(SafetyCopy::PendingPath(path)));

    release.set_value();
    stop.done = true;
    CloseDatabase();
    EXPECT_EQ(FileBytes(SafetyCopy::BackupPath(path)), before);
    EXPECT_EQ(FilesIn(), (QStringList{QStringLiteral("data.kvn"), QStringLiteral("data.kvn.bak")}));
}

// A copy that cannot be moved into place (its name is taken by a folder) is removed, whatever
// stands under the name stays, and the opening goes on without a word, as when the move was
// part of the opening itself.
TEST_F(DatabaseOpening, ASafetyCopyThatCannotBePlacedIsRemovedAndTheOpeningGoesOn)
{
    const QString path = NewFile();
    StartAfresh(path);
    const QString taken = SafetyCopy::BackupPath(path);
    ASSERT_TRUE(QDir().mkpath(taken));
    {
        QFile inside(taken + QStringLiteral("/kept"));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        inside.write("kept");
    }

    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_TRUE(Session().DatabaseOpen);
    CloseDatabase();
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(FilesIn(), QStringList{QStringLiteral("data.kvn")});
    EXPECT_EQ(FileBytes(taken + QStringLiteral("/kept")), QByteArray("kept"));
}

TEST_F(DatabaseOpening, RecentSettingsRoundTrip)
{
    Session().DbPath = QStringLiteral("/data/x.kvn");
    Session().LastUserName = QStringLiteral("Admin");
    WriteRecentSettings();
    Session().DbPath.clear();
    Session().LastUserName.clear();
    ReadRecentSettings();
    EXPECT_EQ(Session().DbPath, QStringLiteral("/data/x.kvn"));
    EXPECT_EQ(Session().LastUserName, QStringLiteral("Admin"));
    EXPECT_EQ(RegReadString(QStringLiteral("MostRecentFiles\\1")), QStringLiteral("/data/x.kvn"));
}
