#pragma once
// What the appointment editor's OK does with the record once the dialog's checks have passed:
// compare the dialog's values with the record as it was read, take the changes into it, and
// store it in one transaction. Widget-free, so that the same rules hold wherever an appointment
// is saved from editor values, and tests can run them without a dialog.
#include "calendar/records/AppointmentRecord.h"
#include "platform/ByteString.h"

#include <QString>
#include <cstdint>

namespace kv {

// The dialog's values at OK.
struct AppointmentEdit {
    std::uint8_t Owner = 0; // the writer's user number; never counted as a change
    std::int32_t Start = 0; // the editor's start and end (for a series: the time of day and
    std::int32_t End = 0;   // length of every occurrence)
    bool AllDay = false;
    bool Alarm = false;
    std::int32_t AlarmLead = 0;
    ByteString Head; // the rule's new 7-byte head, empty for a single appointment
    bool Private = false;
    QString Subject;
    QString Location;
    QString Notes;
};

// The record to store under `key` (-1 for a new appointment): `read` (the record as the editor
// read it; a default record when it was new or could not be read) with the edit's values. A head
// equal to the stored rule's first 7 bytes keeps the stored rule with its excluded days; another
// head replaces the rule by itself. Returns the number of fields that differ from `read`, plus 1
// for a new appointment: 0 means that nothing needs to be written.
int ApplyAppointmentEdit(const AppointmentRecord& read, std::int32_t key,
                         const AppointmentEdit& edit, AppointmentRecord& result);

// Stores the record as SaveAppointment does (a new row for Key -1 or a key that names no calendar
// row), inside one transaction: a refused statement leaves nothing of it in the file. Returns 0
// or a negative message number; DaoError passes after the rollback.
int StoreEditedAppointment(Database& db, AppointmentRecord& record, std::int32_t firstStart);

} // namespace kv
