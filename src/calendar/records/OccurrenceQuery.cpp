#include "calendar/records/OccurrenceQuery.h"

#include "calendar/records/AppointmentStore.h"
#include "storage/BaseDates.h"
#include "storage/DateUnits.h"

#include <algorithm>
#include <array>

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
    // A month of ten thousand series is ten thousand rules to expand and records to copy: that
    // runs on the decrypt workers, each appointment on its own, and each copy is made in its
    // place in the result, which grows once: grown copy by copy, the records were moved to
    // fresh memory over and over, and touching fresh pages is most of what a busy month's
    // expansion waited on. The gathering after it keeps the order of the decoded list.
    const std::size_t base = result.Records.size();
    result.Records.resize(base + decoded.size());
    std::vector<std::vector<std::int32_t>> starts(decoded.size());
    std::vector<char> leftOut(decoded.size(), 0);
    // Waking the workers costs more than a week's expansion: a window of fewer appointment-days
    // than this (a week of a thousand series and two hundred single appointments, 8,400) is
    // expanded by the caller alone, twice as fast as spread over the workers.
    constexpr std::int64_t kSpreadRowDays = 16384;
    const std::int64_t days =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(window.LastDay) - window.FirstDay + 1);
    const bool spread = static_cast<std::int64_t>(decoded.size()) * days >= kSpreadRowDays;
    try {
        const auto expand = [&](std::size_t i) {
            const DecodedAppointment& item = decoded[i];
            const AppointmentRecord& record = *item.Record;
            std::vector<std::int32_t>& out = starts[i];
            if (item.Recurring) {
                if (ExpandRedoDays(window, MinuteOfDay(record.Start), record.RedoString, out) !=
                    RedoCheck::Valid) {
                    out.clear();
                    leftOut[i] = 1;
                    return;
                }
            } else {
                const qint64 day = DayOfMinuteCount(record.Start);
                if (day < window.FirstDay || day > window.LastDay) {
                    leftOut[i] = 1;
                    return;
                }
                out.push_back(record.Start);
            }
            if (!out.empty())
                result.Records[base + i] = DetachedCopy(record);
        };
        if (spread) {
            ForEachOnDecryptPool(decoded.size(), expand);
        } else {
            for (std::size_t i = 0; i < decoded.size(); ++i)
                expand(i);
        }
    } catch (...) {
        for (std::size_t i = base; i < result.Records.size(); ++i)
            WipeAppointment(result.Records[i]);
        result.Records.resize(base);
        throw;
    }
    std::size_t total = 0;
    for (const std::vector<std::int32_t>& out : starts)
        total += out.size();
    result.Occurrences.reserve(result.Occurrences.size() + total);
    std::size_t kept = base;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (leftOut[i] != 0) {
            ++result.LeftOut;
            continue;
        }
        if (starts[i].empty())
            continue;
        if (kept != base + i)
            result.Records[kept] = std::move(result.Records[base + i]);
        const auto index = static_cast<std::uint32_t>(kept++);
        for (const std::int32_t start : starts[i])
            result.Occurrences.push_back({decoded[i].Record->Key, start, index});
    }
    result.Records.resize(kept);
    SortOccurrences(result.Occurrences);
}

void SortOccurrences(OccurrenceList& occurrences)
{
    // A busy month gathers tens of thousands of occurrences; a merge sort of them took as long
    // as their expansion. Counting passes over the start's bytes keep equal starts in their
    // order too, and a byte that every start shares (the high ones, in any window) is skipped.
    constexpr std::size_t kCountedFrom = 256;
    if (occurrences.size() < kCountedFrom) {
        std::stable_sort(
            occurrences.begin(), occurrences.end(),
            [](const Occurrence& a, const Occurrence& b) { return a.Start < b.Start; });
        return;
    }
    // Flipping the sign bit orders negative starts before the others as unsigned numbers.
    const auto sortKey = [](const Occurrence& o) {
        return static_cast<std::uint32_t>(o.Start) ^ 0x80000000u;
    };
    OccurrenceList spare(occurrences.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<std::size_t, 257> place{};
        for (const Occurrence& o : occurrences)
            ++place[((sortKey(o) >> shift) & 0xFFu) + 1];
        if (std::find(place.begin() + 1, place.end(), occurrences.size()) != place.end())
            continue;
        for (std::size_t b = 1; b < place.size(); ++b)
            place[b] += place[b - 1];
        for (const Occurrence& o : occurrences)
            spare[place[(sortKey(o) >> shift) & 0xFFu]++] = o;
        occurrences.swap(spare);
    }
}

OccurrenceResult QueryOccurrences(Database& db, const QDate& firstDay, const QDate& lastDay)
{
    OccurrenceResult result;
    if (!firstDay.isValid() || !lastDay.isValid() || lastDay < firstDay)
        return result;

    const OccurrenceScope scope = ScopeOfWindow(firstDay, lastDay);
    AppointmentStore& store = AppointmentCache();
    const RecordScope singles = SingleAppointmentScope(scope.FirstSlot, scope.LastSlot);
    const RecordScope series = RecurringAppointmentScope();
    store.Sync(db, series);
    store.Sync(db, singles);

    const RedoWindow window{ClampedDays(MinuteBaseDate, firstDay),
                            ClampedDays(MinuteBaseDate, lastDay), SystemFirstWeekday()};
    // One visit of the cached rows (the store holds other windows' rows too): the series that
    // overlap the window by key, the database's row order, then the single rows of the window
    // by start slot and key, as the two reads of the table give them. The records are copied
    // into the result while the store is held.
    store.ReadRows(RecordScope(), [&](const std::vector<const CachedAppointment*>& rows) {
        std::vector<const CachedAppointment*> recurring;
        std::vector<const CachedAppointment*> single;
        for (const CachedAppointment* row : rows) {
            const ClearValues& c = row->Columns;
            if (IsRecurringKindCode(c[AppointmentColumn::KindCode])) {
                if (c[AppointmentColumn::FirstDay] <= scope.SeriesStartAtMost &&
                    c[AppointmentColumn::LastDay] >= scope.SeriesEndAtLeast)
                    recurring.push_back(row);
            } else if (c[AppointmentColumn::StartSlot] >= scope.FirstSlot &&
                       c[AppointmentColumn::StartSlot] <= scope.LastSlot) {
                single.push_back(row);
            }
        }
        std::sort(
            recurring.begin(), recurring.end(),
            [](const CachedAppointment* a, const CachedAppointment* b) { return a->Key < b->Key; });
        std::sort(single.begin(), single.end(),
                  [](const CachedAppointment* a, const CachedAppointment* b) {
                      const auto slotA = a->Columns[AppointmentColumn::StartSlot];
                      const auto slotB = b->Columns[AppointmentColumn::StartSlot];
                      return slotA != slotB ? slotA < slotB : a->Key < b->Key;
                  });
        std::vector<DecodedAppointment> decoded;
        decoded.reserve(recurring.size() + single.size());
        for (const auto* list : {&recurring, &single}) {
            for (const CachedAppointment* row : *list) {
                if (row->Readable)
                    decoded.push_back({list == &recurring, &row->Value});
                else
                    ++result.LeftOut;
            }
        }
        ExpandOccurrences(window, decoded, result);
    });
    return result;
}

} // namespace kv
