/*
 * Runs the backup, repair and restore of the database from the main window. Backup and repair take
 * the passphrase before CloseDatabase, work on the closed file, then put the path back into the
 * session and open it again. Restore leaves the work to its dialog and acts on the outcome. All
 * three show section 0 and disable the section bar meanwhile, and InstallDatabaseTools registers
 * them by name in the main window's operations.
 */
#include "shell/window/DatabaseTools.h"

#include "platform/DaoErrors.h"
#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "shell/dialogs/frmBackup.h"
#include "shell/dialogs/frmRestore.h"
#include "shell/services/CompressedBackup.h"
#include "shell/services/DialogState.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/services/UiHooks.h"
#include "shell/window/StartupFlows.h"
#include "shell/window/frmMDI.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/OpenFileDamage.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace kv {
namespace {

const QString kBackupPath = QStringLiteral("BackupPath");

// Does nothing while there is no main window.
void SectionBarEnabled(bool on)
{
    if (frmMDI* window = MainWindow())
        window->OutlookBarEnabled(on);
}

// The main window disabled with the hourglass for the object's lifetime.
class BusyMainWindow {
public:
    BusyMainWindow() { SetBusy(nullptr, true); }
    ~BusyMainWindow() { SetBusy(nullptr, false); }
    // Not copyable, since the destructor of a copy would end the busy state too early.
    BusyMainWindow(const BusyMainWindow&) = delete;
    BusyMainWindow& operator=(const BusyMainWindow&) = delete;
};

// Opens the closed file at DbPath again with the held passphrase; the chooser when that is not
// possible.
void Reopen(const HeldPassphrase& held)
{
    // Without a held passphrase no opening is tried and the chooser comes at once. While the
    // program is ending, the chooser is left out.
    if (held.Held() && ReopenDatabase(held) == 0)
        return;
    if (!ProgramEnding())
        ShowDatabaseChooser();
}

} // namespace

// The file must be closed. Each step runs only if the one before it succeeded: a failed compaction
// leaves Target empty, and an empty Target skips the compression. With Compacted at 0, an empty
// Target therefore means a missing folder or no free name.
ClosedDatabaseBackup BackUpClosedDatabase(const QString& path, const QString& folder,
                                          const QDateTime& stamp)
{
    ClosedDatabaseBackup backup;
    backup.Compacted = CompactDatabaseFile(path, &backup.CompactionFailure);
    if (backup.Compacted == 0 && QFileInfo(folder).isDir())
        backup.Target = UniqueBackupPath(folder, path, stamp);
    if (!backup.Target.isEmpty())
        backup.Backup = CompressFile(path, backup.Target);
    return backup;
}

// Explains only failures that have no text elsewhere: a failed compaction or a message number from
// the compression gives the empty text. The folder is examined at the time of the call, so this
// should run soon after the failure.
QString BackupFailureReason(const ClosedDatabaseBackup& backup, const QString& folder)
{
    if (backup.Compacted != 0 || backup.Backup.message != 0)
        return QString();
    const QFileInfo place(folder);
    if (!place.isDir())
        return QStringLiteral("The backup folder does not exist:\n") + folder;
    if (backup.Target.isEmpty())
        return QStringLiteral("Every name for a backup of this moment is taken in the folder:\n") +
               folder;
    // Linux limits: a file name of 255 bytes, a path of 4096.
    constexpr qsizetype kMaxNameBytes = 255;
    // The limit of 4096 includes the closing NUL byte, which leaves 4095 for the path itself.
    constexpr qsizetype kMaxPathBytes = 4095;
    const QString name = QFileInfo(backup.Target).fileName();
    switch (backup.Backup.error) {
    case BackupError::None:
        return QString();
    case BackupError::DestinationUnwritable:
        // Length is measured in encoded bytes, not characters: in UTF-8, 130 letters "ä" take 260
        // bytes and exceed the limit.
        if (QFile::encodeName(name).size() > kMaxNameBytes)
            return QStringLiteral("The backup file's name is longer than the file system allows "
                                  "(255 bytes):\n") +
                   name;
        if (QFile::encodeName(backup.Target).size() > kMaxPathBytes)
            return QStringLiteral("The backup file's path is longer than the file system allows "
                                  "(4096 bytes).");
        if (!place.isWritable())
            return QStringLiteral("The backup folder is read-only:\n") + folder;
        // None of the causes that can be checked applies, so a full disk is offered only as a
        // possibility.
        return QStringLiteral("The backup file could not be written in the folder (the disk may "
                              "be full):\n") +
               folder;
    case BackupError::DiskFull:
        return QStringLiteral("The disk of the backup folder is full:\n") + folder;
    case BackupError::DestinationExists:
        return QStringLiteral("A file of the backup's name appeared in the folder meanwhile:\n") +
               name;
    case BackupError::SourceUnreadable:
        return QStringLiteral("The database file cannot be read.");
    case BackupError::SourceTooLarge:
        return QStringLiteral("The database file is larger than a backup can hold (2 GB).");
    case BackupError::PathNotStorable:
        return QStringLiteral("The database file's name cannot be stored in a backup.");
    default:
        return QStringLiteral("The database file could not be compressed.");
    }
}

