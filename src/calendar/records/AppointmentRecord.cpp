/*
 * Turns appointments into encrypted rows of table tt and back, and keeps the record cache in step
 * with each write. SaveAppointment stores a whole record, while moves, resizes and series changes
 * go through RewriteAppointment, which decrypts a row, lets a callback change it and writes it
 * back. Both take the cache's write guard before opening the row, encrypt under the row's own key,
 * and tell the cache only after Update. Reading runs the other way: DecryptAppointment recovers
 * the payload and DecodeAppointment checks and unpacks it. The clear columns are derived from the
 * record, since the encrypted payload cannot be selected on.
 */
#include "calendar/records/AppointmentRecord.h"

#include "calendar/records/AppointmentStore.h"
#include "calendar/records/Recurrence.h"
#include "platform/DateTime.h"
#include "records/RecordMessages.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"
#include "storage/Encodings.h"
#include "storage/FieldCodec.h"
#include "storage/FieldLayout.h"
#include "storage/PayloadCodec.h"
#include "storage/RandomValues.h"
#include "storage/Wipe.h"
#include "texts/MessageTable.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace kv {
namespace {

// Takes every column because the row is edited through this recordset: a callback may set ft1,
// ft2, fR2 or fR3 besides the columns that RewriteAppointment writes itself.
const QString kSelectByKey =
    QStringLiteral("SELECT * FROM tt WHERE fPK=? AND fSec=? WITH OWNERACCESS OPTION;");

// The order must match the placeholders: each statement that uses these parameters names fPK first
// and fSec second.
DbParams KeyParams(std::int32_t key)
{
    return {DbValue(key), DbValue(CalendarSectionCode)};
}

// A number field's value: Boolean and Byte fields are one byte, Integer and Long fields their
// integer form; any other tag holds no number.
std::optional<qint64> NumberOf(const PayloadFieldView& field)
{
    switch (field.Tag) {
    case TypeTag::Boolean:
    case TypeTag::Byte:
        // Going through unsigned char keeps the upper half of the range positive: a stored 200
        // reads as 200, not as -56 where char is signed.
        return static_cast<unsigned char>(field.Value[0]);
    case TypeTag::Integer:
    case TypeTag::Long: {
        // A value that does not convert yields nothing, and DecodeAppointment then refuses the
        // whole payload rather than guess a number.
        const auto value = StringToLong(field.Value);
        if (!value)
            return std::nullopt;
        return value.value();
    }
    default:
        return std::nullopt;
    }
}

bool IsTextTag(std::uint8_t tag)
{
    return tag == TypeTag::Text || tag == TypeTag::Memo;
}

// A packing failure comes back as an empty string instead of an error.
ByteString TaggedLong(std::int32_t value)
{
    return PackField(QVariant(value), TypeTag::Long, TaggedValueNumber).valueOr(ByteString());
}

// Six-minute steps make the minute of the day fit one byte: 09:30 is minute 570 and gives 95, and
// the last minute, 1439, gives 239.
ByteString TaggedTimeIndex(std::int32_t minutes)
{
    return PackField(QVariant(MinuteOfDay(minutes) / 6), TypeTag::Byte, TaggedValueNumber)
        .valueOr(ByteString());
}

std::int32_t SlotOfMinutes(std::int32_t minutes)
{
    // C++ division rounds toward zero, so negative counts are shifted by 4 first to get the floor:
    // 7 gives slot 1, -1 gives -5 / 5 = -1, and -6 gives -10 / 5 = -2. The 64-bit copy keeps m - 4
    // from overflowing at the lowest 32-bit value.
    const std::int64_t m = minutes;
    return static_cast<std::int32_t>(m >= 0 ? m / 5 : (m - 4) / 5);
}

// Sets the three columns of the first start, so the row must already be in Edit or AddNew. Both
// values are encrypted before the first SetValue; when it returns false, no column has been
// touched and the caller cancels the edit.
bool FirstStartColumnsValid(Recordset& rs, std::int32_t key, std::int32_t firstStart)
{
    const ByteString start = FieldCodec(key, FieldMode::EncryptBound, TaggedLong(firstStart));
    const ByteString timeIndex =
        FieldCodec(key, FieldMode::EncryptBound, TaggedTimeIndex(firstStart));
    if (start.empty() || timeIndex.empty())
        return false;
    rs.SetValue(QStringLiteral("ft1"), DbValue(start));
    rs.SetValue(QStringLiteral("ft2"), DbValue(timeIndex));
    rs.SetValue(QStringLiteral("fR3"), DbValue(SlotOfMinutes(firstStart)));
    return true;
}

void RepairCategory(Recordset& rs)
{
    // Only a Null is replaced; a category that is already there stays.
    if (rs.Value(QStringLiteral("fG1")).IsNull())
        rs.SetValue(QStringLiteral("fG1"), DbValue(0));
}

// What a writer hands the record cache once its row is stored.
struct WrittenPayload {
    // The exact bytes stored in fEtx; the cache gets them together with the record decoded from
    // the same payload.
    ByteString Cipher;
    // Empty when the payload just written would not decode, for instance because NumberFields
    // leaves out the start or the end.
    std::optional<AppointmentRecord> Decoded;
};

// Stores the record's payload into the row being edited. Nothing when nothing can be
// encrypted.
std::optional<WrittenPayload> WritePayload(Recordset& rs, std::int32_t key,
                                           const AppointmentRecord& record)
{
    // The plaintext lives only in this function, and the guard on the next line overwrites it on
    // each way out, exceptions included.
    ByteString payload = BuildAppointmentPayload(record);
    WipeOnExit wipe(payload);
    WrittenPayload written;
    written.Cipher = FieldCodec(key, FieldMode::EncryptBound, payload);
    // Checked before fEtx is set, so a failed encryption leaves the old ciphertext in the edit
    // buffer.
    if (written.Cipher.empty())
        return std::nullopt;
    rs.SetValue(QStringLiteral("fEtx"), DbValue(written.Cipher));
    // Decoding the payload again, instead of copying the record, gives the cache what a reader of
    // the row would get. Only the key is filled in because DecodeAppointment uses no other column.
    AppointmentColumns columns;
    columns.Key = key;
    written.Decoded = DecodeAppointment(columns, payload);
    return written;
}

// Tells the cache the row as it now stands (columns as the recordset holds them).
void PutWritten(AppointmentWriteGuard& cache, std::int32_t key, const ClearValues& columns,
                WrittenPayload& written)
{
    // Runs after Update, so the cache never hears of a row whose write threw. The decoded record
    // is moved out, so a WrittenPayload serves for one call.
    if (written.Decoded)
        cache.Put(key, columns, written.Cipher, std::move(*written.Decoded));
    else
        cache.Erase(key); // read again, and found unreadable, by the next sync
}

// Reads the columns back from the recordset, so that those the current change did not set reach
// the cache too. Call it after the last SetValue and before Update, while the row is still being
// edited.
ClearValues ColumnsOfEditedRow(const Recordset& rs)
{
    return AppointmentClearValues(ReadAppointmentColumns(rs));
}

// Reads, changes and writes back one calendar row. `change` edits the record and may set other
// columns of the row; anything but Changed leaves the row as it was.
AppointmentChange
RewriteAppointment(Database& db, std::int32_t key,
                   const std::function<AppointmentChange(AppointmentRecord&, Recordset&)>& change)
{
    // Taken before the row is read, so that reading, writing and the cache update fall under one
    // guard. Each return below commits it, even when nothing was written; an exception leaves it
    // uncommitted.
    AppointmentWriteGuard cache(AppointmentCache(), db);
    Recordset rs = db.OpenRecordset(kSelectByKey, dbOpenDynaset, KeyParams(key));
    if (rs.Eof()) {
        cache.Commit();
        return AppointmentChange::NotFound;
    }
    const AppointmentColumns columns = ReadAppointmentColumns(rs);
    auto record = DecryptAppointment(columns, rs.Value(QStringLiteral("fEtx")).AsBytes());
    if (!record) {
        cache.Commit();
        return AppointmentChange::Unreadable;
    }
    // Edit comes before the callback because the callback may set columns of its own; CancelUpdate
    // below drops those along with the rest when the result is not Changed.
    rs.Edit();
    AppointmentChange result = change(*record, rs);
    std::optional<WrittenPayload> written;
    if (result == AppointmentChange::Changed) {
        // OR keeps the bit set when the row was added: 1 becomes 3, and later edits leave it at 3.
        rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 2);
        RepairCategory(rs);
        written = WritePayload(rs, key, *record);
        if (written) {
            const ClearValues clear = ColumnsOfEditedRow(rs);
            rs.Update();
            PutWritten(cache, key, clear, *written);
        } else {
            // Nothing could be encrypted. Changing the result here leads into the CancelUpdate
            // below, so the columns already set are discarded as well.
            result = AppointmentChange::Unreadable;
        }
    }
    if (result != AppointmentChange::Changed)
        rs.CancelUpdate();
    WipeAppointment(*record);
    cache.Commit();
    return result;
}

} // namespace

