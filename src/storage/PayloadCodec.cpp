/*
 * Packs values into tagged bytes and reads such bytes back as texts or typed values. PackField
 * builds one field and PackPayload joins several. In the other direction ReadRawField finds where
 * a value starts and ends, and UnpackRecord, SplitPayload and Locate step on from that end, so one
 * wrong size would shift the reading of all later fields. SlotText converts the bytes found, while
 * DecodeTypedValue takes value bytes that are already cut out. ReplaceField joins both directions:
 * it locates a field, packs the new value under the stored tag and splices it in.
 */
#include "storage/PayloadCodec.h"

#include "platform/DateTime.h"
#include "storage/Encodings.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <cmath>

namespace kv {
namespace {

// First length byte that announces a 2-byte length. A text of exactly 255 bytes needs the long
// form too, because a single byte 255 would be read as this mark.
constexpr unsigned char kLongLength = 255;

// The cast matters where char is signed: byte 0xFF would otherwise turn into -1 and spoil lengths
// and comparisons. The index is not checked here.
unsigned char ByteAt(std::string_view bytes, std::size_t i)
{
    return static_cast<unsigned char>(bytes[i]);
}

// Value bytes of the tags with a fixed size; -1 for the texts, 0 for unknown tags, which
// carry no value bytes.
int FixedValueSize(std::uint8_t tag)
{
    // These sizes must agree with what PackField writes for each tag, since ReadRawField steps
    // over a value by them alone.
    switch (tag) {
    case TypeTag::Boolean:
    case TypeTag::Byte:
        return 1;
    case TypeTag::Integer:
        return 2;
    case TypeTag::Long:
    case TypeTag::Single:
    case TypeTag::Time:
    case TypeTag::MinuteDate:
        return 4;
    case TypeTag::Currency:
    case TypeTag::Double:
    case TypeTag::Date:
        return 8;
    case TypeTag::Text:
    case TypeTag::Memo:
        return -1;
    default:
        // A field with such a tag ends right after its tag byte, and the next byte is taken as a
        // new field number.
        return 0;
    }
}

// Holds offsets into the payload, not copies. valueStart lies behind a text's length bytes, and
// end() is the next field's number byte; after ValueCut it points past the payload.
struct RawField {
    std::uint8_t number = 0;
    std::uint8_t tag = 0;
    std::size_t valueStart = 0;
    std::size_t valueLength = 0;
    std::size_t end() const { return valueStart + valueLength; }
};

enum class ReadState {
    Whole,
    HeaderCut, // the tag byte or a text's length bytes lie past the end
    ValueCut,  // the value runs past the end
};

// Reads the field whose number byte is at `pos` (< payload.size()).
ReadState ReadRawField(std::string_view payload, std::size_t pos, RawField& field)
{
    const std::size_t size = payload.size();
    field.number = ByteAt(payload, pos);
    // The number is stored before this test, but the tag and the offsets are not yet set when the
    // header is cut. As pos is below size, the subtraction cannot wrap.
    if (size - pos < 2)
        return ReadState::HeaderCut;
    field.tag = ByteAt(payload, pos + 1);
    std::size_t cursor = pos + 2;
    const int fixed = FixedValueSize(field.tag);
    if (fixed >= 0) {
        field.valueLength = static_cast<std::size_t>(fixed);
    } else {
        if (cursor >= size)
            return ReadState::HeaderCut;
        field.valueLength = ByteAt(payload, cursor++);
        if (field.valueLength == kLongLength) {
            if (size - cursor < 2)
                return ReadState::HeaderCut;
            // Low byte first: the length bytes 255, 44, 1 give 44 + 1 * 256 = 300.
            field.valueLength = ByteAt(payload, cursor) | (ByteAt(payload, cursor + 1) << 8);
            cursor += 2;
        }
    }
    field.valueStart = cursor;
    // Compares with the bytes that remain. The field is already filled in at this point, so Locate
    // can still tell by its number whether the cut value is the one it seeks.
    if (field.valueLength > size - cursor)
        return ReadState::ValueCut;
    return ReadState::Whole;
}

// The slot text of a value; nothing when the bytes do not hold a value of the form.
std::optional<QString> SlotText(std::uint8_t tag, std::string_view bytes, bool booleanDigits)
{
    // Boolean and Byte read the first byte without a test, so the bytes must have the tag's full
    // size, which a Whole result of ReadRawField ensures.
    switch (tag) {
    case TypeTag::Boolean: {
        const bool value = ByteAt(bytes, 0) != 0;
        // FindField asks for digits, which IsPrivatePayload compares with "1"; UnpackRecord and
        // PayloadSlotText ask for the words.
        if (booleanDigits)
            return value ? QStringLiteral("1") : QStringLiteral("0");
        return BooleanText(value);
    }
    case TypeTag::Byte:
        return QString::number(ByteAt(bytes, 0));
    case TypeTag::Integer:
    case TypeTag::Long: {
        const auto value = StringToLong(bytes);
        if (!value)
            return std::nullopt;
        return QString::number(value.value());
    }
    case TypeTag::Currency:
        return CurrencyToText(StringToCurrency(bytes));
    case TypeTag::Single:
    case TypeTag::Double:
    case TypeTag::Date:
    case TypeTag::Time: {
        auto text = BytesToFloat(bytes);
        if (!text)
            return std::nullopt;
        return std::move(text).value();
    }
    case TypeTag::MinuteDate: {
        const auto minutes = StringToLong(bytes);
        if (!minutes)
            return std::nullopt;
        const auto date = MinutesToDate(minutes.value());
        if (!date)
            return std::nullopt;
        return FormatGeneralDate(date.value());
    }
    case TypeTag::Text:
    case TypeTag::Memo:
        return BytesToText(bytes);
    default:
        return QStringLiteral("");
    }
}

enum class Lookup { Empty, Found, NotFound, Unreadable };

// Walks the fields from the start and stops at the first one with the number, so a later duplicate
// is not seen. `found` and `at` are written only for Found.
Lookup Locate(std::string_view payload, std::uint8_t number, RawField& found, std::size_t& at)
{
    if (payload.empty() || (payload.size() == 1 && payload[0] == '\0'))
        return Lookup::Empty;
    std::size_t pos = 0;
    while (pos < payload.size()) {
        RawField field;
        const ReadState state = ReadRawField(payload, pos, field);
        if (state == ReadState::HeaderCut)
            return Lookup::Unreadable;
        if (field.number == number) {
            if (state == ReadState::ValueCut)
                return Lookup::Unreadable;
            found = field;
            at = pos;
            return Lookup::Found;
        }
        // A cut value claims all the bytes that are left, so no further field can follow and the
        // number counts as missing. Only a cut value of the field sought makes the payload
        // unreadable.
        if (state == ReadState::ValueCut)
            return Lookup::NotFound;
        pos = field.end();
    }
    return Lookup::NotFound;
}

// The value is an empty text, not an invalid QVariant, which sets these results apart from the one
// for an empty payload. Length and Position stay 0.
FieldInfo NotFoundInfo(std::uint8_t tag)
{
    FieldInfo info;
    info.Value = QStringLiteral("");
    info.Tag = tag;
    return info;
}

// A value as an OLE day number: dates and date texts by their date, otherwise as a number.
std::optional<double> DayNumber(const QVariant& value)
{
    if (const auto date = ValueToDate(value))
        return ToOleDate(*date);
    return ValueToNumber(value);
}

} // namespace

CodecResult<ByteString> PackField(const QVariant& value, std::uint8_t tag, std::uint8_t number)
{
    if (IsEmptyValue(value))
        return ByteString();

    ByteString valueBytes;
    switch (tag) {
    case TypeTag::Text:
    case TypeTag::Memo: {
        QString text = ValueText(value);
        // The cut keeps the length within the two length bytes, which reach 65535, as long as each
        // character gives one byte.
        if (text.size() > MaxTextLength)
            text.truncate(MaxTextLength);
        ByteString bytes = TextToBytes(text);
        // A cut text is a copy of its own; the whole one is the caller's.
        WipeString(text);
        const std::size_t length = bytes.size();
        // Room for the longest length form and the text, so that appending does not move the text
        // and leave a copy in a released buffer.
        valueBytes.reserve(length + 3);
        // 254 bytes get the single length byte 254; 255 bytes get 255, 255, 0.
        if (length < kLongLength) {
            valueBytes.push_back(static_cast<char>(length));
        } else {
            valueBytes.push_back(static_cast<char>(kLongLength));
            valueBytes.push_back(static_cast<char>(length & 0xFF));
            valueBytes.push_back(static_cast<char>(length >> 8));
        }
        valueBytes += bytes;
        WipeString(bytes);
        break;
    }
    case TypeTag::Boolean: {
        const auto flag = ValueToBoolean(value);
        if (!flag)
            return CodecError::TypeMismatch;
        valueBytes.push_back(*flag ? 1 : 0);
        break;
    }
    case TypeTag::Byte: {
        const auto numberValue = ValueToNumber(value);
        if (!numberValue)
            return CodecError::TypeMismatch;
        // In the default rounding mode halves go to the even neighbour: 2.5 becomes 2, and 255.5
        // becomes 256 and is refused. The negated range test below also refuses NaN, for which
        // both comparisons are false.
        const double rounded = std::nearbyint(*numberValue);
        if (!(rounded >= 0.0 && rounded <= 255.0))
            return CodecError::InvalidArgument;
        valueBytes.push_back(static_cast<char>(static_cast<unsigned char>(rounded)));
        break;
    }
    case TypeTag::Integer:
    case TypeTag::Long: {
        auto bytes = NumberToBytes(value, tag == TypeTag::Integer ? 2 : 4);
        if (!bytes)
            return bytes.error();
        valueBytes = std::move(bytes).value();
        break;
    }
    case TypeTag::Currency: {
        const auto amount = ValueToCurrency(value);
        if (!amount)
            return amount.error();
        valueBytes = CurrencyToBytes(amount.value());
        break;
    }
    case TypeTag::Single:
    case TypeTag::Double: {
        auto bytes =
            FloatToBytes(ValueToNumber(value).value_or(0.0), tag == TypeTag::Single ? 32 : 64);
        if (!bytes)
            return bytes.error();
        valueBytes = std::move(bytes).value();
        break;
    }
    case TypeTag::Date: {
        const auto day = DayNumber(value);
        if (!day)
            return CodecError::TypeMismatch;
        auto bytes = FloatToBytes(*day, 64);
        if (!bytes)
            return bytes.error();
        valueBytes = std::move(bytes).value();
        break;
    }
    case TypeTag::Time: {
        const auto day = DayNumber(value);
        if (!day)
            return CodecError::TypeMismatch;
        // The fraction counts forward from midnight on either side of day 0.
        const double fraction = std::fabs(*day - std::trunc(*day));
        // Only the time of day is kept: day 45000.75 gives 0.75 and day -1.25 gives 0.25, narrowed
        // to float for the four bytes of this tag.
        auto bytes = FloatToBytes(static_cast<float>(fraction), 32);
        if (!bytes)
            return bytes.error();
        valueBytes = std::move(bytes).value();
        break;
    }
    case TypeTag::MinuteDate: {
        const auto minutes = DateToMinutes(value);
        if (!minutes)
            return minutes.error();
        auto bytes = NumberToBytes(minutes.value(), 4);
        if (!bytes)
            return bytes.error();
        valueBytes = std::move(bytes).value();
        break;
    }
    default:
        return ByteString();
    }

    ByteString field;
    field.reserve(valueBytes.size() + 2);
    // Byte value 7 as field 3 becomes 3, 2, 7. With number 255 it becomes 2, 7, the form
    // DecodeTaggedValue reads.
    if (number != TaggedValueNumber)
        field.push_back(static_cast<char>(number));
    field.push_back(static_cast<char>(tag));
    field += valueBytes;
    WipeString(valueBytes);
    return field;
}

CodecResult<ByteString> PackPayload(std::span<const QVariant> values,
                                    std::span<const std::uint8_t> types)
{
    // 255 values are still accepted, as they take the numbers 0 to 254; the cast in the loop
    // therefore never yields the number reserved for tagged values.
    if (values.size() > types.size() || values.size() > TaggedValueNumber)
        return CodecError::InvalidArgument;
    // The fields are packed first and joined once into a payload of their whole size: a payload
    // grown field by field would give back its smaller buffers with the fields so far in them.
    std::vector<ByteString> fields;
    // With room for all fields the vector never reallocates, so no field bytes stay behind in a
    // released block that wipeFields cannot reach.
    fields.reserve(values.size());
    const auto wipeFields = [&fields] {
        for (ByteString& field : fields)
            WipeString(field);
    };
    std::size_t size = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The number follows the position even where an empty value is left out: A, empty, C come
        // out as fields 0 and 2.
        auto field = PackField(values[i], types[i], static_cast<std::uint8_t>(i));
        if (!field) {
            wipeFields();
            return field.error();
        }
        fields.push_back(std::move(field).value());
        size += fields.back().size();
    }
    ByteString payload;
    payload.reserve(size);
    for (const ByteString& field : fields)
        payload += field;
    wipeFields();
    return payload;
}

