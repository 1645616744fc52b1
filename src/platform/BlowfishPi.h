#pragma once
// The initial Blowfish key schedule, for the platform's own Blowfish only.
#include <cstddef>
#include <cstdint>

namespace kv {

// P-array (18 words) and four S-boxes (256 words each), one after another.
inline constexpr std::size_t BlowfishScheduleWords = 18 + 4 * 256;

extern const std::uint32_t BlowfishPi[BlowfishScheduleWords];

} // namespace kv