bool DefineAppointmentLayout(AppointmentLayout& layout)
{
    return ParseFieldLayout(QLatin1String(AppointmentLayoutText), layout.FieldNames, layout.Types,
                            layout.Values);
}

std::int32_t NoEndDateNoise()
{
    // The day number of CalendarMaxDate is the lowest value drawn, so an open series never sorts
    // as ended within the calendar's range.
    const std::int32_t lowest = DateToDayNum(CalendarMaxDate, DayColumnBaseDate);
    return RandomKeyGradeInRange(lowest, 32767);
}

void WipeAppointment(AppointmentRecord& record)
{
    WipeFields(AppointmentFields, record);
}

AppointmentRecord DetachedCopy(const AppointmentRecord& record)
{
    return DetachedFields(AppointmentFields, record);
}

ByteString BuildAppointmentPayload(const AppointmentRecord& record)
{
    // Decides by field number: 7 to 10, the rule and the texts, are passed on regardless, while 0
    // to 6 need their bit. With NumberFields 0x1F, bits 0 to 4 are set, so Alarm (5) and
    // AlarmDelay (6) are left out.
    const auto written = [&record](std::uint8_t field) {
        return field > AppointmentField::AlarmDelay || (record.NumberFields & (1u << field)) != 0;
    };
    // Every field gives way rather than fail, so the payload is always whole.
    return PackFields(AppointmentFields, record, written).valueOr(ByteString());
}

