#pragma once
// What the memo, task and confidential records share: their section codes, the list entry, the
// outcome of a load and of a save, the zero date, and the row operations that are the same for
// the three (deleting one row of a section, deleting the rows of one owner, reading an owner).
//
// Every statement binds its values. Database errors pass to the caller as DaoError.
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "records/RecordLoad.h"
#include "records/RecordMessages.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr int MemoSectionCode = 14;
inline constexpr int TaskSectionCode = 15;
inline constexpr int ConfidentialSectionCode = 16;

// One entry of a section's list: the text it shows and the record id behind it.
struct NoteListEntry {
    std::int32_t Key = 0;
    QString Text;
    friend bool operator==(const NoteListEntry&, const NoteListEntry&) = default;
};

using NoteLoad = RecordLoad;

struct NoteSave {
    // 0, or a negative message number with nothing written: -16 for a row of another section or
    // a value that cannot be stored, -34 when nothing can be encrypted (no key material).
    int Message = 0;
    bool Added = false; // a row was added (the key named none); false after an edit
    bool ok() const { return Message == 0; }
};

// The date system's zero date, 1899-12-30 00:00: a memo date its payload does not hold, and the
// completion date of a task whose completion was cleared from the list.
QDateTime ZeroDate();

// The date and time to the minute, as a payload keeps it.
QDateTime ToWholeMinute(const QDateTime& date);

// The owner byte of a section row: from its decrypted list text (fT1) when that opens, else
// from field 0 of its decrypted payload; nothing when neither tells.
std::optional<std::uint8_t> RowOwner(std::int32_t key, std::string_view listText,
                                     std::string_view payload);

// A row of tt opened for a save: found by its key (a key of -1 never looks, as it may be the id
// of another row) and put in edit with AE Or 2, or, when the key names no row, a new row added
// with AE Or 1. Message is -16, with nothing begun, when the key names a row of another section.
struct RowForSave {
    Recordset Row;
    bool Added = false;
    std::int32_t Key = 0; // the row's fPK, readable at once for an added row
    int Message = 0;
};
RowForSave OpenRowForSave(Database& db, int section, std::int32_t key);

// Readings of payload slots (the fixed texts of UnpackRecord).
std::optional<std::uint8_t> OwnerFromSlot(const QVariant& slot); // a whole number 0 to 255
bool FlagFromSlot(const QVariant& slot);                         // "True"; false when missing
QDateTime DateFromSlot(const QVariant& slot);                    // ZeroDate() when no date
// The slot's text, leaving the slot empty so that the text is the buffer's only holder.
QString TakeSlotText(QVariant& slot);

// Deletes the row with that key when it belongs to the section; a key that names no row of the
// section deletes nothing. The number of rows deleted.
std::int64_t DeleteSectionRow(Database& db, int section, std::int32_t key);

// Deletes, in one transaction, the rows of the section (of one category, fG1, when given) that
// the owner owns, or of every owner when none is named, and with DeleteCatalogue also the
// category lists of the section (fSec 10, fSub the section) of the user UserId, or of every user
// when no owner is named. Rows whose owner cannot be read stay unless no owner is named. Only
// rows with the flag column fF3 set when CompletedOnly. The number of section rows deleted.
struct OwnerRowsFilter {
    std::optional<std::uint8_t> OwnerNumber;
    std::int32_t UserId = 0;
    std::optional<int> Category;
    bool CompletedOnly = false;
    bool DeleteCatalogue = false;
    // Told each deleted row's key, inside the transaction (a record cache's write guard).
    std::function<void(std::int32_t key)> Deleted;
};
std::int64_t DeleteOwnerRows(Database& db, int section, const OwnerRowsFilter& filter);
// The number of section rows DeleteOwnerRows would delete with the same filter.
std::int64_t CountOwnerRows(Database& db, int section, const OwnerRowsFilter& filter);

} // namespace kv
