#pragma once
// User rows (fSec 2) and the login by the passphrase alone: each user row's payload is sealed
// under that user's passphrase hash, so the row that opens is the user.
//
//   fEtx  sealed under PassphraseHash256: the row's fPK as 4 bytes, then the user payload
//   fT1   the user's settings (UserSettings.h)
//   fT3   the passphrase verifier (24 bytes and 0 to 5 random bytes)
//   fR1-fR4 noise
//
// User payload fields: 0 Number (Byte), 1 Verifier (Text), 2 SealedKey (Text),
// 3 IsAdministrator (Boolean), 4 SpareFlag (Boolean), 5 SpareLong (Long), 6 Name (Text),
// 7 Options (Memo, the packed PIN options).
#include "platform/ByteString.h"

namespace kv {

// The fields a user payload is unpacked into.
inline constexpr int UserPayloadFieldCount = 9;
inline constexpr int WrongPassphraseCode = -85;
// The passphrase matches a user row's verifier, but that row's payload does not open, or the
// payload that opens belongs to another row.
inline constexpr int DamagedUserRowCode = -32700;
// The file shows no user row at all: damage hides them (or took them), and no passphrase opens
// the file as it is.
inline constexpr int NoUserRowCode = -32701;

// Finds the user row that the current PassphraseHash256 opens, on a connection of its own to
// DbPath. loadUser fills Session().CurrentUser (and refreshes a stale verifier in fT3),
// loadOptions the PIN options. 0 when found; WrongPassphraseCode when no row opens (nothing is
// written); DamagedUserRowCode when no row opens but one's verifier takes the passphrase, or
// (with loadUser) the payload that opens was copied from another row; NoUserRowCode when the file
// shows no user row; an engine error's number. Shows nothing and never ends the program: the
// opening names the damage behind those codes, with the sound copy and the repair.
int LoginUser(bool loadUser, bool loadOptions);

// The user payload of Session().CurrentUser, after packing the current PIN options into it.
ByteString PackUserRecord();

// Writes Session().CurrentUser into its row in one transaction, adding the row (and taking its
// new fPK as CurrentUser.Id) when it is missing. keepVerifier leaves fT3 as it is. 0, or the
// engine error's number with nothing written.
int SaveUserRecord(bool keepVerifier);

// Asks for the passphrase again and compares it with the verifier of the user's row. A wrong or
// too short entry shows message 85 and pauses. keepHash: a matching passphrase's hash replaces
// PassphraseHash256.
bool VerifyPassphrase(bool keepHash);

} // namespace kv
