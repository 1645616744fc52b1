#pragma once
// What the search looks in, kept as the file stores it: a record's texts in their stored form,
// one Windows-1252 byte per character (platform/ByteString.h), taken straight from its decrypted
// payload. Widened into strings, a long memo took twice its stored size on fresh pages, and the
// widening was most of a first search's time; the matcher (records/RecordSearch.h) folds case
// on the bytes themselves, with the same result as on the strings.
//
// One byte string holds all of a record's texts, each a piece of its own: a 4-byte header, its
// length in bytes (little-endian), then its bytes. A match never runs from one piece into the
// next. A text that has no stored form (the slot text of a value stored under another tag,
// which the locale writes and which may hold characters the page lacks) is a piece of UTF-16
// code units, marked by the header's top bit; it is matched as a string.
//
// These are decrypted record contents, kept in pieces of the secret arena
// (platform/SecretArena.h), which are overwritten when given back.
#include "platform/ByteString.h"
#include "platform/SecretArena.h"

#include <QString>
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kv {

// The field numbers whose values are texts the search looks in.
using SearchFieldSet = std::bitset<256>;

// The search texts of a decrypted payload: of every field whose number is in fields, the value
// a reader of the record gets as its text (the last field of a number, as the readers take it):
// the stored bytes of one stored as a text, the slot text of one stored under another tag.
// Empty texts are left out, and so is everything of a payload that does not read.
SecretPiece PayloadSearchTexts(std::string_view payload, const SearchFieldSet& fields);

// The search texts of texts given as strings (each one's stored form where it has one).
SecretPiece SearchTextsOf(const std::vector<QString>& texts);

// The pieces one after another: visit(bytes, wide) for each, wide for UTF-16 code units (in
// the machine's order, as a QString holds them). Stops at the first visit that returns true,
// and returns true then.
template <class Visit> bool AnySearchText(std::string_view texts, Visit&& visit)
{
    std::size_t at = 0;
    while (texts.size() - at >= 4) {
        std::uint32_t header = 0;
        for (int i = 3; i >= 0; --i)
            header =
                header << 8 | static_cast<unsigned char>(texts[at + static_cast<std::size_t>(i)]);
        at += 4;
        const bool wide = (header & 0x80000000u) != 0;
        const std::size_t length = std::min<std::size_t>(header & 0x7FFFFFFFu, texts.size() - at);
        if (visit(texts.substr(at, length), wide))
            return true;
        at += length;
    }
    return false;
}

// The pieces as strings, for a hit's texts.
std::vector<QString> SearchTextStrings(std::string_view texts);

// The numbers of a record's text members in its field table (storage/RecordFields.h).
template <class Table> SearchFieldSet TextFieldNumbers(const Table& table)
{
    SearchFieldSet numbers;
    table.ForEach([&numbers](const auto& field) {
        if constexpr (std::is_same_v<typename std::decay_t<decltype(field)>::Value, QString>)
            numbers.set(field.Number);
    });
    return numbers;
}

} // namespace kv
