/*
 * Carries tasks between memory, their encrypted rows in tt and the record cache. A save from the
 * window or the import takes one path: check the values, open the row, encrypt for its key, write
 * the columns, update the row, then hand the result to the cache. Reading goes the other way, with
 * the clear columns laid over what the decrypted payload yields. Saves and deletes hold a
 * TaskWriteGuard and commit it after the database work. ListTasks reads through the cache, while
 * ReadOpenTaskSummaries queries the table and decrypts just the list text.
 */
#include "notes/records/TaskRecord.h"

#include "notes/records/NoteStores.h"
#include "platform/DateTime.h"
#include "storage/BaseDates.h"
#include "storage/ColumnNoise.h"
#include "storage/DateUnits.h"
#include "storage/FieldCodec.h"
#include "storage/OwnedText.h"
#include "storage/PayloadCodec.h"
#include "storage/RandomValues.h"
#include "storage/Secrets.h"
#include "storage/Session.h"
#include "storage/ValueConvert.h"

#include <algorithm>
#include <cstdint>

namespace kv {
namespace {

// Seven characters like a dated key, but with a leading 1, so in ascending text order tasks
// without a date come after the dated ones.
const QString kNoDateKey = QStringLiteral("1999999");

QString DayKey(bool has, const QDate& date)
{
    if (!has || !date.isValid())
        return kNoDateKey;
    // The zero padding makes text order equal date order: 2000-01-01 is serial 36526 and gives
    // "0036526". A date before the zero date counts as 0, since a minus sign would break that
    // order.
    const qint64 serial = std::max<qint64>(0, ZeroDate().date().daysTo(date));
    return QStringLiteral("0") + QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0'));
}

// Tested before a row is opened, so a refusal has no edit to cancel. The limits are inclusive:
// priority 255 passes, 256 does not.
bool Storable(const TaskRecord& task)
{
    return task.Subject.size() <= MaxTextLength && task.Note.size() <= MaxTextLength &&
           task.Priority >= 0 && task.Priority <= 255;
}

// A day column as a date, or an invalid date for a count outside the 16-bit day range.
QDate DayColumnDate(std::int64_t day, const QDate& base)
{
    // The range test must come before the cast: 40000 would wrap to -25536 and turn into a
    // plausible but wrong date.
    if (day < INT16_MIN || day > INT16_MAX)
        return QDate();
    return AddDays(static_cast<std::int16_t>(day), base);
}

// The list text: owner byte, private byte, the description as far as a list column keeps it;
// also for an empty description.
ByteString TaskListText(std::int32_t key, const TaskRecord& task, std::uint8_t owner)
{
    // ReadOpenTaskSummaries relies on this layout: byte 0 the owner, byte 1 the private flag, the
    // description from byte 2.
    ByteString clear;
    clear.push_back(static_cast<char>(owner));
    clear.push_back(task.Private ? 1 : 0);
    ByteString text = TextToBytes(OwnedListText(task.Subject));
    clear += text;
    // The description was copied into clear, so both plain copies are overwritten, this one now
    // and clear once it is encrypted.
    WipeString(text);
    ByteString stored = FieldCodec(key, FieldMode::EncryptBound, std::string_view(clear));
    WipeString(clear);
    return stored;
}

// Writes the task's columns into the row opened for it; 0, or the refusal with the row
// abandoned.
int WriteTaskColumns(RowForSave& target, const TaskRecord& task, ByteString& cipherOut)
{
    // OpenRowForSave has already begun the edit or the new row, so each refusal in this method has
    // to cancel it before returning.
    auto built = BuildTaskPayload(task);
    if (!built) {
        target.Row.CancelUpdate();
        return -UpdateImpossibleMessage;
    }
    const SecretBytes payload(std::move(built).value());
    const std::uint8_t owner = task.Owner.value_or(0);
    const ByteString cipher = FieldCodec(target.Key, FieldMode::EncryptBound, payload.View());
    const ByteString listText = TaskListText(target.Key, task, owner);
    // An empty result means that encryption failed, not that there was nothing to encrypt: the
    // list text has its two leading bytes even for an empty description, and the payload holds the
    // owner and private flag.
    if (cipher.empty() || listText.empty()) {
        target.Row.CancelUpdate();
        return -NoValidKeyMessage;
    }
    Recordset& rs = target.Row;
    rs.SetValue(QStringLiteral("fEtx"), DbValue(cipher));
    rs.SetValue(QStringLiteral("fT1"), DbValue(listText));
    rs.SetValue(QStringLiteral("fSec"), DbValue(TaskSectionCode));
    rs.SetValue(QStringLiteral("fSub"), DbValue(task.Priority));
    rs.SetValue(QStringLiteral("fG1"), DbValue(task.Category));
    rs.SetValue(QStringLiteral("fR2"), DbValue(DateToDayNum(task.CompletionDate, MinuteBaseDate)));
    rs.SetValue(QStringLiteral("fR3"), DbValue(DateToDayNum(task.DueDate, DayColumnBaseDate)));
    rs.SetValue(QStringLiteral("fF1"), DbValue(task.HasDueDate));
    rs.SetValue(QStringLiteral("fF2"), DbValue(task.HasNote));
    rs.SetValue(QStringLiteral("fF3"), DbValue(task.Completed));
    // Set only on success; the cache receives the same encrypted bytes as the row.
    cipherOut = cipher;
    return 0;
}

// The save shared by the window and the import; noise in fR1 only for the window's saves.
NoteSave StoreTask(Database& db, TaskRecord& task, std::uint8_t savingUser, std::int32_t key,
                   std::optional<std::int32_t> sourceNumber)
{
    NoteSave result;
    if (!Storable(task)) {
        result.Message = -UpdateImpossibleMessage;
        return result;
    }
    // A due date the day column cannot hold as a real day would read back as no due date.
    if (task.HasDueDate && !IsTaskDayInRange(task.DueDate)) {
        result.Message = -InvalidDateMessage;
        return result;
    }
    // Checked before the row is opened, so that without key material no edit is begun.
    if (!MasterKeyLoaded()) {
        result.Message = -NoValidKeyMessage;
        return result;
    }
    TaskWriteGuard cache(TaskCache(), db);
    RowForSave target = OpenRowForSave(db, TaskSectionCode, key);
    if (target.Message != 0) {
        result.Message = target.Message;
        return result;
    }
    // The work is done on a copy, so a refusal or a thrown DaoError leaves the caller's task as it
    // was; the copy replaces it after the commit.
    TaskRecord stored = task;
    stored.Owner = savingUser;
    stored.HasNote = !stored.Note.isEmpty();
    // Encryption is bound to the row's key, so an added task must take its new fPK here, before
    // WriteTaskColumns runs.
    stored.Key = target.Key;
    ByteString cipher;
    result.Message = WriteTaskColumns(target, stored, cipher);
    if (result.Message != 0)
        return result;
    Recordset& rs = target.Row;
    if (sourceNumber) {
        rs.SetValue(QStringLiteral("AE"), DbValue(1));
        rs.SetValue(QStringLiteral("fR5"), DbValue(*sourceNumber));
        // This call and the window's differ in one flag, the one for fR1, which an import leaves
        // without noise.
        FillUnusedColumns(rs, false, true, true, false, false, false, true);
    } else {
        FillUnusedColumns(rs, false, true, true, true, false, false, true);
    }
    // The row is updated before the cache is told. If Update throws, Put and Commit are not
    // reached and the cache gets no record that the table lacks.
    rs.Update();
    cache.Put(stored.Key, TaskRowColumns(stored), cipher, DetachedTask(stored));
    cache.Commit();
    result.Added = target.Added;
    task = std::move(stored);
    return result;
}

} // namespace

TaskColumns ReadTaskColumns(const Recordset& row)
{
    TaskColumns columns;
    columns.Key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    columns.Priority = static_cast<int>(row.Value(QStringLiteral("fSub")).AsInteger());
    columns.Category = ToInteger16(row.Value(QStringLiteral("fG1")).AsInteger());
    columns.HasDueDate = row.Value(QStringLiteral("fF1")).AsBool();
    columns.HasNote = row.Value(QStringLiteral("fF2")).AsBool();
    columns.Completed = row.Value(QStringLiteral("fF3")).AsBool();
    // Both day counts are kept as stored, in 64 bits; DayColumnDate tests their range when they
    // become dates.
    columns.CompletionDay = row.Value(QStringLiteral("fR2")).AsInteger();
    columns.DueDay = row.Value(QStringLiteral("fR3")).AsInteger();
    return columns;
}

TaskRecord NewTaskDefaults(int categoryFilterId)
{
    TaskRecord task;
    // Both flags are false in a new task, so these zero dates are placeholders and do not count as
    // real dates.
    task.DueDate = ZeroDate().date();
    task.CompletionDate = ZeroDate().date();
    task.Category = categoryFilterId < 0 ? 0 : ToInteger16(categoryFilterId);
    return task;
}

bool IsTaskDayInRange(const QDate& day)
{
    // The lower bound is exclusive because FillerThresholdDay can itself be drawn as a filler day.
    return day.isValid() && day > FillerThresholdDay && day <= FillerThresholdDay.addYears(100);
}

QDate TaskFillerDay()
{
    // An offset of 0 gives the threshold day itself and the largest one the day FillerRangeDays -
    // 1 earlier, so a filler never passes IsTaskDayInRange.
    return FillerThresholdDay.addDays(-RandomInRange(0, FillerRangeDays - 1));
}

bool ShowsTaskDate(const QDate& date, const QDate& columnBase)
{
    // A date one day after the base still shows as empty; two days after is the first one shown.
    return date.isValid() && columnBase.daysTo(date) > 1;
}

bool IsTaskOverdue(const TaskRecord& task, const QDate& today)
{
    // The comparison is strict: a task due today is not overdue yet.
    return task.HasDueDate && !task.Completed && task.DueDate.isValid() && task.DueDate < today;
}

TaskSortKeys MakeTaskSortKeys(const TaskRecord& task, const QDate& today)
{
    TaskSortKeys keys;
    keys.DateDue = DayKey(task.HasDueDate, task.DueDate);
    keys.DateExec = DayKey(task.Completed, task.CompletionDate);
    // Unlike IsTaskOverdue this ignores completion, so completed tasks with a past due date also
    // come first within their own group.
    const bool overdue = task.HasDueDate && task.DueDate.isValid() && task.DueDate < today;
    // An open task of priority 1 due 2000-01-01, now past, gives "0" "0" "0036526" "1", or
    // "0000365261". An open one of priority 0 without a due date gives "0119999990" and sorts
    // after it.
    keys.Sort = QLatin1String(task.Completed ? "1" : "0") + QLatin1String(overdue ? "0" : "1") +
                keys.DateDue + QString::number(task.Priority);
    return keys;
}

CodecResult<ByteString> BuildTaskPayload(const TaskRecord& task)
{
    // StoreTask has tested these lengths already; the test is repeated for callers that build a
    // payload directly.
    if (task.Subject.size() > MaxTextLength || task.Note.size() > MaxTextLength)
        return CodecError::Overflow;
    return PackFields(TaskFields, task);
}

std::optional<TaskRecord> DecodeTask(const TaskColumns& columns, std::string_view payload)
{
    TaskRecord task;
    if (!UnpackFields(TaskFields, payload, task))
        return std::nullopt;
    ApplyTaskColumns(columns, task);
    return task;
}

void ApplyTaskColumns(const TaskColumns& columns, TaskRecord& task)
{
    task.Key = columns.Key;
    task.Completed = columns.Completed;
    task.HasDueDate = columns.HasDueDate;
    // Taken from the columns and not from the note, so a caller without fF2 must fill the flag in
    // beforehand.
    task.HasNote = columns.HasNote;
    task.Priority = columns.Priority;
    task.DueDate = DayColumnDate(columns.DueDay, DayColumnBaseDate);
    task.CompletionDate = DayColumnDate(columns.CompletionDay, MinuteBaseDate);
    task.Category = columns.Category;
}

std::optional<TaskRecord> ReadTask(const Recordset& row)
{
    // The columns are read first because decryption needs the row's key.
    const TaskColumns columns = ReadTaskColumns(row);
    const SecretBytes payload(FieldCodec(columns.Key, FieldMode::DecryptBound,
                                         row.Value(QStringLiteral("fEtx")).AsBytes()));
    return DecodeTask(columns, payload.View());
}

NoteLoad LoadTask(Database& db, std::int32_t key, TaskRecord& task)
{
    // The lambda's result reports whether the row could be decoded. The caller's task is assigned
    // only then, so a failed read leaves it unchanged.
    return LoadRecordByKey(db, key, TaskSectionCode, [&task](const Recordset& row) {
        std::optional<TaskRecord> read = ReadTask(row);
        if (read)
            task = std::move(*read);
        return read.has_value();
    });
}

NoteSave SaveTask(Database& db, TaskRecord& task, std::uint8_t savingUser)
{
    return StoreTask(db, task, savingUser, task.Key, std::nullopt);
}

NoteSave AddImportedTask(Database& db, TaskRecord& task, std::uint8_t savingUser,
                         std::int32_t sourceNumber)
{
    // The key -1 makes this an add whatever task.Key holds; after the write, task.Key is the new
    // row's key.
    return StoreTask(db, task, savingUser, -1, sourceNumber);
}

std::int64_t DeleteTask(Database& db, std::int32_t key)
{
    TaskWriteGuard cache(TaskCache(), db);
    const std::int64_t deleted = DeleteSectionRow(db, TaskSectionCode, key);
    // A key that names no task row deletes nothing, and the cache then has nothing to drop.
    if (deleted > 0)
        cache.Erase(key);
    cache.Commit();
    return deleted;
}

namespace {

std::int64_t DeleteUsersTasks(Database& db, OwnerRowsFilter& filter)
{
    TaskWriteGuard cache(TaskCache(), db);
    // The callback refers to the local guard, so a filter serves one call; both callers build a
    // fresh one. It runs for each deleted row inside the transaction of DeleteOwnerRows, and the
    // commit below follows when that has returned.
    filter.Deleted = [&cache](std::int32_t key) { cache.Erase(key); };
    const std::int64_t deleted = DeleteOwnerRows(db, TaskSectionCode, filter);
    cache.Commit();
    return deleted;
}

} // namespace

std::int64_t DeleteAllTasks(Database& db)
{
    // OwnerNumber stays empty, which selects the rows of every owner, including those whose owner
    // cannot be read.
    OwnerRowsFilter filter;
    filter.DeleteCatalogue = true;
    return DeleteUsersTasks(db, filter);
}

std::int64_t DeleteCompletedTasks(Database& db)
{
    // DeleteCatalogue stays false, so the task categories survive this delete.
    OwnerRowsFilter filter;
    filter.CompletedOnly = true;
    return DeleteUsersTasks(db, filter);
}

std::int64_t CountTasks(Database& db, bool completedOnly)
{
    // Names no owner, just like the filters of the two deletes, so the count matches what they
    // would remove.
    OwnerRowsFilter filter;
    filter.CompletedOnly = completedOnly;
    return CountOwnerRows(db, TaskSectionCode, filter);
}

std::vector<TaskRecord> ListTasks(Database& db, int categoryFilterId, bool withCompleted)
{
    const RecordScope scope = TaskScope(categoryFilterId, withCompleted);
    TaskStore& store = TaskCache();
    // Sync must come before ReadRows and take the same scope, so that the rows read are the ones
    // just brought up to date.
    store.Sync(db, scope);
    const bool showPrivate = Session().ShowPrivate;
    std::vector<TaskRecord> tasks;
    store.ReadRows(scope, [&](const std::vector<const CachedRecord<TaskRecord>*>& rows) {
        for (const CachedRecord<TaskRecord>* row : rows) {
            // Leaves out rows that could not be decoded, rows marked hidden, and private rows not
            // marked so while private records are not shown.
            if (!row->Readable || row->Hidden || (row->Value.Private && !showPrivate))
                continue;
            // The copies own their texts, so the list does not depend on the store's records once
            // ReadRows has returned.
            tasks.push_back(DetachedTask(row->Value));
        }
    });
    // The store keeps no order; the key order makes the list the same from one fill to the next.
    std::sort(tasks.begin(), tasks.end(),
              [](const TaskRecord& a, const TaskRecord& b) { return a.Key < b.Key; });
    return tasks;
}

std::vector<TaskSummary> ReadOpenTaskSummaries(Database& db, int categoryFilterId)
{
    // The loop reads the columns by position, so a change to this list must be matched by the
    // numbers below.
    QString sql = QStringLiteral(
        "SELECT fPK, fSub, fG1, fF1, fF3, fR3, fT1 FROM tt WHERE fSec=? And fF3 = False");
    DbParams params{DbValue(TaskSectionCode)};
    // Only -1 lifts the category condition here; ListTasks also accepts 9999 for that. The
    // parameters must follow the order of the question marks, section first.
    if (categoryFilterId != -1) {
        sql += QStringLiteral(" And fG1=?");
        params.push_back(DbValue(categoryFilterId));
    }
    sql += QStringLiteral(" WITH OWNERACCESS OPTION;");
    std::vector<TaskSummary> summaries;
    Recordset rs = db.OpenRecordset(sql, dbOpenSnapshot, params);
    for (; !rs.Eof(); rs.MoveNext()) {
        TaskSummary s;
        s.Key = static_cast<std::int32_t>(rs.Value(0).AsInteger());
        s.Priority = static_cast<int>(rs.Value(1).AsInteger());
        s.Category = ToInteger16(rs.Value(2).AsInteger());
        s.HasDueDate = rs.Value(3).AsBool();
        s.Completed = rs.Value(4).AsBool();
        s.DueDay = rs.Value(5).AsInteger();
        const SecretBytes clear(FieldCodec(s.Key, FieldMode::DecryptBound, rs.Value(6).AsBytes()));
        // Text that does not open is shorter than its two leading bytes; the summary is still
        // added, with the clear columns but no owner or text. Exactly two bytes is an empty
        // description.
        if (clear.size() >= 2) {
            s.Owner = static_cast<std::uint8_t>(clear.Bytes()[0]);
            s.Private = clear.Bytes()[1] != 0;
            s.Text = BytesToText(clear.View().substr(2));
        }
        summaries.push_back(std::move(s));
    }
    return summaries;
}

TaskEntry EntryFromTask(const TaskRecord& task)
{
    TaskEntry entry;
    entry.Subject = task.Subject;
    entry.Note = task.Note;
    entry.Priority = task.Priority;
    entry.Private = task.Private;
    entry.HasDueDate = task.HasDueDate;
    // A filler day or zero date becomes an invalid date, so the dialog never receives a
    // placeholder as if it were real.
    entry.DueDate = task.HasDueDate ? task.DueDate : QDate();
    entry.Completed = task.Completed;
    entry.CompletionDate = task.Completed ? task.CompletionDate : QDate();
    entry.Category = task.Category;
    return entry;
}

void ApplyTaskEntry(const TaskEntry& entry, TaskRecord& task)
{
    task.Subject = entry.Subject;
    task.Note = entry.Note;
    task.HasNote = !entry.Note.isEmpty();
    task.Priority = entry.Priority;
    task.Private = entry.Private;
    // A due date ticked but not valid is kept so, for the save to refuse it.
    task.HasDueDate = entry.HasDueDate;
    task.DueDate = task.HasDueDate ? entry.DueDate : TaskFillerDay();
    // Completion is treated differently from the due date: ticked without a valid date, the task
    // is kept as not completed and gets a filler day, and the save does not refuse it for that.
    task.Completed = entry.Completed && entry.CompletionDate.isValid();
    task.CompletionDate = task.Completed ? entry.CompletionDate : TaskFillerDay();
    task.Category = ToInteger16(entry.Category);
}

} // namespace kv
