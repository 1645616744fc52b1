#pragma once
// The end of an open database, the main window's controls that need one, and the purge of
// copied rows that ends every opening.
#include <cstdint>
#include <vector>

namespace kv {

class Database;

// Saves the information record and the user's settings, wipes the key material, the passphrase
// hashes, the user's verifier, sealed key and PIN (WipeOpeningSecrets) and the sections'
// caches of decrypted records, shows the start screen with "   No database open" and closes
// CurrentDatabase; a file that began the session sound (OpenedSound) and saved without failure
// is remembered by its bytes (SoundFiles.h). With no database open nothing is written: only the
// controls, the start screen and the flags change. A close started while one is running (the
// program ending from inside a failed save) returns at once. 0, or the first failure of the two
// saves; the close goes on after a failure.
int CloseDatabase();

// The controls that need an open database: the section bar, File > Close Database and Close
// Form, the Edit and View menus, Tools > Backup, Repair and Compact, Preferences, and the Lock
// (also only while ShowPrivate) and Find buttons.
void EnableDatabaseUi(bool on);

// The controls that the section switch turns off and on again. While the budget (section 17) is
// shown, the show-private menu entry and the Lock button are left alone.
void EnableLockAndFind(bool on);

// Deletes the rows of each section above 10 whose fT1 repeats a value an earlier row of the
// same section holds; rows without fT1 are never touched. 0, or an engine error's number.
int PurgeDuplicateRows();

// The keys of the rows PurgeDuplicateRows would delete from db, found reading only; DaoError
// passes.
std::vector<std::int64_t> FindDuplicateRows(Database& db);
// Deletes these rows from the open database in one transaction: the purge of rows found before.
// 0, or an engine error's number.
int DeleteDuplicateRows(const std::vector<std::int64_t>& keys);

} // namespace kv
