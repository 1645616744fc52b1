#pragma once
// The appointments in the record cache (records/RecordStore.h): every row of section 12 with its
// kind code (fSub), alarm lead (fR1), series end or save day (fR2), start slot (fR3) and series
// start or save day (fR4) in the clear, and the decoded appointment.
//
// Two scopes serve the occurrence query: the single rows whose start slot lies on the days of a
// window (a range of fR3, read along its index), and every recurring row (fSub from 148), which
// a range of days cannot name because a series reaches days far from its first start. The
// recurring scope is read once and then narrowed in memory to the series that overlap a window.
// Every writer of appointment rows (AppointmentRecord.h) keeps the store current inside a
// RecordWriteGuard.
#include "calendar/records/AppointmentRecord.h"
#include "records/RecordStore.h"

#include <cstddef>
#include <cstdint>

namespace kv {

// The clear columns a cached appointment keeps, by their place in ClearValues.
namespace AppointmentColumn {
inline constexpr std::size_t KindCode = 0;  // fSub
inline constexpr std::size_t AlarmLead = 1; // fR1
inline constexpr std::size_t LastDay = 2;   // fR2
inline constexpr std::size_t StartSlot = 3; // fR3
inline constexpr std::size_t FirstDay = 4;  // fR4
} // namespace AppointmentColumn

using AppointmentStore = RecordStore<AppointmentRecord>;
using CachedAppointment = CachedRecord<AppointmentRecord>;
using AppointmentWriteGuard = RecordWriteGuard<AppointmentRecord>;

// The program's store of appointments, registered with the cache at its first use.
AppointmentStore& AppointmentCache();
// Overwrites and drops the cached appointments (the other sections' rows stay).
void WipeAppointmentCache();

// The single rows whose start slot lies from firstSlot to lastSlot.
RecordScope SingleAppointmentScope(std::int32_t firstSlot, std::int32_t lastSlot);
// Every recurring row.
RecordScope RecurringAppointmentScope();

// Between the cache's clear values and the row's columns.
ClearValues AppointmentClearValues(const AppointmentColumns& columns);
AppointmentColumns AppointmentColumnsOf(std::int32_t key, const ClearValues& values);

} // namespace kv
