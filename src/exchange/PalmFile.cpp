/*
 * Turns the bytes of a Palm desktop export into header and record structures, and tells from a
 * file's first bytes whether an import can take it. The header reader goes first: it checks the
 * version, reads the categories and works out the record count, leaving the reader at the first
 * record. The record readers then take their fields in file order from the same PalmReader. That
 * reader holds the position and the first error; after an error each read yields empty or zero
 * values, so results count only while Ok() holds.
 */
#include "exchange/PalmFile.h"

#include "exchange/ImportCommon.h"
#include "platform/ByteString.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <limits>

namespace kv {
namespace {

// Each record field opens with a type word, which the readers step over without comparing it to
// the expected type.
constexpr std::size_t kTypeWord = 4;
constexpr std::size_t kLongField = kTypeWord + 4;
constexpr std::size_t kBoolField = kLongField;
// Type word, four skipped bytes and a length byte of 0: an empty string field still takes 9 bytes.
constexpr std::size_t kEmptyStringField = kTypeWord + 4 + 1;
// Index, Id and DirtyFlag, then two empty CStrings.
constexpr std::size_t kMinimumCategoryEntry = 3 * 4 + 2;
// Type word, ExceptionCount and RepeatFlag 0.
constexpr std::size_t kMinimumRepeatField = kTypeWord + 2 + 2;
// As a length byte, 255 is a mark and not a length: the real length follows in two bytes. One byte
// alone therefore reaches 254 at most.
constexpr std::uint8_t kLongLengthMark = 255;

// The first 20 bytes of the newer format, which this reader does not read.
const char* const kVersion2Signature =
    "190 186 254 202 15 80 97 108 109 83 71 32 68 97 116 97 98 97 115 101";

// The cast matters where char is signed: there byte 200 would otherwise come out as -56 and spoil
// comparisons and shifts.
std::uint8_t ByteAt(std::string_view bytes, std::size_t i)
{
    return static_cast<std::uint8_t>(bytes[i]);
}

// Halves go to the even number.
std::int32_t RoundedQuotient(std::int32_t numerator, std::int32_t denominator)
{
    // 7 / 2 gives quotient 3 and twice the rest 2, a half on an odd quotient, so 4; 5 / 2 is a
    // half on the even 2 and stays 2. The denominator must not be 0.
    const std::int32_t quotient = numerator / denominator;
    const std::int32_t twiceRest = 2 * (numerator % denominator);
    if (twiceRest > denominator || (twiceRest == denominator && quotient % 2 != 0))
        return quotient + 1;
    return quotient;
}

const char* SignatureOf(int kind)
{
    // These are the four bytes ReadPalmVersionTag reads back to front: 0 1 66 68 becomes "DB10". A
    // signature and its tag in PalmVersionTag have to change together.
    switch (kind) {
    case PalmCheckDatebook:
        return "0 1 66 68";
    case PalmCheckAddress:
        return "0 1 66 65";
    case PalmCheckTodo:
        return "0 1 68 84";
    case PalmCheckMemo:
        return "0 1 80 77";
    default:
        return nullptr;
    }
}

constexpr int kFileNotFoundMessage = 134;
constexpr int kTruncatedMessage = 221;
constexpr int kVersion2Message = 220;

} // namespace

// All or nothing: when fewer than n bytes remain, the position stays put and the reader fails. An
// empty view also comes from n = 0, so callers that take emptiness for failure ask for at least
// one byte.
std::string_view PalmReader::Take(std::size_t n)
{
    if (!Ok())
        return {};
    if (n > Remaining()) {
        Fail(PalmError::PastEnd);
        return {};
    }
    const std::string_view taken = bytes_.substr(pos_, n);
    pos_ += n;
    return taken;
}

// Tests whether count items of at least minSize bytes can still follow, without moving the
// position. With 10 bytes left and a size of 4, a count of 2 passes and 3 fails the reader. Called
// before a count from the file is used to reserve or loop.
bool PalmReader::Fits(std::uint64_t count, std::size_t minSize)
{
    if (!Ok())
        return false;
    // Division rather than multiplication, so that no product can wrap.
    if (minSize != 0 && count > Remaining() / minSize) {
        Fail(PalmError::PastEnd);
        return false;
    }
    return true;
}

// The first error stays, since later ones may only follow from the zeros read after it.
void PalmReader::Fail(PalmError error)
{
    if (error_ == PalmError::None)
        error_ = error;
}

QString PalmVersionTag(PalmFileKind kind)
{
    switch (kind) {
    case PalmFileKind::Datebook:
        return QStringLiteral("DB10");
    case PalmFileKind::Address:
        return QStringLiteral("AB10");
    case PalmFileKind::Memo:
        return QStringLiteral("MP10");
    case PalmFileKind::Todo:
        return QStringLiteral("TD10");
    }
    return QString();
}

// The size of a record whose texts are all empty, used to refuse impossible record counts. A memo
// needs four longs, one string and one bool: 4 * 8 + 9 + 8 = 49 bytes. The sums must match the
// fields the record readers take; too large a sum would refuse good files.
std::size_t MinimumPalmRecordSize(PalmFileKind kind)
{
    switch (kind) {
    case PalmFileKind::Memo:
        return 4 * kLongField + kEmptyStringField + kBoolField;
    case PalmFileKind::Todo:
        return 6 * kLongField + 2 * kBoolField + 2 * kEmptyStringField;
    case PalmFileKind::Address:
        return 3 * kLongField + 4 * kEmptyStringField +
               PalmPhoneCount * (kLongField + kEmptyStringField) + 6 * kEmptyStringField +
               kBoolField + kLongField + PalmCustomFieldCount * kEmptyStringField + kLongField;
    case PalmFileKind::Datebook:
        return 9 * kLongField + 2 * kEmptyStringField + 3 * kBoolField + kMinimumRepeatField;
    }
    return 1;
}

// Four bytes, lowest first: 16 39 0 0 is 16 + 39 * 256 = 10000. The result is never negative,
// which the casts to unsigned counts elsewhere rely on. A 0 may also mean failure, so only Ok()
// tells them apart.
std::int32_t ReadPalmLong(PalmReader& file)
{
    const std::string_view b = file.Take(4);
    if (b.empty())
        return 0;
    const std::uint8_t top = ByteAt(b, 3);
    // As a signed number this would lie between -16777216 and -1; it reads as 0 without an error,
    // so -1 becomes 0.
    if (top == 255)
        return 0;
    // Top bytes 128 to 254 do not fit a non-negative 32-bit value and end the reading.
    if (top >= 128) {
        file.Fail(PalmError::Overflow);
        return 0;
    }
    return static_cast<std::int32_t>(ByteAt(b, 0) | (ByteAt(b, 1) << 8) | (ByteAt(b, 2) << 16) |
                                     (static_cast<std::uint32_t>(top) << 24));
}

// Unsigned, 0 to 65535: bytes 44 1 give 300. Callers needing a 16-bit signed value check the upper
// limit themselves.
std::int32_t ReadPalmShort(PalmReader& file)
{
    const std::string_view b = file.Take(2);
    if (b.empty())
        return 0;
    return ByteAt(b, 0) | (ByteAt(b, 1) << 8);
}

QString ReadPalmChars(PalmReader& file, std::size_t count)
{
    if (count == 0 || !file.Fits(count, 1))
        return QString();
    return BytesToText(file.Take(count));
}

QString ReadPalmCString(PalmReader& file)
{
    const std::string_view lengthByte = file.Take(1);
    if (lengthByte.empty())
        return QString();
    std::size_t length = ByteAt(lengthByte, 0);
    // A text of 300 bytes starts with 255 44 1. If the two length bytes are missing, the length
    // becomes 0 and the reader has failed.
    if (length == kLongLengthMark)
        length = static_cast<std::size_t>(ReadPalmShort(file));
    return ReadPalmChars(file, length);
}

QString ReadPalmVersionTag(PalmReader& file)
{
    const std::string_view b = file.Take(4);
    if (b.empty())
        return QString();
    QString tag;
    // The letters are stored last and reversed, the digits before them, so the bytes are picked
    // from the end.
    tag += QChar(ByteToChar(ByteAt(b, 3)));
    tag += QChar(ByteToChar(ByteAt(b, 2)));
    tag += QString::number(ByteAt(b, 1));
    tag += QString::number(ByteAt(b, 0));
    return tag;
}

std::int32_t ReadPalmLongField(PalmReader& file)
{
    file.Take(kTypeWord);
    return ReadPalmLong(file);
}

bool ReadPalmBoolField(PalmReader& file)
{
    // Only 1 counts as true; any other number, and the 0 of a failed read, is false.
    return ReadPalmLongField(file) == 1;
}

QString ReadPalmStringField(PalmReader& file)
{
    // Skips the type word and the four bytes after it; the text's own length prefix comes next and
    // alone decides how much is read.
    file.Take(kTypeWord + 4);
    return ReadPalmCString(file);
}

PalmCategoryEntry ReadPalmCategoryEntry(PalmReader& file)
{
    PalmCategoryEntry entry;
    entry.Index = ReadPalmLong(file);
    entry.Id = ReadPalmLong(file);
    entry.DirtyFlag = ReadPalmLong(file);
    entry.LongName = ReadPalmCString(file);
    entry.ShortName = ReadPalmCString(file);
    return entry;
}

PalmPhoneEntry ReadPalmPhoneField(PalmReader& file)
{
    PalmPhoneEntry entry;
    const std::int32_t label = ReadPalmLongField(file);
    // Checked before narrowing, as 65537 would otherwise turn into label 1. After the failure the
    // phone text below reads as empty.
    if (label > std::numeric_limits<std::int16_t>::max())
        file.Fail(PalmError::Overflow);
    else
        entry.PhoneLabel = static_cast<std::int16_t>(label);
    entry.Phone = ReadPalmStringField(file);
    return entry;
}

// As in the other record readers, the order of the statements is the file's layout. Type words are
// not compared, so a swapped or dropped line would go unnoticed and shift or mix up the values
// after it.
PalmMemoRecord ReadPalmMemoRecord(PalmReader& file)
{
    PalmMemoRecord r;
    r.RecordId = ReadPalmLongField(file);
    r.Status = ReadPalmLongField(file);
    r.Position = ReadPalmLongField(file);
    r.Text = ReadPalmStringField(file);
    r.Private = ReadPalmBoolField(file);
    r.Category = ReadPalmLongField(file);
    return r;
}

PalmTodoRecord ReadPalmTodoRecord(PalmReader& file)
{
    PalmTodoRecord r;
    r.RecordId = ReadPalmLongField(file);
    r.Status = ReadPalmLongField(file);
    r.Position = ReadPalmLongField(file);
    r.Description = ReadPalmStringField(file);
    r.DueDate = ReadPalmLongField(file);
    r.Completed = ReadPalmBoolField(file);
    r.Priority = ReadPalmLongField(file);
    r.Private = ReadPalmBoolField(file);
    r.Category = ReadPalmLongField(file);
    r.Note = ReadPalmStringField(file);
    return r;
}

PalmAddressRecord ReadPalmAddressRecord(PalmReader& file)
{
    PalmAddressRecord r;
    r.RecordId = ReadPalmLongField(file);
    r.Status = ReadPalmLongField(file);
    r.Position = ReadPalmLongField(file);
    r.LastName = ReadPalmStringField(file);
    r.FirstName = ReadPalmStringField(file);
    r.Title = ReadPalmStringField(file);
    r.Company = ReadPalmStringField(file);
    for (PalmPhoneEntry& phone : r.Phones)
        phone = ReadPalmPhoneField(file);
    r.Address = ReadPalmStringField(file);
    r.City = ReadPalmStringField(file);
    r.State = ReadPalmStringField(file);
    r.Zip = ReadPalmStringField(file);
    r.Country = ReadPalmStringField(file);
    r.Note = ReadPalmStringField(file);
    r.Private = ReadPalmBoolField(file);
    r.Category = ReadPalmLongField(file);
    for (QString& custom : r.Custom)
        custom = ReadPalmStringField(file);
    r.DisplayPhone = ReadPalmLongField(file);
    if (!file.Ok())
        return r;
    // Labels matter only for phones that have a number; an empty one may carry any label that fits
    // 16 bits.
    for (const PalmPhoneEntry& phone : r.Phones)
        if (!phone.Phone.isEmpty() &&
            (phone.PhoneLabel < 0 || phone.PhoneLabel >= PalmPhoneLabelCount))
            file.Fail(PalmError::OutOfRange);
    // Counted from 1, so it needs 1 subtracted before it can index Phones.
    if (r.DisplayPhone < 1 || r.DisplayPhone > PalmPhoneCount)
        file.Fail(PalmError::OutOfRange);
    return r;
}

PalmClassEntry ReadPalmClassEntry(PalmReader& file)
{
    PalmClassEntry entry;
    entry.ClassVersion = ReadPalmShort(file);
    entry.ClassNameLength = ReadPalmShort(file);
    // The name has no length prefix of its own; its length is the word just read.
    entry.ClassName = ReadPalmChars(file, static_cast<std::size_t>(entry.ClassNameLength));
    return entry;
}

PalmRepeatBrandData ReadPalmRepeatBrandData(PalmReader& file, std::int32_t brand)
{
    PalmRepeatBrandData data;
    // The brand decides how many bytes follow: 4, 5, 8, 4 and 8 for brands 1 to 5. A wrong size
    // here would misplace every later record. For another brand nothing is read and the defaults
    // stay.
    switch (brand) {
    case 1:
        data.DayIndex = ReadPalmLong(file);
        break;
    case 2: {
        data.DayIndex = ReadPalmLong(file);
        const std::string_view mask = file.Take(1);
        if (!mask.empty())
            data.DayMask = ByteAt(mask, 0);
        break;
    }
    case 3:
        data.DayIndex = ReadPalmLong(file);
        data.WeekIndex = ReadPalmLong(file);
        break;
    case 4:
        data.DayNumber = ReadPalmLong(file);
        break;
    case 5:
        data.DayNumber = ReadPalmLong(file);
        data.Month = ReadPalmLong(file);
        break;
    default:
        break;
    }
    return data;
}

PalmRepeatEvent ReadPalmRepeatEvent(PalmReader& file)
{
    PalmRepeatEvent event;
    file.Take(kTypeWord);
    event.ExceptionCount = ReadPalmShort(file);
    if (!file.Fits(static_cast<std::uint64_t>(event.ExceptionCount), 4))
        return event;
    // Every date must be read to reach the repeat flag, but each overwrites the one before, so
    // only the last is kept.
    for (std::int32_t i = 0; i < event.ExceptionCount && file.Ok(); ++i)
        event.LastExceptionDate = ReadPalmLong(file);
    event.RepeatFlag = ReadPalmShort(file);
    // The class entry is present only with this flag value; any other flag except 0 goes straight
    // on to the brand.
    if (event.RepeatFlag == PalmRepeatClassFlag)
        event.ClassEntry = ReadPalmClassEntry(file);
    // With flag 0 the field ends here, and the next bytes already belong to the following record.
    if (event.RepeatFlag != 0) {
        event.Brand = ReadPalmLong(file);
        event.Interval = ReadPalmLong(file);
        event.EndDate = ReadPalmLong(file);
        event.FirstDayOfWeek = ReadPalmLong(file);
        event.Data = ReadPalmRepeatBrandData(file, event.Brand);
    }
    return event;
}

PalmDatebookRecord ReadPalmDatebookRecord(PalmReader& file)
{
    PalmDatebookRecord r;
    r.RecordId = ReadPalmLongField(file);
    r.Status = ReadPalmLongField(file);
    r.Position = ReadPalmLongField(file);
    r.StartTime = ReadPalmLongField(file);
    r.EndTime = ReadPalmLongField(file);
    r.Description = ReadPalmStringField(file);
    r.Duration = ReadPalmLongField(file);
    r.Note = ReadPalmStringField(file);
    r.Untimed = ReadPalmBoolField(file);
    r.Private = ReadPalmBoolField(file);
    r.Category = ReadPalmLongField(file);
    r.AlarmSet = ReadPalmBoolField(file);
    r.AlarmAdvance = ReadPalmLongField(file);
    r.AlarmAdvanceUnit = ReadPalmLongField(file);
    r.Repeat = ReadPalmRepeatEvent(file);
    return r;
}

PalmFileHeader ReadPalmFileHeader(PalmReader& file, PalmFileKind kind)
{
    PalmFileHeader h;
    h.VersionTag = ReadPalmVersionTag(file);
    if (!file.Ok())
        return h;
    // Stops before anything else is read, because the layout below holds only for the expected
    // kind.
    if (h.VersionTag != PalmVersionTag(kind)) {
        file.Fail(PalmError::WrongVersion);
        return h;
    }
    h.FileName = ReadPalmCString(file);
    h.TableText = ReadPalmCString(file);
    h.NextFreeCategoryId = ReadPalmLong(file);
    h.CategoryCount = ReadPalmLong(file);
    // The check precedes reserve, so a damaged count cannot ask for memory the file could never
    // fill. A count of 0 just leaves the list empty.
    if (h.CategoryCount > 0 &&
        file.Fits(static_cast<std::uint64_t>(h.CategoryCount), kMinimumCategoryEntry)) {
        h.Categories.reserve(static_cast<std::size_t>(h.CategoryCount));
        for (std::int32_t i = 0; i < h.CategoryCount && file.Ok(); ++i)
            h.Categories.push_back(ReadPalmCategoryEntry(file));
    }
    h.ResourceId = ReadPalmLong(file);
    h.FieldsPerRow = ReadPalmLong(file);
    h.RecordIdPos = ReadPalmLong(file);
    h.StatusPos = ReadPalmLong(file);
    h.PlacementPos = ReadPalmLong(file);
    h.FieldCount = ReadPalmShort(file);
    if (!file.Ok())
        return h;
    if (h.FieldCount > std::numeric_limits<std::int16_t>::max()) {
        file.Fail(PalmError::Overflow);
        return h;
    }
    // The schema words are read over, not kept.
    if (!file.Fits(static_cast<std::uint64_t>(h.FieldCount), 2))
        return h;
    file.Take(2 * static_cast<std::size_t>(h.FieldCount));
    h.NumEntries = ReadPalmLong(file);
    if (!file.Ok())
        return h;
    // Guards the division below.
    if (h.FieldCount == 0) {
        file.Fail(PalmError::NoFields);
        return h;
    }
    // NumEntries counts single fields over all records: 45 entries at 15 fields per row make 3
    // records.
    h.RecordCount = RoundedQuotient(h.NumEntries, h.FieldCount);
    // The result is not needed here: a count too large for the remaining bytes leaves its error in
    // the reader.
    file.Fits(static_cast<std::uint64_t>(h.RecordCount), MinimumPalmRecordSize(kind));
    return h;
}

// Compares decimal numbers separated by single blanks with the leading bytes; bytes beyond the
// signature are ignored. An empty signature, a number outside 0 to 255 or too few bytes is no
// match.
bool MatchFileSignature(const QString& signature, std::string_view bytes)
{
    const QStringList numbers = signature.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        bool ok = false;
        const int value = numbers[i].toInt(&ok);
        if (!ok || value < 0 || value > 255 || static_cast<std::size_t>(i) >= bytes.size())
            return false;
        if (ByteAt(bytes, static_cast<std::size_t>(i)) != value)
            return false;
    }
    return true;
}

