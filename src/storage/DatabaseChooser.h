#pragma once
// Before the passphrase is asked for, the chosen file is test-opened: a file the engine cannot
// open is reported, a damaged one can be repaired on the spot, a locked one is reported with
// its path. Also the open dialog for an existing database file.
//
// A refused test clears DbPath, except for a locked file, whose path is kept.
#include <QString>
#include <optional>

namespace kv {

// A file that plainly is no database of this program, named as such (NotThisProgramsDatabase):
// nothing was offered or changed.
inline constexpr int NotThisProgramsFileCode = -32705;

// What keeps the file at path from being a database of this program where the file itself shows
// it, whatever a repair could do: too short, no database at all, a file version the engine
// cannot change, or a database of another program (its table definitions read, without the
// program's table). Reads only, and shows nothing; a file with the engine's journal or log
// beside it is left to the opening, which settles that first. Nothing for a database of this
// program, sound or damaged, and for a file whose table definitions cannot be read (damaged:
// the opening names it and offers its repair).
std::optional<QString> NotThisProgramsDatabase(const QString& path);

// The message that names such a file and what is wrong with it.
QString NotThisProgramsDatabaseText(const QString& path, const QString& problem);

// Why the chosen file cannot take the place of the database open now, found before that one is
// closed, in words: no regular file, open in another instance of the program, or plainly no
// database of this program (as TryOpenDatabaseFile would refuse it). Reads only, and shows
// nothing. Nothing when the opening may go on; a damaged database goes on to its questions.
std::optional<QString> RefusalBeforeClosing(const QString& path);

// Opens the file read-only and closes it again: 0 when it opens; -1 for an empty path
// (nothing tried); 3051 at once, after a message naming it, for a path that is no regular file
// (a named pipe, a socket, a device, a folder); 3734 after the path and the engine's text
// (locked); 3050 when the file
// cannot be locked and the user chose not to open it (ConfirmOpeningWithoutLock); for a file
// that plainly is no database of this program (NotThisProgramsDatabase), its message with an
// OK button and NotThisProgramsFileCode, unless a sound safety copy of a database of the program
// is kept beside it; for a file that is damaged or truncated (or one of those with such a copy
// beside it), the damaged-file questions (OfferSafetyCopyThenRepair): 3049 when both are
// answered No, else the result of the test-open after the copy or the repair; otherwise the
// failure's number, without a message. A journal beside the file that is not its own is set aside
// with a message of its own (TellOfJournalSetAside), and the file opens as it is. The test writes
// nothing (a journal left by a crash of the file's own write is rolled back, as any open does). A
// restore cut off before it ended is first finished or undone (SettleInterruptedRestore).
int TryOpenDatabaseFile(const QString& path);

// Where the file at path cannot take the lock that keeps other programs out of it (its file
// system offers none), says so and asks whether to open it all the same, No being the default;
// a Yes holds for that file for the rest of the program's run. True when the opening may go on.
bool ConfirmOpeningWithoutLock(const QString& path);

// Tells of the journal an open of the file at path set aside as not the file's own, once: where
// it is kept, and that the file opens as it is. Nothing when none was.
void TellOfJournalSetAside(const QString& path);

// Repairs the file at DbPath with the hourglass shown and tells what the repair kept and lost
// (RepairWithReport), then test-opens it again (a file still damaged asks again). A repair that
// fails says so and offers the sound safety copy again (copyInPlace set when it was put in
// place, and the file test-opened); otherwise DbPath is emptied and its number returned.
int RepairDatabaseFile(bool* copyInPlace = nullptr);

// What the damaged-file question asks, after the damage and message 46.
inline constexpr const char* RepairQuestion =
    "Repair the file now? Yes repairs it and keeps the damaged file beside it; No leaves it as it "
    "is.";

// The damaged-file question for the file at DbPath: the file's path, the engine's description
// of the damage, message 46 and RepairQuestion, with Yes and No and the exclamation icon. Yes: the
// result of RepairDatabaseFile. No: DbPath emptied, 3049.
int OfferRepair(const QString& description, bool* copyInPlace = nullptr);

// Whether the failure `code` of an opening of the file at path comes from damage to the file.
// Failures that plainly have another cause (cancelled, too short, locked, missing, no access,
// disk full, the program ending) are taken as they are; for any other the engine's thorough
// check of the file decides, so that a file that merely fails to unlock is told from one
// that is damaged. The description of the damage, or nothing. The check only reads; while the
// caller still holds the file in a way that keeps readers out, it finds no damage. A file that
// lacks the records that open it (OpeningRecordsDamageText) is damaged in any case.
std::optional<QString> DamageBehindFailure(int code, const QString& path);

// The open dialog for a database file (the file must exist): the path chosen, or nothing when
// the dialog was cancelled. DbPath is left as it is.
std::optional<QString> ChooseDatabaseFile();

// Sets DbPath to the chosen file and test-opens it, as OpenDatabaseDialog does after its dialog.
int OpenChosenDatabaseFile(const QString& path);

// Lets the user choose a database file (open dialog, the file must exist), sets DbPath to it
// and test-opens it; message 51 after any failed test but a file the user chose not to open
// without a lock and one named as no database of the program. 0 when the test succeeded;
// FileDialogCancelledCode, with DbPath empty, when the dialog was cancelled.
int OpenDatabaseDialog();

} // namespace kv
