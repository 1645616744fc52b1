#pragma once
// The conversion of files written before version 2.4 into the current layout: the three
// budget sections become budgets of section 17, catalogues and per-user lists get their owner,
// every encrypted column is bound to its row, and the settings, the contact field names and
// the PIN options move to where they live now.
//
// The earlier layout, as read here: fT1-fT3 and fEtx of all rows hold values in the unbound
// form (FieldCodec mode 5) or noise, except the user rows (sealed payload in fEtx, verifier in
// fT3, the packed PIN options unbound in fT2) and the key records; budgets 0, 1 and 2 are
// sections 17, 18 and 19; catalogue rows (fSec 10) carry no owner and hold the catalogue text
// alone; the settings are the payload of row fSec 5, fSub 1; the nine field names, joined by
// the byte 17, are row fSec 9, fSub 11.
#include "platform/Dao.h"

namespace kv {

// Runs the conversion on db, the upgrade's connection to DbPath, for the logged-in user with
// the field keys unlocked and the passphrase hashes held. No step checks whether a row is
// converted already and nothing here undoes a partial run: the caller runs it inside a
// transaction that it rolls back on any result but 0, and stamps the file in the same
// transaction so that it never runs twice. 0; ProgramEndingCode after "Fatal Error #777" (the
// user's row is missing) or a fatal error of a save; the failing step's code otherwise (the
// budget-names writer's, or an engine error's number).
int ConvertPre24Database(Database& db);

} // namespace kv
