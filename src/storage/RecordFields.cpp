/*
 * Writes and reads the stored form of single record fields for the table templates in the header.
 * An appender writes an optional number byte, a tag byte and the value, and settles any error
 * before it touches the buffer. Reading runs from WalkPayload through a visitor to the Read
 * functions; where one answers ViaText, SlotTextOf turns the value into text and the matching
 * FromText function parses that. Fields the payload lacks take the second way too, with an empty
 * text.
 */
#include "storage/RecordFields.h"

#include "platform/DateTime.h"
#include "storage/Encodings.h"
#include "storage/ValueConvert.h"

#include <openssl/crypto.h>

namespace kv::record_fields {
namespace {

// Lengths up to 254 take one byte. This value in its place says that two length bytes follow, low
// byte first: 300 is written as 255, 44, 1.
constexpr unsigned char kLongLength = 255;

void AppendHeader(ByteString& out, std::uint8_t number, std::uint8_t tag)
{
    // A value under TaggedValueNumber stands without a number byte and starts with its tag.
    if (number != TaggedValueNumber)
        out.push_back(static_cast<char>(number));
    out.push_back(static_cast<char>(tag));
}

// A text field's length bytes and value, as PackField writes them.
void AppendTextValue(ByteString& out, std::string_view bytes)
{
    // Must fit 16 bits, as only two length bytes are written; both callers cut to MaxTextLength
    // beforehand.
    const std::size_t length = bytes.size();
    if (length < kLongLength) {
        out.push_back(static_cast<char>(length));
    } else {
        out.push_back(static_cast<char>(kLongLength));
        out.push_back(static_cast<char>(length & 0xFF));
        out.push_back(static_cast<char>(length >> 8));
    }
    out.append(bytes);
}

// The general way, for a tag a member type has no form of its own for.
std::optional<CodecError> AppendVariant(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                        const QVariant& value)
{
    auto field = PackField(value, tag, number);
    if (!field)
        return field.error();
    ByteString bytes = std::move(field).value();
    out += bytes;
    // The field now stands in out as well, so this second copy is overwritten before its buffer is
    // released.
    WipeString(bytes);
    return std::nullopt;
}

void AppendLittleEndian(ByteString& out, quint64 bits, int width)
{
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

} // namespace

std::optional<CodecError> AppendText(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                     const QString& text)
{
    // An empty text succeeds without even a header; on reading, the field then counts as one the
    // payload lacks.
    if (text.isEmpty())
        return std::nullopt;
    if (tag != TypeTag::Text && tag != TypeTag::Memo)
        return AppendVariant(out, number, tag, QVariant(text));
    ByteString bytes = TextToBytes(text.size() > MaxTextLength ? text.left(MaxTextLength) : text);
    AppendHeader(out, number, tag);
    AppendTextValue(out, bytes);
    WipeString(bytes);
    return std::nullopt;
}

std::optional<CodecError> AppendBytes(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                      std::string_view bytes)
{
    // The bytes are written under whatever tag is given, with no conversion and no way through
    // PackField.
    if (bytes.empty())
        return std::nullopt;
    AppendHeader(out, number, tag);
    AppendTextValue(out, bytes.substr(0, MaxTextLength));
    return std::nullopt;
}

std::optional<CodecError> AppendWhole(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                      qint64 value)
{
    switch (tag) {
    case TypeTag::Byte:
        if (value < 0 || value > 255)
            return CodecError::InvalidArgument;
        AppendHeader(out, number, tag);
        out.push_back(static_cast<char>(static_cast<unsigned char>(value)));
        return std::nullopt;
    case TypeTag::Integer:
    case TypeTag::Long:
        // The same 32-bit limits hold for both tags, and -2^31 itself is refused along with
        // everything beyond.
        if (value >= (qint64(1) << 31) || value <= -(qint64(1) << 31))
            return CodecError::Overflow;
        AppendHeader(out, number, tag);
        // Bits above the width are dropped, as NumberToBytes drops them.
        AppendLittleEndian(out, static_cast<quint64>(value), tag == TypeTag::Integer ? 2 : 4);
        return std::nullopt;
    default:
        return AppendVariant(out, number, tag, QVariant(value));
    }
}

std::optional<CodecError> AppendBoolean(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                        bool value)
{
    if (tag != TypeTag::Boolean)
        return AppendVariant(out, number, tag, QVariant(value));
    AppendHeader(out, number, tag);
    out.push_back(value ? 1 : 0);
    return std::nullopt;
}

std::optional<CodecError> AppendDate(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                     const QDateTime& date)
{
    if (tag != TypeTag::MinuteDate)
        return AppendVariant(out, number, tag, QVariant(date));
    // Converted before the header is written, so a date that fails leaves no number and tag
    // without a value.
    const auto minutes = DateTimeToMinutes(date);
    if (!minutes)
        return minutes.error();
    AppendHeader(out, number, tag);
    // Going through qint64 keeps the sign of a count before day 0: -1 becomes four bytes of 255.
    AppendLittleEndian(out, static_cast<quint64>(static_cast<qint64>(minutes.value())), 4);
    return std::nullopt;
}

std::optional<CodecError> AppendCurrency(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                         Currency amount)
{
    if (tag != TypeTag::Currency)
        return AppendVariant(out, number, tag, QVariant::fromValue(amount));
    AppendHeader(out, number, tag);
    out += CurrencyToBytes(amount);
    return std::nullopt;
}

bool SameForm(std::uint8_t stored, std::uint8_t declared)
{
    const auto isText = [](std::uint8_t tag) {
        return tag == TypeTag::Text || tag == TypeTag::Memo;
    };
    return stored == declared || (isText(stored) && isText(declared));
}

Read ReadText(std::uint8_t tag, std::string_view bytes, QString& out)
{
    if (!SameForm(tag, TypeTag::Text))
        return Read::ViaText;
    out = BytesToText(bytes);
    return Read::Done;
}

Read ReadWhole(std::uint8_t tag, std::string_view bytes, qint64& out)
{
    switch (tag) {
    case TypeTag::Byte:
        // Needs at least one byte. The cast keeps high values positive, so 0xC8 reads as 200 and
        // not as -56.
        out = static_cast<unsigned char>(bytes[0]);
        return Read::Done;
    case TypeTag::Integer:
    case TypeTag::Long: {
        const auto value = StringToLong(bytes);
        // Unreadable, unlike ViaText, gives the value no second try through its text: UnpackFields
        // rejects the whole payload.
        if (!value)
            return Read::Unreadable;
        out = value.value();
        return Read::Done;
    }
    default:
        return Read::ViaText;
    }
}

Read ReadMinuteDate(std::uint8_t tag, std::string_view bytes, QDateTime& out)
{
    if (tag != TypeTag::MinuteDate)
        return Read::ViaText;
    const auto minutes = StringToLong(bytes);
    if (!minutes)
        return Read::Unreadable;
    auto date = MinutesToDate(minutes.value());
    if (!date)
        return Read::Unreadable;
    out = std::move(date).value();
    return Read::Done;
}

Read ReadCurrency(std::uint8_t tag, std::string_view bytes, Currency& out)
{
    if (tag != TypeTag::Currency)
        return Read::ViaText;
    out = StringToCurrency(bytes);
    return Read::Done;
}

bool WholeFromText(const QString& text, qint64 low, qint64 high, qint64& out)
{
    const auto value = ParseWholeNumber<qint64>(text);
    // out is written only on success; the callers in the header start it at 0 and set the member's
    // own empty value themselves.
    if (!value || *value < low || *value > high)
        return false;
    out = *value;
    return true;
}

bool FlagFromText(const QString& text, bool& out)
{
    // An empty text, which is what a missing field gives, counts as no flag: out becomes false and
    // so does the result, which rejects the payload only for a required field.
    const auto flag = text.isEmpty() ? std::nullopt : ValueToBoolean(text);
    out = flag.value_or(false);
    return flag.has_value();
}

bool DateFromText(const QString& text, QDateTime& out)
{
    const auto date = ParseGeneralDate(text);
    out = date ? *date : NoDate();
    return date.has_value();
}

bool DayFromText(const QString& text, QDate& out)
{
    const auto date = ParseGeneralDate(text);
    // Without a date this is a null day, not the 1899-12-30 of DateFromText, and FieldValue<QDate>
    // refuses to pack such a day.
    out = date ? date->date() : QDate();
    return date.has_value();
}

bool AmountFromText(const QString& text, Currency& out)
{
    const auto amount = ParseAmount(text);
    out = amount.value_or(Currency{});
    return amount.has_value();
}

QDateTime NoDate()
{
    return MakeDateTime(QDate(1899, 12, 30));
}

bool WalkPayload(std::string_view payload, std::size_t slotCount, const FieldVisitor& field)
{
    // Kept per thread so its storage is reused between payloads. The visitor must not call
    // WalkPayload itself, since that would refill the list while it is being walked.
    thread_local std::vector<PayloadFieldView> fields;
    if (SplitPayload(payload, fields) <= 0)
        return false;
    for (const PayloadFieldView& view : fields) {
        // With a highest field number of 5 slotCount is 6, and number 6 is refused. Earlier fields
        // have been visited by then, which is why UnpackFields collects into a separate record and
        // moves the values over only at the end.
        if (view.Number >= slotCount || !field(view.Number, view.Tag, view.Value))
            return false;
    }
    return true;
}

std::optional<QString> SlotTextOf(std::uint8_t tag, std::string_view value)
{
    return PayloadSlotText(tag, value);
}

// Uses OPENSSL_cleanse because a plain memset just before the buffer is released could be
// optimised away.
void ZeroBytes(ByteString& bytes)
{
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
}

} // namespace kv::record_fields
