#pragma once
// Tools > Backup Database, Repair and Compact Database and Restore Earlier Database: the main
// window's operations "DbBackup", "mnuDbRepair" (argument: the path) and "DbRestore".
//
// Backup and repair close the open database, work on the closed file and open it again with
// the passphrase held in memory, so that the user is not asked for it again; a failure is
// reported and the database is opened again all the same. The restore closes the database only
// once the backup has expanded and proved to be a database that the current passphrase opens.
#include "shell/services/CompressedBackup.h"

#include <QDateTime>
#include <QString>

namespace kv {

// What the backup's work on the closed file gave: the compaction's result (0 or the engine
// error's number), the compression's, and the backup file (empty when none was written).
struct ClosedDatabaseBackup {
    int Compacted = 0;
    // What failed in the compaction, naming the file and the cause.
    QString CompactionFailure;
    BackupResult Backup;
    QString Target;
};

// The backup's work once the folder is chosen and the database closed: the file at path
// compacted in place, then compressed into a new "<title><stamp>.kvz" in folder (a name already
// taken gets a suffix).
ClosedDatabaseBackup BackUpClosedDatabase(const QString& path, const QString& folder,
                                          const QDateTime& stamp);

// Why the backup's work wrote no backup, in words, when neither a numbered message nor the
// engine's error says it already; the empty text when it did write one.
QString BackupFailureReason(const ClosedDatabaseBackup& backup, const QString& folder);

// The backup: the folder dialog, then the compaction and a new "<title><stamp>.kvz" in that
// folder (a name already taken gets a suffix; nothing is ever overwritten).
void DbBackup();

// Repairs and compacts the file at path; whether the compaction succeeded.
bool mnuDbRepair(const QString& path);

// The restore dialog, then the opening of the restored file.
void DbRestore();

// Puts the three operations into the main window's operation table.
void InstallDatabaseTools();

} // namespace kv
