#pragma once
// The key chain of a database file: the passphrase hash opens the user's copy of the database
// key, the database key opens the key material in the key record, and the field cipher derives
// every field key from that material.
//
//   key record (fSec 1, fSub 1)     fEtx  the 270-byte material sealed under the database key
//                                   fT1-fT3, fR1-fR4  noise
//   key backup (fSec 1, fSub 2)     fEtx  the key record's first seal, sealed once more under
//                                         HashString256 of the database key
//                                   fT1-fT3, fR1-fR4  noise
//
// The database key (43 random bytes) is never stored in the clear and lives only inside these
// two procedures.

#include "platform/ByteString.h"

#include <QString>
#include <functional>
#include <string_view>

namespace kv {

inline constexpr int DatabaseKeyLength = 43;
inline constexpr int MasterKeyMaterialLength = 270;

// On the new, empty file at DbPath, with both passphrase hashes set: makes the database key and
// the material, checks that the seal opens, writes the key record, its backup and the first
// user "Admin", and loads the material. 0; the engine error's number or the first user's save
// failure; ProgramEndingCode when the seal check failed. Any failure leaves the session's
// secrets wiped.
int InitDatabaseKeys();

// Neither the key record nor its backup is in the file ("Fatal Error #105" of older versions).
inline constexpr int KeyRecordsMissingCode = -32702;
// Neither opens with the database key of the user's row ("Fatal Error #106").
inline constexpr int KeyRecordsUnreadableCode = -32703;

// At every opening, with PassphraseHash256 set: logs the user in and loads the material. A
// missing or unreadable key record is rebuilt from the backup. 0; the login's code (-85 for a
// passphrase no user row accepts, NoUserRowCode, DamagedUserRowCode); KeyRecordsMissingCode or
// KeyRecordsUnreadableCode when the key material cannot be had; the engine error's number. Any
// failure leaves the session's secrets wiped. Nothing here ends the program: a file that lacks
// the records that open it is damaged, and the opening names that damage with the sound copy and
// the repair (OpeningRecordsDamageText).
// damageFound, from an opening whose check of the whole file still runs beside the login, waits
// for that check and gives the number of the damage it found, 0 when none. It is asked before a
// key record is rebuilt: in a damaged file a wrong index hides rows that are there, and nothing
// is written to a damaged file.
int OpenAndUnlock(const std::function<int()>& damageFound = {});

// The key material the sealed fEtx of a key record (sub 1) or of its backup (sub 2) holds,
// opened with the database key; empty when it does not open.
ByteString OpenKeyRecord(int sub, std::string_view sealed, std::string_view databaseKey);

// What keeps the file from opening when an unlock gave code, as damage in words: no user row, no
// key records, key records that do not open with the user's key. Empty for any other code.
QString OpeningRecordsDamageText(int code);
// The damage of OpeningRecordsDamageText in a few words ("its key records are missing"); empty
// for any other code.
QString OpeningRecordsDamageWords(int code);

} // namespace kv
