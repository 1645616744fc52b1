#pragma once
// Removing old appointments from the database, optionally after copying them into the calendar
// archive file beside it (storage/DatabaseFile.h: ArchivePathOf, CreateArchiveDatabase).
//
// Rows are told apart by their kind code: a series (fSub from 148) goes when its last day (fR2,
// from DayColumnBaseDate) lies before the cut-off day, a single appointment (fSub below 148)
// when its start slot (fR3, from MinuteBaseDate) lies before the cut-off day's first slot. Every
// calendar row counts, whatever its owner or private flag.
//
// The copy and the delete of every step run in one transaction over both files: any failure
// (an archive file that is no database, locked, read-only, full, or already holding one of the
// rows) rolls both files back to what they were, byte for byte.
#include "platform/Dao.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

namespace kv {

struct ArchiveRequest {
    std::optional<QDate> Before; // the cut-off day C (kept); nothing: every appointment
    QString ArchivePath;         // where the removed rows are copied first; empty: not copied
};

struct ArchiveOutcome {
    std::int64_t Copied = 0;
    std::int64_t Deleted = 0;
    // The failure that rolled everything back; nothing when the run was committed.
    std::optional<DaoError> Error;
    bool Succeeded() const { return !Error.has_value(); }
};

// Runs the request on db. Refuses (DaoError 3045, nothing done) an archive path that names the
// database file itself.
ArchiveOutcome ArchiveAppointments(Database& db, const ArchiveRequest& request);

// The number of calendar rows a request with that cut-off (nothing: every appointment) removes;
// a series counts once, whatever its number of occurrences.
std::int64_t CountArchivedAppointments(Database& db, const std::optional<QDate>& before);

// The index bounds of a cut-off day: series whose last day lies below LastDayBelow, single
// appointments whose start slot is at most StartSlotAtMost.
struct ArchiveBounds {
    std::int32_t LastDayBelow = 0;
    std::int32_t StartSlotAtMost = 0;
};
ArchiveBounds ArchiveBoundsOf(const QDate& before);

} // namespace kv
