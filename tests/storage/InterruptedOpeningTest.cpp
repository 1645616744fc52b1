// Work of the program on the database file ended at each of its system calls that change a
// name, as a kill would end it. The opening of a file changed since the program last closed it
// soundly: every end leaves the mark that names the change or the last sound copy kept where no
// later copy replaces it, so that no later opening can take the changed file for a sound one and
// lose that copy. A compaction: no end leaves a mark the file's bytes differ from.
#include "KeyedDatabaseFixture.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/SoundFiles.h"
#include "support/KillPoints.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

using namespace kv;
using namespace kvtest;

namespace {

void ClearSettingsLocks()
{
    QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                       {QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        QFile::remove(files.next());
}

void PutBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// On every kind of folder: with hard links, and without them nor a rename that refuses to
// replace (KillPoints.h).
class InterruptedOpening : public KeyedDatabaseTest, public ::testing::WithParamInterface<Refused> {
protected:
    void SetUp() override
    {
        path = NewFile();
        {
            Database db = DBEngine::OpenDatabase(path);
            for (int i = 0; i < 12; ++i)
                db.Execute(QStringLiteral("INSERT INTO tt (fSec, fSub, fEtx) VALUES (17, 1, ?)"),
                           {ByteString(300, static_cast<char>('a' + i))});
        }
        // A sound session: its opening leaves the safety copy, its close the mark.
        Restart();
        shell.entries = {passphrase};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        CloseDatabase();
        SafetyCopy::WaitForPlacing();
        sound = FileBytes(SafetyCopy::BackupPath(path));
        ASSERT_FALSE(sound.isEmpty());
        ASSERT_TRUE(IsRemembered(path));
        const QString closed = elsewhere.file(QStringLiteral("closed.kvn"));
        ASSERT_TRUE(QFile::copy(path, closed));
        mark = DBEngine::FingerprintFile(closed);
        ASSERT_TRUE(IsKnownSound(path, mark));
        // Then something else changes a value that still reads, and a copy kept at an earlier
        // change stands beside the file.
        RawExecute(path, "UPDATE tt SET fEtx = randomblob(300) WHERE fSec=17 AND fSub=1 AND "
                         "fPK = (SELECT min(fPK) FROM tt WHERE fSec=17)");
        changed = FileBytes(path);
        older = sound;
        older.replace(100, 4, "OLD!");
        PutBytes(Kept(), older);
    }

    QString Kept() const { return SafetyCopy::KeptPath(path); }

    void Restart()
    {
        CloseDatabase();
        ResetStorageSession();
        shell.messages.clear();
        shell.defaultButtons.clear();
        Session().DbPath = path;
    }

    // The files and the mark as the changed file's opening finds them.
    void PutStateBack()
    {
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(folder.file(name));
        PutBytes(path, changed);
        PutBytes(SafetyCopy::BackupPath(path), sound);
        PutBytes(Kept(), older);
        RememberSound(path, mark);
        Restart();
    }

    // The opening as the user meets it: the passphrase, No to the sound copy; the copy's move
    // into place waited for. Ended there, as a kill during the session would.
    int OpenChangedFile()
    {
        Restart();
        shell.entries = {passphrase};
        shell.answers = {MessageAnswer::No};
        if (OpenDatabaseChecked() != 0)
            return 10;
        if (shell.messages.size() != 1)
            return 11;
        SafetyCopy::WaitForPlacing();
        return 0;
    }

    TempFolder elsewhere;
    QString path;
    QByteArray sound;
    QByteArray changed;
    QByteArray older;
    FileFingerprint mark{};
};

INSTANTIATE_TEST_SUITE_P(, InterruptedOpening,
                         ::testing::Values(Refused::Nothing, Refused::LinksAndNoReplace),
                         [](const auto& info) { return RefusedName(info.param); });

} // namespace

// Killed at every call that changes a name, from the first to the last of the opening: the
// mark still names the change, or the sound copy is kept as ".bak-sound". What a file holds
// reaches the names only where it is put in place (the copy, the database, the settings, each
// written under a name of its own or none and then renamed or linked), so the calls that change
// names are the steps of the opening. The one run that ends on its own leaves the sound copy
// kept and the newer ".bak" beside it, and the mark set aside for the session.
TEST_P(InterruptedOpening, AKillAtAnyStepOfTheChangedFilesOpeningKeepsTheMarkOrTheSoundCopy)
{
    int killed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        PutStateBack();
        const std::optional<KilledRun> run = RunKilledAtFileCall(
            n, [this] { return OpenChangedFile(); }, [](const QString&) { return false; }, 60000,
            RefusedCalls(GetParam(), folder.path()));
        if (!run)
            GTEST_SKIP() << "the child cannot be traced here";
        // A kill in the middle of the settings' lock leaves its file, which the settings would
        // wait half a minute to call stale when it is cut short: it is the dead child's.
        ClearSettingsLocks();
        const bool markStands = IsKnownSound(path, mark);
        const bool copyKept = FileBytes(Kept()) == sound;
        const bool copyInPlace = FileBytes(SafetyCopy::BackupPath(path)) == sound;
        EXPECT_TRUE(copyKept || (markStands && copyInPlace))
            << "mark " << markStands << ", .bak-sound " << copyKept << ", .bak " << copyInPlace;
        if (!run->Killed) {
            ASSERT_EQ(run->ExitCode, 0);
            ASSERT_GT(killed, 10);
            EXPECT_TRUE(copyKept);
            EXPECT_FALSE(IsRemembered(path)) << "the session sets the mark aside";
            EXPECT_EQ(FileBytes(SafetyCopy::BackupPath(path)), changed);
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                      (QStringList{QStringLiteral("data.kvn"), QStringLiteral("data.kvn.bak"),
                                   QStringLiteral("data.kvn.bak-sound")}));
            break;
        }
        ++killed;
        ASSERT_LT(n, 500) << "the opening never ends on its own";
    }
}

