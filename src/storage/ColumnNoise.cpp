/*
 * Overwrites the flagged columns of the caller's current row with fresh random values, each drawn
 * separately and written through SetValue, without saving the row.
 */
#include "storage/ColumnNoise.h"

#include "storage/RandomValues.h"

namespace kv {

void FillUnusedColumns(Recordset& row, bool t1, bool t2, bool t3, bool r1, bool r2, bool r3,
                       bool r4)
{
    const bool texts[] = {t1, t2, t3};
    const char* const textColumns[] = {"fT1", "fT2", "fT3"};
    // The product is cut to 0, 1 or 2: a draw of 0.5 gives two blocks.
    for (int i = 0; i < 3; ++i)
        if (texts[i])
            row.SetValue(QLatin1String(textColumns[i]),
                         DbValue(RandomKeyBlocks(1 + static_cast<std::int32_t>(RandomDraw() * 3))));

    const bool longs[] = {r1, r2, r3, r4};
    const char* const longColumns[] = {"fR1", "fR2", "fR3", "fR4"};
    for (int i = 0; i < 4; ++i)
        if (longs[i])
            row.SetValue(QLatin1String(longColumns[i]), DbValue(RandomLong()));
}

} // namespace kv
