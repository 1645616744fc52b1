#pragma once
// One memo: the record in memory (MemoRecord), its encrypted payload (MemoPayload) and its row
// of table tt, with the procedures that create, decode, load, save, list and delete memos.
//
// The row: fSec 14, fEtx the payload bound to fPK, fT1 the subject as an owned text (owner and
// private flag with it), fG1 the category (0 Unfiled), AE 1 when added and Or 2 on every edit.
// The memo window writes no other column: a new row keeps the column defaults, an edited row
// what it held. The Palm memo import also writes fR5 (the Palm record number) and noise in fT2,
// fT3, fR1, fR3 and fR4.
//
// Database errors pass to the caller as DaoError; refusals come back as negative message
// numbers (NoteSave).
#include "notes/records/NoteRows.h"
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "records/FoldedAscii.h"
#include "storage/CodecResult.h"
#include "storage/RecordFields.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

// The payload layout of a memo, trailing blank included.
inline constexpr const char* MemoLayoutText =
    "0 owner 2 1 Private 1 2 DateCreated 25 3 DateLastModified 25 4 Subject 10 5 Memo 12 ";

namespace MemoField {
inline constexpr std::uint8_t Owner = 0;
inline constexpr std::uint8_t Private = 1;
inline constexpr std::uint8_t DateCreated = 2;
inline constexpr std::uint8_t DateLastModified = 3;
inline constexpr std::uint8_t Subject = 4;
inline constexpr std::uint8_t Memo = 5;
inline constexpr int Count = 6;
} // namespace MemoField

struct MemoRecord {
    std::int32_t Key = -1; // fPK; -1 while not stored
    // The user number of the memo's owner; nothing when the payload names none (a save then
    // makes the saving user the owner).
    std::optional<std::uint8_t> Owner;
    bool Private = false;
    QString Subject;
    QString Memo;
    QDateTime DateCreated;      // to the minute; ZeroDate() when the payload holds none
    QDateTime DateLastModified; // likewise
    std::int16_t Category = 0;  // fG1; 0 Unfiled

    friend bool operator==(const MemoRecord&, const MemoRecord&) = default;
};

// The payload's fields: packing, reading, wiping and copying a memo all follow this table.
inline constexpr auto MemoFields =
    Fields(Field{MemoField::Owner, TypeTag::Byte, &MemoRecord::Owner},
           Field{MemoField::Private, TypeTag::Boolean, &MemoRecord::Private},
           Field{MemoField::DateCreated, TypeTag::MinuteDate, &MemoRecord::DateCreated},
           Field{MemoField::DateLastModified, TypeTag::MinuteDate, &MemoRecord::DateLastModified},
           Field{MemoField::Subject, TypeTag::Text, &MemoRecord::Subject},
           Field{MemoField::Memo, TypeTag::Memo, &MemoRecord::Memo});

// The clear columns a memo is decoded with.
struct MemoColumns {
    std::int32_t Key = 0;      // fPK
    std::int16_t Category = 0; // fG1
};
MemoColumns ReadMemoColumns(const Recordset& row);

// A new memo of the owner, created and modified now, in the category the window's filter shows
// (the all-categories entry and other negative ids give Unfiled).
MemoRecord NewMemoDefaults(std::uint8_t owner, int categoryFilterId, const QDateTime& now);

// The payload: every field whose value is not an empty text, in field-number order (owner,
// private flag and both dates always). Fails with Overflow for a subject or text beyond the
// payload's text limit (MaxTextLength) or a date the minute count cannot hold.
CodecResult<ByteString> BuildMemoPayload(const MemoRecord& memo);

// The memo of a row from its clear columns and decrypted payload; nothing when the payload
// yields no field (empty, undecryptable, damaged).
std::optional<MemoRecord> DecodeMemo(const MemoColumns& columns, std::string_view payload);