void DbBackup()
{
    StorageSession& s = Session();
    if (!s.DatabaseOpen || s.DbPath.isEmpty())
        return;
    // A backup begins by compacting the file in place, after the close: a file found damaged
    // while it was open is left as it is, with the database open as it was.
    int damage = NamedOpenFileDamage();
    // The file is searched only when no damage has been named already.
    if (damage == 0)
        damage = FindOpenFileDamage();
    if (damage != 0) {
        NameOpenFileDamage(damage, OpenFileDamageText(damage, DamageMoment::Backup));
        return;
    }
    // The folder is asked for before anything is closed, so that Cancel leaves all as it was.
    DialogState().DialogResult = QString();
    {
        // The QPointer becomes null if the dialog is destroyed while it is shown, and deleting
        // null does nothing. A dialog that closed itself while loading is not shown at all.
        QPointer<frmBackup> dialog = new frmBackup(DialogOwner());
        if (!dialog->ClosedAtLoad())
            ShowModalDialog(*dialog);
        delete dialog.data();
    }
    const QString folder = DialogState().DialogResult.toString();
    // The answer came through shared state; it is cleared so that no later reader takes this
    // folder for its own result.
    DialogState().DialogResult = QString();
    if (folder.isEmpty())
        return;
    // Remembered before the work starts, so the choice is kept even if the backup fails.
    RegWriteString(kBackupPath, folder);

    const HeldPassphrase held;
    // A copy, because the session's path is set again from it after CloseDatabase.
    const QString path = s.DbPath;
    // The name is fixed by the moment the backup starts, however long the work takes.
    const QDateTime stamp = NaiveNow();
    // The start screen replaces the current section before the database is closed.
    SelectSection(0);
    SectionBarEnabled(false);
    {
        BusyMainWindow busy;
        CloseDatabase();
        const ClosedDatabaseBackup backup = BackUpClosedDatabase(path, folder, stamp);
        const int compacted = backup.Compacted;
        const BackupResult& result = backup.Backup;
        const QString& target = backup.Target;
        // An empty target means the compression never ran, so its result must not be read alone.
        if (!target.isEmpty() && result.ok()) {
            ShowOkMessage(GetMessageText(136) + QLatin1Char('\n') +
                          QDir::toNativeSeparators(target));
        } else {
            // At most one specific reason is shown, the compression's own message first, then the
            // compaction, then what the folder tells. Message 137 follows in every case.
            if (result.message != 0)
                ShowOkMessage(GetMessageText(result.message));
            else if (compacted != 0)
                ShowOkMessage(QStringLiteral("The database file\n") +
                              QDir::toNativeSeparators(path) +
                              QStringLiteral("\ncould not be compacted for its backup (") +
                              (backup.CompactionFailure.isEmpty() ? DaoErrorText(compacted)
                                                                  : backup.CompactionFailure) +
                              QStringLiteral("). The file is as it was; no backup was written."));
            else if (const QString reason = BackupFailureReason(backup, folder); !reason.isEmpty())
                ShowOkMessage(reason);
            ShowOkMessage(GetMessageText(137));
        }
        // Done after success and failure alike, since the database was closed in both.
        s.DbPath = path;
        Reopen(held);
    }
    SectionBarEnabled(true);
}