PalmSignatureCheck CheckPalmSignature(std::string_view head, std::int64_t fileSize, int kind)
{
    if (fileSize < PalmCheckLength || head.size() < static_cast<std::size_t>(PalmCheckLength))
        return {0, kTruncatedMessage};
    // Tested before the kind, so that a newer file gets its own message, and an address file in
    // that format is not taken for text.
    if (MatchFileSignature(QLatin1String(kVersion2Signature), head))
        return {0, kVersion2Message};
    const char* signature = SignatureOf(kind);
    if (!signature)
        return {};
    const bool match = MatchFileSignature(QLatin1String(signature), head);
    // An address file without the binary signature is not refused but reported as text.
    if (kind == PalmCheckAddress)
        return {match ? PalmCheckAddressBinary : PalmCheckAddressText, 0};
    if (match)
        return {kind, 0};
    return {0, UnrecognizedFileMessage};
}

PalmSignatureCheck CheckPalmSignature(const QString& path, int kind)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return {0, kFileNotFoundMessage};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {0, kFileNotFoundMessage};
    // Only the head is read; a failed or short read gives fewer bytes and ends in the truncated
    // message.
    const QByteArray head = file.read(PalmCheckLength);
    return CheckPalmSignature(
        std::string_view(head.constData(), static_cast<std::size_t>(head.size())), file.size(),
        kind);
}

} // namespace kv
