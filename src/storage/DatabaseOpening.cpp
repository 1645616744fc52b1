#include "storage/DatabaseOpening.h"

#include "platform/Dao.h"
#include "platform/DateTime.h"
#include "platform/LargeBuffer.h"
#include "platform/Registry.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseChooser.h"
#include "storage/DatabaseFile.h"
#include "storage/DatabaseInfo.h"
#include "storage/DatabaseUpgrade.h"
#include "storage/KeptCopyList.h"
#include "storage/KeyRecords.h"
#include "storage/OpeningSteps.h"
#include "storage/PassphraseEntry.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/SectionHooks.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "storage/SoundFiles.h"
#include "storage/UserSettings.h"
#include "storage/Users.h"
#include "texts/FormTexts.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace kv {
namespace {

const QString kRecentFile = QStringLiteral("MostRecentFiles\\1");
const QString kLastUser = QStringLiteral("User\\LastUser");

// The file against what this program last closed soundly, once the opening has read it.
SafetyCopy::SinceSoundClose SinceLastSoundClose(const QString& path, bool knownSound)
{
    if (knownSound)
        return SafetyCopy::SinceSoundClose::Unchanged;
    return IsRemembered(path) ? SafetyCopy::SinceSoundClose::Changed
                              : SafetyCopy::SinceSoundClose::NothingRemembered;
}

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
    Database& Db() { return db_; }
    // Opens the file and begins the transaction, takes the safety copy of the file as that
    // transaction starts from it and starts the whole check of the file (CheckResult);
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
        // Without the copy's read the file's bytes are read on their own, and the session's
        // watch begins with them: a change is named only where the bytes show one.
        std::optional<FileFingerprint> bytes = fingerprint;
        if (!bytes && IsRemembered(path)) {
            try {
                bytes = DBEngine::FingerprintFile(path, true);
            } catch (const DaoError&) {
            }
        }
        safetyCopy.SetSinceSoundClose(bytes ? SinceLastSoundClose(path, IsKnownSound(path, *bytes))
                                            : SafetyCopy::SinceSoundClose::NothingRemembered);
        OpeningStepDone("safety copy and fingerprint (one read of the file)");
        if (knownSound)
            return 0;
        // The page check of every open does not compare the indexes with the table, and a
        // damaged index reads as a list with rows missing and no error at all. The check runs
        // beside the login and the record check; until it has passed, what the opening writes
        // stays in its transaction, and the commit waits for it.
        check_ = std::make_unique<DBEngine::FileCheck>(path);
        return 0;
    }
    // Waits for the whole check of Begin: 0 when it passed or was not needed; otherwise the
    // opening is undone and the number of the damage or failure.
    int CheckResult(SafetyCopy& safetyCopy)
    {
        if (!check_)
            return 0;
        const std::optional<DaoError> damage = check_->Result();
        check_.reset();
        OpeningStepDone("thorough check of the whole file");
        if (!damage)
            return 0;
        End();
        safetyCopy.Drop();
        return damage->number();
    }
    // Waits for the whole check of Begin and gives the number of the damage it found, 0 when
    // none or none runs; unlike CheckResult, the opening goes on as it was.
    int DamageFound()
    {
        if (!check_)
            return 0;
        const std::optional<DaoError> damage = check_->Result();
        return damage ? damage->number() : 0;
    }
    // Keeps the handle, so that the open state's own handle on the file finds the connection
    // checked and open.
    int Commit()
    {
        if (check_)
            return DaoErr::NotADatabase;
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
        // Nothing of the check may read the file any more: a repair or the safety copy may
        // take its place next.
        check_.reset();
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
    std::unique_ptr<DBEngine::FileCheck> check_;
    bool open_ = false;
};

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

QString UnreadableRowsText(const std::vector<UnreadableRows>& rows)
{
    std::size_t total = 0;
    QStringList sections;
    for (const UnreadableRows& row : rows) {
        total += row.Count;
        sections << SectionBarName(row.Section) + QStringLiteral(": ") + QString::number(row.Count);
    }
    return (total == 1 ? QStringLiteral("1 record of this database cannot be read: it is damaged")
                       : QStringLiteral("%1 records of this database cannot be read: they are "
                                        "damaged")
                             .arg(total)) +
           QStringLiteral(" (") + sections.join(QStringLiteral(", ")) + QStringLiteral(").");
}

