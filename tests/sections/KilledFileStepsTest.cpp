// Every step of the program that replaces, renames or deletes a file, ended by a kill at each of
// its system calls that change a file (every write, the settings' file included, every sync,
// rename, link and removal), then the program's start path run again and the step once more.
// After each kill: a file stands at the database's path and opens; the newest committed data is
// at the path or in a copy the restore window lists; the copies the README promises are there;
// and the step works again. Each step prints how many kill points it has.
//
// A full run kills each step at every one of its points. As a step has up to a few hundred of
// them, each with an opening or two after it, the ordinary run (CI's) takes a fixed sample of
// each step's points: the first two, the last, and three evenly between, the same on every run.
// KELVANE_KILL_ALL=1 in the environment runs every point, e.g.
// `KELVANE_KILL_ALL=1 tests/kelvane_sections_tests --gtest_filter='*Killed*'` (under the
// sanitizers the archive's suite alone takes some twenty minutes, longer than CTest's bound).
//
// Every step also runs where the folder refuses hard links (FAT, exFAT, many shares), and
// where it refuses a rename that must not replace as well (some shares): "NoLinks/" and
// "NoLinksNorNoReplace/" before a suite's name, the ordinary folder "Links/". There the step,
// the start after each kill and the step run again are children in which those calls fail as
// such a file system fails them. The first of the two has its whole run only (its kills differ
// from the second's only in how a name is taken), unless KELVANE_KILL_ALL=1. In every run that
// ends on its own, each name a kept copy (or the file, or its safety copy) is given is followed
// at once by the folder's sync.
#include "SectionSamples.h"
#include "budget/records/BudgetStore.h"
#include "calendar/records/AppointmentArchive.h"
#include "calendar/records/AppointmentStore.h"
#include "contacts/records/ContactStore.h"
#include "notes/records/ConfidentialStore.h"
#include "notes/records/NoteStores.h"
#include "shell/window/DatabaseTools.h"
#include "storage/CloseDatabase.h"
#include "storage/DamagedFiles.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/KeyedDatabaseFixture.h"
#include "storage/RestoreLeftovers.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/SectionHooks.h"
#include "storage/SoundFiles.h"
#include "support/KillPoints.h"
#include "support/SmallDisk.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

using namespace kv;
using namespace kvtest;

namespace {

using namespace kvtest::samples;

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

// What a file holds, by its rows: every row's key, section and stored bytes, hashed. Empty when
// the file or its table cannot be read.
QByteArray RowsDigest(const QString& path)
{
    try {
        Database db = DBEngine::OpenDatabaseUnchecked(path, true);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        {
            RowStream rs = db.OpenRowStream(
                QStringLiteral("SELECT fPK, fSec, fEtx FROM tt WHERE fSec > 10 ORDER BY fPK"));
            while (rs.Next()) {
                hash.addData(QByteArray::number(static_cast<qlonglong>(rs.Integer(0))) + ':' +
                             QByteArray::number(static_cast<qlonglong>(rs.Integer(1))) + ':');
                const std::string_view bytes = rs.Bytes(2);
                hash.addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
            }
        }
        db.Close();
        return hash.result();
    } catch (const DaoError&) {
        return {};
    }
}

// The keys of the calendar rows of the file at path; none when it cannot be read.
std::set<std::int64_t> CalendarKeysOf(const QString& path)
{
    std::set<std::int64_t> keys;
    try {
        Database db = DBEngine::OpenDatabaseUnchecked(path, true);
        {
            RowStream rs = db.OpenRowStream(QStringLiteral("SELECT fPK FROM tt WHERE fSec=12"));
            while (rs.Next())
                keys.insert(rs.Integer(0));
        }
        db.Close();
    } catch (const DaoError&) {
    }
    return keys;
}

// Which points of a step with `total` of them a run kills: all with KELVANE_KILL_ALL=1; else
// the first two, the last, and three evenly between, the same on every run (none with
// wholeOnly).
std::vector<int> PointsToKill(int total, bool wholeOnly)
{
    const char* all = std::getenv("KELVANE_KILL_ALL");
    const bool every = all && std::string_view(all) == "1";
    const int step = std::max(1, total / 4);
    std::vector<int> points;
    for (int n = 1; n <= total; ++n)
        if (every || (!wholeOnly && (n <= 2 || n == total || n % step == 0)))
            points.push_back(n);
    return points;
}

// The names beside the database the program gives to a file it keeps or places: the database
// itself, its safety copies, the copies kept of it, the second name of a restore, the archive
// and the archive kept aside.
bool KeptOrPlacedName(const QString& file)
{
    static const QRegularExpression names(QStringLiteral(
        "^data\\.(kvn(\\.bak(-sound)?|\\.changed|\\.damaged|\\.before-repair\\.bak)?|"
        "kvb(\\.new)?|kva(\\.damaged)?)(-[0-9]+)?$"));
    return names.match(QFileInfo(file).fileName()).hasMatch();
}

// One step of the program on the database file: the files it starts from, the step itself (in
// the killed child, as the program runs it), and what must hold after a kill once the start
// path has run again.
struct FileStep {
    const char* name;
    std::function<void()> prepare;
    std::function<int()> run;
    std::function<void()> checkAfterStart;
    // The step run again, in this process, after the checks: 0 when it worked.
    std::function<int()> runAgain;
    // Whether the start path opens the file with the passphrase (a damaged file is asked
    // about instead, and is checked by the step's own look).
    bool opensAtStart = true;
};

class KilledFileSteps : public KeyedDatabaseTest {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        RegisterSectionStores();

