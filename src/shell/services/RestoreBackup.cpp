/*
 * Expands a compressed backup, either into the folder of the database it is to replace or into a
 * temporary folder just to look inside. ExpandBackupForRestore stops at its first failure and
 * fills in the paths once expansion and check have both passed, so a caller tests ok() and shows
 * FailureText() otherwise. ReadBackupContents reports through Unread instead, and goes from the
 * trailer to the room check, the expansion and the database, each step relying on the one before.
 */
#include "shell/services/RestoreBackup.h"

#include "platform/Dao.h"
#include "shell/services/CompressedBackup.h"
#include "storage/DatabaseMaintenance.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kv {
namespace {

// A failed result: ExpandedPath stays empty, which makes ok() false, and DiskFull stays false, so
// FailureText() looks up the message.
ExpandedRestore Refused(int message)
{
    ExpandedRestore result;
    result.Message = message;
    return result;
}

} // namespace

QString ExpandedRestore::FailureText() const
{
    // Tested first because a full disk leaves Message at 0, which names no text.
    if (DiskFull)
        return QStringLiteral("The disk is full: there is no room to expand the backup. Nothing "
                              "has been changed; free some space and restore again.");
    return GetMessageText(Message);
}

ExpandedRestore ExpandBackupForRestore(const QString& backupPath,
                                       const CompressedBackupFile& backup, const QString& folder,
                                       std::string_view passphraseHash)
{
    // Settled before anything is written: a stored path that gives no usable name ends the restore
    // with the folder untouched.
    const QString databasePath = RestoredDatabasePath(folder, backup.storedPath);
    if (databasePath.isEmpty())
        return Refused(BackupNotRecognizedMessage);
    const QString expanded = ExpandedBackupPath(databasePath);
    const BackupResult result = ExpandFile(backupPath, expanded);
    // Handled ahead of the general failure, which would turn a full disk into a message about an
    // unrecognized backup.
    if (result.error == BackupError::DiskFull) {
        ExpandedRestore full;
        full.DiskFull = true;
        return full;
    }
    if (!result.ok())
        return Refused(result.message != 0 ? result.message : BackupNotRecognizedMessage);
    // The expanded file is a whole database: the user's only, as the backup is.
    QFile::setPermissions(expanded, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Zero means the file passed; otherwise the result is a negated message number, so -85 is
    // handed on as message 85.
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

BackupContents ReadBackupContents(const QString& backupPath)
{
    BackupContents read;
    const BackupResult trailer = ReadBackupTrailer(backupPath);
    if (!trailer.ok()) {
        read.Unread = trailer.error == BackupError::EmptyFile
                          ? QStringLiteral("empty file")
                          : QStringLiteral("not a readable backup");
        return read;
    }
    // The expanded file goes nowhere a user or a later look at a folder would take it for a
    // database; QTemporaryDir makes its folder for this user only.
    const QTemporaryDir place(QDir(QDir::tempPath()).filePath(QStringLiteral("kelvane-XXXXXX")));
    if (!place.isValid()) {
        read.Unread = QStringLiteral("no temporary folder to look inside it");
        return read;
    }
    const QString expanded = place.filePath(QStringLiteral("backup.kvn"));
    // The trailer gives the expanded size, so a lack of room shows before any expanding starts.
    // ExpandFile can still run out if the disk fills meanwhile, hence the same text again below.
    if (!DBEngine::HasRoomFor(expanded, trailer.backup.uncompressedSize)) {
        read.Unread = QStringLiteral("no room among the temporary files to look inside it");
        return read;
    }
    const BackupResult result = ExpandFile(backupPath, expanded);
    if (result.error == BackupError::DiskFull) {
        read.Unread = QStringLiteral("no room among the temporary files to look inside it");
        return read;
    }
    if (!result.ok()) {
        read.Unread = QStringLiteral("damaged");
        return read;
    }
    // Read while the temporary folder still exists; place deletes it on return.
    read.Contents = ReadDatabaseContents(expanded);
    if (!read.Contents.Rows)
        read.Unread = QStringLiteral("damaged");
    return read;
}

} // namespace kv
