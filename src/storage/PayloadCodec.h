#pragma once
// Record payloads: typed, numbered fields packed one after the other into a byte string, which
// the field cipher then encrypts as a whole.
//
//   field   = number byte (0-254), TypeTag byte, value bytes
//   tagged  = TypeTag byte, value bytes (a single value of a column, "field number" 255)
//
// There is no header, count or end mark; writers join fields in ascending number order and
// leave out empty values. Text lengths are one byte (1-254) or 255 followed by 2 bytes; texts
// are cut to 65000 characters.
//
// Readers get every value as text in the fixed forms of storage/ValueConvert.h and convert it
// back with the parsers there (ParseGeneralNumber, ParseAmount, ParseGeneralDate,
// ValueToBoolean).
//
// The decoder keeps no state and shares no buffer: every function here may run on several
// threads at once. Malformed payloads never make it read outside the bytes it is given.
#include "platform/ByteString.h"
#include "storage/CodecResult.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kv {

namespace TypeTag {
constexpr std::uint8_t Boolean = 1;     // 1 byte, 1 or 0
constexpr std::uint8_t Byte = 2;        // 1 byte
constexpr std::uint8_t Integer = 3;     // 2-byte integer form
constexpr std::uint8_t Long = 4;        // 4-byte integer form
constexpr std::uint8_t Currency = 5;    // 8-byte currency form
constexpr std::uint8_t Single = 6;      // 4-byte float form
constexpr std::uint8_t Double = 7;      // 8-byte float form
constexpr std::uint8_t Date = 8;        // 8-byte float form of the OLE day number
constexpr std::uint8_t Text = 10;       // length bytes, then the text
constexpr std::uint8_t Memo = 12;       // as Text
constexpr std::uint8_t Time = 22;       // 4-byte float form of the time of day as a fraction
constexpr std::uint8_t MinuteDate = 25; // 4-byte integer form of DateToMinutes
} // namespace TypeTag

// The field number that makes PackField write a tagged value.
constexpr std::uint8_t TaggedValueNumber = 255;
// FindField's tags for a field that is not there and for a payload that cannot be read.
constexpr std::uint8_t FieldNotFoundTag = 10;
constexpr std::uint8_t UnreadablePayloadTag = 99;
// Texts longer than this are cut when packed.
constexpr int MaxTextLength = 65000;

// One field of a payload as FindField reports it.
struct FieldInfo {
    // The value as slot text; invalid (no value) when the payload was empty or one NUL byte.
    QVariant Value;
    // The field's TypeTag; FieldNotFoundTag when missing, UnreadablePayloadTag when unreadable,
    // 0 for an empty payload.
    std::uint8_t Tag = 0;
    // Count of value bytes (a text's length in characters, length bytes not counted).
    qint64 Length = 0;
    // Position of the field's number byte, counted from 1; 0 when not found.
    qint64 Position = 0;
};

// One field (or, with number 255, a tagged value). The empty string for a Null or empty value
// (false and 0 are values) and for a tag outside the table. Fails with InvalidArgument for a
// Byte outside 0-255, TypeMismatch for a value that cannot be converted to the tag's kind
// (tags 6 and 7 write such a value as 0), Overflow for a whole number of magnitude 2^31 or
// more, an amount or float too large for its form, or a minute count beyond 32 bits.
CodecResult<ByteString> PackField(const QVariant& value, std::uint8_t tag, std::uint8_t number);

// A whole payload: value i packed as field i under types[i], in ascending order, empty values
// left out. Fails with the first field's error (nothing of the fields before it is kept), and
// with InvalidArgument for more values than types or than field numbers.
CodecResult<ByteString> PackPayload(std::span<const QVariant> values,
                                    std::span<const std::uint8_t> types);

// Reads a payload into slots indexed by field number, each a QString in the fixed forms
// ("True"/"False" for Booleans). An empty `slotValues` has no bounds yet: it is grown to the
// highest field number read, slots in between holding no value (an invalid QVariant); it never
// shrinks. A non-empty `slotValues` keeps its size and every slot is first set to the empty text.
// In sequential mode the fields fill slots 0, 1, 2... whatever their numbers.
// Returns the number of slots, or 0: for the empty payload (slots untouched), a payload of one
// byte or starting with two blanks (the cipher's filler for an empty value), and for an
// unreadable payload (a field cut short, a number beyond a sized array, a value that cannot be
// converted), in which case the slots read before it keep their texts.
int UnpackRecord(std::vector<QVariant>& slotValues, std::string_view payload, bool sequential);

// One field of a payload as stored: its number, its TypeTag and its value bytes (a text's
// bytes without their length bytes). The view points into the payload it was split from.
struct PayloadFieldView {
    std::uint8_t Number = 0;
    std::uint8_t Tag = 0;
    std::string_view Value;
};
// Splits a payload into its fields, in stored order, without converting any value: for readers
// that take values by their bytes (numbers in their integer form, byte strings such as rules
// that must not pass through text). `fields` is emptied first. Returns the number of fields:
// 0 for the empty payload, a payload of one byte or starting with two blanks; -1 for an
// unreadable payload (a field cut short), in which case `fields` holds those read before it.
int SplitPayload(std::string_view payload, std::vector<PayloadFieldView>& fields);

// The slot text UnpackRecord gives a value of a field; nothing when its bytes hold no value of
// the form (which makes UnpackRecord's payload unreadable).
std::optional<QString> PayloadSlotText(std::uint8_t tag, std::string_view valueBytes);

// Finds one field. A Boolean reads "1" or "0" here; a tag outside the table reads as the empty
// text with length 0.
FieldInfo FindField(std::string_view payload, std::uint8_t number);

// The payload with one field rewritten under its own tag, or removed when the new value is
// empty; the fields around it are kept byte for byte. Fails with InvalidArgument when the
// field is missing or the payload unreadable, and with PackField's errors for the new value.
CodecResult<ByteString> ReplaceField(std::string_view payload, const QVariant& newValue,
                                     std::uint8_t number);

// A stored value as a typed QVariant: QString for texts, int for Booleans (0/1), Bytes and
// Longs, Currency, double for the float tags (the byte count, 4 or 8, decides the form),
// naive QDateTime for minute dates. No value (invalid QVariant) for empty bytes, an unknown
// tag, a Boolean byte other than 0 and 1, and bytes that do not hold a value of the form.
QVariant DecodeTypedValue(std::string_view valueBytes, std::uint8_t tag);
// The first byte is the tag, the rest the value bytes.
QVariant DecodeTaggedValue(std::string_view taggedValue);

// Whether a decrypted section record is private: field 1 reads "1" for the sections with a
// private flag (11, 12, 14-17, 20-22); diary entries (13) always are; others never.
bool IsPrivatePayload(std::string_view payload, int section);

// A stored flag is true when negative (true is kept as -1).
constexpr bool IsFlagTrue(qint32 flag)
{
    return flag < 0;
}

} // namespace kv
