#pragma once
// Column noise: the index and text columns that a record kind does not use are filled with
// random values of the same form as real ones, so that they tell nothing about the kind of
// the row. Noise texts are 8, 16 or 24 key-grade random bytes, like the encrypted list texts;
// noise Longs are uniform from 0 to 2^31 - 1, like the masked counts. Nothing ever reads them
// (a noise text decrypts to the empty string).
#include "platform/Dao.h"

namespace kv {

// Fills, in this order, fT1, fT2 and fT3, then fR1 to fR4 of the row being added or edited
// (the caller has called AddNew or Edit and calls Update afterwards), each only when its flag
// is set; columns whose flag is clear are not touched. The engine's refusals (DaoError) pass
// through to the caller.
void FillUnusedColumns(Recordset& row, bool t1, bool t2, bool t3, bool r1, bool r2, bool r3,
                       bool r4);

} // namespace kv
