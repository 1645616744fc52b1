#pragma once
// One appointment, single or recurring: the record in memory (AppointmentRecord), its payload
// of eleven fields and its row of table tt, with the functions that every writer and reader of
// appointment rows goes through: the editor, the calendar window, the birthday rows of the
// address book and the calendar imports.
//
// The row (fSec 12):
//   fEtx  the payload, encrypted bound to fPK
//   fSub  kind code with noise: 0-147 single; 148 + 4 x (month - 1) + 0..3 for a yearly series
//         (the month of the rule's byte 3); 196-255 any other series
//   fR1   alarm lead in minutes when the alarm is on, else 0
//   fR2   recurring: last day of the series from DayColumnBaseDate, or, without end, a
//         far-future filler beyond CalendarMaxDate (NoEndDateNoise); single: today's day number
//   fR3   5-minute slot of the first start from MinuteBaseDate (floor division)
//   fR4   recurring: first day of the series from SeriesStartBaseDate; single: today's
//   ft1   the first start as a tagged Long, encrypted bound to fPK
//   ft2   the first start's minute of the day \ 6 as a tagged Byte (0-239), encrypted likewise
//   fT3   the rule's first 7 bytes (single: 7 random bytes), encrypted likewise
//   AE    1 when added, OR 2 on every edit; fG1 0
// The first start is the record's start for a single appointment; for a series, the appointment
// date of the editor's recurrence settings at the occurrences' time of day.
//
// Every statement binds its values, and those that find a row by key also require fSec 12, so
// that a key of another section's row is never read, changed or deleted here. Random values
// of the columns come from the key-grade generator. Database errors pass to the caller as
// DaoError.
#include "platform/ByteString.h"
#include "platform/Dao.h"
#include "storage/CodecResult.h"
#include "storage/RecordFields.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr int CalendarSectionCode = 12;

// The payload layout, trailing blank included.
inline constexpr const char* AppointmentLayoutText =
    "0 Owner 2 1 Private 1 2 ctlAppoStart 4 3 ctlAppoEnd 4 4 ctlAllday 2 5 ctlAlarmYN 2 "
    "6 ctlAlarmDelay 4 7 ctlRedoString 10 8 ctlSubject 10 9 ctlLocation 10 10 ctlNotes 12 ";

namespace AppointmentField {
inline constexpr std::uint8_t Owner = 0;
inline constexpr std::uint8_t Private = 1;
inline constexpr std::uint8_t Start = 2;
inline constexpr std::uint8_t End = 3;
inline constexpr std::uint8_t AllDay = 4;
inline constexpr std::uint8_t Alarm = 5;
inline constexpr std::uint8_t AlarmDelay = 6;
inline constexpr std::uint8_t RedoString = 7;
inline constexpr std::uint8_t Subject = 8;
inline constexpr std::uint8_t Location = 9;
inline constexpr std::uint8_t Notes = 10;
inline constexpr int Count = 11;
} // namespace AppointmentField

// The three layout arrays, indexed by field number.
struct AppointmentLayout {
    std::vector<QString> FieldNames;
    std::vector<std::uint8_t> Types;
    std::vector<QVariant> Values;
};
// Fills the arrays from AppointmentLayoutText.
bool DefineAppointmentLayout(AppointmentLayout& layout);

// Kind codes of fSub.
namespace AppointmentKindCode {
inline constexpr int SingleLast = 147;
inline constexpr int YearlyFirst = 148;
inline constexpr int OtherFirst = 196;
} // namespace AppointmentKindCode
// The only boundary readers test: 148 and above is a series.
constexpr bool IsRecurringKindCode(int code)
{
    return code >= AppointmentKindCode::YearlyFirst;
}

// The series end that the recurrence settings put in for "no end date": before
// CalendarMaxDate, so that the end picker can show it; an end on or after it counts as none.
inline const QDate NoEndBaseDate{2076, 1, 1};
// fR2 of a series without end: a random day number from DayColumnBaseDate between that of
// CalendarMaxDate and 32767, so that the series is read for every window the calendar can show.
std::int32_t NoEndDateNoise();

// Bits of AppointmentRecord::NumberFields.
inline constexpr std::uint8_t AllNumberFields = 0x7F;

