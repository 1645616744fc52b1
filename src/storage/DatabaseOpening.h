#pragma once
// Opening and creating a database: the passphrase with its three attempts, the unlock, the
// information record, the version check and upgrade, the open state, and the most recent file
// and user in the registry.
//
// Results: 0 when the database is open; a negative message number (-98 dialog cancelled, -40
// passphrase too short, -85 passphrase refused, -1 the upgrade failed); ProgramEndingCode when
// the program was ended meanwhile; any other value is an engine error's number. Whatever is
// not 0 means: no database was opened.

#include <QString>
#include <exception>

namespace kv {

// What NewDatabase returns when its save dialog was cancelled.
inline constexpr int FileDialogCancelledCode = 32755;

// Unlocks and opens the file at DbPath. Up to three passphrase attempts: a refused one shows
// its message with Retry and Cancel, and Retry pauses with "Stand By"; the third failure, or
// Cancel there, ends the program unless a database is open. Nothing the opening writes (login,
// information record, upgrade) reaches the file unless the whole opening succeeds, and the
// whole file is checked (DBEngine::CheckDatabase) before any of it, unless it is byte for byte
// as a sound session left it (SoundFiles.h). The safety copy is taken first, in the same read
// of the file as its fingerprint, and replaces the older ".bak" only once the opening and
// upgrade have succeeded; its flush and move run beside what follows the opening
// (SafetyCopy::CommitBeside). A failure that
// comes from damage to the file (DamageBehindFailure) brings the damaged-file questions in place
// of its own message (OfferSafetyCopyThenRepair): the sound ".bak" first, then the repair; No to
// both gives 3049 with DbPath emptied, and either Yes starts the opening again with the
// passphrase dialog. A failed upgrade of a sound file shows "Database
// Conversion Error". Ends with PassphraseHash160 wiped, the open state set and duplicate rows
// purged.
// Damage inside the records is named as damage: a user row whose verifier takes the passphrase
// but whose payload does not open (DamagedUserRowCode, no database open), and rows of any section
// that do not decrypt or decode (RunRecordCheck on the safety copy: how many, in which sections;
// the opening then goes on and the copy does not replace the older ".bak"). The copy's rows are
// read on threads of their own beside the whole check and the upgrade; the commit, the copy's
// placing and the sound mark wait for that answer, so damage it finds is named before the opening
// writes anything to the file. Both offer the older
// ".bak" when it is sound (for rows: every row of it reads), No being the default: Yes moves the
// damaged file aside as "<file>.damaged", puts a copy of the ".bak" in its place and starts the
// opening again, once.
// A file changed since the program last closed it soundly, by something other than the
// program, is named as such once the checks are through (AskAboutChangedFile), with the newest
// sound copy offered in its place, No being the default; No keeps that copy beside the file
// (SafetyCopy::SinceSoundClose::Changed). Once the opening is through, the session sets the
// file's sound mark aside (SetSoundMarkAside) until its close.
// When no safety copy can be taken, the user is told why and the opening goes on; a file whose
// changes cannot be saved opens with a word that says so (ReadOnlyFileText). A file that cannot
// be locked is asked about before the passphrase (ConfirmOpeningWithoutLock), and a journal set
// aside as not the file's own is told of (TellOfJournalSetAside).
int OpenDatabaseChecked();

// What an opening step's failure that is no code of its own (an exception the engine or a
// record reader let through) ends in: the secrets wiped when no database is open, a message
// naming the file and the failure, and 3049.
int OpeningFailedUnexpectedly(const std::exception& e);

// The open state after a successful unlock: CurrentDatabase on DbPath, DatabaseOpen, the
// recent settings, the user's settings, ShowPrivate, the show-private menu and Lock button,
// the start screen's texts and the database controls. 0; ProgramEndingCode; or the engine
// error's number when the file cannot be opened (nothing is then open).
int AfterDatabaseOpen();

// Creates, keys and opens a new database: the save dialog (unless CreateAtDefaultPath, which
// it clears, gives DbPath), ".kvn" added to a file name without a dot, the new passphrase, then
// the file built beside the chosen path under a temporary name and put in its place only when
// it is complete, so that an existing file there stays as it was until then. Ends with
// PassphraseHash160 wiped. FileDialogCancelledCode when the dialog was cancelled.
int NewDatabase();

// The chosen path of a new database with ".kvn" added when its file name has no dot.
// (Folders with dots in their names are no reason to leave it out.)
QString WithDatabaseExtension(const QString& path);

// DbPath from "MostRecentFiles\1", LastUserName from "User\LastUser"; and back.
void ReadRecentSettings();
void WriteRecentSettings();

} // namespace kv