// The memo as its list entry needs it: every field but the text, of which only the beginning its
// list text is made from (MemoListText gives the same for it as for the whole memo), and none
// when the memo has a subject. Nothing for exactly the payloads DecodeMemo gives nothing for.
std::optional<MemoRecord> DecodeListedMemo(const MemoColumns& columns, std::string_view payload);

// Decrypts and decodes the current row of a recordset over tt (fPK, fEtx and fG1 at least).
std::optional<MemoRecord> ReadMemo(const Recordset& row);

// Reads the row with that key into the memo; only Loaded changes it.
NoteLoad LoadMemo(Database& db, std::int32_t key, MemoRecord& memo);

// Writes the memo into its row, adding one when Key is -1 or names no row. An added row makes
// the saving user the owner and now the creation date; every save makes now the modification
// date. Key, Owner and the dates are updated after a write. Refused with -16, nothing written:
// a row of another section under the key, a subject or text longer than MaxTextLength. The
// payload keeps the whole subject, the list text (fT1) its first MaxOwnedTextLength characters.
NoteSave SaveMemo(Database& db, MemoRecord& memo, std::uint8_t savingUser, const QDateTime& now);

// Adds a memo of the Palm import as it stands (owner, dates and all): AE 1, fR5 the source
// record's number, noise in fT2, fT3, fR1, fR3 and fR4. Key is set after the write. Refusals as
// SaveMemo.
NoteSave AddImportedMemo(Database& db, MemoRecord& memo, std::int32_t sourceNumber);

// Deletes the memo row with that key (rows of other sections are left alone). The number of
// rows deleted. Saves, imports and deletes keep the record cache current.
std::int64_t DeleteMemo(Database& db, std::int32_t key);

// Deletes, in one transaction, the memos of every user, private ones included, of one category
// when given, as the memo list shows every user's; deleting all of them also deletes the memo
// categories of every user.
std::int64_t DeleteAllMemos(Database& db, std::optional<int> category);
// The number of memos DeleteAllMemos takes with the same category.
std::int64_t CountAllMemos(Database& db, std::optional<int> category);

// The text a memo is listed under: its subject; for an empty subject the first line of its
// text (at most 40 characters, trimmed); for a memo without either "< Memo >".
QString MemoListText(const MemoRecord& memo);

// A memo's place in its list: its list text (sharing the cached record's buffer) and key, and
// the text's first sixteen characters as two numbers where they are plain ASCII, so that most
// comparisons of a long list touch no text.
struct MemoListPlace {
    NameSortKey Sort;
    QString Text;
    std::int32_t Key = 0;
    bool WithoutSubject = false; // listed under MemoListText of its text
};
MemoListPlace MemoListPlaceOf(std::int32_t key, QString text, bool withoutSubject);
// Whether a comes before b in the memo list: by list text without regard to case; of texts equal
// so, the memos stored without subject first, then the higher key first. That is the order an
// item list sorted as it is filled gives, filled by key with the memos without subject last,
// each entry going before the entries of equal text already in it.
bool MemoListBefore(const MemoListPlace& a, const MemoListPlace& b);

// The list entries of the memos of a category (-1: all), read through the record cache
// (NoteStores.h), in the list's order (MemoListBefore). A private memo is left out while
// private records are hidden (Session().ShowPrivate), as is a row whose payload does not open.
// A memo stored with an empty subject is listed under MemoListText.
std::vector<NoteListEntry> ListMemos(Database& db, int categoryFilterId);

// The values of the memo dialog.
struct MemoEntry {
    QString Subject;
    QString Memo;
    bool Private = false;
    int Category = 0;
    friend bool operator==(const MemoEntry&, const MemoEntry&) = default;
};
MemoEntry EntryFromMemo(const MemoRecord& memo);
// Copies the dialog's values into the memo; Key, Owner and the dates stay.
void ApplyMemoEntry(const MemoEntry& entry, MemoRecord& memo);

} // namespace kv
