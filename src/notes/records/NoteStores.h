#pragma once
// The memos and tasks in the record cache (records/RecordStore.h). Memos: every row of section
// 14 with its category (fG1) in the clear and the memo as its list needs it (DecodeListedMemo),
// with the stored bytes of its subject and text once the search has read it (the search texts,
// records/SearchTexts.h). Tasks: every row of section 15
// with its priority (fSub), category (fG1), due-date flag (fF1), completed flag (fF3),
// completion day (fR2) and due day (fR3) in the clear and the decoded task; whether a task has a
// note is read from the note itself, as every saver writes fF2 from it. Scopes are a category
// (or every category) and, for tasks, open ones only. The lists read through them; the savers
// and deleters of MemoRecord.h and TaskRecord.h keep them current.
#include "notes/records/MemoRecord.h"
#include "notes/records/TaskRecord.h"
#include "records/RecordStore.h"

namespace kv {

using MemoStore = RecordStore<MemoRecord>;
using MemoWriteGuard = RecordWriteGuard<MemoRecord>;
using TaskStore = RecordStore<TaskRecord>;
using TaskWriteGuard = RecordWriteGuard<TaskRecord>;

// The program's stores, registered with the cache at their first use.
MemoStore& MemoCache();
TaskStore& TaskCache();

// The memos of a category; every memo for -1.
RecordScope MemoScope(int categoryFilterId);
// The tasks of a category (every category for -1 or 9999), completed ones only when asked.
RecordScope TaskScope(int categoryFilterId, bool withCompleted);

// The clear columns of a row as its saver writes them.
ClearValues MemoRowColumns(const MemoRecord& memo);
ClearValues TaskRowColumns(const TaskRecord& task);

// Copies that own their texts, and the overwrite before a record is dropped.
MemoRecord DetachedMemo(const MemoRecord& memo);
TaskRecord DetachedTask(const TaskRecord& task);
void WipeMemo(MemoRecord& memo);
void WipeTask(TaskRecord& task);

} // namespace kv