std::optional<AppointmentRecord> DecodeAppointment(const AppointmentColumns& columns,
                                                   std::string_view payload)
{
    // Kept per thread so that its storage is reused when many rows are decoded in a row.
    thread_local std::vector<PayloadFieldView> fields;
    // Zero fields are refused just like a payload that cannot be split.
    if (SplitPayload(payload, fields) <= 0)
        return std::nullopt;
    AppointmentRecord record;
    record.Key = columns.Key;
    // The default has every bit set, so it is cleared first; each number field then adds its own
    // bit, and a later save writes the same set of fields again.
    record.NumberFields = 0;
    for (const PayloadFieldView& field : fields) {
        if (field.Number <= AppointmentField::AlarmDelay) {
            const auto value = NumberOf(field);
            if (!value)
                return std::nullopt;
            const qint64 v = *value;
            // The tag is not compared with the layout, so a byte field may arrive as a Long.
            // Without this range check the cast would turn 300 into 44.
            const bool isByte = v >= 0 && v <= 255;
            switch (field.Number) {
            case AppointmentField::Owner:
                if (!isByte)
                    return std::nullopt;
                record.Owner = static_cast<std::uint8_t>(v);
                break;
            case AppointmentField::Private:
                record.Private = v != 0;
                break;
            case AppointmentField::Start:
                record.Start = static_cast<std::int32_t>(v);
                break;
            case AppointmentField::End:
                record.End = static_cast<std::int32_t>(v);
                break;
            case AppointmentField::AllDay:
                if (!isByte)
                    return std::nullopt;
                record.AllDay = static_cast<std::uint8_t>(v);
                break;
            case AppointmentField::Alarm:
                if (!isByte)
                    return std::nullopt;
                record.Alarm = static_cast<std::uint8_t>(v);
                break;
            // Only field 6, AlarmDelay, is left here, because the outer test admits no number
            // above it.
            default:
                record.AlarmDelay = static_cast<std::int32_t>(v);
                break;
            }
            record.NumberFields |= static_cast<std::uint8_t>(1u << field.Number);
        } else if (field.Number <= AppointmentField::Notes) {
            // A number tag in a text field marks the payload as unreadable; both text tags are
            // accepted for each of the four fields.
            if (!IsTextTag(field.Tag))
                return std::nullopt;
            switch (field.Number) {
            case AppointmentField::RedoString:
                record.RedoString.assign(field.Value);
                break;
            case AppointmentField::Subject:
                record.Subject = BytesToText(field.Value);
                break;
            case AppointmentField::Location:
                record.Location = BytesToText(field.Value);
                break;
            default:
                record.Notes = BytesToText(field.Value);
                break;
            }
        }
        // Fields beyond the layout belong to no writer of ours and are passed over.
    }
    // The mask is 4 + 8 = 12. Both bits must be present, since a record without a start or an end
    // would otherwise pass with the default 0 as its time.
    const std::uint8_t times = (1u << AppointmentField::Start) | (1u << AppointmentField::End);
    if ((record.NumberFields & times) != times) {
        WipeAppointment(record);
        return std::nullopt;
    }
    return record;
}

