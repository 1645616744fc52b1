#pragma once
// The reader of the Palm Desktop export files: datebook (.dba), address book (.aba), memo pad
// (.mpa) and to-do list (.tda). Files are only read, never written.
//
// A file is read strictly in sequence: the header, then its records one after another, every
// record a run of typed fields. All numbers are little-endian.
//
//   Byte      1 byte
//   Short     2 bytes, 0..65535
//   Long      4 bytes b0..b3, signed; b3 = 255 reads as 0, b3 = 128..254 is an overflow
//   CString   length byte L (255: a Short length follows), then the characters
//   Long field     type word (4) + Long
//   Boolean field  type word (4) + Long, true exactly for 1
//   String field   type word (4) + pad word (4) + CString
//
// Type and pad words are skipped unread. Characters are Windows-1252, the program's code page.
//
// Everything is parsed from memory through PalmReader, which never reads outside the bytes it
// is given: every count and length is compared with the bytes left before anything is
// allocated or looped over, and the first failure sticks. After a failure every read returns
// zero or the empty text and moves nothing, so a caller may read a whole record and test Ok()
// once at the end.
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

enum class PalmError {
    None,
    PastEnd,      // an item, a count or a length reaches past the end of the file
    Overflow,     // a Long with its top byte 128..254, a FieldCount above 32767, a phone label
                  // beyond 16 bits
    NoFields,     // a FieldCount of 0: the record count cannot be worked out
    WrongVersion, // the header's version tag is not that of the kind asked for
    OutOfRange,   // an address record's phone label or display phone outside its range
};

class PalmReader {
public:
    explicit PalmReader(std::string_view bytes) : bytes_(bytes) {}

    bool Ok() const { return error_ == PalmError::None; }
    PalmError Error() const { return error_; }
    // The offset of the next byte to read.
    std::size_t Position() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }

    // The next n bytes, or, when fewer are left, an empty view and PastEnd.
    std::string_view Take(std::size_t n);
    // Whether count items of at least minSize bytes each fit in the bytes left; PastEnd when
    // they do not. For counts read from the file, before anything is sized or looped by them.
    bool Fits(std::uint64_t count, std::size_t minSize);
    // Records the first failure; later ones are ignored.
    void Fail(PalmError error);

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
    PalmError error_ = PalmError::None;
};

enum class PalmFileKind { Datebook, Address, Memo, Todo };

// "DB10", "AB10", "MP10" or "TD10".
QString PalmVersionTag(PalmFileKind kind);
// The fewest bytes a record of the kind can take: every field present, every text empty.
std::size_t MinimumPalmRecordSize(PalmFileKind kind);

struct PalmCategoryEntry {
    std::int32_t Index = 0;
    std::int32_t Id = 0;
    std::int32_t DirtyFlag = 0;
    QString LongName;
    QString ShortName;
};

struct PalmFileHeader {
    QString VersionTag;
    QString FileName;
    QString TableText; // address book: the four custom field labels, separated by line feeds
    std::int32_t NextFreeCategoryId = 0;
    std::int32_t CategoryCount = 0;
    // File category c (1-based, as records name it) is Categories[c - 1].
    std::vector<PalmCategoryEntry> Categories;
    std::int32_t ResourceId = 0;
    std::int32_t FieldsPerRow = 0;
    std::int32_t RecordIdPos = 0;
    std::int32_t StatusPos = 0;
    std::int32_t PlacementPos = 0;
    std::int32_t FieldCount = 0; // 1..32767 in a usable header
    std::int32_t NumEntries = 0;
    // NumEntries / FieldCount, halves rounded to the even number.
    std::int32_t RecordCount = 0;
};

struct PalmMemoRecord {
    std::int32_t RecordId = 0;
    std::int32_t Status = 0;
    std::int32_t Position = 0;
    QString Text;
    bool Private = false;
    std::int32_t Category = 0; // 0: none
};

struct PalmTodoRecord {
    std::int32_t RecordId = 0;
    std::int32_t Status = 0;
    std::int32_t Position = 0;
    QString Description;
    std::int32_t DueDate = 0; // seconds since 1970-01-01; PalmNoDueDate or more: none
    bool Completed = false;
    std::int32_t Priority = 0; // 1 the highest
    bool Private = false;
    std::int32_t Category = 0;
    QString Note;
};
inline constexpr std::int32_t PalmNoDueDate = 1956520799;

struct PalmPhoneEntry {
    std::int16_t PhoneLabel = 0; // 0..7 whenever Phone is not empty
    QString Phone;
};

inline constexpr int PalmPhoneCount = 5;
inline constexpr int PalmPhoneLabelCount = 8;
inline constexpr int PalmCustomFieldCount = 4;

struct PalmAddressRecord {
    std::int32_t RecordId = 0;
    std::int32_t Status = 0;
    std::int32_t Position = 0;
    QString LastName;
    QString FirstName;
    QString Title;
    QString Company;
    std::array<PalmPhoneEntry, PalmPhoneCount> Phones;
    QString Address;
    QString City;
    QString State;
    QString Zip;
    QString Country;
    QString Note;
    bool Private = false;
    std::int32_t Category = 0;
    std::array<QString, PalmCustomFieldCount> Custom;
    std::int32_t DisplayPhone = 1; // 1..5: the phone entry shown in lists
};

struct PalmClassEntry {
    std::int32_t ClassVersion = 0;
    std::int32_t ClassNameLength = 0;
    QString ClassName;
};

