/*
 * Runs the backup, the repair and the restore for the main window. Each selects section 0 and
 * disables the section bar before its file work and enables the bar again at the end. Backup and
 * repair hold the passphrase, close the database, work on the file by its path and go through
 * Reopen, which falls back to the database chooser. The restore leaves the file work to frmRestore
 * and acts on its outcome. They share the session's DbPath and DatabaseOpen, and DialogState's
 * DialogResult brings back the chosen backup folder.
 */
#include "shell/DatabaseTools.h"

#include "platform/DaoErrors.h"
#include "platform/DateTime.h"
#include "platform/Registry.h"
#include "shell/CompressedBackup.h"
#include "shell/DialogState.h"
#include "shell/FormHelpers.h"
#include "shell/MainWindowSlots.h"
#include "shell/UiHooks.h"
#include "shell/frmBackup.h"
#include "shell/frmMDI.h"
#include "shell/frmMenuDB.h"
#include "shell/frmRestore.h"
#include "storage/CloseDatabase.h"
#include "storage/DatabaseMaintenance.h"
#include "storage/DatabaseOpening.h"
#include "storage/Session.h"
#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace kv {
namespace {

const QString kBackupPath = QStringLiteral("BackupPath");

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
    BusyMainWindow(const BusyMainWindow&) = delete;
    BusyMainWindow& operator=(const BusyMainWindow&) = delete;
};

// Opens the closed file at DbPath again with the held passphrase; the chooser when that is not
// possible.
void Reopen(const HeldPassphrase& held)
{
    if (held.Held() && ReopenDatabase(held) == 0)
        return;
    if (!ProgramEnding())
        ShowDatabaseChooser();
}

} // namespace

// Each step needs the one before: a compaction code other than 0 or a missing folder leaves Target
// empty, and nothing is compressed. Callers must test Target as well, since an untouched Backup
// looks like success.
ClosedDatabaseBackup BackUpClosedDatabase(const QString& path, const QString& folder,
                                          const QDateTime& stamp)
{
    ClosedDatabaseBackup backup;
    backup.Compacted = CompactDatabaseFile(path);
    if (backup.Compacted == 0 && QFileInfo(folder).isDir())
        backup.Target = UniqueBackupPath(folder, path, stamp);
    if (!backup.Target.isEmpty())
        backup.Backup = CompressFile(path, backup.Target);
    return backup;
}

void DbBackup()
{
    StorageSession& s = Session();
    if (!s.DatabaseOpen || s.DbPath.isEmpty())
        return;
    // The folder is asked for before anything is closed, so that Cancel leaves all as it was.
    DialogState().DialogResult = QString();
    {
        // The QPointer turns null if the owner deletes the dialog while it is shown, and the
        // delete below then does nothing.
        QPointer<frmBackup> dialog = new frmBackup(DialogOwner());
        if (!dialog->ClosedAtLoad())
            ShowModalDialog(*dialog);
        delete dialog.data();
    }
    const QString folder = DialogState().DialogResult.toString();
    DialogState().DialogResult = QString();
    if (folder.isEmpty())
        return;
    // Stored before the work starts, so the folder is remembered even when the backup fails.
    RegWriteString(kBackupPath, folder);

    // Taken, like the path, while the database is still open; both are needed to open it again
    // after CloseDatabase.
    const HeldPassphrase held;
    const QString path = s.DbPath;
    // The name is fixed by the moment the backup starts, however long the work takes.
    const QDateTime stamp = NaiveNow();
    SelectSection(0);
    SectionBarEnabled(false);
    {
        BusyMainWindow busy;
        CloseDatabase();
        const ClosedDatabaseBackup backup = BackUpClosedDatabase(path, folder, stamp);
        const int compacted = backup.Compacted;
        const BackupResult& result = backup.Backup;
        const QString& target = backup.Target;
        if (!target.isEmpty() && result.ok()) {
            ShowOkMessage(GetMessageText(136) + QLatin1Char('\n') + QFileInfo(target).fileName());
        } else {
            // The particular reason comes first, if there is one, then the general failure text.
            // After a failed compaction CompressFile has not run, so the compaction code gives the
            // reason.
            if (result.message != 0)
                ShowOkMessage(GetMessageText(result.message));
            else if (compacted != 0)
                ShowOkMessage(DaoErrorText(compacted));
            ShowOkMessage(GetMessageText(137));
        }
        // Reopen opens the file that DbPath names, so the path is put back first, after success
        // and failure alike.
        s.DbPath = path;
        Reopen(held);
    }
    SectionBarEnabled(true);
}

bool mnuDbRepair(const QString& path)
{
    const HeldPassphrase held;
    SelectSection(0);
    SectionBarEnabled(false);
    // Refused before anything is closed, so an open database stays open.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowOkMessage(GetMessageText(134));
        SectionBarEnabled(true);
        return false;
    }
    bool repaired = false;
    {
        BusyMainWindow busy;
        // Must be read before CloseDatabase. If no database was open, the repaired file is not
        // opened either.
        const bool wasOpen = Session().DatabaseOpen;
        CloseDatabase();
        const int code = RepairAndCompactDatabaseFile(path);
        repaired = code == 0;
        ShowOkMessage(repaired ? GetMessageText(166) : DaoErrorText(code));
        if (wasOpen) {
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
    // A dialog that closed itself while loading counts as cancelled, and nothing is reopened.
    const frmRestore::Outcome outcome =
        dialog->ClosedAtLoad() ? frmRestore::Outcome::Cancelled : dialog->Result();
    StorageSession& s = Session();

    if (outcome == frmRestore::Outcome::Failed) {
        // The files are as they were: the database closed for the restore opens again.
        Reopen(dialog->Held());
    } else if (outcome == frmRestore::Outcome::Restored) {
        if (Shell().ShowMessage(GetMessageText(141), MessageButtons::YesNo, MessageIcon::None) !=
            MessageAnswer::Yes) {
            ShowDatabaseChooser();
        } else {
            // Both ways of opening return 0 for success. The dialog is deleted only further down
            // because its held passphrase is still needed here.
            const bool opened = dialog->Held().Held() ? ReopenDatabase(dialog->Held()) == 0
                                                      : OpenDatabaseChecked() == 0;
            if (!opened && !ProgramEnding())
                ShowDatabaseChooser();
            // Asked again after the chooser, which may have opened a database or ended the
            // program; only when it did neither is the program shut down here.
            if (!s.DatabaseOpen && !ProgramEnding()) {
                ShowOkMessage(GetMessageText(97));
                ShutdownProgram();
            }
        }
    }
    delete dialog.data();
    // The passphrase of the database closed for the restore has no use once none is open.
    if (!s.DatabaseOpen)
        WipeOpeningSecrets();
    SetBusy(nullptr, false);
    SectionBarEnabled(true);
}

void InstallDatabaseTools()
{
    auto& operations = MainWindowSlots().Operations;
    operations[QStringLiteral("DbBackup")] = [](const QVariant&) { DbBackup(); };
    operations[QStringLiteral("DbRestore")] = [](const QVariant&) { DbRestore(); };
    // An argument without text becomes an empty path, which mnuDbRepair answers with message 134.
    operations[QStringLiteral("mnuDbRepair")] = [](const QVariant& path) {
        mnuDbRepair(path.toString());
    };
}

} // namespace kv
