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

#include <functional>

namespace kv {

inline constexpr int DatabaseKeyLength = 43;
inline constexpr int MasterKeyMaterialLength = 270;

// On the new, empty file at DbPath, with both passphrase hashes set: makes the database key and
// the material, checks that the seal opens, writes the key record, its backup and the first
// user "Admin", and loads the material. 0; the engine error's number or the first user's save
// failure; ProgramEndingCode when the seal check failed. Any failure leaves the session's
// secrets wiped.
int InitDatabaseKeys();

// At every opening, with PassphraseHash256 set: logs the user in and loads the material. A
// missing or unreadable key record is rebuilt from the backup; when that is impossible,
// "Fatal Error #105" or "#106" ends the program. 0; the login's code (-85 for a passphrase no
// user row accepts); the engine error's number; ProgramEndingCode. Any failure leaves the
// session's secrets wiped.
// damageFound, from an opening whose check of the whole file still runs beside the login, waits
// for that check and gives the number of the damage it found, 0 when none. A key record that
// cannot be found is asked of it before "Fatal Error #105" or "#106": in a damaged file a wrong
// index hides rows that are there, and the damage, with its repair and its safety copy, is what
// the user is told of then, not an end of the program.
int OpenAndUnlock(const std::function<int()>& damageFound = {});

} // namespace kv
