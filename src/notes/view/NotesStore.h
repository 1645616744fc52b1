#pragma once
// The saves of the memo, task and confidential windows: the record layer's save with the
// logged-in user and the time now, DataChanged set after a write (so that the calendar reloads),
// and the refusal or the database engine's error shown in an OK box. True when the row was
// written.
#include "notes/records/ConfidentialRecord.h"
#include "notes/records/MemoRecord.h"
#include "notes/records/TaskRecord.h"

namespace kv {

bool StoreMemo(Database& db, MemoRecord& memo);
bool StoreTask(Database& db, TaskRecord& task);
bool StoreConfidential(Database& db, ConfidentialRecord& record);

} // namespace kv
