#pragma once
// The names of the nine free contact fields, one row per user (fSec 9, fSub 11, fR1 = the user's
// record id), and the owner check that every reader of a per-user row makes.
//
//   fEtx  FieldCodec mode 1 bound to the row of: the user's record id (4 bytes), the byte 9,
//         the nine names joined by the byte 17
#include "platform/ByteString.h"
#include "storage/Session.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

inline constexpr char UserFieldNamesKind = 9;
inline constexpr char UserFieldNameSeparator = 17;

// A record id as it stands in front of per-user payloads: 4 bytes, little-endian.
ByteString RecordIdBytes(std::int32_t id);

// Whether a decrypted per-user text begins with the logged-in user's record id and, when asked,
// has the expected kind byte after it.
bool IsOwnPayload(std::string_view text, std::optional<std::uint8_t> kind = std::nullopt);

// The byte 9 and eight separators: nine empty names.
ByteString DefaultUserFieldNames();

// Fills Session().UserFieldLabels from the user's row. A missing or unusable row (not this
// user's, another kind, not nine names) is replaced by nine empty names, the labels staying as
// they were. 0, or an engine error's number.
int LoadUserFieldNames();

// Stores the text (the byte 9 and the nine names joined by separators) in the user's row,
// adding the row when it is missing. 0; -34 with nothing written when no key material is
// loaded; an engine error's number.
int SaveUserFieldNames(std::string_view text);

// Stores the nine labels, each without the separator (which would split them apart when they
// are read), and, once stored, makes them Session().UserFieldLabels. As SaveUserFieldNames.
int SaveUserFieldLabels(std::array<QString, UserFieldLabelCount> labels);

} // namespace kv