int UnpackRecord(std::vector<QVariant>& slotValues, std::string_view payload, bool sequential)
{
    if (payload.empty())
        return 0;
    // Remembered before the loop, because growing the vector there makes it non-empty as well.
    const bool sized = !slotValues.empty();
    if (sized) {
        const QVariant empty(QStringLiteral(""));
        for (QVariant& slot : slotValues)
            slot = empty;
    }
    // One byte, or the blanks the field cipher writes for an empty value: no fields.
    if (payload.size() == 1 || (payload[0] == ' ' && payload[1] == ' '))
        return 0;

    std::size_t pos = 0;
    std::size_t nextSlot = 0;
    while (pos < payload.size()) {
        RawField field;
        if (ReadRawField(payload, pos, field) != ReadState::Whole)
            return 0;
        auto text = SlotText(field.tag, payload.substr(field.valueStart, field.valueLength), false);
        if (!text)
            return 0;
        const std::size_t slot = sequential ? nextSlot++ : field.number;
        if (slot >= slotValues.size()) {
            if (sized)
                return 0;
            // If field 5 comes first, the vector grows to 6 slots and slots 0 to 4 stay invalid
            // until a field fills them.
            slotValues.resize(slot + 1);
        }
        // Outside sequential mode a repeated number keeps its last text, whereas FindField reports
        // the first.
        slotValues[slot] = std::move(*text);
        pos = field.end();
    }
    // Counts slots, not fields read: a vector sized to 4 gives 4 even if the payload held one
    // field.
    return static_cast<int>(slotValues.size());
}

