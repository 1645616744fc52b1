#pragma once
// Damage done to the open database file by something other than the program while it was open:
// the session's user row or every key record removed or moved. The session itself goes on with
// what it loaded at the login (the key material, the passphrase hash), but the file no longer
// holds what an opening needs. The unlock and the close name that damage as the login would,
// with the sound copy the next opening offers, and nothing ends the program over it.
#include <QString>

namespace kv {

// Which records an opening needs the open file lacks now: 0 when the session's user row and a
// key record (or its backup) are there; NoUserRowCode when the file shows no user row at all;
// DamagedUserRowCode when user rows are there but not the session's (moved to another key);
// KeyRecordsMissingCode when the key record and its backup are gone. Reads through
// CurrentDatabase; 0 when nothing is open or the file cannot be read (the caller's own read then
// tells of that).
int MissingOpeningRecords();

// Where the damage is named.
enum class DamageMoment {
    Unlock,      // the passphrase typed is the session's: the records stay shown
    WrongUnlock, // the passphrase typed is not the session's
    Close,       // the file is being closed: the session's settings are not written into it
    Settings,    // the session's settings could not be written into it
};

// The damage behind code (MissingOpeningRecords) in the login's words, what it means at that
// moment, and the sound safety copy the next opening offers in the file's place, when there is
// one. Empty for code 0.
QString OpenFileDamageText(int code, DamageMoment moment);

} // namespace kv