std::optional<AppointmentRecord> DecryptAppointment(const AppointmentColumns& columns,
                                                    std::string_view cipher)
{
    ByteString payload = FieldCodec(columns.Key, FieldMode::DecryptBound, cipher);
    WipeOnExit wipe(payload);
    return DecodeAppointment(columns, payload);
}

std::optional<AppointmentColumnValues>
AppointmentColumnsFor(const AppointmentRecord& record, std::int32_t firstStart, const QDate& today)
{
    // Decides which columns are derived: an invalid rule gives none, an empty one gives those of a
    // single appointment, and the rest describe the series.
    const RedoCheck check = CheckRedoString(record.RedoString);
    if (check == RedoCheck::Invalid)
        return std::nullopt;
    AppointmentColumnValues values;
    // The lead is 0 while the alarm is off, even if the payload still carries a delay.
    values.AlarmLead = record.HasAlarm() ? record.AlarmDelay : 0;
    values.StartSlot = SlotOfMinutes(firstStart);
    if (check == RedoCheck::NoRule) {
        // Any code from 0 to 147 means the same to readers, and both day columns take today's
        // date, so none of the three tells when a single appointment takes place.
        values.KindCode =
            static_cast<std::uint8_t>(RandomKeyGradeInRange(0, AppointmentKindCode::SingleLast));
        values.FirstDay = DateToDayNum(today, SeriesStartBaseDate);
        values.LastDay = DateToDayNum(today, DayColumnBaseDate);
        return values;
    }
    // Dereferenced without a test because invalid and missing rules have already returned above.
    const RedoRule rule = *DecodeRedoString(record.RedoString);
    // Four codes per month: for March, Second is 3 and the code is 148 + 8 + 0..3, so 156 to 159.
    // December ends at 195, right below OtherFirst, and the other kinds reach 196 + 59 = 255, the
    // most a byte holds.
    if (rule.Kind == RedoKind::YearlyDate || rule.Kind == RedoKind::YearlyNth)
        values.KindCode = static_cast<std::uint8_t>(
            AppointmentKindCode::YearlyFirst + 4 * (rule.Second - 1) + RandomKeyGradeInRange(0, 3));
    else
        values.KindCode = static_cast<std::uint8_t>(AppointmentKindCode::OtherFirst +
                                                    RandomKeyGradeInRange(0, 59));
    // The two columns count from different base dates, so the rule's days are turned into dates
    // first and then numbered again.
    values.FirstDay = DateToDayNum(RedoDayDate(rule.FirstDay), SeriesStartBaseDate);
    values.LastDay = rule.EndMode == RedoEndMode::NoEnd
                         ? NoEndDateNoise()
                         : DateToDayNum(RedoDayDate(rule.LastDay), DayColumnBaseDate);
    return values;
}

