#pragma once
// The logged-in user's preferences (Session().UserSettings), stored in fT1 of the user's row:
// FieldCodec mode 1, bound to the row, of the user's record id (4 bytes) followed by the packed
// settings, one field per member under its own number (0, 4-19, 23-29).
#include "platform/ByteString.h"

#include <string_view>

namespace kv {

// Reads the user's row through CurrentDatabase. A settings column that is not this user's or
// cannot be read is replaced by the defaults, which are stored at once. 0; NoUserRowCode when
// the user's row is missing (damage the caller names; nothing ends the program); an engine
// error's number.
int LoadUserSettings();

// Fills Session().UserSettings from packed settings (without the record id). A missing field
// takes its "missing" value; packed settings that hold no field are replaced by the defaults,
// which are stored at once (the result is that save's).
int UnpackUserSettings(std::string_view packed);

ByteString PackUserSettings();

// Sets every member to what a new user gets (the first weekday from the locale) and returns the
// packed result.
ByteString DefaultUserSettings();

// Stores packed settings in the user's row; empty packed settings are first replaced by the
// current ones, which the caller then gets back. 0; -34 with nothing written when no key
// material is loaded; NoUserRowCode with nothing written when the user's row is missing (damage
// the caller names, OpenFileDamage.h); an engine error's number.
int SaveUserSettings(ByteString& packed);

} // namespace kv
