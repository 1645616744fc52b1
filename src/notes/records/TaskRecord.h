#pragma once
// One task: the record in memory (TaskRecord), its encrypted payload (TaskPayload), its row of
// table tt and the three text keys that sort the task list, with the procedures that create,
// decode, load, save, list and delete tasks.
//
// The row: fSec 15, fSub the priority (0 High, 1 Normal, 2 Low), fG1 the category (0 Unfiled),
// fF1 "has a due date", fF2 "has a note", fF3 "completed", fR3 the due day counted from
// DayColumnBaseDate, fR2 the completion day counted from MinuteBaseDate, fT1 the description
// as an owned text (the saving user's number, the private flag, the description), fEtx the
// payload, AE 1 when added and Or 2 on every edit; fT2, fT3, fR1 and fR4 column noise new at
// every save. An absent date is stored as a filler day before FillerThresholdDay (or, when a
// completion is cleared from the list and in Palm imports, as the zero date, whose day number
// is out of range and stored as 0): only the flags tell whether a date is real.
//
// Database errors pass to the caller as DaoError; refusals come back as negative message
// numbers (NoteSave).
#include "notes/records/NoteRows.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "storage/CodecResult.h"
#include "storage/RecordFields.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

// The payload layout of a task, trailing blank included.
inline constexpr const char* TaskLayoutText = "0 Owner 2 1 Private 1 2 Subject 10 3 Memo 12 ";

namespace TaskField {
inline constexpr std::uint8_t Owner = 0;
inline constexpr std::uint8_t Private = 1;
inline constexpr std::uint8_t Subject = 2;
inline constexpr std::uint8_t Memo = 3;
inline constexpr int Count = 4;
} // namespace TaskField

namespace TaskPriority {
inline constexpr int High = 0;
inline constexpr int Normal = 1;
inline constexpr int Low = 2;
} // namespace TaskPriority

struct TaskRecord {
    std::int32_t Key = -1; // fPK; -1 while not stored
    // The user who saved the task last, from the payload; nothing when it names none.
    std::optional<std::uint8_t> Owner;
    bool Private = false;
    QString Subject; // the description
    QString Note;
    bool HasNote = false;                // fF2
    int Priority = TaskPriority::Normal; // fSub; the Palm import may store 3
    bool HasDueDate = false;             // fF1
    QDate DueDate;                       // the due day, or a filler day
    bool Completed = false;              // fF3
    QDate CompletionDate;                // the completion day, or a filler day or the zero date
    std::int16_t Category = 0;           // fG1; 0 Unfiled

    friend bool operator==(const TaskRecord&, const TaskRecord&) = default;
};

// The payload's fields; the rest of a task lives in clear columns of its row.
inline constexpr auto TaskFields =
    Fields(Field{TaskField::Owner, TypeTag::Byte, &TaskRecord::Owner},
           Field{TaskField::Private, TypeTag::Boolean, &TaskRecord::Private},
           Field{TaskField::Subject, TypeTag::Text, &TaskRecord::Subject},
           Field{TaskField::Memo, TypeTag::Memo, &TaskRecord::Note});

// The clear columns a task is decoded with.
struct TaskColumns {
    std::int32_t Key = 0;           // fPK
    int Priority = 0;               // fSub
    std::int16_t Category = 0;      // fG1
    bool HasDueDate = false;        // fF1
    bool HasNote = false;           // fF2
    bool Completed = false;         // fF3
    std::int64_t CompletionDay = 0; // fR2, from MinuteBaseDate
    std::int64_t DueDay = 0;        // fR3, from DayColumnBaseDate
};
TaskColumns ReadTaskColumns(const Recordset& row);

// A new task: Normal, no dates, no note, not private, in the category the window's filter shows
// (the all-categories entry and other negative ids give Unfiled).
TaskRecord NewTaskDefaults(int categoryFilterId);

// A random filler day for an absent date: one of the FillerRangeDays days that end at
// FillerThresholdDay.
QDate TaskFillerDay();

// Whether a date column of the list shows the date: only when it lies more than one day after
// its column's base date, so fillers and the zero date show as empty.
bool ShowsTaskDate(const QDate& date, const QDate& columnBase);