QString NoSafetyCopyText(const DaoError& failure)
{
    const QString why = failure.number() == DaoErr::DiskFull
                            ? QStringLiteral("the disk is full: ") + failure.description()
                            : failure.description();
    return QStringLiteral("No safety copy of the database could be made (") + why +
           QStringLiteral("). The database is opened without one; the older safety copy, if "
                          "any, stays as it was.");
}

QString DamagedUserRowText()
{
    return QStringLiteral("The database file is damaged: the passphrase is right, but the user "
                          "record it opens cannot be read.");
}

// Names the damage and, with offer, when a safety copy is sound, offers it in the damaged
// file's place. The copy to put in place; nothing to keep the file.
std::optional<SoundSafetyCopy> OfferSafetyCopy(const QString& damage, bool records, bool offer)
{
    if (!offer) {
        Shell().ShowMessage(damage, MessageButtons::Ok, MessageIcon::Exclamation);
        return std::nullopt;
    }
    std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(Session().DbPath, records);
    if (!copy) {
        Shell().ShowMessage(damage + QStringLiteral("\n\nThere is no sound safety copy of it."),
                            MessageButtons::Ok, MessageIcon::Exclamation);
        return std::nullopt;
    }
    if (!AskToPutSafetyCopyInPlace(damage, *copy))
        return std::nullopt;
    return copy;
}

// CopyInPlace: a safety copy took the file's place; AsItIs: it could not, and the changed file
// is opened as it is. Neither offers the copy again.
enum class Attempt { Done, Repaired, CopyInPlace, AsItIs };

