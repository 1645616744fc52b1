#include "calendar/records/AppointmentArchive.h"

#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/AppointmentStore.h"
#include "storage/BaseDates.h"
#include "storage/DatabaseFile.h"
#include "storage/DateUnits.h"

#include <vector>

namespace kv {
namespace {

// One condition on the calendar rows, with its values bound.
struct RowCondition {
    QString Where;
    DbParams Params;
};

std::vector<RowCondition> ConditionsOf(const std::optional<QDate>& before)
{
    const DbValue section(static_cast<std::int64_t>(CalendarSectionCode));
    if (!before)
        return {{QStringLiteral("fSec=?"), {section}}};
    const ArchiveBounds bounds = ArchiveBoundsOf(*before);
    return {
        {QStringLiteral("fSec=? AND fSub>? AND fR2<?"),
         {section, DbValue(static_cast<std::int64_t>(AppointmentKindCode::SingleLast)),
          DbValue(static_cast<std::int64_t>(bounds.LastDayBelow))}},
        {QStringLiteral("fSec=? AND fSub<? AND fR3<=?"),
         {section, DbValue(static_cast<std::int64_t>(AppointmentKindCode::SingleLast) + 1),
          DbValue(static_cast<std::int64_t>(bounds.StartSlotAtMost))}},
    };
}

std::vector<std::int32_t> KeysWhere(Database& db, const RowCondition& condition)
{
    std::vector<std::int32_t> keys;
    Recordset rs = db.OpenRecordset(QStringLiteral("SELECT fPK FROM tt WHERE ") + condition.Where,
                                    dbOpenSnapshot, condition.Params);
    for (; !rs.Eof(); rs.MoveNext())
        keys.push_back(static_cast<std::int32_t>(rs.Value(0).AsInteger()));
    return keys;
}

} // namespace

ArchiveBounds ArchiveBoundsOf(const QDate& before)
{
    ArchiveBounds bounds;
    bounds.LastDayBelow = DateToDayNum(before, DayColumnBaseDate);
    bounds.StartSlotAtMost = DateToSlot5(before.startOfDay(), MinuteBaseDate) - 1;
    return bounds;
}

std::int64_t CountArchivedAppointments(Database& db, const std::optional<QDate>& before)
{
    std::int64_t count = 0;
    for (const RowCondition& condition : ConditionsOf(before))
        count += static_cast<std::int64_t>(KeysWhere(db, condition).size());
    return count;
}

ArchiveOutcome ArchiveAppointments(Database& db, const ArchiveRequest& request)
{
    ArchiveOutcome outcome;
    if (!request.ArchivePath.isEmpty() && IsSameFile(request.ArchivePath, db.Name())) {
        outcome.Error = DaoError(DaoErr::FileInUse, request.ArchivePath);
        return outcome;
    }
    AppointmentWriteGuard cache(AppointmentCache(), db);
    try {
        TransactionGuard transaction(db);
        for (const RowCondition& condition : ConditionsOf(request.Before)) {
            if (!request.ArchivePath.isEmpty()) {
                // The archive's path travels as a value, never as part of the statement.
                DbParams params{DbValue(ByteString(request.ArchivePath.toUtf8().toStdString()))};
                params.insert(params.end(), condition.Params.begin(), condition.Params.end());
                outcome.Copied += db.Execute(
                    QStringLiteral("INSERT INTO tt IN ? SELECT * FROM tt WHERE ") + condition.Where,
                    params);
            }
            for (const std::int32_t key : KeysWhere(db, condition))
                cache.Erase(key);
            outcome.Deleted += db.Execute(QStringLiteral("DELETE FROM tt WHERE ") + condition.Where,
                                          condition.Params);
        }
        transaction.Commit();
    } catch (const DaoError& error) {
        outcome.Copied = 0;
        outcome.Deleted = 0;
        outcome.Error = error;
        return outcome;
    }
    cache.Commit();
    return outcome;
}

} // namespace kv
