#pragma once
// The database-information record (fSec 1, fSub 3): the day the file was last opened and the
// version of the program that last wrote it, encrypted and bound to the row.
//
//   fEtx  FieldCodec mode 1 of the payload: 4 LastOpened (Date, no time of day),
//         17 VersionMajor, 18 VersionMinor, 19 VersionRevision (Integer)
//   fT1-fT3, fR1-fR4  noise, new at every write
#include "storage/Session.h"

namespace kv {

// The record of a new file: now, and this program's version.
DatabaseInfoValues NewDatabaseInfo();

// Writes Session().DatabaseInfo, stamped with today's date, adding the row when it is missing.
// 0; -34 with nothing written when no key material is loaded; an engine error's number.
int SaveDatabaseInfo();

// Fills Session().DatabaseInfo from the row. A missing row is written anew (the result is that
// write's); a row in the older unbound form is rewritten in the bound form. A row that opens in
// neither form, or yields no fields, is left as it is and counts as written by this program.
// 0, or an engine error's number.
int LoadDatabaseInfo();

} // namespace kv