// One run of the opening, up to the open state. A failure that comes from damage to the file
// undoes the run and brings the damaged-file question; after a repair the caller runs the
// opening again. Damage inside the records (a user row, section rows that do not read) is named
// as such and, with offerCopy, the sound safety copy is offered in the file's place; once it is
// in place the caller runs the opening again.
// checked: whether the attempt opened a file not known sound, whose checks and purge ran (or
// began).
int OpenOnce(Attempt& attempt, bool offerCopy, bool& checked)
{
    StorageSession& s = Session();
    ShellServices& shell = Shell();
    attempt = Attempt::Done;
    SafetyCopy safetyCopy;
    OpeningTransaction opening;
    bool knownSound = false;
    checked = false;
    // The opening's secrets outlive nothing that still reads with them: the copy's record check
    // may be at work on a thread of its own.
    const auto abandon = [&safetyCopy](int code) {
        safetyCopy.Drop();
        return Abandon(code);
    };
    // The damaged-file question in place of the failure's own message, when damage is behind
    // it.
    const auto damaged = [&](int code) -> std::optional<int> {
        const std::optional<QString> damage = DamageBehindFailure(code, s.DbPath);
        if (!damage)
            return std::nullopt;
        // The repair needs the file to itself.
        opening.End();
        safetyCopy.Drop();
        bool copyInPlace = false;
        const int repair = OfferSafetyCopyThenRepair(*damage, copyInPlace, offerCopy);
        if (repair == 0 && !ProgramEnding())
            attempt = copyInPlace ? Attempt::CopyInPlace : Attempt::Repaired;
        return abandon(repair);
    };
    // A sound safety copy in place of the file, which is kept as keptPath; the caller opens the
    // copy afresh. Where that kind of kept file has reached its number, the oldest is offered
    // for deletion first.
    const auto useSafetyCopy = [&](const SoundSafetyCopy& copy, const QString& keptPath) {
        opening.End();
        safetyCopy.Drop();
        const bool changed = keptPath.startsWith(s.DbPath + QStringLiteral(".changed"));
        OfferToDeleteOldestKeptCopy(s.DbPath, changed ? KeptCopyKind::ChangedFile
                                                      : KeptCopyKind::DamagedFile);
        QString failure;
        const int placed = PutSafetyCopyInPlace(s.DbPath, copy.Path, keptPath, &failure);
        if (placed == 0) {
            attempt = Attempt::CopyInPlace;
            return abandon(0);
        }
        const QString text = PlacingFailureText(copy.Path, s.DbPath, failure);
        if (!changed || ProgramEnding()) {
            ShowOkMessage(text);
            return abandon(placed);
        }
        // A changed file still reads: the user gets it as it is, as after No, rather than no
        // database at all.
        ShowOkMessage(text + QStringLiteral("\n\nThe changed file is opened as it is; enter the "
                                            "passphrase again."));
        attempt = Attempt::AsItIs;
        return abandon(0);
    };

    // A file opened without a test-open first (a restored one) is asked about here.
    if (!ConfirmOpeningWithoutLock(s.DbPath))
        return abandon(DaoErr::CannotLock);
    int code = 0;
    for (;;) {
        code = AskPassphrase(false);
        if (code != 0)
            return abandon(code);
        shell.SetStatusComment(QStringLiteral("Checking Database..."), false);
        if (!opening.Begun()) {
            code = opening.Begin(s.DbPath, safetyCopy, knownSound);
            checked = !knownSound;
            if (code == 0)
                TellOfJournalSetAside(s.DbPath);
        }
        if (code == 0) {
            code = OpenAndUnlock([&opening] { return opening.DamageFound(); });
            OpeningStepDone("unlock: login and key material");
        }
        if (code == ProgramEndingCode || ProgramEnding())
            return abandon(ProgramEndingCode);
        if (code == 0)
            break;
        // Damage the whole check finds is named before any other failure, as when the check
        // came before the login.
        if (const int damage = opening.CheckResult(safetyCopy); damage != 0)
            code = damage;
        if (code == DamagedUserRowCode) {
            opening.End();
            safetyCopy.Drop();
            if (const auto copy = OfferSafetyCopy(DamagedUserRowText(), false, offerCopy))
                return useSafetyCopy(*copy, DamagedFileKeptPath(s.DbPath));
            return abandon(code);
        }
        if (const auto result = damaged(code))
            return *result;
        if (s.OpenAttempts >= 3)
            return abandon(GiveUpOpening(code));
        const MessageAnswer answer = shell.ShowMessage(
            AttemptFailureText(code), MessageButtons::RetryCancel, MessageIcon::None);
        if (answer != MessageAnswer::Retry)
            return abandon(GiveUpOpening(code));
        ShowStandBy();
        ++s.OpenAttempts;
    }

    code = LoadDatabaseInfo();
    OpeningStepDone("information record");
    if (code == ProgramEndingCode || ProgramEnding())
        return abandon(ProgramEndingCode);
    if (code != 0) {
        if (const int damage = opening.CheckResult(safetyCopy); damage != 0)
            code = damage;
        if (const auto result = damaged(code))
            return *result;
        return abandon(code);
    }
    // Records of files before 2.4 are converted by the upgrade; only the converted ones can be
    // read by the sections.
    const bool converting = VersionString(s.DatabaseInfo.VersionMajor, s.DatabaseInfo.VersionMinor,
                                          0) < VersionString(2, 4, 0);
    // The copy's records are read on threads of their own while the rest of the whole check,
    // the search for copied rows and the upgrade go on: the copy is the file as it was before
    // anything of this opening, and what the upgrade writes stays in the opening's transaction.
    // The answer is waited for before the commit, and a copy that cannot be read is dropped
    // then, as it would be below. It starts before the search: its reads of every section,
    // one after another, are the longest chain of the opening, and its decrypt and the whole
    // check's parts fill the cores the search leaves.
    if (!knownSound && !converting && safetyCopy.Taken()) {
        safetyCopy.CheckRecordsBeside();
        OpeningStepDone("record check of the safety copy started beside what follows");
    }
    // The search for copied rows runs while the whole check goes on; the upgrade of a file that
    // is not converted leaves them as they are, and they are deleted once the file is open. A
    // search that fails is made again then.
    std::optional<std::vector<std::int64_t>> copies;
    if (!knownSound && !converting) {
        try {
            copies = FindDuplicateRows(opening.Db());
        } catch (const DaoError&) {
        }
        OpeningStepDone("search for copied rows");
    }
    // The upgrade may write much, more than the transaction keeps in memory: only to a file
    // that passed.
    if (const int damage = opening.CheckResult(safetyCopy); damage != 0) {
        if (const auto result = damaged(damage))
            return *result;
        ShowOkMessage(AttemptFailureText(damage));
        return abandon(damage);
    }
    code = UpdateDatabaseVersion(safetyCopy, knownSound);
    OpeningStepDone("version check and upgrade");
    if (code == ProgramEndingCode)
        return abandon(code);
    if (code != 0) {
        if (const auto result = damaged(code))
            return *result;
        ShowOkMessage(UpgradeFailureText(s.DbPath));
        return abandon(UpgradeFailedCode);
    }
    // The deep check: the file as it was before this opening (its safety copy; the file itself
    // when no copy could be made or its records were converted) must read down to every row of
    // every section.
    std::vector<UnreadableRows> unreadable;
    // The user kept the changed file and declined its ".bak", which then replaces the copy kept
    // before (SafetyCopy::SetCopyInPlaceAside).
    bool declinedSafetyCopy = false;
    try {
        if (knownSound && !converting) {
            // The copy holds exactly the bytes a sound session left, whose rows all read.
            safetyCopy.SetCheckResult({});
        } else if (safetyCopy.Taken() && !converting) {
            unreadable = safetyCopy.CheckRecords();
        } else {
            unreadable = RunRecordCheck(opening.Db());
            if (safetyCopy.Taken())
                safetyCopy.SetCheckResult(unreadable);
        }
    } catch (const DaoError& e) {
        if (const auto result = damaged(e.number()))
            return *result;
        return abandon(e.number());
    }
    if (!unreadable.empty()) {
        // Never in place of the copy that may still hold the rows.
        safetyCopy.Drop();
        if (const auto copy = OfferSafetyCopy(UnreadableRowsText(unreadable), true, offerCopy))
            return useSafetyCopy(*copy, DamagedFileKeptPath(s.DbPath));
        if (ProgramEnding())
            return abandon(ProgramEndingCode);
    } else if (offerCopy && safetyCopy.Since() == SafetyCopy::SinceSoundClose::Changed) {
        // Changed since the program last closed it soundly, by something else: said before
        // anything of this opening reaches the file, with the last sound copy offered.
        const CopyOfferAnswer answer = AskAboutChangedFile(s.DbPath, CountRowsBySection(s.DbPath));
        if (answer.PutInPlace)
            return useSafetyCopy(*answer.PutInPlace, ChangedFileKeptPath(s.DbPath));
        if (ProgramEnding())
            return abandon(ProgramEndingCode);
        declinedSafetyCopy = answer.DeclinedSafetyCopy;
    }
    OpeningStepDone(knownSound && !converting
                        ? "record check of the safety copy (not needed: the file is unchanged)"
                        : "the record check's answer");
    code = opening.Commit();
    if (code != 0) {
        if (const auto result = damaged(code))
            return *result;
        return abandon(code);
    }
    // From here on the session writes to the file: should it end without a close, the next
    // opening must not take the file for one changed by something else. The copy first, the
    // mark after: a file changed unseen has its last sound copy moved where no later copy
    // replaces it before the mark that names the change can go, so that an end at any step
    // leaves the one or the other. A copy that cannot be moved keeps the mark.
    if (safetyCopy.SetCopyInPlaceAside(s.DbPath, declinedSafetyCopy))
        s.SoundMarkSetAside = SetSoundMarkAside(s.DbPath);
    // Said now, not at the first save that fails.
    if (const QString readOnly = ReadOnlyFileText(s.DbPath); !readOnly.isEmpty())
        ShowOkMessage(readOnly);
    if (const std::optional<DaoError>& failure = safetyCopy.TakeFailure())
        ShowOkMessage(NoSafetyCopyText(*failure));
    OpeningStepDone("commit");

    s.PassphraseHash160.Wipe();
    shell.SetStatusComment(QStringLiteral("Database Check OK. Opening..."), false);
    code = AfterDatabaseOpen();
    OpeningStepDone("open state: settings and controls");
    // Only a file that has been opened and upgraded whole, and reads down to its records,
    // replaces the older copy. Its flush runs beside the first fill; started before the open
    // state, it would hold up the settings' own small flushes behind its own.
    safetyCopy.CommitBeside();
    OpeningStepDone("the safety copy's flush and move started beside the first fill");
    if (code != 0)
        return abandon(code);
    shell.SetStatusComment(QString(), false);
    // Copies left in the file do no harm; a failed purge does not undo the opening, but leaves
    // the file unknown, to be purged again next time. A file known sound was purged when it
    // was last opened and has not changed since.
    // Rows that do not read keep the file unknown too: it must never be taken for a file a
    // sound session left.
    const bool purged =
        knownSound || (copies ? DeleteDuplicateRows(*copies) : PurgeDuplicateRows()) == 0;
    s.OpenedSound = purged && unreadable.empty();
    OpeningStepDone(knownSound ? "purge of copied rows (not needed: the file is unchanged)"
                               : "purge of copied rows");
    return 0;
}

} // namespace