// The result tells only whether the file was repaired, not whether the database could be opened
// again afterwards.
bool mnuDbRepair(const QString& path)
{
    const HeldPassphrase held;
    SelectSection(0);
    SectionBarEnabled(false);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowOkMessage(GetMessageText(134));
        // No object restores the section bar, so this early return has to do it itself.
        SectionBarEnabled(true);
        return false;
    }
    bool repaired = false;
    {
        BusyMainWindow busy;
        // Noted before the close, which ends the open state. A repair started with no database
        // open leaves none open.
        const bool wasOpen = Session().DatabaseOpen;
        CloseDatabase();
        QString failure;
        // Code 0 is success. On failure the text filled in here is preferred, and the general text
        // for the code is used only when it is empty.
        const int code = RepairAndCompactDatabaseFile(path, &failure);
        repaired = code == 0;
        // A repair either succeeds whole or leaves the file as it was, which the failure says.
        ShowOkMessage(repaired
                          ? GetMessageText(166)
                          : QStringLiteral("The repair and compaction of\n") +
                                QDir::toNativeSeparators(path) + QStringLiteral("\nfailed.\n\n") +
                                (failure.isEmpty() ? DaoErrorText(code) +
                                                         QStringLiteral(" The file is as it was.")
                                                   : failure));
        if (wasOpen) {
            // The repaired file becomes the session's database.
            Session().DbPath = path;
            Reopen(held);
        }
    }
    SectionBarEnabled(true);
    return repaired;
}

void DbRestore()
{
    SelectSection(0);
    SectionBarEnabled(false);
    DialogState().ProgrammaticChange = false;
    QPointer<frmRestore> dialog = new frmRestore(DialogOwner());
    if (!dialog->ClosedAtLoad())
        ShowModalDialog(*dialog);
    // A dialog that closed itself while loading counts as cancelled, and Cancelled passes both
    // branches below without opening anything.
    const frmRestore::Outcome outcome =
        dialog->ClosedAtLoad() ? frmRestore::Outcome::Cancelled : dialog->Result();
    StorageSession& s = Session();

    if (outcome == frmRestore::Outcome::Failed) {
        // The files are as they were: the database closed for the restore opens again.
        Reopen(dialog->Held());
    } else if (outcome == frmRestore::Outcome::Restored) {
        // What was restored and from which file, before the question that opens it.
        if (Shell().ShowMessage(dialog->RestoredText() + QStringLiteral("\n\n") +
                                    GetMessageText(141),
                                MessageButtons::YesNo, MessageIcon::None) != MessageAnswer::Yes) {
            ShowDatabaseChooser();
        } else {
            // With a held passphrase the file is reopened with it; otherwise the checked opening
            // is used. Both return 0 on success.
            const bool opened = dialog->Held().Held() ? ReopenDatabase(dialog->Held()) == 0
                                                      : OpenDatabaseChecked() == 0;
            if (!opened && !ProgramEnding())
                ShowDatabaseChooser();
            // Tests the session rather than opened, because the chooser may have opened a database
            // since. If none is open, the program says so and ends.
            if (!s.DatabaseOpen && !ProgramEnding()) {
                ShowOkMessage(GetMessageText(97));
                ShutdownProgram();
            }
        }
    }
    // Deleted only now, because its outcome, text and held passphrase are read after it has
    // closed.
    delete dialog.data();
    // The passphrase of the database closed for the restore has no use once none is open.
    if (!s.DatabaseOpen)
        WipeOpeningSecrets();
    SetBusy(nullptr, false);
    SectionBarEnabled(true);
}

void InstallDatabaseTools()
{
    // Each operation receives one QVariant. Backup and restore ignore it; repair takes it as the
    // path, so an invalid variant becomes an empty path and ends in message 134.
    auto& operations = MainWindowSlots().Operations;
    operations[QStringLiteral("DbBackup")] = [](const QVariant&) { DbBackup(); };
    operations[QStringLiteral("DbRestore")] = [](const QVariant&) { DbRestore(); };
    operations[QStringLiteral("mnuDbRepair")] = [](const QVariant& path) {
        mnuDbRepair(path.toString());
    };
}

} // namespace kv
