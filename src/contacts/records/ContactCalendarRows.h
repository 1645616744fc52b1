#pragma once
// A contact's birthday and anniversary in the calendar: a yearly, all-day appointment on the
// date's day and month, written through the calendar's own record code so that the calendar
// lists, expands, edits and deletes it like its own. Nothing links the row back to the contact:
// every save that asks for one adds another, and the rows stay when the contact goes.
#include "calendar/records/AppointmentRecord.h"
#include "contacts/records/ContactRecord.h"
#include "platform/Dao.h"

#include <QDate>
#include <cstdint>
#include <vector>

namespace kv {

// The date the series starts on: a date before the calendar's first year moves to the same day
// and month of the year after it (1908), one after its last date to the year before that one
// (2075); 29 February of a year without it becomes 1 March.
QDate ContactDateInCalendar(const QDate& date);
// The series' last date: the day and month in the year before the calendar's last year.
QDate ContactDateSeriesEnd(const QDate& date);

// The appointment of a row: owner, private flag, start (the day's first minute), end (a day
// later), all-day, the yearly rule without end and the subject; no alarm, location or notes.
AppointmentRecord ContactDateAppointment(const ContactDateRow& row, std::uint8_t owner);

// Adds the row to the calendar for the logged-in user. 0, or a negative message number with
// nothing written: -49 (InvalidDateMessage) for a row without a valid date, else the
// calendar's. DaoError passes.
int AddContactDateToCalendar(Database& db, const ContactDateRow& row);

// Saves the contact and adds its calendar rows (ContactDateRows) in one transaction: the rows
// are written only when the contact is, and a failed row leaves the contact unsaved too (its
// Key as before). Returns as SaveContact does, or the calendar's negative message number.
int SaveContactWithCalendarRows(Database& db, Contact& contact, EmailAddressRule rule,
                                const std::vector<ContactDateRow>& calendarRows,
                                ContactSaveResult* result = nullptr);

} // namespace kv