int OpenDatabaseChecked()
{
    Session().OpenAttempts = 1;
    // The safety copy is put in place once: damage it holds as well is only named.
    bool offerCopy = true;
    try {
        for (;;) {
            Attempt attempt = Attempt::Done;
            bool checked = false;
            const int code = OpenOnce(attempt, offerCopy, checked);
            // The checks and the purge of a changed file held its rows in many small pieces for
            // a while; with the opening's parts gone, the heap would keep what they let go of
            // for the rest of the session.
            if (checked) {
                GiveBackFreedMemory();
                OpeningStepDone("the memory the checks held given back");
            }
            // An opening that did not get through leaves no "Checking Database..." behind it.
            if (attempt == Attempt::Done && code != 0 && !ProgramEnding())
                Shell().SetStatusComment(QString(), false);
            if (attempt == Attempt::Done)
                return code;
            if (attempt == Attempt::CopyInPlace || attempt == Attempt::AsItIs)
                offerCopy = false;
        }
    } catch (const std::exception& e) {
        // Whatever the steps did not turn into a code of their own: the opening has undone
        // itself on its way out, and the program goes on.
        return OpeningFailedUnexpectedly(e);
    }
}

int OpeningFailedUnexpectedly(const std::exception& e)
{
    StorageSession& s = Session();
    if (!s.DatabaseOpen)
        WipeOpeningSecrets();
    ShowOkMessage(QStringLiteral("The database file\n") + QDir::toNativeSeparators(s.DbPath) +
                  QStringLiteral("\ncannot be opened: reading it failed where no sound file "
                                 "fails (") +
                  QString::fromLocal8Bit(e.what()) +
                  QStringLiteral("). It is damaged, or it is no database of Kelvane."));
    return DaoErr::NotADatabase;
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
    // Every way here checked the whole file first, or knew it exactly as a sound session left it.
    try {
        s.IndexesAgreeAt = s.CurrentDatabase.DataVersion().FileVersion;
    } catch (const DaoError&) {
        s.IndexesAgreeAt = -1;
    }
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
    const QString building = FreeFileName(target + QStringLiteral(".creating"));
    s.DbPath = building;
    code = CreateDatabaseFile(building);
    if (code == 0)
        code = InitDatabaseKeys();
    if (code == 0) {
        s.DatabaseInfo = NewDatabaseInfo();
        code = SaveDatabaseInfo();
    }
    // Whatever the program remembered of a file at this path is not this one.
    SoundMarkAsideWhileRewritten aside(target);
    if (code == 0) {
        try {
            DBEngine::ReplaceDatabaseFile(building, target);
            aside.Rewritten();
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

    // Made here, whole: nothing to check or purge. From now on only what this program writes
    // may change it (DBEngine::EndWatch at the close).
    try {
        DBEngine::FingerprintFile(target, true);
    } catch (const DaoError&) {
    }
    code = AfterDatabaseOpen();
    s.PassphraseHash160.Wipe();
    if (code != 0)
        return Abandon(code);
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