// A compaction (the first step of a backup, and of the repair from the Tools menu) ended at any
// call that changes a name leaves no mark that the file's bytes would be taken for a change by
// something else against: the next opening checks the file whole and says nothing of a change.
TEST_P(InterruptedOpening, AKillAtAnyStepOfACompactionLeavesNoChangeToName)
{
    const QByteArray closed = FileBytes(elsewhere.file(QStringLiteral("closed.kvn")));
    int killed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        PutStateBack();
        PutBytes(path, closed);
        ASSERT_TRUE(IsKnownSound(path, mark));
        const std::optional<KilledRun> run = RunKilledAtFileCall(
            n, [this] { return CompactDatabaseFile(path); }, [](const QString&) { return false; },
            60000, RefusedCalls(GetParam(), folder.path()));
        if (!run)
            GTEST_SKIP() << "the child cannot be traced here";
        ClearSettingsLocks();
        if (IsRemembered(path))
            EXPECT_TRUE(IsKnownSound(path, DBEngine::FingerprintFile(path)))
                << "a mark stands that the file's bytes differ from";
        if (!run->Killed) {
            ASSERT_EQ(run->ExitCode, 0);
            ASSERT_GT(killed, 1);
            break;
        }
        ++killed;
        ASSERT_LT(n, 500) << "the compaction never ends on its own";
    }
    // The file a kill left opens without a word of a change.
    PutStateBack();
    PutBytes(path, closed);
    ASSERT_TRUE(RunKilledAtFileCall(
        3, [this] { return CompactDatabaseFile(path); }, [](const QString&) { return false; },
        60000, RefusedCalls(GetParam(), folder.path())));
    ClearSettingsLocks();
    Restart();
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    EXPECT_TRUE(shell.messages.empty()) << shell.messageTexts().join("\n").toStdString();
}

// The sound copy put in the changed file's place (Yes to the question), ended at any call that
// changes a name: a file stands at the path the user opens, and the changed file is kept,
// there or under its kept name. The run that ends on its own leaves the copy at the path.
TEST_P(InterruptedOpening, AKillAtAnyStepOfPuttingTheSoundCopyInPlaceLeavesAFileAtThePath)
{
    const QString keptAs = path + QStringLiteral(".changed");
    int killed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        PutStateBack();
        const std::optional<KilledRun> run = RunKilledAtFileCall(
            n,
            [this, &keptAs] {
                return PutSafetyCopyInPlace(path, SafetyCopy::BackupPath(path), keptAs);
            },
            [](const QString&) { return false; }, 60000, RefusedCalls(GetParam(), folder.path()));
        if (!run)
            GTEST_SKIP() << "the child cannot be traced here";
        ClearSettingsLocks();
        const QByteArray atPath = FileBytes(path);
        EXPECT_FALSE(atPath.isEmpty()) << "no file at the path";
        EXPECT_TRUE(atPath == changed || FileBytes(keptAs) == changed)
            << "the changed file is neither at the path nor kept";
        EXPECT_EQ(FileBytes(SafetyCopy::BackupPath(path)), sound) << "the copy itself stays";
        if (!run->Killed) {
            ASSERT_EQ(run->ExitCode, 0);
            ASSERT_GT(killed, 1);
            EXPECT_NE(atPath, changed);
            EXPECT_EQ(FileBytes(keptAs), changed);
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".placing")));
            break;
        }
        ++killed;
        ASSERT_LT(n, 500) << "the placing never ends on its own";
    }
    // What stands at the path is the copy: it opens with the passphrase and says nothing.
    Restart();
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
}

namespace {

class ChangedFileOpening : public InterruptedOpening {};

} // namespace

// Yes at the changed file's question when the safety copy cannot take its place (something
// stands at the name the copy is finished under): the message names that file and why, and the
// changed file, as it was, opens as it is instead of leaving no database open.
TEST_F(ChangedFileOpening, YesThatCannotPutTheCopyInPlaceSaysWhyAndOpensTheFileAsItIs)
{
    PutStateBack();
    const QString placing = PlacingPath(path);
    ASSERT_TRUE(QDir().mkpath(placing));
    Restart();
    shell.entries = {passphrase, passphrase};
    shell.answers = {MessageAnswer::Yes};
    ASSERT_EQ(OpenDatabaseChecked(), 0) << shell.messageTexts().join("\n").toStdString();
    SafetyCopy::WaitForPlacing();
    EXPECT_TRUE(Session().DatabaseOpen);
    const QStringList failed =
        shell.messageTexts().filter(QStringLiteral("could not be put in the place of"));
    ASSERT_EQ(failed.size(), 1) << shell.messageTexts().join("\n").toStdString();
    EXPECT_TRUE(failed[0].contains(path));
    EXPECT_TRUE(failed[0].contains(placing + QStringLiteral(" stands in the way")));
    EXPECT_TRUE(failed[0].contains(QStringLiteral("opened as it is")));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".changed")));
    EXPECT_EQ(FileBytes(Kept()), older) << "the copy kept before stays";
}