        path = NewFile();
        OpenCurrentDatabase();
        Session().CurrentUser.Number = kUser;
        AddSampleCategories();
        firstMemo = AddMemo();
        for (int i = 0; i < 2; ++i)
            AddMemo();
        for (int i = 0; i < 4; ++i)
            appointments.insert(AddAppointment());
        // A sound session: its opening leaves the safety copy, its close the mark.
        StartAfresh();
        shell.entries = {passphrase};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        StartAfresh();
        older = FileBytes(SafetyCopy::BackupPath(path));
        // One memo more: the file a restore replaces holds more than the copy it restores.
        shell.entries = {passphrase};
        ASSERT_EQ(OpenDatabaseChecked(), 0);
        AddMemo();
        StartAfresh();
        soundCopy = FileBytes(SafetyCopy::BackupPath(path));
        closed = FileBytes(path);
        ASSERT_FALSE(soundCopy.isEmpty());
        ASSERT_TRUE(IsRemembered(path));
        const QString outside = elsewhere.file(QStringLiteral("closed.kvn"));
        PutBytes(outside, closed);
        mark = DBEngine::FingerprintFile(outside);
        ASSERT_TRUE(IsKnownSound(path, mark));
        // The same file changed by something else: the first memo gone.
        PutBytes(outside, closed);
        const QByteArray deleteFirst =
            "DELETE FROM tt WHERE fPK = " + QByteArray::number(firstMemo);
        RawExecute(outside, deleteFirst.constData());
        changed = FileBytes(outside);
        soundRows = RowsDigest(SafetyCopy::BackupPath(path));
        closedRows = RowsDigest(path);
        changedRows = RowsDigest(outside);
        PutBytes(elsewhere.file(QStringLiteral("older.kvn")), older);
        olderRows = RowsDigest(elsewhere.file(QStringLiteral("older.kvn")));
        ASSERT_NE(changed, closed);
        ASSERT_NE(changedRows, soundRows);
        ASSERT_NE(olderRows, closedRows);
        ASSERT_FALSE(soundRows.isEmpty());
    }
    void TearDown() override
    {
        StartAfresh();
        WipeRecordCache();
        QLocale::setDefault(QLocale::c());
    }

    // The file closed and the session back to program start.
    void StartAfresh()
    {
        SafetyCopy::WaitForPlacing();
        CloseDatabase();
        WipeRecordCache();
        ResetStorageSession();
        shell.messages.clear();
        shell.dialogs.clear();
        shell.log.clear();
        shell.defaultButtons.clear();
        shell.answers.clear();
        shell.entries.clear();
        Session().DbPath = path;
    }

