#pragma once
// The section PIN: derived from the passphrase hash when a user's options are first made, kept
// with the options inside the sealed user payload, and asked for in the passphrase dialog.
//
// Packed options: a payload of fields 0 PinState (Byte), 1 Pin (Text), 2 PinApp (Long),
// 3 PINeveryaccess (Boolean), in that order.
#include "platform/ByteString.h"

#include <QString>
#include <string_view>

namespace kv {

// Fills Session().UserOptions from packed options. Options that lack a field (an empty PIN is
// left out when packed) or cannot be read are made anew with SetNewPin, whose result this is.
int UnpackUserOptions(std::string_view packed);

// Session().UserOptions packed.
ByteString PackUserOptions();

// New options: the PIN derived from PassphraseHash160, no section guarded, asked once per run.
// When the hash is no longer held, the passphrase is asked for first; a cancelled or too short
// entry changes nothing and its code is returned. 0 otherwise.
int SetNewPin();

// The PIN of a passphrase's HashString160: 1 to 9 decimal digits, the same for the same hash.
QString DerivePin(std::string_view passphraseHash160);

inline constexpr int PinAccepted = 1;
inline constexpr int PinWrong = 2;
inline constexpr int PinCancelled = 3;

// Asks for the PIN and compares it, as text, with the user's: PinAccepted; PinWrong after
// message 125; PinCancelled when the dialog was left with Cancel.
int CheckPin();

} // namespace kv
