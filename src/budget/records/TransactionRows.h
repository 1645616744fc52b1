#pragma once
// The row of table tt a budget transaction lives in (BudgetRecord), with the procedures that
// read, load, save and delete it. Writes keep the record cache (BudgetStore.h) current.
//
// The row: fSec 17, fSub the budget number, fG1 the category, fR2 a random multiple of 4 plus the
// kind (DCWB) in its two low bits, fR3 the day number of the date from DayColumnBaseDate, fT1 the
// amount again as an encrypted tagged value, fF1 False, fF2 "has a note", AE 1 when added and
// Or 2 on every edit, fEtx the payload, fT2, fT3, fR1 and fR4 column noise new at every save.
//
// Database errors pass to the caller as DaoError; refusals come back as negative message numbers.
#include "budget/records/BudgetTransaction.h"
#include "platform/Dao.h"
#include "records/RecordLoad.h"
#include "records/RecordMessages.h"

#include <cstdint>

namespace kv {

// Reads the current row of a recordset over tt (fPK, fEtx, fG1 and fF2 at least). False, with
// the transaction unchanged, when its payload cannot be decrypted or read.
bool ReadTransaction(const Recordset& row, BudgetTransaction& transaction);

// NotFound: the caller starts a new transaction instead; OtherSection: message 16 and
// Unreadable: message 101, nothing loaded.
using LoadResult = RecordLoad;
// Reads the row with that key into the transaction; only Loaded changes it.
LoadResult LoadTransaction(Database& db, std::int32_t key, BudgetTransaction& transaction);

inline constexpr int NoValidAmountMessage = 21;
inline constexpr int InvalidItemMessage = 101; // an edit of a row that cannot be read

// Writes the transaction into its row of the budget, adding the row when Key names none, and
// sets Key to the row's fPK. Returns 0, or a negative message number with nothing written:
// -16 for a row of another section, -49 for a date that cannot be stored, -34
// (NoValidKeyMessage) when nothing can be encrypted. Sets DataChanged after a write.
int SaveTransaction(Database& db, BudgetTransaction& transaction, std::uint8_t budget);

// Deletes the row with that key.
void DeleteTransaction(Database& db, std::int32_t key);

} // namespace kv
