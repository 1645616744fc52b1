#pragma once
// Owned texts: the list texts of a section row (fT1-fT3), each encrypted together with its
// owner's user number and the record's private flag, so that a list can be filled without
// opening the row's payload.
//
//   clear form  = owner byte, private byte (1 or 0), the text's Windows-1252 bytes
//   stored form = FieldCodec mode 1 of the clear form, bound to the row's fPK
//   empty text  = 12 random bytes, not encrypted (no ciphertext has that length)
#include "platform/ByteString.h"
#include "platform/DbValue.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

inline constexpr int EmptyOwnedTextLength = 12;
// The longest text whose stored form fits a Text column of 255 bytes: the owner and private
// bytes, the row id and the cipher's end mark and fill leave room for 232 characters.
inline constexpr int MaxOwnedTextLength = 232;

// What a list column keeps of a record's text, whose payload keeps the whole: its first
// MaxOwnedTextLength characters, a character of two UTF-16 units whole or not at all.
QString OwnedListText(const QString& text);

// The stored form of a text for the row recordId (which must have its fPK already). The owner
// is used when it is a number from 0 to 255, else 0; the private flag is set when it is true or
// a number other than 0 (an invalid QVariant, the default, counts as set). Empty for a
// non-empty text while no key material is loaded.
ByteString EncodeOwnedText(std::int32_t recordId, const QVariant& text, const QVariant& owner,
                           const QVariant& privateFlag = QVariant());

// The parts of a stored value, whoever owns it and whether private records are shown: nothing
// for a value that does not open for this row (also the empty text's random bytes).
struct OwnedTextParts {
    std::uint8_t Owner = 0;
    bool Private = false;
    QString Text;
};
std::optional<OwnedTextParts> OpenOwnedText(std::int32_t recordId, std::string_view stored);
// The parts of a value already decrypted (its clear form); nothing for one too short.
std::optional<OwnedTextParts> OwnedTextFromClear(std::string_view clear);

// The text of a stored value, or the empty text: for Null, a value that does not open for this
// row, a private record while private records are hidden, and, unless other owners are allowed,
// a text another user owns.
QString DecodeOwnedText(std::int32_t recordId, std::string_view stored, bool allowOtherOwners);
QString DecodeOwnedText(std::int32_t recordId, const ByteString& stored, bool allowOtherOwners);
QString DecodeOwnedText(std::int32_t recordId, const DbValue& stored, bool allowOtherOwners);

} // namespace kv
