#pragma once
// The per-user list rows of the budget (budget names, payment modes): one row per user and
// kind, found by fSec, fSub 17 and fR1 = the user's record id, whose fEtx holds, encrypted bound
// to the row, the user's record id (4 bytes), the byte 17 and fields separated by byte 255.
#include "platform/ByteString.h"
#include "platform/Dao.h"

#include <QString>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr char ListFieldSeparator = '\xFF';

// The user's record id and the section byte that begin every list text.
ByteString ListRowHeader(std::int32_t userId);
// A text field of a list: its Windows-1252 bytes, with the one character whose byte is the
// separator (code 255) written as "y" so that it cannot split the field.
ByteString ListFieldText(const QString& text);
// The fields after the header; nothing when the text is shorter than 5 bytes, begins with
// another user's id or another section byte, or has nothing after the header.
std::optional<std::vector<std::string_view>> SplitListRow(std::int32_t userId,
                                                          std::string_view text);

// The decrypted text of the user's first row of that kind; nothing when the user has none.
std::optional<ByteString> ReadListRow(Database& db, std::uint8_t section, std::int32_t userId);
// The user's row of that kind as ReadListRow gives it; when the user has none yet, the row that
// createDefault writes first. Nothing when even that cannot be read. A file that takes no more
// writes (its damage named, OpenFileDamage.h) gets none: the text of unsavedDefault holds for
// the session, and the user is told once that the budget's first lists were not saved.
std::optional<ByteString> ReadOrCreateListRow(Database& db, std::uint8_t section,
                                              std::int32_t userId,
                                              const std::function<int()>& createDefault,
                                              const std::function<ByteString()>& unsavedDefault);
// Writes the text into the user's first row of that kind (adding one when there is none), with
// fresh noise in fT1-fT3 and fR2-fR4. 0, or -34 with nothing written when nothing can be
// encrypted.
int WriteListRow(Database& db, std::uint8_t section, std::int32_t userId, const ByteString& text);
// Replaces every row of that kind of the user by one row holding the text, in one transaction on
// a connection of its own to the file at dbPath; with noise, fT1-fT3 and fR2-fR4 get noise.
// 0, or -34 with nothing changed when nothing can be encrypted.
int ReplaceListRow(const QString& dbPath, std::uint8_t section, std::int32_t userId,
                   const ByteString& text, bool noise);

} // namespace kv