struct AppointmentRecord {
    std::int32_t Key = -1; // fPK; -1 while not stored
    std::uint8_t Owner = 0;
    bool Private = false;
    std::int32_t Start = 0;  // minute counts; for a series the time of day and the length of
    std::int32_t End = 0;    // every occurrence
    std::uint8_t AllDay = 0; // 1 all-day
    std::uint8_t Alarm = 0;  // 1 alarm on (stored and shown as a mark only)
    std::int32_t AlarmDelay = 0;
    ByteString RedoString; // empty for a single appointment
    QString Subject;
    QString Location;
    QString Notes;
    // Which of the number fields 0 to 6 the payload holds (bit n for field n). A record read
    // from a row keeps the fields it had; a writer that leaves some out (the birthday rows have
    // no alarm fields) clears their bits. Texts are stored when not empty.
    std::uint8_t NumberFields = AllNumberFields;

    bool IsAllDay() const { return AllDay == 1; }
    bool HasAlarm() const { return Alarm == 1; }
    bool IsRecurring() const { return !RedoString.empty(); }

    friend bool operator==(const AppointmentRecord&, const AppointmentRecord&) = default;
};

// A number field of an appointment: a value its tag cannot hold leaves the field out.
template <class I> struct AppointmentNumberValue : WholeFieldValue<I> {
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            I v)
    {
        (void)WholeFieldValue<I>::Append(out, number, tag, v);
        return std::nullopt;
    }
};
template <class I> using AppointmentNumber = Field<AppointmentRecord, I, AppointmentNumberValue<I>>;

// The payload's fields: packing, wiping and copying an appointment follow this table; the number
// fields are written when NumberFields names them.
inline constexpr auto AppointmentFields = Fields(
    AppointmentNumber<std::uint8_t>{AppointmentField::Owner, TypeTag::Byte,
                                    &AppointmentRecord::Owner},
    Field{AppointmentField::Private, TypeTag::Boolean, &AppointmentRecord::Private},
    AppointmentNumber<std::int32_t>{AppointmentField::Start, TypeTag::Long,
                                    &AppointmentRecord::Start},
    AppointmentNumber<std::int32_t>{AppointmentField::End, TypeTag::Long, &AppointmentRecord::End},
    AppointmentNumber<std::uint8_t>{AppointmentField::AllDay, TypeTag::Byte,
                                    &AppointmentRecord::AllDay},
    AppointmentNumber<std::uint8_t>{AppointmentField::Alarm, TypeTag::Byte,
                                    &AppointmentRecord::Alarm},
    AppointmentNumber<std::int32_t>{AppointmentField::AlarmDelay, TypeTag::Long,
                                    &AppointmentRecord::AlarmDelay},
    Field{AppointmentField::RedoString, TypeTag::Text, &AppointmentRecord::RedoString},
    Field{AppointmentField::Subject, TypeTag::Text, &AppointmentRecord::Subject},
    Field{AppointmentField::Location, TypeTag::Text, &AppointmentRecord::Location},
    Field{AppointmentField::Notes, TypeTag::Memo, &AppointmentRecord::Notes});

// Overwrites the texts and the rule in place (where this copy owns them) and clears every field.
void WipeAppointment(AppointmentRecord& record);
// A copy whose texts own their buffers, so that wiping either side reaches only its own.
AppointmentRecord DetachedCopy(const AppointmentRecord& record);

// The clear columns of a row that readers select on.
struct AppointmentColumns {
    std::int32_t Key = 0;       // fPK
    std::uint8_t KindCode = 0;  // fSub
    std::int32_t AlarmLead = 0; // fR1
    std::int32_t LastDay = 0;   // fR2
    std::int32_t StartSlot = 0; // fR3
    std::int32_t FirstDay = 0;  // fR4

    bool IsRecurring() const { return IsRecurringKindCode(KindCode); }
};

// The payload: number fields 0 to 6 whose bit is set, then the texts that are not empty, in
// field-number order.
ByteString BuildAppointmentPayload(const AppointmentRecord& record);
// The record of a decrypted payload; Key comes from the columns. Nothing when the payload
// yields no field, cannot be read, lacks the start or the end, or holds a value of the wrong
// kind. Stands alone (no database, no key), for every reader and for the record cache.
std::optional<AppointmentRecord> DecodeAppointment(const AppointmentColumns& columns,
                                                   std::string_view payload);
// Decrypts a row's fEtx bound to its key and decodes it; the plaintext is wiped.
std::optional<AppointmentRecord> DecryptAppointment(const AppointmentColumns& columns,
                                                    std::string_view cipher);

