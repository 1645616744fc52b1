#pragma once
// The message numbers every section's record writes answer with when a save is refused.

namespace kv {

inline constexpr int UpdateImpossibleMessage = 16; // the key names a row of another section
inline constexpr int NoRecordFoundMessage = 31;
inline constexpr int InvalidDateMessage = 49; // a date that cannot be stored

} // namespace kv
