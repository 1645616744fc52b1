#pragma once
// What the calendar window changes in stored appointments without the editor: deleting an
// appointment, or part of a series, once the user has chosen how much, and the new single
// appointment of a task or contact dropped on the grid. Widget-free, so that every view of the
// calendar (the day and week grid, the month cells) deletes and inserts alike.
#include "calendar/records/AppointmentRecord.h"

#include <QString>
#include <cstdint>

namespace kv {

// The answer of the series-delete question.
namespace DeleteScope {
inline constexpr int Cancelled = 0;
inline constexpr int Current = 1; // this occurrence only
inline constexpr int Future = 2;  // this occurrence and every later one
inline constexpr int All = 3;     // the whole series (and any single appointment)
} // namespace DeleteScope

// Deletes the appointment of key in a scope. occurrenceStart is the chosen occurrence's start
// (minute count); Current and Future use its day. Current excludes that day from the series;
// Future ends the series on the day before, and deletes the row when nothing would be left;
// All deletes the row. Changed when a row was changed or deleted; NotFound, Unreadable or
// NotRecurring with the row as it was; any other scope changes nothing and gives NotFound.
// DaoError passes, with nothing of the change left in the file.
AppointmentChange DeleteAppointmentInScope(Database& db, std::int32_t key,
                                           std::int32_t occurrenceStart, int scope);

// The message number that tells the user why a change was not made.
int ChangeFailureMessage(AppointmentChange change);

// A new single appointment for a dropped task or contact: not private, no alarm, no notes,
// titled with the item's text. Returns 0 with key set, or a negative message number with
// nothing written; DaoError passes with nothing written.
int InsertDroppedAppointment(Database& db, std::uint8_t owner, std::int32_t start, std::int32_t end,
                             bool allDay, const QString& subject, std::int32_t& key);

} // namespace kv