// The column values of a row, for writers that build rows themselves (tests, measurements).
// Every random part is drawn anew at each call.
struct AppointmentColumnValues {
    std::uint8_t KindCode = 0;
    std::int32_t AlarmLead = 0;
    std::int32_t LastDay = 0;
    std::int32_t StartSlot = 0;
    std::int32_t FirstDay = 0;
};
// Nothing for a record whose rule is not one the expansion reads (CheckRedoString).
std::optional<AppointmentColumnValues>
AppointmentColumnsFor(const AppointmentRecord& record, std::int32_t firstStart, const QDate& today);

// Columns that the imports keep besides the record; each is written only when given.
struct AppointmentSource {
    std::optional<std::int32_t> RecordNumber; // fR5: the source record's number
    std::optional<QDateTime> Created;         // fD1
    std::optional<QDateTime> Modified;        // fD2
    std::optional<ByteString> EntryId;        // fT4, as it is
    // fR2 in place of the one the rule gives: the address book's yearly rows keep the rule's
    // own last day there even though the rule has no end.
    std::optional<std::int32_t> LastDayColumn;
};

inline constexpr int UnstorableAppointmentMessage = 101; // a rule no reader could expand

// Writes the record into its row: a record with Key -1, or whose key names no calendar row,
// gets a new row; otherwise the row of that key is edited. firstStart is the record's first
// start (ft1, ft2, fR3). Sets Key to the row's fPK. Returns 0, or a negative message number
// with nothing written: -34 (NoValidKeyMessage) when nothing can be encrypted, -101 for a
// RedoString that is not empty and not a valid rule.
int SaveAppointment(Database& db, AppointmentRecord& record, std::int32_t firstStart,
                    const AppointmentSource& source = {});
// The same with the record's own start as its first start (single appointments).
int SaveAppointment(Database& db, AppointmentRecord& record);

enum class AppointmentLoad {
    Loaded,     // the record holds the row
    NotFound,   // no calendar row has the key
    Unreadable, // the payload does not decrypt for the key or cannot be read
};
// Reads the calendar row of a key; only Loaded changes the record (and the columns, when given).
AppointmentLoad LoadAppointment(Database& db, std::int32_t key, AppointmentRecord& record,
                                AppointmentColumns* columns = nullptr);
// Reads the current row of a recordset that holds fPK, fSub, fR1 to fR4 and fEtx.
AppointmentColumns ReadAppointmentColumns(const Recordset& row);

// Whether the key names a calendar row with a recurring kind code.
bool IsRecurringAppointment(Database& db, std::int32_t key);

// Deletes the calendar row of a key; false when there was none.
bool DeleteAppointment(Database& db, std::int32_t key);

enum class AppointmentChange {
    Changed,
    NotFound,     // no calendar row has the key: nothing written
    Unreadable,   // its payload does not decrypt or cannot be read: nothing written
    NotRecurring, // a series change of a row without a valid rule: nothing written
    NothingLeft,  // the series would end before its first day: nothing written, the caller
                  // deletes the row
};

// A box moved or resized in the calendar window. The end always changes; with a new start
// (a move) the start and the first-start columns ft1, ft2 and fR3 follow it. AE gains 2 and a
// non-numeric fG1 becomes 0.
AppointmentChange UpdateAppointmentTimes(Database& db, std::int32_t key,
                                         std::optional<std::int32_t> newStart, std::int32_t newEnd);
// A box resized at its lower edge. The occurrence that starts at occurrenceStart ends at newEnd
// now; the record keeps its start and takes the occurrence's new length, so that every
// occurrence of a series keeps its own day. For a single appointment the occurrence is the
// record and its end becomes newEnd. AE gains 2 and a non-numeric fG1 becomes 0.
AppointmentChange ResizeOccurrence(Database& db, std::int32_t key, std::int32_t occurrenceStart,
                                   std::int32_t newEnd);
// Leaves out one occurrence of a series: its day (from MinuteBaseDate) joins the excluded days.
AppointmentChange ExcludeOccurrence(Database& db, std::int32_t key, std::int32_t day);
// Ends a series on the day before the given occurrence day: the rule's last day and fR2 take
// it, and a series without end becomes one that ends on that date. NothingLeft when the series
// begins after that day.
AppointmentChange EndSeriesBefore(Database& db, std::int32_t key, std::int32_t day);

} // namespace kv
