#pragma once
// Division that rounds towards minus infinity, as the stored minute and day counts need for
// moments before their base.
#include <QtGlobal>
#include <cstdint>

namespace kv {

inline qint64 FloorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The remainder that goes with FloorDiv: it has the sign of b.
inline qint64 FloorMod(qint64 a, qint64 b)
{
    return a - FloorDiv(a, b) * b;
}

// The remainder of a division by 7 that is never negative: weekdays of day counts before
// their base.
constexpr int Mod7(std::int64_t value)
{
    return static_cast<int>(((value % 7) + 7) % 7);
}

} // namespace kv