    // Nothing but the files given beside the database; the mark as a sound close left it.
    void PutFiles(const QByteArray& database, bool markStands = true)
    {
        StartAfresh();
        for (const QString& name :
             QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(folder.file(name));
        QDir(backups.path()).removeRecursively();
        QDir().mkpath(backups.path());
        PutBytes(path, database);
        PutBytes(SafetyCopy::BackupPath(path), soundCopy);
        if (markStands)
            RememberSound(path, mark);
        else
            ForgetSound(path);
    }

    // The start path of the program on the file: the leftovers settled and the test-open, then
    // the opening with the passphrase, every question answered with its default (the copy
    // offered in a changed file's place: No). 0 when the file is open.
    int StartAgain()
    {
        ClearSettingsLocks();
        StartAfresh();
        if (const int code = TryOpenDatabaseFile(path); code != 0)
            return code;
        Session().DbPath = path;
        shell.entries = {passphrase, passphrase};
        const int code = OpenDatabaseChecked();
        SafetyCopy::WaitForPlacing();
        return code;
    }

    // The files a restore window lists beside the database: the database itself and every kept
    // copy (".bak", ".bak-sound", ".changed*", ".damaged*", ".before-repair*", ".kvb*").
    QStringList ListedFiles() const
    {
        static const QRegularExpression listed(QStringLiteral(
            "^data\\.(kvn(\\.bak(-sound)?(-[0-9]+)?|\\.changed(-[0-9]+)?|\\.damaged(-[0-9]+)?|"
            "\\.before-repair\\.bak(-[0-9]+)?)?|kvb(-[0-9]+)?)$"));
        QStringList files;
        for (const QString& name :
             QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (listed.match(name).hasMatch())
                files << folder.file(name);
        return files;
    }

    // Whether the rows with the digest are at the path or in a listed copy; the names looked
    // at otherwise.
    ::testing::AssertionResult RowsListed(const QByteArray& digest, const char* what) const
    {
        QStringList looked;
        for (const QString& file : ListedFiles()) {
            if (RowsDigest(file) == digest)
                return ::testing::AssertionSuccess();
            looked << QFileInfo(file).fileName();
        }
        return ::testing::AssertionFailure()
               << what << " is neither at the path nor in a listed copy; listed: "
               << looked.join(QStringLiteral(", ")).toStdString() << "; all: "
               << QDir(folder.path())
                      .entryList(QDir::Files | QDir::Hidden)
                      .join(QStringLiteral(", "))
                      .toStdString();
    }

    // What a step on the changed file leaves after each kill and the start: the sound copy and
    // the changed file each at the path or in a listed copy.
    void ExpectSoundAndChangedListed() const
    {
        EXPECT_TRUE(RowsListed(soundRows, "the sound copy"));
        EXPECT_TRUE(RowsListed(changedRows, "the changed file"));
    }

    // The opening as the user meets it, killed somewhere: the passphrase, and the answers.
    int OpenWith(std::deque<MessageAnswer> answers)
    {
        StartAfresh();
        shell.entries = {passphrase, passphrase};
        shell.answers = std::move(answers);
        const int code = OpenDatabaseChecked();
        SafetyCopy::WaitForPlacing();
        return code == 0 && Session().DatabaseOpen ? 0 : 10 + code;
    }

    // The calendar archived, as the calendar's Archive runs it.
    int ArchiveAll()
    {
        StartAfresh();
        shell.entries = {passphrase};
        if (OpenDatabaseChecked() != 0)
            return 20;
        SafetyCopy::WaitForPlacing();
        ArchiveRequest request;
        request.ArchivePath = CreateArchiveDatabase();
        if (request.ArchivePath.isEmpty())
            return 21;
        return ArchiveAppointments(Session().CurrentDatabase, request).Succeeded() ? 0 : 22;
    }

    QString Archive() const { return ArchivePathOf(path); }

    // work, here on an ordinary folder, else in a child where the folder refuses what
    // `refused` says.
    int OnThisFolder(const std::function<int()>& work)
    {
        if (refused == Refused::Nothing)
            return work();
        const std::optional<KilledRun> run = RunKilledAtFileCall(
            INT_MAX, work, [](const QString&) { return false; }, 60000, Refusing());
        return run ? run->ExitCode : -1;
    }

    void RunStep(const FileStep& step)
    {
        SCOPED_TRACE(step.name);
        SCOPED_TRACE(RefusedName(refused));
        // How many points the step has: the run that ends on its own counts them.
        step.prepare();
        const std::optional<KilledRun> whole =
            RunKilledAtFileCall(INT_MAX, step.run, EveryWrite, 60000, Refusing());
        if (!whole)
            GTEST_SKIP() << "the child cannot be traced here";
        ASSERT_FALSE(whole->Killed);
        ASSERT_EQ(whole->ExitCode, 0) << "the step fails without a kill";
        const int total = whole->Calls;
        ASSERT_GT(total, 0);
        // A name given to a file the user may need is on the disk before anything else
        // happens: a kill cannot show a sync left out, the log does.
        const std::optional<QString> unsynced = NameNotSyncedAtOnce(whole->Log, KeptOrPlacedName);
        EXPECT_FALSE(unsynced) << "the folder is not synced at once after the name "
                               << unsynced->toStdString() << " is given";
        const std::vector<int> points = PointsToKill(total, refused == Refused::Links);
        std::printf("[ kill     ] %s (%s): %d kill points, %zu killed in this run\n", step.name,
                    RefusedName(refused).c_str(), total, points.size());
        std::fflush(stdout);
        for (const int n : points) {
            SCOPED_TRACE(n);
            step.prepare();
            const std::optional<KilledRun> run =
                RunKilledAtFileCall(n, step.run, EveryWrite, 60000, Refusing());
            ASSERT_TRUE(run);
            // The settings' own writes vary by a call with the moment (the toolkit's temporary
            // names): a run may end on its own just before the last point, as the whole run
            // did, and its files are checked as a kill's are.
            if (!run->Killed)
                ASSERT_TRUE(n >= total - 2 && run->ExitCode == 0)
                    << "ended at " << run->Calls << " of " << total << " calls, with "
                    << run->ExitCode;
            ClearSettingsLocks();
            if (step.opensAtStart) {
                const int opened = OnThisFolder([this] { return StartAgain(); });
                ClearSettingsLocks();
                EXPECT_EQ(opened, 0) << "the file at the path does not open: "
                                     << shell.messageTexts().join("\n").toStdString();
                if (HasFailure())
                    break;
            }
            step.checkAfterStart();
            if (HasFailure())
                std::printf("%s\n", shell.messageTexts().join("\n---\n").toUtf8().constData());
            StartAfresh();
            EXPECT_EQ(OnThisFolder(step.runAgain), 0)
                << "the step does not work again: "
                << shell.messageTexts().join("\n").toStdString();
            ClearSettingsLocks();
            StartAfresh();
            if (HasFailure())
                break;
        }
    }

    // What the database's folder refuses, as the suite's parameter says.
    Refused refused = Refused::Nothing;
    RefusedCalls Refusing() const { return {refused, folder.path()}; }
    TempFolder elsewhere;
    TempFolder backups;
    QString path;
    std::set<std::int32_t> appointments;
    std::int32_t firstMemo = 0;
    QByteArray older;
    QByteArray soundCopy;
    QByteArray closed;
    QByteArray changed;
    QByteArray soundRows;
    QByteArray closedRows;
    QByteArray changedRows;
    QByteArray olderRows;
    FileFingerprint mark{};
};

// The steps on a folder that refuses what the parameter says.
class KilledStepsOnFolder : public KilledFileSteps, public ::testing::WithParamInterface<Refused> {
protected:
    void SetUp() override
    {
        refused = GetParam();
        KilledFileSteps::SetUp();
    }
};

// The steps in groups of their own, each a suite that runs beside the others.
class KilledPlacingSteps : public KilledStepsOnFolder {};
class KilledChangedOpeningSteps : public KilledStepsOnFolder {};
class KilledMaintenanceSteps : public KilledStepsOnFolder {};
class KilledRestoreSteps : public KilledStepsOnFolder {};
class KilledArchiveSteps : public KilledStepsOnFolder {};
class FullDiskSteps : public KilledFileSteps {};

const auto kFolderName = [](const ::testing::TestParamInfo<Refused>& info) {
    return RefusedName(info.param);
};
#define KILLED_ON_EVERY_FOLDER(suite)                                                              \
    INSTANTIATE_TEST_SUITE_P(Links, suite, ::testing::Values(Refused::Nothing), kFolderName);      \
    INSTANTIATE_TEST_SUITE_P(NoLinks, suite, ::testing::Values(Refused::Links), kFolderName);      \
    INSTANTIATE_TEST_SUITE_P(NoLinksNorNoReplace, suite,                                           \
                             ::testing::Values(Refused::LinksAndNoReplace), kFolderName)

} // namespace

KILLED_ON_EVERY_FOLDER(KilledPlacingSteps);
KILLED_ON_EVERY_FOLDER(KilledChangedOpeningSteps);
KILLED_ON_EVERY_FOLDER(KilledMaintenanceSteps);
KILLED_ON_EVERY_FOLDER(KilledRestoreSteps);
KILLED_ON_EVERY_FOLDER(KilledArchiveSteps);

// The sound copy put in the changed file's place: after a kill at any call the sound copy and the
// changed file are each at the path or in a listed copy, whatever the next start does, and the
// placing works again.
TEST_P(KilledPlacingSteps, TheChangedFileAndItsSoundCopySurviveEveryKill)
{
    RunStep({"putting a copy in place", [this] { PutFiles(changed); },
             [this] {
                 return PutSafetyCopyInPlace(path, SafetyCopy::BackupPath(path),
                                             ChangedFileKeptPath(path));
             },
             [this] { ExpectSoundAndChangedListed(); },
             [this] {
                 const std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(path, false);
                 if (!copy)
                     return 30;
                 return PutSafetyCopyInPlace(path, copy->Path, ChangedFileKeptPath(path));
             }});
}

// The opening of a changed file answered Yes (the sound copy in its place) and No (the file
// kept, the copy kept beside it).
TEST_P(KilledChangedOpeningSteps, YesAndNoKeepTheChangedFileAndItsSoundCopyAtEveryKill)
{
    RunStep({"the changed opening, Yes", [this] { PutFiles(changed); },
             [this] { return OpenWith({MessageAnswer::Yes}); },
             [this] { ExpectSoundAndChangedListed(); },
             [this] { return OpenWith({MessageAnswer::Yes}); }});
    RunStep({"the changed opening, No", [this] { PutFiles(changed); },
             [this] { return OpenWith({MessageAnswer::No}); },
             [this] {
                 ExpectSoundAndChangedListed();
                 EXPECT_EQ(RowsDigest(path), changedRows) << "No keeps the file at the path";
             },
             [this] { return OpenWith({MessageAnswer::No}); }});
}

// The settling of what a cut-off placing left, itself killed at each of its calls, from the
// state of a placing killed just before the copy took the path's name.
TEST_P(KilledPlacingSteps, TheSettlingAtStartSurvivesEveryKill)
{
    const auto placing = [this] {
        return PutSafetyCopyInPlace(path, SafetyCopy::BackupPath(path), ChangedFileKeptPath(path));
    };
    PutFiles(changed);
    const std::optional<KilledRun> whole =
        RunKilledAtFileCall(INT_MAX, placing, EveryWrite, 60000, Refusing());
    if (!whole)
        GTEST_SKIP() << "the child cannot be traced here";
    ASSERT_EQ(whole->ExitCode, 0);
    // The rename of the copy over the file, the folder's sync after it.
    const int beforeRename = whole->Calls - 1;
    RunStep({"the settling of leftovers at start",
             [&] {
                 PutFiles(changed);
                 ASSERT_TRUE(
                     RunKilledAtFileCall(beforeRename, placing, EveryWrite, 60000, Refusing()));
                 ClearSettingsLocks();
                 ASSERT_TRUE(QFileInfo::exists(PlacingPath(path)));
             },
             [this] {
                 StartAfresh();
                 return TryOpenDatabaseFile(path);
             },
             [this] {
                 EXPECT_TRUE(RowsListed(soundRows, "the sound copy"));
                 EXPECT_TRUE(RowsListed(changedRows, "the changed file"));
                 EXPECT_FALSE(QFileInfo::exists(PlacingPath(path)));
             },
             [this] {
                 StartAfresh();
                 return TryOpenDatabaseFile(path);
             }});
}

// The opening's safety copy, a compaction, a backup and a repair: the file's rows stay at the
// path (or, for the repair, the damaged file is there or kept), and the ".bak" stands.
TEST_P(KilledMaintenanceSteps, TheOpeningCompactionBackupAndRepairSurviveEveryKill)
{
    const auto closedAtPath = [this] {
        EXPECT_EQ(RowsDigest(path), closedRows);
        EXPECT_TRUE(QFileInfo::exists(SafetyCopy::BackupPath(path))) << "the safety copy is gone";
    };
    RunStep({"the opening's safety copy", [this] { PutFiles(closed); },
             [this] { return OpenWith({}); }, closedAtPath, [this] { return OpenWith({}); }});
    RunStep({"compaction", [this] { PutFiles(closed); },
             [this] { return CompactDatabaseFile(path); }, closedAtPath,
             [this] { return CompactDatabaseFile(path); }});
    const auto backUp = [this] {
        const ClosedDatabaseBackup backup =
            BackUpClosedDatabase(path, backups.path(), QDateTime::currentDateTime());
        return backup.Compacted != 0 ? 40 : backup.Backup.ok() ? 0 : 41;
    };
    RunStep({"backup", [this] { PutFiles(closed); }, backUp, closedAtPath, backUp});

    QByteArray damaged;
    {
        PutFiles(closed);
        DeleteBehindTheIndexes(path, "fPK = (SELECT min(fPK) FROM tt WHERE fSec=14)");
        damaged = FileBytes(path);
    }
    const auto repair = [this] {
        StartAfresh();
        return RepairWithReport(path, false);
    };
    RunStep({"repair", [&] { PutFiles(damaged); }, repair,
             [&] {
                 StartAfresh();
                 SettleInterruptedSteps(path);
                 bool kept = FileBytes(path) == damaged;
                 for (const QString& file : ListedFiles())
                     kept = kept || FileBytes(file) == damaged;
                 EXPECT_TRUE(kept) << "the damaged file is neither at the path nor kept";
                 EXPECT_FALSE(FileBytes(path).isEmpty());
             },
             [this] {
                 const int code = RepairWithReport(path, false);
                 if (code != 0)
                     return code;
                 return StartAgain();
             },
             false});
}

// A restore puts an older copy in the file's place: after a kill the file it replaces is at the
// path or kept as ".kvb"; the restore works again.
TEST_P(KilledRestoreSteps, ARestoreSurvivesEveryKill)
{
    const QString expanded = ExpandedBackupPath(path);
    const auto restore = [this, expanded] {
        StartAfresh();
        return PlaceRestoredFile(expanded, path);
    };
    RunStep({"restore",
             [&] {
                 PutFiles(closed);
                 PutBytes(expanded, older);
             },
             restore,
             [this] { EXPECT_TRUE(RowsListed(closedRows, "the file the restore replaces")); },
             [&] {
                 PutBytes(expanded, older);
                 return restore();
             }});
}

// The settling at start of a restore cut off after the restored file took the path: the file it
// replaced waits under its second name, and the settling gives it its ".kvb" name.
TEST_P(KilledRestoreSteps, TheSettlingOfACutOffRestoreSurvivesEveryKill)
{
    const QString expanded = ExpandedBackupPath(path);
    const auto restore = [this, expanded] {
        StartAfresh();
        return PlaceRestoredFile(expanded, path);
    };
    PutFiles(closed);
    PutBytes(expanded, older);
    const std::optional<KilledRun> whole =
        RunKilledAtFileCall(INT_MAX, restore, EveryWrite, 60000, Refusing());
    if (!whole)
        GTEST_SKIP() << "the child cannot be traced here";
    ASSERT_EQ(whole->ExitCode, 0);
    const auto settle = [this] {
        StartAfresh();
        return TryOpenDatabaseFile(path);
    };
    RunStep({"the settling of a cut-off restore at start",
             [&] {
                 PutFiles(closed);
                 PutBytes(expanded, older);
                 // Killed as the replaced file is to take its ".kvb" name, before the
                 // folder's sync that follows.
                 ASSERT_TRUE(
                     RunKilledAtFileCall(whole->Calls - 1, restore, EveryWrite, 60000, Refusing()));
                 ClearSettingsLocks();
                 ASSERT_FALSE(
                     QDir(folder.path()).entryList({QStringLiteral("data.kvb.new*")}).isEmpty());
             },
             settle,
             [this] {
                 EXPECT_TRUE(RowsListed(closedRows, "the file the restore replaced"));
                 EXPECT_EQ(RowsDigest(path), olderRows);
             },
             settle});
}

// The calendar archived into a new archive file and into one that holds rows already: after a
// kill every appointment is in the database or in the archive, the archive opens (a part-made
// one is kept aside and a new one made), and archiving works again.
TEST_P(KilledArchiveSteps, ArchivingSurvivesEveryKill)
{
    const auto allKept = [this] {
        std::set<std::int64_t> found = CalendarKeysOf(path);
        for (const QString& file : QDir(folder.path()).entryList(QDir::Files | QDir::Hidden)) {
            if (!file.startsWith(QStringLiteral("data.kva")) ||
                file.endsWith(QStringLiteral("-journal")))
                continue;
            const std::set<std::int64_t> archived = CalendarKeysOf(folder.file(file));
            found.insert(archived.begin(), archived.end());
        }
        for (const std::int32_t key : appointments)
            EXPECT_TRUE(found.contains(key)) << "appointment " << key << " is lost";
    };
    const auto archiveAgain = [this] {
        if (const int code = ArchiveAll(); code != 0)
            return code;
        StartAfresh();
        // Everything archived once: nothing of the calendar in the database, all in the archive.
        const std::set<std::int64_t> archived = CalendarKeysOf(Archive());
        for (const std::int32_t key : appointments)
            if (!archived.contains(key))
                return 23;
        return CalendarKeysOf(path).empty() ? 0 : 24;
    };
    RunStep({"archive into a new file", [this] { PutFiles(closed); },
             [this] { return ArchiveAll(); }, allKept, archiveAgain});

    // An archive that holds an appointment archived before.
    PutFiles(closed);
    shell.entries = {passphrase};
    ASSERT_EQ(OpenDatabaseChecked(), 0);
    Session().CurrentUser.Number = kUser;
    Session().CurrentDatabase.Execute(QStringLiteral("DELETE FROM tt WHERE fSec=12"));
    const std::int32_t earlier = AddAppointment();
    ASSERT_EQ(ArchiveAll(), 0);
    StartAfresh();
    const QByteArray archived = FileBytes(Archive());
    ASSERT_TRUE(CalendarKeysOf(Archive()).contains(earlier));
    RunStep({"archive into an existing file",
             [&] {
                 PutFiles(closed);
                 PutBytes(Archive(), archived);
             },
             [this] { return ArchiveAll(); }, allKept, archiveAgain});
}

// The first Archive killed while it makes the archive file left, before, a part-made file that
// every later Archive took for the archive and failed on. Such a file is kept aside under a
// name the message gives, and a new archive is made.
TEST_P(KilledArchiveSteps, APartMadeArchiveIsKeptAsideAndANewOneMade)
{
    for (const QByteArray& part :
         {QByteArray(), QByteArray("SQLite format 3\0", 16) + QByteArray(2000, '\0'),
          closed.left(4096)}) {
        SCOPED_TRACE(part.size());
        PutFiles(closed);
        PutBytes(Archive(), part);
        const QString kept = Archive() + QStringLiteral(".damaged");
        EXPECT_EQ(OnThisFolder([&] {
                      if (ArchiveAll() != 0)
                          return 1;
                      if (shell.messages.size() != 1 ||
                          !shell.messages[0].text.contains(QDir::toNativeSeparators(Archive())) ||
                          !shell.messages[0].text.contains(QDir::toNativeSeparators(kept)))
                          return 2;
                      return 0;
                  }),
                  0);
        ClearSettingsLocks();
        ASSERT_EQ(FileBytes(kept), part) << "the part-made file is kept as it was";
        StartAfresh();
        EXPECT_EQ(CalendarKeysOf(Archive()).size(), appointments.size());
    }
}

// The archive gets its name only once it is whole: it is made under "<archive>.making", and no
// byte goes to a file at the archive's name before the rename that gives it that name.
TEST_P(KilledArchiveSteps, TheArchiveIsMadeUnderANameOfItsOwn)
{
    PutFiles(closed);
    const std::optional<KilledRun> run =
        RunWhereRefused(Refusing(), [this] { return ArchiveAll(); });
    if (!run)
        GTEST_SKIP() << "the child cannot be traced here";
    ASSERT_EQ(run->ExitCode, 0);
    const QString making = Archive() + QStringLiteral(".making");
    static const QStringList renames = {QStringLiteral("rename"), QStringLiteral("renameat"),
                                        QStringLiteral("renameat2")};
    bool madeAside = false;
    bool named = false;
    for (const FileCall& call : run->Log) {
        madeAside = madeAside || (!named && call.File == making && call.Call != "unlink" &&
                                  call.Call != "unlinkat");
        if (call.File != Archive())
            continue;
        if (renames.contains(call.Call)) {
            named = true;
            continue;
        }
        // Before its name is given, only an empty file may take the name for the rename.
        EXPECT_TRUE(named || call.Call.startsWith(QLatin1String("open")))
            << call.Call.toStdString() << " on the archive before it has its name";
    }
    EXPECT_TRUE(madeAside) << "nothing was written under " << making.toStdString();
    EXPECT_TRUE(named) << "no rename gave the archive its name";
    EXPECT_EQ(CalendarKeysOf(Archive()).size(), appointments.size());
}

// A step that would fill the disk says so before it starts and writes nothing: the copy put in a
// file's place, a compaction and the first archive, on a disk with room for less than they write.
TEST_F(FullDiskSteps, AStepThatWouldFillTheDiskWritesNothing)
{
    const QString small = elsewhere.file(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(small));
    const qint64 size = (closed.size() + soundCopy.size()) / 4096 * 4096 + 96 * 1024;
    const std::optional<int> outcome = OnSmallDisk(small, size, [&] {
        const QString db = small + QStringLiteral("/data.kvn");
        PutBytes(db, closed);
        PutBytes(SafetyCopy::BackupPath(db), soundCopy);
        const QStringList files = QDir(small).entryList(QDir::Files | QDir::Hidden);
        const auto untouched = [&] {
            return QDir(small).entryList(QDir::Files | QDir::Hidden) == files &&
                   FileBytes(db) == closed && FileBytes(SafetyCopy::BackupPath(db)) == soundCopy;
        };
        if (PutSafetyCopyInPlace(db, SafetyCopy::BackupPath(db), ChangedFileKeptPath(db)) !=
            DaoErr::DiskFull)
            return 1;
        if (!untouched())
            return 2;
        if (CompactDatabaseFile(db) != DaoErr::DiskFull)
            return 3;
        if (!untouched())
            return 4;
        StartAfresh();
        Session().DbPath = db;
        if (!CreateArchiveDatabase().isEmpty())
            return 5;
        if (shell.messages.size() != 1 || !shell.messages[0].text.contains(ArchivePathOf(db)) ||
            !shell.messages[0].text.contains(QStringLiteral("no room")))
            return 6;
        if (!untouched())
            return 7;
        return 0;
    });
    if (!outcome)
        GTEST_SKIP() << "no small disk can be mounted here";
    EXPECT_EQ(*outcome, 0);
}

// Where the folder has no links the file is kept as a whole copy, which takes room: a placing on
// a disk with room for the copy it puts in place, but not for that and the kept copy as well,
// writes nothing and says which file could not be kept and why; with links the same disk does.
TEST_F(FullDiskSteps, WithoutLinksThePlacingCountsTheKeptCopyBeforeItWrites)
{
    const qint64 used = (closed.size() + soundCopy.size() + 8191) / 4096 * 4096;
    const qint64 room = soundCopy.size() + soundCopy.size() / 16 + (80 << 10);
    ASSERT_GT(closed.size(), 24 << 10) << "the file must need more room than the slack";
    for (const Refused folder : {Refused::Nothing, Refused::Links}) {
        SCOPED_TRACE(RefusedName(folder));
        const QString small =
            elsewhere.file(QString::fromStdString("small-" + RefusedName(folder)));
        ASSERT_TRUE(QDir().mkpath(small));
        const std::optional<int> outcome = OnSmallDisk(small, used + room, [&] {
            if (folder != Refused::Nothing && !RefuseInThisProcess(folder))
                return 90;
            const QString db = small + QStringLiteral("/data.kvn");
            PutBytes(db, closed);
            PutBytes(SafetyCopy::BackupPath(db), soundCopy);
            QString failure;
            const int placed = PutSafetyCopyInPlace(db, SafetyCopy::BackupPath(db),
                                                    ChangedFileKeptPath(db), &failure);
            if (folder == Refused::Nothing)
                return placed == 0 ? (RowsDigest(db) == soundRows ? 0 : 1) : 10;
            if (placed != DaoErr::DiskFull)
                return 2;
            if (!failure.contains(db) || !failure.contains(ChangedFileKeptPath(db)) ||
                !failure.contains(SystemErrorText(ENOSPC)))
                return 3;
            if (QDir(small).entryList(QDir::Files | QDir::Hidden) !=
                    QStringList({QStringLiteral("data.kvn"), QStringLiteral("data.kvn.bak")}) ||
                FileBytes(db) != closed || FileBytes(SafetyCopy::BackupPath(db)) != soundCopy)
                return 4;
            return 0;
        });
        if (!outcome)
            GTEST_SKIP() << "no small disk can be mounted here";
        EXPECT_EQ(*outcome, 0);
    }
}
