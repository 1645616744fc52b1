#pragma once
// Tools > Backup Database, Repair and Compact Database and Restore Earlier Database: the main
// window's operations "DbBackup", "mnuDbRepair" (argument: the path) and "DbRestore".
//
// Backup and repair close the open database, work on the closed file and open it again with
// the passphrase held in memory, so that the user is not asked for it again; a failure is
// reported and the database is opened again all the same. The restore closes the database only
// once the backup has expanded and proved to be a database that the current passphrase opens.
#include <QString>

namespace kv {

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
