#pragma once
// Arithmetic on day counts that the rules and their counts share.
#include <cstdint>

namespace kv {

// The remainder of a division by 7 that is never negative: weekdays of day counts before
// their base.
constexpr int Mod7(std::int64_t value)
{
    return static_cast<int>(((value % 7) + 7) % 7);
}

} // namespace kv
