#include "calendar/records/DiaryRecord.h"

#include "records/RecordMessages.h"
#include "records/RecordState.h"
#include "storage/BaseDates.h"
#include "storage/ColumnNoise.h"
#include "storage/DateUnits.h"
#include "storage/FieldCodec.h"
#include "storage/PayloadCodec.h"
#include "storage/Secrets.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <QTime>
#include <algorithm>

namespace kv {
namespace {

// The place of the day number among the cached clear columns.
constexpr std::size_t kDayColumn = 0;

SectionRecordsSpec<DiaryEntry> DiarySpec()
{
    SectionRecordsSpec<DiaryEntry> spec;
    spec.Section = DiarySectionCode;
    spec.Columns = {ClearColumn::fR3};
    spec.Decode = [](std::int32_t key, const ClearValues&, std::string_view payload) {
        return DecodeDiaryEntry(key, payload);
    };
    spec.Wipe = &WipeDiaryEntry;
    spec.Copy = [](const DiaryEntry& entry) { return DetachedFields(DiaryFields, entry); };
    // An emptied day keeps its row with the empty payload.
    spec.EmptyPayloadWritten = true;
    return spec;
}

RecordScope WeekScope(const QDate& firstDay)
{
    RecordScope scope;
    scope.Between(ClearColumn::fR3, DateToDayNum(firstDay, MinuteBaseDate),
                  DateToDayNum(firstDay.addDays(6), MinuteBaseDate));
    return scope;
}

// The owner of a stored diary payload: nothing for an empty one (an emptied day), -1 for one
// that does not open.
std::optional<int> PayloadOwner(std::int32_t key, const DbValue& cipher)
{
    const SecretBytes clear(FieldCodec(key, FieldMode::DecryptBound, cipher.AsBytes()));
    if (clear.empty())
        return std::nullopt;
    std::optional<DiaryEntry> entry = DecodeDiaryEntry(key, clear.View());
    if (!entry)
        return -1;
    const int owner = entry->Owner;
    WipeDiaryEntry(*entry);
    return owner;
}

} // namespace

bool DiaryOwnerValue::FromText(const QString& text, int& v)
{
    if (text.isEmpty()) {
        v = 0;
        return true;
    }
    qint64 number = 0;
    const bool owner = record_fields::WholeFromText(text, 0, 255, number);
    v = owner ? static_cast<int>(number) : -1;
    return owner;
}

record_fields::Read DiaryOwnerValue::Stored(std::uint8_t tag, std::string_view bytes, int& v)
{
    qint64 number = 0;
    const record_fields::Read read = record_fields::ReadWhole(tag, bytes, number);
    if (read != record_fields::Read::Done)
        return read;
    if (number < 0 || number > 255)
        return record_fields::Read::ViaText;
    v = static_cast<int>(number);
    return read;
}

std::optional<CodecError> DiaryDayValue::Append(ByteString& out, std::uint8_t number,
                                                std::uint8_t tag, const QDate& v)
{
    (void)FieldValue<QDate>::Append(out, number, tag, v);
    return std::nullopt;
}

ByteString BuildDiaryPayload(std::uint8_t owner, const QDate& day, const QString& text)
{
    if (text.isEmpty())
        return ByteString();
    DiaryEntry entry;
    entry.Owner = owner;
    entry.Date = day;
    entry.Text = text;
    // The owner is a byte and the date gives way, so nothing can fail here.
    return PackFields(DiaryFields, entry).valueOr(ByteString());
}

std::optional<DiaryEntry> DecodeDiaryEntry(std::int32_t key, std::string_view payload)
{
    DiaryEntry entry;
    if (!UnpackFields(DiaryFields, payload, entry))
        return std::nullopt;
    entry.Key = key;
    return entry;
}

void WipeDiaryEntry(DiaryEntry& entry)
{
    WipeFields(DiaryFields, entry);
}

DiaryStore& DiaryCache()
{
    static DiaryStore& store = RegisterRecordStore(DiarySpec());
    return store;
}

QDate DiaryWeekStart(const QDate& day, int firstWeekday)
{
    return WeekStart(day, firstWeekday);
}

DiaryWeek LoadDiaryWeek(Database& db, const QDate& day, std::uint8_t owner, int firstWeekday)
{
    DiaryWeek week;
    week.FirstDay = DiaryWeekStart(day, firstWeekday);
    const RecordScope scope = WeekScope(week.FirstDay);
    DiaryStore& store = DiaryCache();
    store.Sync(db, scope);
    store.ReadRows(scope, [&](std::vector<const CachedRecord<DiaryEntry>*> rows) {
        // The database returns the rows of a day-number range in key order; the last one wins.
        std::sort(rows.begin(), rows.end(),
                  [](const auto* a, const auto* b) { return a->Key < b->Key; });
        for (const CachedRecord<DiaryEntry>* row : rows) {
            if (!row->Readable || row->Value.Owner != owner || !row->Value.Date.isValid())
                continue;
            // A row whose day number lies in the week but whose date does not is nobody's box.
            const qint64 index = week.FirstDay.daysTo(row->Value.Date);
            if (index < 0 || index > 6)
                continue;
            DiaryDay& target = week.Days[static_cast<std::size_t>(index)];
            target.Key = row->Key;
            target.Text = row->Value.Text;
        }
    });
    return week;
}

DiarySave SaveDiaryEntry(Database& db, std::int32_t key, std::uint8_t owner, const QDate& day,
                         const QString& text)
{
    DiarySave result;
    // A day the diary's day number cannot hold, or the calendar cannot show, would be stored
    // and never listed.
    if (!day.isValid() || day < CalendarMinDate || day > CalendarMaxDate) {
        result.Message = -InvalidDateMessage;
        return result;
    }
    if (!MasterKeyLoaded()) {
        result.Message = -NoValidKeyMessage;
        return result;
    }
    RecordWriteGuard<DiaryEntry> cache(DiaryCache(), db);
    Recordset rs = db.OpenRecordset(QStringLiteral("tt"), dbOpenDynaset);
    // A new day never looks for a row: -1 is a possible key of another row. Only a diary row
    // of this user, or one emptied before (it tells no owner), is written over.
    bool found = key != -1 && rs.FindFirst(QStringLiteral("fPK=? AND fSec=?"),
                                           {DbValue(key), DbValue(DiarySectionCode)});
    if (found) {
        const std::optional<int> stored = PayloadOwner(key, rs.Value(QStringLiteral("fEtx")));
        found = !stored || *stored == owner;
    }
    if (found) {
        rs.Edit();
        const DbValue ae = rs.Value(QStringLiteral("AE"));
        const bool number =
            ae.kind() == DbValue::Kind::Integer || ae.kind() == DbValue::Kind::Double;
        rs.SetValue(QStringLiteral("AE"), DbValue(number ? (ae.AsInteger() | 2) : std::int64_t{2}));
    } else {
        rs.AddNew();
        rs.SetValue(QStringLiteral("AE"), DbValue(1));
    }
    result.Added = !found;
    result.Key = static_cast<std::int32_t>(rs.Value(QStringLiteral("fPK")).AsInteger());

    SecretBytes payload(BuildDiaryPayload(owner, day, text));
    const ByteString cipher = FieldCodec(result.Key, FieldMode::EncryptBound, payload.View());
    if (cipher.empty()) {
        rs.CancelUpdate();
        result.Message = -NoValidKeyMessage;
        result.Key = key;
        result.Added = false;
        return result;
    }
    const std::int16_t dayNumber = DateToDayNum(day, MinuteBaseDate);
    rs.SetValue(QStringLiteral("fEtx"), DbValue(cipher));
    rs.SetValue(QStringLiteral("fSec"), DbValue(DiarySectionCode));
    rs.SetValue(QStringLiteral("fR3"), DbValue(dayNumber));
    FillUnusedColumns(rs, false, true, true, true, true, false, true);
    rs.Update();
    rs.Close();

    ClearValues columns{};
    columns[kDayColumn] = dayNumber;
    if (std::optional<DiaryEntry> written = DecodeDiaryEntry(result.Key, payload.View())) {
        cache.Put(result.Key, columns, cipher, std::move(*written));
    } else {
        // An emptied day: its row stays, unreadable like any empty payload.
        cache.Change(
            result.Key,
            [dayNumber](CachedRecord<DiaryEntry>& row) {
                WipeDiaryEntry(row.Value);
                row.Readable = false;
                row.Columns[kDayColumn] = dayNumber;
            },
            std::string_view(cipher));
    }
    cache.Commit();
    RecordState().DataChanged = true;
    return result;
}

} // namespace kv