int CheckAppointmentTimes(const AppointmentRecord& record)
{
    // Both limits are allowed values. The upper one is midnight after CalendarMaxDate, so an
    // appointment may run to the end of the last day.
    const qint64 low = qint64{1440} * MinuteBaseDate.daysTo(CalendarMinDate);
    const qint64 high = qint64{1440} * (MinuteBaseDate.daysTo(CalendarMaxDate) + 1);
    for (const qint64 minutes : {qint64{record.Start}, qint64{record.End}})
        if (minutes < low || minutes > high)
            return -InvalidDateMessage;
    // Equal times pass, so an appointment of no length can be stored.
    if (record.End < record.Start)
        return EndsBeforeStartCode;
    return 0;
}

QString AppointmentRefusalText(int code)
{
    // This code has its own text here; the others are negated message numbers, so -101 looks up
    // message 101.
    if (code == EndsBeforeStartCode)
        return QStringLiteral("The appointment ends before it starts.");
    return GetMessageText(static_cast<std::int16_t>(-code));
}

int SaveAppointment(Database& db, AppointmentRecord& record, std::int32_t firstStart,
                    const AppointmentSource& source)
{
    // The three refusals come before the guard and the recordset, so a refused record touches
    // neither the cache nor the table.
    if (const int refusal = CheckAppointmentTimes(record))
        return refusal;
    const auto columns = AppointmentColumnsFor(record, firstStart, Today());
    if (!columns)
        return -UnstorableAppointmentMessage;
    if (!MasterKeyLoaded())
        return -NoValidKeyMessage;

    AppointmentWriteGuard cache(AppointmentCache(), db);
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
    // A new appointment never looks for a row: -1 is a possible key of another row.
    const bool found =
        record.Key != -1 && rs.FindFirst(QStringLiteral("fPK=? AND fSec=?"), KeyParams(record.Key));
    // A key that matches no calendar row takes the AddNew branch, and the record then gets the new
    // row's key in place of its own.
    if (found) {
        rs.Edit();
        rs.SetValue(QStringLiteral("AE"), rs.Value(QStringLiteral("AE")).AsInteger() | 2);
        RepairCategory(rs);
    } else {
        rs.AddNew();
        rs.SetValue(QStringLiteral("AE"), DbValue(1));
        rs.SetValue(QStringLiteral("fG1"), DbValue(0));
    }
    // Read while the row is still being added or edited, because the encrypted columns are bound
    // to this key and must be built before Update.
    const auto key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());
    // A single appointment gets random bytes as long as a rule's head, so fT3 is filled for both
    // kinds.
    ByteString head = record.IsRecurring() ? RedoHead(record.RedoString) : RandomByteString(7);
    WipeOnExit wipeHead(head);
    const ByteString headCipher = FieldCodec(key, FieldMode::EncryptBound, head);
    std::optional<WrittenPayload> written;
    // The tests run from left to right and stop at the first failure. Columns set by then exist
    // only in the edit buffer, and CancelUpdate drops them, along with the new row if there was
    // one.
    if (headCipher.empty() || !FirstStartColumnsValid(rs, key, firstStart) ||
        !(written = WritePayload(rs, key, record))) {
        rs.CancelUpdate();
        cache.Commit();
        return -NoValidKeyMessage;
    }
    rs.SetValue(QStringLiteral("fSec"), DbValue(CalendarSectionCode));
    rs.SetValue(QStringLiteral("fT3"), DbValue(headCipher));
    rs.SetValue(QStringLiteral("fSub"), DbValue(columns->KindCode));
    rs.SetValue(QStringLiteral("fR1"), DbValue(columns->AlarmLead));
    rs.SetValue(QStringLiteral("fR2"), DbValue(source.LastDayColumn.value_or(columns->LastDay)));
    rs.SetValue(QStringLiteral("fR4"), DbValue(columns->FirstDay));
    // A value that is not given is not written, so an edited row keeps what an import stored there
    // earlier.
    if (source.RecordNumber)
        rs.SetValue(QStringLiteral("fR5"), DbValue(*source.RecordNumber));
    if (source.Created)
        rs.SetValue(QStringLiteral("fD1"), DbValue(ToOleDate(*source.Created)));
    if (source.Modified)
        rs.SetValue(QStringLiteral("fD2"), DbValue(ToOleDate(*source.Modified)));
    if (source.EntryId)
        rs.SetValue(QStringLiteral("fT4"), DbValue(*source.EntryId));
    // Taken before Update, while the recordset still stands on the edited row.
    const ClearValues clear = ColumnsOfEditedRow(rs);
    rs.Update();
    PutWritten(cache, key, clear, *written);
    cache.Commit();
    // Set last, so an exception from the steps above leaves the caller's Key as it was.
    // StoreEditedAppointment restores it itself when its own transaction fails after this point.
    record.Key = key;
    return 0;
}

