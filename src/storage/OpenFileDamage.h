#pragma once
// Damage done to the open database file by something other than the program while it was open:
// the session's user row or its key records removed, moved or changed, or the indexes the
// writers find those rows by no longer agreeing with the table. The session itself goes on with
// what it loaded at the login (the key material, the passphrase hash), but the file no longer
// holds what an opening needs. The unlock and the close name that damage as the login would,
// with the sound copy the next opening offers, and nothing ends the program over it.
// Once the damage is named, nothing more is written into that file until the close: whatever the
// program would still write could only make the damage worse, and the next opening offers the
// sound copy or the repair in its place. Reading goes on; every write the engine refuses says
// why (DaoErr::WritesRefused).
#include <QString>

namespace kv {

// The indexes the writers find the system and user rows by lead to other rows than the table
// holds: a row would be looked up, and written, in the wrong place.
inline constexpr int IndexAtOddsCode = -32704;

// What keeps the open file from opening now, checked as an opening checks it, from the table
// itself (an index at odds with the table may still know rows the table lost): 0 when the
// session's user row is there and opens with the session's passphrase, a key record (or else
// its backup) gives the session's key material, and the indexes agree with the table (read whole
// when another connection has committed to the file since the session last knew they did);
// NoUserRowCode when the file shows no user row at all; DamagedUserRowCode when the session's
// row is gone (moved to another key) or no longer opens; KeyRecordsMissingCode when the key
// record and its backup are gone; KeyRecordsUnreadableCode when neither gives the session's
// key material; IndexAtOddsCode. Reads through CurrentDatabase; 0 when nothing is open or the
// file cannot be read (the caller's own read then tells of that).
int FindOpenFileDamage();

// Where the damage is named.
enum class DamageMoment {
    Unlock,      // the passphrase typed is the session's: the records stay shown
    WrongUnlock, // the passphrase typed is not the session's
    Close,       // the file is being closed: the session's settings are not written into it
    Settings,    // the session's settings could not be written into it
    Backup,      // a backup was asked for: it would rewrite the file first
};

// The damage behind code (FindOpenFileDamage) in the login's words, what it means at that
// moment, and the sound safety copy the next opening offers in the file's place, when there is
// one. Empty for code 0.
QString OpenFileDamageText(int code, DamageMoment moment);

// Shows text, the naming of the damage behind code (OpenFileDamageText with what the caller
// adds), and from then on to the close refuses every write into the file (DBEngine::
// RefuseWrites).
void NameOpenFileDamage(int code, const QString& text);

// The damage named in this session (its code), 0 while none was.
int NamedOpenFileDamage();

// What a write refused for the damage named says: "<what> could not be saved", and why.
QString NotSavedText(const QString& what);

// Shows NotSavedText(what) the first time in the session only: for what the program writes of
// its own accord at every use (a section's lists made at its first use), which would otherwise
// be told again at every click.
void TellNotSavedOnce(const QString& what);

// The end of the session's file: writes into it are no longer refused, and nothing is named.
// For the close, once nothing writes into the file any more.
void EndOpenFileDamage();

} // namespace kv