// The brand data of a repeat; fields a brand does not carry stay 0.
struct PalmRepeatBrandData {
    std::int32_t DayIndex = 0;  // daily, weekly; monthly by weekday: 0 Sunday .. 6 Saturday
    std::uint8_t DayMask = 0;   // weekly: bit 0 Sunday .. bit 6 Saturday
    std::int32_t WeekIndex = 0; // monthly by weekday: 0 first .. 4 last
    std::int32_t DayNumber = 0; // monthly and yearly on a date
    std::int32_t Month = 0;     // yearly on a date
};

inline constexpr std::int32_t PalmRepeatClassFlag = 0xFFFF;
inline constexpr std::int32_t PalmNoEndDate = 1900000000;

struct PalmRepeatEvent {
    std::int32_t ExceptionCount = 0;
    std::int32_t LastExceptionDate = 0;       // 0 when there is none
    std::int32_t RepeatFlag = 0;              // 0: no repeat; the rest below is then 0
    std::optional<PalmClassEntry> ClassEntry; // present when RepeatFlag is 0xFFFF
    std::int32_t Brand = 0; // 1 daily, 2 weekly, 3 monthly by weekday, 4 monthly, 5 yearly
    std::int32_t Interval = 0;
    std::int32_t EndDate = 0; // seconds since 1970-01-01; PalmNoEndDate or more: no end
    std::int32_t FirstDayOfWeek = 0;
    PalmRepeatBrandData Data;
};

struct PalmDatebookRecord {
    std::int32_t RecordId = 0;
    std::int32_t Status = 0;
    std::int32_t Position = 0;
    std::int32_t StartTime = 0; // seconds since 1970-01-01 UTC
    std::int32_t EndTime = 0;
    QString Description;
    std::int32_t Duration = 0;
    QString Note;
    bool Untimed = false;
    bool Private = false;
    std::int32_t Category = 0;
    bool AlarmSet = false;
    std::int32_t AlarmAdvance = 0;
    std::int32_t AlarmAdvanceUnit = 0; // 0 minutes, 1 hours, 2 days
    PalmRepeatEvent Repeat;
};

// Primitive items.
std::int32_t ReadPalmLong(PalmReader& file);
std::int32_t ReadPalmShort(PalmReader& file);
QString ReadPalmCString(PalmReader& file);
QString ReadPalmChars(PalmReader& file, std::size_t count);
// Four bytes b1 b2 b3 b4 as the character of b4, that of b3, then b2 and b1 in decimal:
// 0 1 66 68 gives "DB10".
QString ReadPalmVersionTag(PalmReader& file);

// Typed fields.
std::int32_t ReadPalmLongField(PalmReader& file);
bool ReadPalmBoolField(PalmReader& file);
QString ReadPalmStringField(PalmReader& file);

PalmCategoryEntry ReadPalmCategoryEntry(PalmReader& file);
// Fails with Overflow for a label beyond 16 bits.
PalmPhoneEntry ReadPalmPhoneField(PalmReader& file);
PalmClassEntry ReadPalmClassEntry(PalmReader& file);
PalmRepeatBrandData ReadPalmRepeatBrandData(PalmReader& file, std::int32_t brand);
PalmRepeatEvent ReadPalmRepeatEvent(PalmReader& file);

// Records. The address reader also fails, with OutOfRange, for a phone label outside 0..7 on a
// phone that is not empty and for a display phone outside 1..5, so that its users can index
// by them.
PalmMemoRecord ReadPalmMemoRecord(PalmReader& file);
PalmTodoRecord ReadPalmTodoRecord(PalmReader& file);
PalmAddressRecord ReadPalmAddressRecord(PalmReader& file);
PalmDatebookRecord ReadPalmDatebookRecord(PalmReader& file);

// The header of a file of that kind, from the first byte: WrongVersion for another version
// tag (nothing after it is read), NoFields or Overflow for an unusable FieldCount, and PastEnd
// also when the bytes left cannot hold RecordCount records of the kind.
PalmFileHeader ReadPalmFileHeader(PalmReader& file, PalmFileKind kind);

// Signature checks, by the kind codes the imports ask with.
inline constexpr int PalmCheckDatebook = 1;
inline constexpr int PalmCheckAddress = 2;
inline constexpr int PalmCheckTodo = 6;
inline constexpr int PalmCheckMemo = 8;
// Results besides the kind codes: a binary address file, and one taken for the tab-delimited
// address export.
inline constexpr int PalmCheckAddressBinary = 3;
inline constexpr int PalmCheckAddressText = 4;
// Files shorter than this are refused before any signature is compared.
inline constexpr int PalmCheckLength = 30;

struct PalmSignatureCheck {
    int Result = 0;  // 0: refused
    int Message = 0; // the message that tells why, 0 for none
};

// The check of the first bytes of a file of fileSize bytes (head: its first PalmCheckLength
// bytes, or all of a shorter file).
PalmSignatureCheck CheckPalmSignature(std::string_view head, std::int64_t fileSize, int kind);
// The same on the file at path, which is only read.
PalmSignatureCheck CheckPalmSignature(const QString& path, int kind);

// Whether every number of the blank-separated decimal list equals the byte at the same
// position of bytes; a number past the end of bytes, or one that is not a byte value, does not.
bool MatchFileSignature(const QString& signature, std::string_view bytes);

} // namespace kv
