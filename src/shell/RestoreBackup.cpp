/*
 * Unpacks a compressed backup to a path derived from its database's path and checks the result
 * with the passphrase hash. The caller gets either both paths or a message number without paths.
 * The database path is only reported here; nothing is written to it.
 */
#include "shell/RestoreBackup.h"

#include "storage/DatabaseMaintenance.h"

#include <QFile>

namespace kv {
namespace {

constexpr int kMessageNotRecognized = 131;

ExpandedRestore Refused(int message)
{
    ExpandedRestore result;
    result.Message = message;
    return result;
}

} // namespace

ExpandedRestore ExpandBackupForRestore(const QString& backupPath,
                                       const CompressedBackupFile& backup, const QString& folder,
                                       std::string_view passphraseHash)
{
    const QString databasePath = RestoredDatabasePath(folder, backup.storedPath);
    if (databasePath.isEmpty())
        return Refused(kMessageNotRecognized);
    const QString expanded = ExpandedBackupPath(databasePath);
    const BackupResult result = ExpandFile(backupPath, expanded);
    // An expansion that fails without a message number is reported as 131, so no refusal from here
    // carries 0.
    if (!result.ok())
        return Refused(result.message != 0 ? result.message : kMessageNotRecognized);
    const int check = CheckRestoredFile(expanded, passphraseHash);
    if (check != 0) {
        // Nothing may stay behind that a later look at the folder could take for the backup.
        QFile::remove(expanded);
        // The check's nonzero result changes sign to become the message number: -131 would be
        // reported as 131.
        return Refused(-check);
    }
    ExpandedRestore restore;
    restore.ExpandedPath = expanded;
    restore.DatabasePath = databasePath;
    return restore;
}

} // namespace kv
