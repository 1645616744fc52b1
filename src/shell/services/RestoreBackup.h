#pragma once
// The part of a restore that needs no window: the chosen backup expanded beside the database it
// is to replace and checked, before anything is closed or moved. The stored path inside a backup
// only names the file; its folders are never used.
#include "shell/services/CompressedBackup.h"
#include "storage/KeptCopyList.h"

#include <QString>
#include <string_view>

namespace kv {

struct ExpandedRestore {
    QString ExpandedPath;  // the checked expanded file ("<name>.kvr"); empty after a failure
    QString DatabasePath;  // the database file it is to replace, inside the chosen folder
    int Message = 0;       // after a failure: the number of the message that tells why
    bool DiskFull = false; // after a failure: the folder's disk is full (Message is 0)
    bool ok() const { return !ExpandedPath.isEmpty(); }
    // What tells the user why the restore stopped: the message, or the full disk.
    QString FailureText() const;
};

// Expands the backup (its trailer read before) into the folder under the name of its stored
// file, and checks that the result opens as a database and, with a passphrase hash given, that
// the passphrase unlocks it. A failure leaves no expanded file behind and names its message:
// 131 for a backup that cannot be read or expanded, or one whose stored name is no plain file
// name, 133 for an empty one, 85 when the passphrase does not unlock it; or DiskFull when the
// folder's disk has no room for the expanded file.
ExpandedRestore ExpandBackupForRestore(const QString& backupPath,
                                       const CompressedBackupFile& backup, const QString& folder,
                                       std::string_view passphraseHash);

// What a backup holds, for the list that offers it: read from a copy expanded into a folder of
// the program's own among the system's temporary files (the user's only, and removed with what
// it holds before the function returns), never beside the backup or the database. The backup
// itself is only read.
struct BackupContents {
    DatabaseContents Contents;
    // Why nothing of it could be read, in a few words ("damaged"); empty when it was read.
    QString Unread;
};
BackupContents ReadBackupContents(const QString& backupPath);

} // namespace kv