// The sort keys of the task list. DateDue is "0" and the due date's day serial (days since
// 1899-12-30) in six digits when the task has one, else "1999999"; DateExec likewise for a
// completed task's completion date. Sort is "1" for a completed task, else "0"; then "0" when the
// due date lies before today, else "1"; then DateDue; then the priority digit.
struct TaskSortKeys {
    QString Sort;
    QString DateDue;
    QString DateExec;
    friend bool operator==(const TaskSortKeys&, const TaskSortKeys&) = default;
};
TaskSortKeys MakeTaskSortKeys(const TaskRecord& task, const QDate& today);
// Whether a due or completion date can be stored as a real day: valid, after
// FillerThresholdDay and no more than a hundred years after it (the task dialog's range).
bool IsTaskDayInRange(const QDate& day);
// A due date before today on a task that is not completed: the list's overdue mark.
bool IsTaskOverdue(const TaskRecord& task, const QDate& today);

// The payload: owner and private flag always, description and note when not empty. Fails with
// Overflow for a text beyond the payload's text limit.
CodecResult<ByteString> BuildTaskPayload(const TaskRecord& task);

// The task of a row from its clear columns and decrypted payload; nothing when the payload
// yields no field. A day column outside the 16-bit day range leaves its date invalid.
std::optional<TaskRecord> DecodeTask(const TaskColumns& columns, std::string_view payload);
// Puts the clear columns' values into a task (the payload's fields stay).
void ApplyTaskColumns(const TaskColumns& columns, TaskRecord& task);

// Decrypts and decodes the current row of a recordset over tt (all task columns).
std::optional<TaskRecord> ReadTask(const Recordset& row);

// Reads the row with that key into the task; only Loaded changes it.
NoteLoad LoadTask(Database& db, std::int32_t key, TaskRecord& task);

// Writes the task into its row, adding one when Key is -1 or names no row; the saving user
// becomes its owner (payload and list text) and HasNote follows the note. Key, Owner and HasNote
// are updated after a write. Refused with -16, nothing written: a row of another section under
// the key, a description or note longer than MaxTextLength or a priority outside 0 to 255; with
// -49 (InvalidDateMessage): a due date that is not IsTaskDayInRange. The payload keeps the whole
// description, the list text (fT1) its first MaxOwnedTextLength characters.
NoteSave SaveTask(Database& db, TaskRecord& task, std::uint8_t savingUser);

// Adds a task of the Palm import as it stands: AE 1, fR5 the source record's number, noise in
// fT2, fT3 and fR4 only. Refusals as SaveTask.
NoteSave AddImportedTask(Database& db, TaskRecord& task, std::uint8_t savingUser,
                         std::int32_t sourceNumber);

// Deletes the task row with that key (rows of other sections are left alone).
std::int64_t DeleteTask(Database& db, std::int32_t key);
// Deletes, in one transaction, every task of every user, private and completed ones included, and
// the task categories of every user: the task window lists every user's tasks, and the delete
// takes what it lists under "All".
std::int64_t DeleteAllTasks(Database& db);
// Deletes, in one transaction, the completed tasks of every user.
std::int64_t DeleteCompletedTasks(Database& db);
// The number of tasks those deletes take: all, or the completed ones.
std::int64_t CountTasks(Database& db, bool completedOnly);

// The tasks of the list, read through the record cache (NoteStores.h): of a category (-1 or
// 9999: all), completed ones only when asked, in key order. A private task is left out while
// private records are hidden (Session().ShowPrivate), as is a row whose payload does not open.
// Saves, imports and deletes keep the cache current.
std::vector<TaskRecord> ListTasks(Database& db, int categoryFilterId, bool withCompleted);

// What the calendar's task side list reads of a task row without opening its payload: the clear
// columns and the decrypted list text with its owner and private flag.
struct TaskSummary {
    std::int32_t Key = 0;
    int Priority = 0;
    std::int16_t Category = 0;
    bool HasDueDate = false;
    bool Completed = false;
    std::int64_t DueDay = 0; // fR3 as stored, from DayColumnBaseDate
    std::optional<std::uint8_t> Owner;
    bool Private = false;
    QString Text; // empty when the list text does not open
};
// The open tasks of a category (-1: all) as summaries, of every owner, in the order the rows
// come.
std::vector<TaskSummary> ReadOpenTaskSummaries(Database& db, int categoryFilterId);

// The values of the task dialog. The dates count only while their flag is set.
struct TaskEntry {
    QString Subject;
    QString Note;
    int Priority = TaskPriority::Normal;
    bool Private = false;
    bool HasDueDate = false;
    QDate DueDate;
    bool Completed = false;
    QDate CompletionDate;
    int Category = 0;
    friend bool operator==(const TaskEntry&, const TaskEntry&) = default;
};
TaskEntry EntryFromTask(const TaskRecord& task);
// Copies the dialog's values into the task; Key and Owner stay. HasNote follows the note; an
// unticked date becomes a filler day of its own.
void ApplyTaskEntry(const TaskEntry& entry, TaskRecord& task);

} // namespace kv
