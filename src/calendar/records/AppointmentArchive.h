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
// (an archive file that is no database, locked, read-only or full) rolls both files back to what
// they were, byte for byte. The two files commit one after the other, so an end of the program
// between the commits leaves rows in both. A row the archive file holds already under its key,
// every column the same, is such a row: it counts as archived and leaves the database. One that
// differs there is neither copied nor deleted: it stays in the database, and the outcome names it.
#include "platform/Dao.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kv {

struct ArchiveRequest {
    std::optional<QDate> Before; // the cut-off day C (kept); nothing: every appointment
    QString ArchivePath;         // where the removed rows are copied first; empty: not copied
};

struct ArchiveOutcome {
    std::int64_t Copied = 0;
    std::int64_t Deleted = 0;
    // Rows the archive file held already, every column the same: not copied again, deleted.
    std::int64_t AlreadyArchived = 0;
    // Rows the archive file holds under the same key with other values: kept in the database.
    std::vector<std::int32_t> KeptDiffering;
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

// What a question or a message names of the appointment with the key: its subject ("***" for a
// private one while private records are hidden) and its start, in the user's short format; only
// the start when the subject is empty; the empty text when the row cannot be read.
QString AppointmentNameText(Database& db, std::int32_t key);

// The index bounds of a cut-off day: series whose last day lies below LastDayBelow, single
// appointments whose start slot is at most StartSlotAtMost.
struct ArchiveBounds {
    std::int32_t LastDayBelow = 0;
    std::int32_t StartSlotAtMost = 0;
};
ArchiveBounds ArchiveBoundsOf(const QDate& before);

} // namespace kv
