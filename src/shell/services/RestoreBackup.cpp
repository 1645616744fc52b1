#include "shell/services/RestoreBackup.h"

#include "shell/services/CompressedBackup.h"
#include "storage/DatabaseMaintenance.h"
#include "texts/MessageTable.h"

#include <QFile>

namespace kv {
namespace {

ExpandedRestore Refused(int message)
{
    ExpandedRestore result;
    result.Message = message;
    return result;
}

} // namespace

QString ExpandedRestore::FailureText() const
{
    if (DiskFull)
        return QStringLiteral("The disk is full: there is no room to expand the backup. Nothing "
                              "has been changed; free some space and restore again.");
    return GetMessageText(Message);
}

ExpandedRestore ExpandBackupForRestore(const QString& backupPath,
                                       const CompressedBackupFile& backup, const QString& folder,
                                       std::string_view passphraseHash)
{
    const QString databasePath = RestoredDatabasePath(folder, backup.storedPath);
    if (databasePath.isEmpty())
        return Refused(BackupNotRecognizedMessage);
    const QString expanded = ExpandedBackupPath(databasePath);
    const BackupResult result = ExpandFile(backupPath, expanded);
    if (result.error == BackupError::DiskFull) {
        ExpandedRestore full;
        full.DiskFull = true;
        return full;
    }
    if (!result.ok())
        return Refused(result.message != 0 ? result.message : BackupNotRecognizedMessage);
    // The expanded file is a whole database: the user's only, as the backup is.
    QFile::setPermissions(expanded, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const int check = CheckRestoredFile(expanded, passphraseHash);
    if (check != 0) {
        // Nothing may stay behind that a later look at the folder could take for the backup.
        QFile::remove(expanded);
        return Refused(-check);
    }
    ExpandedRestore restore;
    restore.ExpandedPath = expanded;
    restore.DatabasePath = databasePath;
    return restore;
}

} // namespace kv