int SplitPayload(std::string_view payload, std::vector<PayloadFieldView>& fields)
{
    fields.clear();
    if (payload.size() <= 1 || (payload[0] == ' ' && payload[1] == ' '))
        return 0;
    std::size_t pos = 0;
    while (pos < payload.size()) {
        RawField field;
        // Only the framing is tested, so a value that UnpackRecord could not convert is still
        // delivered.
        if (ReadRawField(payload, pos, field) != ReadState::Whole)
            return -1;
        fields.push_back(
            {field.number, field.tag, payload.substr(field.valueStart, field.valueLength)});
        pos = field.end();
    }
    return static_cast<int>(fields.size());
}

std::optional<QString> PayloadSlotText(std::uint8_t tag, std::string_view valueBytes)
{
    return SlotText(tag, valueBytes, false);
}

FieldInfo FindField(std::string_view payload, std::uint8_t number)
{
    RawField field;
    std::size_t at = 0;
    switch (Locate(payload, number, field, at)) {
    case Lookup::Empty:
        return FieldInfo{};
    case Lookup::NotFound:
        // This tag equals TypeTag::Text, so Position tells a missing field (0) from a stored text
        // (1 or more).
        return NotFoundInfo(FieldNotFoundTag);
    case Lookup::Unreadable:
        return NotFoundInfo(UnreadablePayloadTag);
    case Lookup::Found:
        break;
    }
    auto text = SlotText(field.tag, payload.substr(field.valueStart, field.valueLength), true);
    if (!text)
        return NotFoundInfo(UnreadablePayloadTag);
    FieldInfo info;
    info.Value = std::move(*text);
    info.Tag = field.tag;
    info.Length = static_cast<qint64>(field.valueLength);
    info.Position = static_cast<qint64>(at) + 1;
    return info;
}

