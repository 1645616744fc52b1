#pragma once
// The diary: one plain text per day and user. Each entry is one row of tt:
//   fSec  13
//   fR3   the day as a 16-bit day number from MinuteBaseDate (0 for a day too far from it)
//   fEtx  the payload "0 Owner 2 1 Date 25 2 Memo 12", encrypted bound to fPK; a day whose text
//         was emptied keeps its row with an empty payload (no field at all)
//   fT2, fT3, fR1, fR2, fR4  random filler; fT1 stays Null, so the duplicate clean-up at opening
//         never takes a diary row
//   AE    1 when added, Or 2 on every edit
// Rows are never deleted. The entries are read through the record cache (DiaryCache), a week at
// a time, and only the current user's own entries are shown: the week's rows of every user are
// read, and the owner test is made after decryption.
//
// Every statement binds its values. Database errors pass to the caller as DaoError.
#include "platform/Dao.h"
#include "records/RecordStore.h"
#include "storage/RecordFields.h"

#include <QDate>
#include <QString>
#include <array>
#include <cstdint>
#include <string_view>

namespace kv {

inline constexpr int DiarySectionCode = 13;

// The payload layout, trailing blank included.
inline constexpr const char* DiaryLayoutText = "0 Owner 2 1 Date 25 2 Memo 12 ";

namespace DiaryField {
inline constexpr std::uint8_t Owner = 0;
inline constexpr std::uint8_t Date = 1;
inline constexpr std::uint8_t Memo = 2;
inline constexpr int Count = 3;
} // namespace DiaryField

// One entry as its payload holds it.
struct DiaryEntry {
    std::int32_t Key = -1; // fPK
    // The author's user number; an empty Owner field reads as 0, one that is not a user number
    // as -1 (nobody's).
    int Owner = 0;
    QDate Date; // invalid when the payload holds no date
    QString Text;

    friend bool operator==(const DiaryEntry&, const DiaryEntry&) = default;
};

// How a diary payload keeps its author: an empty field reads as 0, one that is no user number as
// -1 (nobody's).
struct DiaryOwnerValue : WholeFieldValue<int> {
    static bool FromText(const QString& text, int& v);
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, int& v);
};
// The day, at midnight; a day beyond the minute count's range keeps no date rather than no entry.
struct DiaryDayValue : FieldValue<QDate> {
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            const QDate& v);
};

// The payload's fields: packing, reading, wiping and copying an entry all follow this table.
inline constexpr auto DiaryFields = Fields(
    Field<DiaryEntry, int, DiaryOwnerValue>{DiaryField::Owner, TypeTag::Byte, &DiaryEntry::Owner},
    Field<DiaryEntry, QDate, DiaryDayValue>{DiaryField::Date, TypeTag::MinuteDate,
                                            &DiaryEntry::Date},
    Field{DiaryField::Memo, TypeTag::Memo, &DiaryEntry::Text});

// The payload of a day's text: empty for an empty text, else Owner, Date (midnight) and Memo in
// that order.
ByteString BuildDiaryPayload(std::uint8_t owner, const QDate& day, const QString& text);
// The entry of a decrypted payload; nothing when the payload yields no field (empty, the
// cipher's blank filler, damaged).
std::optional<DiaryEntry> DecodeDiaryEntry(std::int32_t key, std::string_view payload);

// Overwrites the text and clears the entry.
void WipeDiaryEntry(DiaryEntry& entry);

// The diary's rows in the record cache: the day number (fR3) in the clear, scoped by a range of
// day numbers. Registered with the cache at its first use.
using DiaryStore = RecordStore<DiaryEntry>;
DiaryStore& DiaryCache();

// The first day of the week holding the day, weeks beginning on firstWeekday (Sunday-based, 0
// the locale's first day): the user's first day of the week, as the calendar's weeks begin.
QDate DiaryWeekStart(const QDate& day, int firstWeekday);

// One day of a loaded week: the key of the row shown (-1 when the day has none yet) and its text.
struct DiaryDay {
    std::int32_t Key = -1;
    QString Text;
};
struct DiaryWeek {
    QDate FirstDay;
    std::array<DiaryDay, 7> Days;
};

// The owner's entries of the week that holds the day (weeks beginning on firstWeekday, as for
// DiaryWeekStart), index 0 its first day. Rows of other users, rows with an empty payload, rows
// that do not open and rows whose date lies outside the week are left out. Of two rows of one
// day the later in the database's row order (fPK) wins.
DiaryWeek LoadDiaryWeek(Database& db, const QDate& day, std::uint8_t owner, int firstWeekday);

struct DiarySave {
    // 0, or with nothing written: -34 (NoValidKeyMessage) when nothing can be encrypted, -49
    // (InvalidDateMessage) for a day that is not valid or lies outside CalendarMinDate to
    // CalendarMaxDate.
    int Message = 0;
    std::int32_t Key = -1; // the row written
    bool Added = false;
};

// Stores the owner's text for the day. The row of key is edited when it is a diary row whose
// payload is the owner's or empty; otherwise (key -1, a key of no such row) a row is added. An
// empty text stores an empty payload. Sets DataChanged.
DiarySave SaveDiaryEntry(Database& db, std::int32_t key, std::uint8_t owner, const QDate& day,
                         const QString& text);

} // namespace kv