int SaveAppointment(Database& db, AppointmentRecord& record)
{
    return SaveAppointment(db, record, record.Start);
}

AppointmentColumns ReadAppointmentColumns(const Recordset& row)
{
    // Columns are fetched by name, so this works for SELECT * as well as for a shorter list in
    // another order.
    AppointmentColumns columns;
    columns.Key = static_cast<std::int32_t>(row.Value(QStringLiteral("fPK")).AsInteger());
    columns.KindCode = static_cast<std::uint8_t>(row.Value(QStringLiteral("fSub")).AsInteger());
    columns.AlarmLead = static_cast<std::int32_t>(row.Value(QStringLiteral("fR1")).AsInteger());
    columns.LastDay = static_cast<std::int32_t>(row.Value(QStringLiteral("fR2")).AsInteger());
    columns.StartSlot = static_cast<std::int32_t>(row.Value(QStringLiteral("fR3")).AsInteger());
    columns.FirstDay = static_cast<std::int32_t>(row.Value(QStringLiteral("fR4")).AsInteger());
    return columns;
}

AppointmentLoad LoadAppointment(Database& db, std::int32_t key, AppointmentRecord& record,
                                AppointmentColumns* columns)
{
    Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT fPK, fSub, fR1, fR2, fR3, fR4, fEtx FROM tt WHERE fPK=? AND "
                       "fSec=? WITH OWNERACCESS OPTION;"),
        dbOpenSnapshot, KeyParams(key));
    if (rs.Eof())
        return AppointmentLoad::NotFound;
    const AppointmentColumns read = ReadAppointmentColumns(rs);
    // Index 6 is fEtx, the seventh column of the SELECT above; the two must change together.
    auto decoded = DecryptAppointment(read, rs.Value(6).AsBytes());
    if (!decoded)
        return AppointmentLoad::Unreadable;
    // Reached only after a successful decode, so a failed load leaves the caller's record intact.
    // Its old texts are overwritten before the new ones are moved in.
    WipeAppointment(record);
    record = std::move(*decoded);
    if (columns)
        *columns = read;
    return AppointmentLoad::Loaded;
}

bool IsRecurringAppointment(Database& db, std::int32_t key)
{
    Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT fSub FROM tt WHERE fPK=? AND fSec=? WITH OWNERACCESS OPTION;"),
        dbOpenSnapshot, KeyParams(key));
    // Answers from the clear kind code without decrypting anything; a missing row counts as not
    // recurring.
    return !rs.Eof() && IsRecurringKindCode(static_cast<int>(rs.Value(0).AsInteger()));
}