CodecResult<ByteString> ReplaceField(std::string_view payload, const QVariant& newValue,
                                     std::uint8_t number)
{
    // Number 255 would write a tagged value, without its number byte, into the payload.
    if (number == TaggedValueNumber)
        return CodecError::InvalidArgument;
    RawField field;
    std::size_t at = 0;
    // An empty payload is refused here too, so this method cannot add a field, only change or
    // remove one.
    if (Locate(payload, number, field, at) != Lookup::Found)
        return CodecError::InvalidArgument;
    auto replacement = PackField(newValue, field.tag, number);
    if (!replacement)
        return replacement.error();
    // In 0, 2, 7, 1, 2, 9 field 1 starts at offset 3 and ends at 6: the first three bytes are kept
    // and the new field follows them.
    ByteString result;
    result.reserve(payload.size() + replacement.value().size());
    result.append(payload.substr(0, at));
    result += replacement.value();
    result.append(payload.substr(field.end()));
    return result;
}

QVariant DecodeTypedValue(std::string_view valueBytes, std::uint8_t tag)
{
    if (valueBytes.empty())
        return QVariant();
    switch (tag) {
    case TypeTag::Text:
    case TypeTag::Memo:
        return BytesToText(valueBytes);
    case TypeTag::Boolean: {
        const unsigned char byte = ByteAt(valueBytes, 0);
        // Stricter than SlotText, which takes every byte other than 0 as true.
        if (byte > 1)
            return QVariant();
        return int(byte);
    }
    case TypeTag::Byte:
        return int(ByteAt(valueBytes, 0));
    case TypeTag::Integer:
    case TypeTag::Long: {
        const auto value = StringToLong(valueBytes);
        return value ? QVariant(int(value.value())) : QVariant();
    }
    case TypeTag::Currency:
        return QVariant::fromValue(StringToCurrency(valueBytes));
    case TypeTag::Single:
    case TypeTag::Double:
    case TypeTag::Date:
    case TypeTag::Time: {
        const auto value = TextToFloat(valueBytes);
        return value ? QVariant(value.value()) : QVariant();
    }
    case TypeTag::MinuteDate: {
        const auto minutes = StringToLong(valueBytes);
        if (!minutes)
            return QVariant();
        const auto date = MinutesToDate(minutes.value());
        return date ? QVariant(date.value()) : QVariant();
    }
    default:
        return QVariant();
    }
}

QVariant DecodeTaggedValue(std::string_view taggedValue)
{
    if (taggedValue.empty())
        return QVariant();
    // A lone tag byte leaves no value bytes, which gives an invalid QVariant.
    return DecodeTypedValue(taggedValue.substr(1), ByteAt(taggedValue, 0));
}

bool IsPrivatePayload(std::string_view payload, int section)
{
    switch (section) {
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 20:
    case 21:
    case 22: {
        // A missing or unreadable field gives a text other than "1", and an empty payload gives no
        // text at all, so each of them counts as not private.
        const FieldInfo field = FindField(payload, 1);
        return field.Value.typeId() == QMetaType::QString && field.Value.toString() == u"1";
    }
    case 13:
        return true;
    default:
        return false;
    }
}

} // namespace kv
