#pragma once
// One confidential record: the record in memory (ConfidentialRecord), its encrypted payload
// (ConfidentialPayload) and its row of table tt, with listing a kind, reading, writing and
// deleting one record. The meaning of the five fields comes from the kind (ConfidentialKinds.h).
//
// The row: fSec 16, fG1 the kind (written when the row is added, never changed), fT1 field 1 as
// an owned text, fEtx the payload, AE 1 when added and Or 2 on every edit; fT2, fT3 and fR1 to
// fR4 column noise new at every save.
//
// The record holds passwords and PINs: WipeConfidential overwrites its texts, and decrypted
// payloads are overwritten before their memory is given back.
//
// Database errors pass to the caller as DaoError; refusals come back as negative message
// numbers (NoteSave).
#include "notes/records/ConfidentialKinds.h"
#include "notes/records/NoteRows.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "storage/CodecResult.h"
#include "storage/RecordFields.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

// The payload layout of a confidential record, trailing blank included.
inline constexpr const char* ConfidentialLayoutText =
    "0 Owner 2 1 Private 1 2 n0 10 3 n1 10 4 n2 10 5 n3 10 6 n4 10 7 notes 12 "
    "8 DateLastModified 25 ";

namespace ConfidentialField {
inline constexpr std::uint8_t Owner = 0;
inline constexpr std::uint8_t Private = 1;
inline constexpr std::uint8_t FirstText = 2; // n0 to n4 are fields 2 to 6
inline constexpr std::uint8_t Notes = 7;
inline constexpr std::uint8_t DateLastModified = 8;
inline constexpr int Count = 9;
} // namespace ConfidentialField

struct ConfidentialRecord {
    std::int32_t Key = -1; // fPK; -1 while not stored
    // The user who created the record; nothing when the payload names none (a save then makes
    // the saving user the owner).
    std::optional<std::uint8_t> Owner;
    bool Private = false;
    std::array<QString, ConfidentialFieldCount> Fields; // n0 (the title) to n4
    QString Notes;
    QDateTime DateLastModified; // to the minute; ZeroDate() when the payload holds none
    std::int16_t Kind = 0;      // fG1, 1 to 16

    friend bool operator==(const ConfidentialRecord&, const ConfidentialRecord&) = default;
};

// The payload's fields: packing, reading, wiping and copying a record all follow this table.
inline constexpr auto ConfidentialFields =
    Fields(Field{ConfidentialField::Owner, TypeTag::Byte, &ConfidentialRecord::Owner},
           Field{ConfidentialField::Private, TypeTag::Boolean, &ConfidentialRecord::Private},
           ElementField{2, TypeTag::Text, &ConfidentialRecord::Fields, 0},
           ElementField{3, TypeTag::Text, &ConfidentialRecord::Fields, 1},
           ElementField{4, TypeTag::Text, &ConfidentialRecord::Fields, 2},
           ElementField{5, TypeTag::Text, &ConfidentialRecord::Fields, 3},
           ElementField{6, TypeTag::Text, &ConfidentialRecord::Fields, 4},
           Field{ConfidentialField::Notes, TypeTag::Memo, &ConfidentialRecord::Notes},
           Field{ConfidentialField::DateLastModified, TypeTag::MinuteDate,
                 &ConfidentialRecord::DateLastModified});

// Overwrites the record's texts in place and clears every field.
void WipeConfidential(ConfidentialRecord& record);

// The clear columns a confidential record is decoded with.
struct ConfidentialColumns {
    std::int32_t Key = 0;  // fPK
    std::int16_t Kind = 0; // fG1
};
ConfidentialColumns ReadConfidentialColumns(const Recordset& row);

// A new record of the kind: owned by the user, private (new records start private), empty.
ConfidentialRecord NewConfidentialRecord(int kind, std::uint8_t owner);

// The payload: owner, private flag and modification date always, the texts when not empty.
// Fails with Overflow for a text beyond the payload's text limit.
CodecResult<ByteString> BuildConfidentialPayload(const ConfidentialRecord& record);

// The record of a row from its clear columns and decrypted payload; nothing when the payload
// yields no field.
std::optional<ConfidentialRecord> DecodeConfidential(const ConfidentialColumns& columns,
                                                     std::string_view payload);

// Decrypts and decodes the current row of a recordset over tt (fPK, fEtx and fG1 at least).
std::optional<ConfidentialRecord> ReadConfidential(const Recordset& row);

// Reads the row with that key into the record; only Loaded changes it (the old texts are wiped).
NoteLoad LoadConfidential(Database& db, std::int32_t key, ConfidentialRecord& record);

// Writes the record into its row. When Key is -1 or names no row (deleted meanwhile), a row of
// the record's Kind is added; an existing row keeps its kind. Every save makes now the
// modification date. Key, Owner and the date are updated after a write. Refused with -16,
// nothing written: a row of another section under the key, a kind outside 1 to 16 for a new
// row, a field or text longer than MaxTextLength. The payload keeps the whole title, the list
// text (fT1) its first MaxOwnedTextLength characters.
NoteSave SaveConfidential(Database& db, ConfidentialRecord& record, std::uint8_t savingUser,
                          const QDateTime& now);

// Deletes the confidential row with that key (rows of other sections are left alone). The
// number of rows deleted.
std::int64_t DeleteConfidential(Database& db, std::int32_t key);

// The list entries (title, record id) of the kind's records, in the order the rows come. While
// private records are hidden (Session().ShowPrivate) the payloads are opened and private
// records are left out, as are rows of which neither the payload nor the title opens.
std::vector<NoteListEntry> ListConfidential(Database& db, int kind);

// The values of the confidential dialog.
struct ConfidentialEntry {
    std::array<QString, ConfidentialFieldCount> Fields;
    QString Notes;
    bool Private = false;
    friend bool operator==(const ConfidentialEntry&, const ConfidentialEntry&) = default;
};
ConfidentialEntry EntryFromConfidential(const ConfidentialRecord& record);
// Copies the dialog's values into the record (the old texts are wiped); Key, Owner, Kind and
// the date stay.
void ApplyConfidentialEntry(const ConfidentialEntry& entry, ConfidentialRecord& record);
void WipeConfidentialEntry(ConfidentialEntry& entry);

} // namespace kv
