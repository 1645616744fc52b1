#include "storage/DatabaseOpening.h"

#include "platform/Dao.h"
#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseInfo.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/KeyRecords.h"
#include "storage/OpeningSteps.h"
#include "storage/PassphraseEntry.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/SoundFiles.h"
#include "storage/UserSettings.h"
#include "texts/MessageTable.h"

#include <QFile>
#include <QFileInfo>
#include <cstdlib>

namespace kv {
namespace {

const QString kRecentFile = QStringLiteral("MostRecentFiles\\1");
const QString kLastUser = QStringLiteral("User\\LastUser");

// Holds the opening's own handle on the file with a transaction around everything the opening
// writes before the file is accepted (login, information record, upgrade). Every writer's
// handle on the same path shares that connection, so their writes join the transaction: a
// refused or failed opening leaves the file exactly as it was.
class OpeningTransaction {
public:
    OpeningTransaction() = default;
    ~OpeningTransaction() { End(); }
    OpeningTransaction(const OpeningTransaction&) = delete;
    OpeningTransaction& operator=(const OpeningTransaction&) = delete;

    bool Begun() const { return open_; }
    // Opens the file and begins the transaction, takes the safety copy of the file as that
    // transaction starts from it and checks the file whole before anything can write to it;
    // knownSound tells when the check was not needed: the copy's fingerprint shows the file
    // exactly as a sound session left it (SoundFiles.h).
    int Begin(const QString& path, SafetyCopy& safetyCopy, bool& knownSound)
    {
        knownSound = false;
        try {
            // The thorough check below, or the fingerprint, stands for the page check of a
            // first open, which would read the whole file once more.
            db_ = DBEngine::OpenDatabaseUnchecked(path);
            db_.BeginTrans();
            open_ = true;
        } catch (const DaoError& e) {
            db_.Close();
            return e.number();
        }
        const std::optional<FileFingerprint> fingerprint = safetyCopy.Take(db_, path);
        knownSound = fingerprint && IsKnownSound(path, *fingerprint);
        OpeningStepDone("safety copy and fingerprint (one read of the file)");
        if (knownSound)
            return 0;
        // The page check of every open does not compare the indexes with the table, and a
        // damaged index reads as a list with rows missing and no error at all.
        const std::optional<DaoError> damage = DBEngine::CheckDatabase(path);
        OpeningStepDone("thorough check of the whole file");
        if (damage) {
            End();
            safetyCopy.Drop();
            return damage->number();
        }
        return 0;
    }
    // Keeps the handle, so that the open state's own handle on the file finds the connection
    // checked and open.
    int Commit()
    {
        try {
            db_.CommitTrans();
            open_ = false;
            return 0;
        } catch (const DaoError& e) {
            return e.number();
        }
    }
    // Undoes what the opening wrote and releases the file.
    void End()
    {
        if (open_) {
            open_ = false;
            try {
                db_.Rollback();
            } catch (const DaoError&) {
            }
        }
        db_.Close();
    }

private:
    Database db_;
    bool open_ = false;
};

// The end of an opening that cannot go on: with a database still open the code goes back to
// the caller, otherwise the program ends.
int GiveUp(int code)
{
    if (Session().DatabaseOpen)
        return code;
    ShutdownProgram();
    return ProgramEndingCode;
}

// The secrets a failed opening or creation leaves behind, unless another database is open.
int Abandon(int code)
{
    if (!Session().DatabaseOpen)
        WipeOpeningSecrets();
    return code;
}

// The message for a refused attempt: the message of the number, or for an engine error that
// has none, the engine's own text.
QString AttemptFailureText(int code)
{
    const QString text = GetMessageText(std::abs(code));
    if (text.isEmpty() && code > 0)
        return DaoErrorText(code);
    return text;
}

// A name beside path that no file has yet, for building a new database.
QString BuildingName(const QString& path)
{
    QString name = path + QStringLiteral(".creating");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + QStringLiteral(".creating-%1").arg(n);
    return name;
}

enum class Attempt { Done, Repaired };

// One run of the opening, up to the open state. A failure that comes from damage to the file
// undoes the run and brings the damaged-file question; after a repair the caller runs the
// opening again.
int OpenOnce(Attempt& attempt)
{
    StorageSession& s = Session();
    ShellServices& shell = Shell();
    attempt = Attempt::Done;
    SafetyCopy safetyCopy;
    OpeningTransaction opening;
    bool knownSound = false;
    // The damaged-file question in place of the failure's own message, when damage is behind
    // it.
    const auto damaged = [&](int code) -> std::optional<int> {
        const std::optional<QString> damage = DamageBehindFailure(code, s.DbPath);
        if (!damage)
            return std::nullopt;
        // The repair needs the file to itself.
        opening.End();
        safetyCopy.Drop();
        const int repair = OfferRepair(*damage);
        if (repair == 0 && !ProgramEnding())
            attempt = Attempt::Repaired;
        return Abandon(repair);
    };

    int code = 0;
    for (;;) {
        code = AskPassphrase(false);
        if (code != 0)
            return Abandon(code);
        shell.SetStatusComment(QStringLiteral("Checking Database..."), false);
        if (!opening.Begun())
            code = opening.Begin(s.DbPath, safetyCopy, knownSound);
        if (code == 0) {
            code = OpenAndUnlock();
            OpeningStepDone("unlock: login and key material");
        }
        if (code == ProgramEndingCode || ProgramEnding())
            return Abandon(ProgramEndingCode);
        if (code == 0)
            break;
        if (const auto result = damaged(code))
            return *result;
        if (s.OpenAttempts >= 3)
            return Abandon(GiveUp(code));
        const MessageAnswer answer = shell.ShowMessage(
            AttemptFailureText(code), MessageButtons::RetryCancel, MessageIcon::None);
        if (answer != MessageAnswer::Retry)
            return Abandon(GiveUp(code));
        ShowStandBy();
        ++s.OpenAttempts;
    }

    code = LoadDatabaseInfo();
    if (code == ProgramEndingCode || ProgramEnding())
        return Abandon(ProgramEndingCode);
    if (code != 0) {
        if (const auto result = damaged(code))
            return *result;
        return Abandon(code);
    }
    code = UpdateDatabaseVersion(safetyCopy);
    if (code == ProgramEndingCode)
        return Abandon(code);
    if (code != 0) {
        if (const auto result = damaged(code))
            return *result;
        ShowOkMessage(QStringLiteral("Database Conversion Error"));
        return Abandon(UpgradeFailedCode);
    }
    OpeningStepDone("information record, version check and upgrade");
    code = opening.Commit();
    if (code != 0) {
        if (const auto result = damaged(code))
            return *result;
        return Abandon(code);
    }
    // Only a file that has been opened and upgraded whole replaces the older copy.
    safetyCopy.Commit();
    OpeningStepDone("commit, and the safety copy in place");

    s.PassphraseHash160.Wipe();
    shell.SetStatusComment(QStringLiteral("Database Check OK. Opening..."), false);
    code = AfterDatabaseOpen();
    if (code != 0)
        return Abandon(code);
    OpeningStepDone("open state: settings and controls");
    shell.SetStatusComment(QString(), false);
    // Copies left in the file do no harm; a failed purge does not undo the opening, but leaves
    // the file unknown, to be purged again next time. A file known sound was purged when it
    // was last opened and has not changed since.
    s.OpenedSound = knownSound || PurgeDuplicateRows() == 0;
    OpeningStepDone(knownSound ? "purge of copied rows (not needed: the file is unchanged)"
                               : "purge of copied rows");
    return 0;
}

} // namespace

int OpenDatabaseChecked()
{
    Session().OpenAttempts = 1;
    for (;;) {
        Attempt attempt = Attempt::Done;
        const int code = OpenOnce(attempt);
        if (attempt == Attempt::Done)
            return code;
    }
}

int AfterDatabaseOpen()
{
    StorageSession& s = Session();
    try {
        s.CurrentDatabase = DBEngine::OpenDatabase(s.DbPath);
    } catch (const DaoError& e) {
        return e.number();
    }
    s.DatabaseOpen = true;
    WriteRecentSettings();
    s.DatabaseInfo.LastOpened = MakeDateTime(Today());
    // Settings that cannot be read leave the ones in memory; only the end of the program stops
    // here.
    if (LoadUserSettings() == ProgramEndingCode)
        return ProgramEndingCode;
    s.ShowPrivate = s.UserSettings.ShowPrivateAtStartup;

    ShellServices& shell = Shell();
    shell.SetControlEnabled(DatabaseControl::Lock, s.ShowPrivate);
    shell.mnuViewShowPrivate_Switch();
    shell.SetStartScreenTexts(FileNameOfPath(s.DbPath, false), FileNameOfPath(s.DbPath, true));
    EnableDatabaseUi(true);
    return 0;
}

QString WithDatabaseExtension(const QString& path)
{
    if (QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QStringLiteral(".kvn");
}

int NewDatabase()
{
    StorageSession& s = Session();
    QString target = s.DbPath;
    if (!s.CreateAtDefaultPath) {
        FileDialogRequest request;
        request.Save = true;
        request.Title = GetMessageText(89);
        request.Filter = QStringLiteral("Velmora KVN-files (*.kvn)|*.kvn");
        request.FilterIndex = 1;
        request.ConfirmOverwrite = true;
        const std::optional<QString> chosen = Shell().ShowFileDialog(request);
        if (!chosen || chosen->isEmpty())
            return FileDialogCancelledCode;
        target = WithDatabaseExtension(*chosen);
    }
    s.CreateAtDefaultPath = false;
    if (target.isEmpty())
        return DaoErr::PathNotFound;
    s.DbPath = target;

    int code = AskPassphrase(true);
    if (code != 0)
        return Abandon(code);

    // The new file is complete before it takes the place of anything at the chosen path.
    const QString building = BuildingName(target);
    s.DbPath = building;
    code = CreateDatabaseFile(building);
    if (code == 0)
        code = InitDatabaseKeys();
    if (code == 0) {
        s.DatabaseInfo = NewDatabaseInfo();
        code = SaveDatabaseInfo();
    }
    if (code == 0) {
        try {
            DBEngine::ReplaceDatabaseFile(building, target);
        } catch (const DaoError& e) {
            code = e.number();
        }
    }
    s.DbPath = target;
    if (code != 0) {
        QFile::remove(building);
        QFile::remove(building + QStringLiteral("-journal"));
        return Abandon(code);
    }

    code = AfterDatabaseOpen();
    s.PassphraseHash160.Wipe();
    if (code != 0)
        return Abandon(code);
    // Made here, whole: nothing to check or purge.
    s.OpenedSound = true;
    return 0;
}

void ReadRecentSettings()
{
    StorageSession& s = Session();
    s.DbPath = RegReadString(kRecentFile);
    s.LastUserName = RegReadString(kLastUser);
}

void WriteRecentSettings()
{
    const StorageSession& s = Session();
    RegWriteString(kRecentFile, s.DbPath);
    RegWriteString(kLastUser, s.LastUserName);
}

} // namespace kv
