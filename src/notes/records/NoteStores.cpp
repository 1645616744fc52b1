/*
 * Describes memos and tasks to the record cache: one spec per section gives its code, its clear
 * columns and the functions that decode, refresh, hide, copy and wipe a record. The order of a
 * spec's Columns fixes the positions in ClearValues, and the index constants, the column readers
 * and the row-column builders depend on it. A save passes columns built here to the cache, so they
 * have to match what it writes to the row. Scopes narrow a read by category and, for tasks, by the
 * completed flag.
 */
#include "notes/records/NoteStores.h"

#include "records/SearchTexts.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/ValueConvert.h"

namespace kv {
namespace {

namespace MemoColumn {
constexpr std::size_t Category = 0; // fG1
} // namespace MemoColumn

namespace TaskColumn {
// Positions in ClearValues, in the order TaskSpec lists its Columns. Both must change together: if
// fR2 and fR3 were swapped in one place alone, due days would be read as completion days.
constexpr std::size_t Priority = 0;      // fSub
constexpr std::size_t Category = 1;      // fG1
constexpr std::size_t HasDueDate = 2;    // fF1
constexpr std::size_t Completed = 3;     // fF3
constexpr std::size_t CompletionDay = 4; // fR2
constexpr std::size_t DueDay = 5;        // fR3
} // namespace TaskColumn

// A memo's clear columns as both of its decodes take them.
MemoColumns MemoClearColumns(std::int32_t key, const ClearValues& columns)
{
    MemoColumns clear;
    clear.Key = key;
    clear.Category = ToInteger16(columns[MemoColumn::Category]);
    return clear;
}

SectionRecordsSpec<MemoRecord> MemoSpec()
{
    SectionRecordsSpec<MemoRecord> spec;
    spec.Section = MemoSectionCode;
    spec.Columns = {ClearColumn::fG1};
    spec.Decode = [](std::int32_t key, const ClearValues& columns,
                     std::string_view payload) -> std::optional<MemoRecord> {
        return DecodeMemo(MemoClearColumns(key, columns), payload);
    };
    // The list needs each memo's subject, or the first line of a memo without one; the window's
    // pad reads the whole text from the file, and the search its stored bytes (SearchTexts).
    spec.DecodeListed = [](std::int32_t key, const ClearValues& columns,
                           std::string_view payload) -> std::optional<MemoRecord> {
        return DecodeListedMemo(MemoClearColumns(key, columns), payload);
    };
    spec.ApplyColumns = [](const ClearValues& columns, MemoRecord& memo) {
        memo.Category = ToInteger16(columns[MemoColumn::Category]);
    };
    // The search looks in the subject and the whole text as the payload stores them: a list
    // that decoded a memo's beginning does not have its whole text decoded for a search.
    spec.SearchTexts = [](std::string_view payload) {
        // Worked out from the field table at the first search and kept for later calls, since the
        // table is a constant.
        static const SearchFieldSet texts = TextFieldNumbers(MemoFields);
        return PayloadSearchTexts(payload, texts);
    };
    spec.Wipe = &WipeMemo;
    spec.Copy = &DetachedMemo;
    spec.Hide = [](MemoRecord& memo) {
        // The result tells whether the record was hidden; a memo that is not private keeps its
        // texts and gives false.
        if (!memo.Private)
            return false;
        DropSecretFields(MemoFields, memo);
        return true;
    };
    return spec;
}

// Leaves HasNote at its default, because fF2 is not among the cached columns. Callers have to work
// the flag out from the note.
TaskColumns ColumnsOfTask(std::int32_t key, const ClearValues& columns)
{
    TaskColumns clear;
    clear.Key = key;
    clear.Priority = columns[TaskColumn::Priority];
    clear.Category = ToInteger16(columns[TaskColumn::Category]);
    clear.HasDueDate = columns[TaskColumn::HasDueDate] != 0;
    clear.Completed = columns[TaskColumn::Completed] != 0;
    clear.CompletionDay = columns[TaskColumn::CompletionDay];
    clear.DueDay = columns[TaskColumn::DueDay];
    return clear;
}

SectionRecordsSpec<TaskRecord> TaskSpec()
{
    SectionRecordsSpec<TaskRecord> spec;
    spec.Section = TaskSectionCode;
    spec.Columns = {ClearColumn::fSub, ClearColumn::fG1, ClearColumn::fF1,
                    ClearColumn::fF3,  ClearColumn::fR2, ClearColumn::fR3};
    spec.Decode = [](std::int32_t key, const ClearValues& columns,
                     std::string_view payload) -> std::optional<TaskRecord> {
        // DecodeTask copies HasNote from the columns, where it is still false here, so the flag
        // can be set from the note only after decoding.
        std::optional<TaskRecord> task = DecodeTask(ColumnsOfTask(key, columns), payload);
        if (task)
            task->HasNote = !task->Note.isEmpty();
        return task;
    };
    spec.ApplyColumns = [](const ClearValues& columns, TaskRecord& task) {
        TaskColumns clear = ColumnsOfTask(task.Key, columns);
        // ApplyTaskColumns overwrites the task's HasNote too, so the value is taken from the note
        // first; the default would clear the flag of a task that has one.
        clear.HasNote = !task.Note.isEmpty();
        ApplyTaskColumns(clear, task);
    };
    spec.Wipe = &WipeTask;
    spec.Copy = &DetachedTask;
    // HasNote was worked out from the note before it goes.
    spec.Hide = [](TaskRecord& task) {
        if (!task.Private)
            return false;
        DropSecretFields(TaskFields, task);
        return true;
    };
    return spec;
}

} // namespace

MemoStore& MemoCache()
{
    // The static reference makes registration run once, at the first call; later calls return the
    // same store.
    static MemoStore& store = RegisterRecordStore(MemoSpec());
    return store;
}

TaskStore& TaskCache()
{
    static TaskStore& store = RegisterRecordStore(TaskSpec());
    return store;
}

RecordScope MemoScope(int categoryFilterId)
{
    RecordScope scope;
    // Only -1 leaves the scope without a condition. Category 0 (Unfiled) is a real category and is
    // matched like the others.
    if (categoryFilterId != -1)
        scope.Equals(ClearColumn::fG1, categoryFilterId);
    return scope;
}

RecordScope TaskScope(int categoryFilterId, bool withCompleted)
{
    RecordScope scope;
    // The two conditions add up: (3, false) asks for fG1 = 3 and fF3 = 0, while (9999, false) asks
    // for fF3 = 0 alone.
    if (categoryFilterId != -1 && categoryFilterId != 9999)
        scope.Equals(ClearColumn::fG1, categoryFilterId);
    if (!withCompleted)
        scope.Equals(ClearColumn::fF3, 0);
    return scope;
}

ClearValues MemoRowColumns(const MemoRecord& memo)
{
    ClearValues columns{};
    columns[MemoColumn::Category] = memo.Category;
    return columns;
}

ClearValues TaskRowColumns(const TaskRecord& task)
{
    ClearValues columns{};
    columns[TaskColumn::Priority] = task.Priority;
    columns[TaskColumn::Category] = task.Category;
    // Access stores True as -1, so the flags are given in that form and agree with a value read
    // back from the table. ColumnsOfTask tests for non-zero.
    columns[TaskColumn::HasDueDate] = task.HasDueDate ? -1 : 0;
    columns[TaskColumn::Completed] = task.Completed ? -1 : 0;
    // The two day columns count from different base dates, so the same day gives a different
    // number in each. The bases must stay those used by WriteTaskColumns and ApplyTaskColumns.
    columns[TaskColumn::CompletionDay] = DateToDayNum(task.CompletionDate, MinuteBaseDate);
    columns[TaskColumn::DueDay] = DateToDayNum(task.DueDate, DayColumnBaseDate);
    return columns;
}

MemoRecord DetachedMemo(const MemoRecord& memo)
{
    return DetachedFields(MemoFields, memo);
}

TaskRecord DetachedTask(const TaskRecord& task)
{
    return DetachedFields(TaskFields, task);
}

void WipeMemo(MemoRecord& memo)
{
    WipeFields(MemoFields, memo);
}

void WipeTask(TaskRecord& task)
{
    WipeFields(TaskFields, task);
}

} // namespace kv