bool DeleteAppointment(Database& db, std::int32_t key)
{
    AppointmentWriteGuard cache(AppointmentCache(), db);
    // The count of deleted rows tells whether the key existed; DeleteAppointmentInScope turns
    // false into NotFound.
    const bool deleted =
        db.Execute(
            QStringLiteral("DELETE * FROM tt WHERE fPK=? AND fSec=? WITH OWNERACCESS OPTION;"),
            KeyParams(key)) > 0;
    if (deleted)
        cache.Erase(key);
    cache.Commit();
    return deleted;
}

AppointmentChange UpdateAppointmentTimes(Database& db, std::int32_t key,
                                         std::optional<std::int32_t> newStart, std::int32_t newEnd)
{
    return RewriteAppointment(db, key, [&](AppointmentRecord& record, Recordset& rs) {
        record.End = newEnd;
        // Without a new start only the end inside the payload changes, and the first-start columns
        // stay as they are.
        if (newStart) {
            record.Start = *newStart;
            // The record's times are already changed here, but only in memory: any result other
            // than Changed makes RewriteAppointment cancel the edit.
            if (!FirstStartColumnsValid(rs, key, *newStart))
                return AppointmentChange::Unreadable;
        }
        return AppointmentChange::Changed;
    });
}

AppointmentChange ResizeOccurrence(Database& db, std::int32_t key, std::int32_t occurrenceStart,
                                   std::int32_t newEnd)
{
    return RewriteAppointment(db, key, [&](AppointmentRecord& record, Recordset&) {
        // Applies the occurrence's new length to the record's own start. For a series stored as
        // 600 to 660, an occurrence from 2040 stretched to 2130 gives 600 + 2130 - 2040 = 690, so
        // each occurrence now lasts 90 minutes. The sum is taken in 64 bits and clamped, so it
        // cannot wrap.
        const qint64 end = static_cast<qint64>(record.Start) + newEnd - occurrenceStart;
        record.End = static_cast<std::int32_t>(
            std::clamp<qint64>(end, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
        return AppointmentChange::Changed;
    });
}

AppointmentChange ExcludeOccurrence(Database& db, std::int32_t key, std::int32_t day)
{
    return RewriteAppointment(db, key, [&](AppointmentRecord& record, Recordset&) {
        // Only the rule in the payload grows; the kind code and the day columns stay, since the
        // series keeps its span.
        return AppendExcludedDay(record.RedoString, day) ? AppointmentChange::Changed
                                                         : AppointmentChange::NotRecurring;
    });
}

AppointmentChange EndSeriesBefore(Database& db, std::int32_t key, std::int32_t day)
{
    return RewriteAppointment(db, key, [&](AppointmentRecord& record, Recordset& rs) {
        // The last day that stays. For day 100 the cut is 99: a series that starts on 99 keeps one
        // day, one that starts on 100 has nothing left.
        const std::int32_t cut = day - 1;
        const auto rule = DecodeRedoString(record.RedoString);
        if (!rule || CheckRedoString(record.RedoString) != RedoCheck::Valid)
            return AppointmentChange::NotRecurring;
        // Tested before the rule is altered. DeleteAppointmentInScope answers NothingLeft by
        // deleting the row within the same transaction.
        if (rule->FirstDay > cut)
            return AppointmentChange::NothingLeft;
        if (!EndRedoOnDay(record.RedoString, cut))
            return AppointmentChange::NotRecurring;
        // Readers select on fR2, so it must follow the rule's new end; for a series without end
        // this replaces the far-future filler.
        rs.SetValue(QStringLiteral("fR2"),
                    DbValue(DateToDayNum(RedoDayDate(cut), DayColumnBaseDate)));
        return AppointmentChange::Changed;
    });
}

} // namespace kv
