#pragma once
// The occurrence query: which appointments start on the days of a window, and when. Every
// recurring appointment whose series overlaps the window is expanded by its rule, and every
// single appointment whose start slot falls on a day of the window is taken as it is. The query
// reads the rows of every user; hiding private appointments is the caller's business.
//
// It runs in three steps, each usable alone:
//   (a) ReadOccurrenceRows: the rows of the window's scope, their clear columns and ciphertext;
//   (b) DecodeAppointment (AppointmentRecord.h): clear columns + decrypted payload -> record,
//       with the memo of AppointmentMemo.h in front so that nothing is decrypted twice;
//   (c) ExpandOccurrences: the occurrences of decoded records in the window, sorted by start.
// Steps (a) and (b) are what the shared record cache will take over as one scope sync.
#include "calendar/records/AppointmentRecord.h"
#include "calendar/records/Recurrence.h"
#include "platform/Dao.h"

#include <QDate>
#include <cstdint>
#include <vector>

namespace kv {

struct Occurrence {
    std::int32_t Key = 0;     // fPK of the appointment
    std::int32_t Start = 0;   // start of the occurrence, minute count
    std::uint32_t Record = 0; // index of the appointment in OccurrenceResult::Records

    friend bool operator==(const Occurrence&, const Occurrence&) = default;
};
using OccurrenceList = std::vector<Occurrence>;

struct OccurrenceResult {
    // Sorted by start; occurrences with equal starts keep the order they were gathered in:
    // recurring appointments first (row by row, day by day), then single ones by start slot.
    OccurrenceList Occurrences;
    // Each appointment with at least one occurrence, once; its texts are this result's own.
    std::vector<AppointmentRecord> Records;
    // Rows of the scope left out: a payload that does not decrypt for its key or cannot be read,
    // a recurring row whose rule is missing, too short or invalid, a single row whose start does
    // not lie on a day of the window.
    int LeftOut = 0;

    const AppointmentRecord& RecordOf(const Occurrence& occurrence) const
    {
        return Records[occurrence.Record];
    }
};
// Overwrites the decrypted texts and rules of a result and empties it.
void WipeOccurrences(OccurrenceResult& result);

// The index ranges of a window, from its first and last day (both included).
struct OccurrenceScope {
    std::int32_t SeriesStartAtMost = 0; // fR4 <= : the last day from SeriesStartBaseDate
    std::int32_t SeriesEndAtLeast = 0;  // fR2 >= : the first day from DayColumnBaseDate
    std::int32_t FirstSlot = 0;         // fR3 between: the first day's first 5-minute slot
    std::int32_t LastSlot = 0;          //   and the last day's last one
};
OccurrenceScope ScopeOfWindow(const QDate& firstDay, const QDate& lastDay);

// A row of the scope as read, before any decryption.
struct AppointmentRow {
    AppointmentColumns Columns;
    ByteString Cipher; // fEtx
};
// (a) The recurring rows whose series overlaps the window, in row order, then the single rows
// whose start slot lies in the window, by slot. Every value is bound. DaoError passes.
std::vector<AppointmentRow> ReadOccurrenceRows(Database& db, const OccurrenceScope& scope);

// A decoded appointment and the pass that read it (its clear kind code).
struct DecodedAppointment {
    bool Recurring = false;
    const AppointmentRecord* Record = nullptr;
};
// (c) The occurrences of decoded appointments in the window, into result (appended, then the
// whole list sorted by start).
void ExpandOccurrences(const RedoWindow& window, const std::vector<DecodedAppointment>& decoded,
                       OccurrenceResult& result);

// Stable ascending sort by start.
void SortOccurrences(OccurrenceList& occurrences);

// The whole query for a window of days (both included), with the weeks of the system's
// regional settings. An invalid window or one whose last day lies before its first gives an
// empty result. DaoError passes.
OccurrenceResult QueryOccurrences(Database& db, const QDate& firstDay, const QDate& lastDay);

} // namespace kv
