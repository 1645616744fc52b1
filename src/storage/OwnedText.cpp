/*
 * Packs a list text behind its owner and private bytes, encrypts the whole bound to the row, and
 * takes stored values apart again. Reading goes in stages: decrypt, split the clear form, then
 * apply the session's visibility rules. Only the last stage looks at who is logged in, so
 * OpenOwnedText and OwnedTextFromClear give the parts of hidden texts too.
 */
#include "storage/OwnedText.h"

#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"
#include "storage/Session.h"
#include "storage/ValueConvert.h"
#include "storage/Wipe.h"

#include <cmath>

namespace kv {
namespace {

unsigned char OwnerByte(const QVariant& owner)
{
    const auto number = ValueToNumber(owner);
    // The negated range also turns NaN into owner 0, since both comparisons fail for it. Checking
    // before the cast matters: converting a number outside the byte's range would be undefined.
    // 2.6 is stored as 3.
    if (!number || !(*number >= 0 && *number <= 255))
        return 0;
    return static_cast<unsigned char>(std::nearbyint(*number));
}

bool PrivateFlag(const QVariant& flag)
{
    if (!flag.isValid())
        return true;
    return ValueToBoolean(flag).value_or(false);
}

} // namespace

QString OwnedListText(const QString& text)
{
    if (text.size() <= MaxOwnedTextLength)
        return text;
    qsizetype length = MaxOwnedTextLength;
    // A high surrogate in the last kept place has its partner beyond the cut, so with 232 units
    // allowed the text then ends after 231.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

ByteString EncodeOwnedText(std::int32_t recordId, const QVariant& text, const QVariant& owner,
                           const QVariant& privateFlag)
{
    const QString clearText = ValueText(text);
    if (clearText.isEmpty())
        return RandomByteString(EmptyOwnedTextLength);
    ByteString clear;
    clear.push_back(static_cast<char>(OwnerByte(owner)));
    clear.push_back(PrivateFlag(privateFlag) ? 1 : 0);
    ByteString bytes = TextToBytes(clearText);
    clear += bytes;
    WipeString(bytes);
    ByteString stored = FieldCodec(recordId, FieldMode::EncryptBound, std::string_view(clear));
    WipeString(clear);
    return stored;
}

std::optional<OwnedTextParts> OpenOwnedText(std::int32_t recordId, std::string_view stored)
{
    if (stored.empty())
        return std::nullopt;
    ByteString clear = FieldCodec(recordId, FieldMode::DecryptBound, stored);
    std::optional<OwnedTextParts> parts = OwnedTextFromClear(clear);
    WipeString(clear);
    return parts;
}

std::optional<OwnedTextParts> OwnedTextFromClear(std::string_view clear)
{
    // Two header bytes and at least one text byte: the encoder never encrypts an empty text, so
    // anything shorter is not an owned text.
    if (clear.size() < 3)
        return std::nullopt;
    return OwnedTextParts{static_cast<std::uint8_t>(clear[0]), clear[1] != 0,
                          BytesToText(clear.substr(2))};
}

QString DecodeOwnedText(std::int32_t recordId, std::string_view stored, bool allowOtherOwners)
{
    std::optional<OwnedTextParts> parts = OpenOwnedText(recordId, stored);
    if (!parts)
        return QString();
    const StorageSession& s = Session();
    // The two conditions are independent: allowOtherOwners lifts only the owner test, and a
    // private text stays hidden even from its owner while ShowPrivate is off.
    const bool hidden = (parts->Private && !s.ShowPrivate) ||
                        (parts->Owner != s.CurrentUser.Number && !allowOtherOwners);
    if (hidden)
        WipeString(parts->Text);
    return std::move(parts->Text);
}

QString DecodeOwnedText(std::int32_t recordId, const ByteString& stored, bool allowOtherOwners)
{
    return DecodeOwnedText(recordId, std::string_view(stored), allowOtherOwners);
}

QString DecodeOwnedText(std::int32_t recordId, const DbValue& stored, bool allowOtherOwners)
{
    if (stored.kind() != DbValue::Kind::Bytes)
        return QString();
    return DecodeOwnedText(recordId, std::string_view(stored.bytes()), allowOtherOwners);
}

} // namespace kv
