#include "calendar/records/AppointmentEditing.h"

#include "calendar/records/Recurrence.h"

namespace kv {

int ApplyAppointmentEdit(const AppointmentRecord& read, std::int32_t key,
                         const AppointmentEdit& edit, AppointmentRecord& result)
{
    result = DetachedCopy(read);
    int changes = key == -1 ? 1 : 0;
    const auto take = [&changes](auto& field, const auto& value) {
        if (field != value) {
            field = value;
            ++changes;
        }
    };
    take(result.Subject, edit.Subject);
    take(result.Location, edit.Location);
    take(result.Notes, edit.Notes);
    take(result.Start, edit.Start);
    take(result.End, edit.End);
    take(result.AllDay, static_cast<std::uint8_t>(edit.AllDay ? 1 : 0));
    take(result.Alarm, static_cast<std::uint8_t>(edit.Alarm ? 1 : 0));
    take(result.AlarmDelay, edit.AlarmLead);
    // A changed head is a new rule: the stored one and the days excluded from it go.
    if (RedoHead(read.RedoString) != edit.Head) {
        result.RedoString = edit.Head;
        ++changes;
    }
    take(result.Private, edit.Private);
    result.Owner = edit.Owner;
    // The editor writes every number field, including those a record read without them.
    result.NumberFields = AllNumberFields;
    // A record that could not be read is written back under its own key.
    result.Key = key;
    return changes;
}

int StoreEditedAppointment(Database& db, AppointmentRecord& record, std::int32_t firstStart)
{
    const std::int32_t keyBefore = record.Key;
    int result = 0;
    try {
        TransactionGuard transaction(db);
        result = SaveAppointment(db, record, firstStart);
        if (result == 0)
            transaction.Commit();
    } catch (...) {
        // A row added and rolled back does not exist: the next try adds one again.
        record.Key = keyBefore;
        throw;
    }
    return result;
}

} // namespace kv
