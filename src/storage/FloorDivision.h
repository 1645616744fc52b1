#pragma once
// Division that rounds towards minus infinity, as the stored minute and day counts need for
// moments before their base.
#include <QtGlobal>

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

} // namespace kv
