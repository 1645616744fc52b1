#include "calendar/records/AppointmentDeletion.h"

#include "storage/DateUnits.h"

namespace kv {

AppointmentChange DeleteAppointmentInScope(Database& db, std::int32_t key,
                                           std::int32_t occurrenceStart, int scope)
{
    const auto day = static_cast<std::int32_t>(DayOfMinuteCount(occurrenceStart));
    // A series cut before its first day is deleted in the same transaction, so that a refused
    // delete leaves the series as it was rather than rewritten.
    TransactionGuard transaction(db);
    AppointmentChange result = AppointmentChange::NotFound;
    switch (scope) {
    case DeleteScope::Current:
        result = ExcludeOccurrence(db, key, day);
        break;
    case DeleteScope::Future:
        result = EndSeriesBefore(db, key, day);
        if (result == AppointmentChange::NothingLeft)
            result = DeleteAppointment(db, key) ? AppointmentChange::Changed
                                                : AppointmentChange::NotFound;
        break;
    case DeleteScope::All:
        result =
            DeleteAppointment(db, key) ? AppointmentChange::Changed : AppointmentChange::NotFound;
        break;
    default:
        break;
    }
    transaction.Commit();
    return result;
}

int ChangeFailureMessage(AppointmentChange change)
{
    switch (change) {
    case AppointmentChange::NotFound:
        return 31; // "No record found"
    case AppointmentChange::Changed:
        return 0;
    default:
        return UnstorableAppointmentMessage; // "Invalid item! Cannot be changed."
    }
}

int InsertDroppedAppointment(Database& db, std::uint8_t owner, std::int32_t start, std::int32_t end,
                             bool allDay, const QString& subject, std::int32_t& key)
{
    AppointmentRecord record;
    record.Owner = owner;
    record.Start = start;
    record.End = end;
    record.AllDay = allDay ? 1 : 0;
    record.Subject = subject;
    const int result = SaveAppointment(db, record);
    if (result == 0)
        key = record.Key;
    WipeAppointment(record);
    return result;
}

} // namespace kv
