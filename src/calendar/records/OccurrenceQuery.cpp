#include "calendar/records/OccurrenceQuery.h"

#include "calendar/records/AppointmentMemo.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"

#include <algorithm>

namespace kv {
namespace {

// Windows are held to the days whose slot and minute counts fit 32 bits.
constexpr qint64 kDayLimit = 1000000;

std::int32_t ClampedDays(const QDate& base, const QDate& date)
{
    return static_cast<std::int32_t>(std::clamp<qint64>(base.daysTo(date), -kDayLimit, kDayLimit));
}

void ReadRows(Database& db, const QString& sql, const DbParams& params,
              std::vector<AppointmentRow>& rows)
{
    Recordset rs = db.OpenRecordset(sql, dbOpenSnapshot, params);
    for (; !rs.Eof(); rs.MoveNext()) {
        AppointmentRow row;
        row.Columns = ReadAppointmentColumns(rs);
        row.Cipher = rs.Value(6).AsBytes();
        rows.push_back(std::move(row));
    }
}

} // namespace

void WipeOccurrences(OccurrenceResult& result)
{
    for (AppointmentRecord& record : result.Records)
        WipeAppointment(record);
    result = OccurrenceResult();
}

OccurrenceScope ScopeOfWindow(const QDate& firstDay, const QDate& lastDay)
{
    OccurrenceScope scope;
    scope.SeriesStartAtMost = ClampedDays(SeriesStartBaseDate, lastDay);
    scope.SeriesEndAtLeast = ClampedDays(DayColumnBaseDate, firstDay);
    scope.FirstSlot = ClampedDays(MinuteBaseDate, firstDay) * 288;
    scope.LastSlot = ClampedDays(MinuteBaseDate, lastDay) * 288 + 287;
    return scope;
}

std::vector<AppointmentRow> ReadOccurrenceRows(Database& db, const OccurrenceScope& scope)
{
    std::vector<AppointmentRow> rows;
    ReadRows(db,
             QStringLiteral("SELECT fPK, fSub, fR1, fR2, fR3, fR4, fEtx FROM tt WHERE fSec=? AND "
                            "fSub>=? AND fR4<=? AND fR2>=? WITH OWNERACCESS OPTION;"),
             {DbValue(CalendarSectionCode), DbValue(AppointmentKindCode::YearlyFirst),
              DbValue(scope.SeriesStartAtMost), DbValue(scope.SeriesEndAtLeast)},
             rows);
    ReadRows(db,
             QStringLiteral("SELECT fPK, fSub, fR1, fR2, fR3, fR4, fEtx FROM tt WHERE fSec=? AND "
                            "fSub<? AND (fR3 Between ? And ?) ORDER BY fR3 WITH OWNERACCESS "
                            "OPTION;"),
             {DbValue(CalendarSectionCode), DbValue(AppointmentKindCode::YearlyFirst),
              DbValue(scope.FirstSlot), DbValue(scope.LastSlot)},
             rows);
    return rows;
}

void ExpandOccurrences(const RedoWindow& window, const std::vector<DecodedAppointment>& decoded,
                       OccurrenceResult& result)
{
    std::vector<std::int32_t> starts;
    for (const DecodedAppointment& item : decoded) {
        const AppointmentRecord& record = *item.Record;
        starts.clear();
        if (item.Recurring) {
            if (ExpandRedoDays(window, MinuteOfDay(record.Start), record.RedoString, starts) !=
                RedoCheck::Valid) {
                ++result.LeftOut;
                continue;
            }
        } else {
            const qint64 day = DayOfMinuteCount(record.Start);
            if (day < window.FirstDay || day > window.LastDay) {
                ++result.LeftOut;
                continue;
            }
            starts.push_back(record.Start);
        }
        if (starts.empty())
            continue;
        const auto index = static_cast<std::uint32_t>(result.Records.size());
        result.Records.push_back(DetachedCopy(record));
        for (const std::int32_t start : starts)
            result.Occurrences.push_back({record.Key, start, index});
    }
    SortOccurrences(result.Occurrences);
}

void SortOccurrences(OccurrenceList& occurrences)
{
    std::stable_sort(occurrences.begin(), occurrences.end(),
                     [](const Occurrence& a, const Occurrence& b) { return a.Start < b.Start; });
}

OccurrenceResult QueryOccurrences(Database& db, const QDate& firstDay, const QDate& lastDay)
{
    OccurrenceResult result;
    if (!firstDay.isValid() || !lastDay.isValid() || lastDay < firstDay)
        return result;

    const std::vector<AppointmentRow> rows =
        ReadOccurrenceRows(db, ScopeOfWindow(firstDay, lastDay));

    // SEAM(record cache): the memo in front of the decode; see AppointmentMemo.h.
    AppointmentMemo& memo = CalendarMemo();
    std::vector<DecodedAppointment> decoded;
    decoded.reserve(rows.size());
    for (const AppointmentRow& row : rows) {
        const std::size_t hash = CipherHash(row.Cipher);
        const AppointmentRecord* record = memo.Find(row.Columns.Key, hash);
        if (!record) {
            auto fresh = DecryptAppointment(row.Columns, row.Cipher);
            if (!fresh) {
                ++result.LeftOut;
                continue;
            }
            memo.Put(hash, std::move(*fresh));
            record = memo.Find(row.Columns.Key, hash);
        }
        decoded.push_back({row.Columns.IsRecurring(), record});
    }

    const RedoWindow window{ClampedDays(MinuteBaseDate, firstDay),
                            ClampedDays(MinuteBaseDate, lastDay), SystemFirstWeekday()};
    ExpandOccurrences(window, decoded, result);
    return result;
}

} // namespace kv
