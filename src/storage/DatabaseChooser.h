#pragma once
// Before the passphrase is asked for, the chosen file is test-opened: a file the engine cannot
// open is reported, a damaged one can be repaired on the spot, a locked one is reported with
// its path. Also the open dialog for an existing database file.
//
// A refused test clears DbPath, except for a locked file, whose path is kept.
#include <QString>
#include <optional>

namespace kv {

// Opens the file read-only and closes it again: 0 when it opens; -1 for an empty path
// (nothing tried); 3734 after the path and the engine's text (locked); for a file that is not a
// database, truncated or damaged, or beside which a journal lay that is not its own, the
// damaged-file questions (OfferSafetyCopyThenRepair): 3049 when both are answered No, else the
// result of the test-open after the copy or the repair; otherwise the failure's number, without
// a message. The test writes nothing (a journal left by a crash of the file's own write is
// rolled back, as any open does). A restore cut off before it ended is first finished or
// undone (SettleInterruptedRestore).
int TryOpenDatabaseFile(const QString& path);

// Repairs the file at DbPath with the hourglass shown and tells what the repair kept and lost
// (RepairWithReport), then test-opens it again (a file still damaged asks again). A repair that
// fails names the sound safety copy as the way back, empties DbPath and returns its number.
int RepairDatabaseFile();

// The damaged-file question for the file at DbPath: the engine's description of the damage and
// message 46 with Yes and No and the exclamation icon. Yes: the result of RepairDatabaseFile.
// No: DbPath emptied, 3049.
int OfferRepair(const QString& description);

// Whether the failure `code` of an opening of the file at path comes from damage to the file.
// Failures that plainly have another cause (cancelled, too short, locked, missing, no access,
// disk full, the program ending) are taken as they are; for any other the engine's thorough
// check of the file decides, so that a file that merely fails to unlock is told from one
// that is damaged. The description of the damage, or nothing. The check only reads; while the
// caller still holds the file in a way that keeps readers out, it finds no damage.
std::optional<QString> DamageBehindFailure(int code, const QString& path);

// Lets the user choose a database file (open dialog, the file must exist), sets DbPath to it
// and test-opens it; message 51 after any failed test. 0 when the test succeeded;
// FileDialogCancelledCode, with DbPath empty, when the dialog was cancelled.
int OpenDatabaseDialog();

} // namespace kv
