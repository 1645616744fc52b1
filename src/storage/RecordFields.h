#pragma once
// A record type's payload described once: a table of its fields, each a field number, a TypeTag
// and the member it maps to. Packing, unpacking straight into the members, wiping, the detached
// copy and the search texts all come from that table, so a new field is one line of it and no
// field can be packed but not wiped.
//
//   inline constexpr auto MemoFields = Fields(
//       Field{MemoField::Owner, TypeTag::Byte, &MemoRecord::Owner},
//       Field{MemoField::Subject, TypeTag::Text, &MemoRecord::Subject}, ...);
//   PackFields(MemoFields, memo);             // the payload
//   UnpackFields(MemoFields, payload, memo);  // the table's members, nothing else
//   WipeFields(MemoFields, memo);             // every text and byte member overwritten
//
// The bytes are those PackPayload writes for the same values under the same tags: fields in
// table order (ascending numbers), empty texts left out. The reading is UnpackRecord's with as
// many slots as the table has numbers: a payload that is empty, one byte or two blanks, a field
// cut short, numbered beyond the table or whose value does not convert makes it unreadable; a
// field the payload lacks reads as the empty slot text. A value stored under its field's own tag
// goes straight into the member; one stored under another tag takes the way through its slot
// text, as it always did, so old and odd payloads read as before.
#include "platform/ByteString.h"
#include "storage/CodecResult.h"
#include "storage/Currency.h"
#include "storage/PayloadCodec.h"
#include "storage/UnsharedCopy.h"
#include "storage/Wipe.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

namespace kv {

// Whether a record reads at all when its field does not: a missing or unconvertible value of a
// required field makes the whole payload unreadable.
enum class FieldRule : std::uint8_t { Optional, Required };

template <class M> struct FieldValue;

// One field: the member `Member` of R, stored as field `Number` under `Tag`. V says how the
// member's values are packed and read; a record with a rule of its own for a field names its own.
template <class R, class M, class V = FieldValue<M>> struct Field {
    std::uint8_t Number = 0;
    std::uint8_t Tag = 0;
    M R::*Member = nullptr;
    FieldRule Rule = FieldRule::Optional;

    using Record = R;
    using Value = M;
    using Traits = V;
    M& Of(R& record) const { return record.*Member; }
    const M& Of(const R& record) const { return record.*Member; }
};

// Written out for compilers that do not deduce an aggregate's arguments by themselves (clang
// before 17, which builds the fuzz targets).
template <class R, class M> Field(std::uint8_t, std::uint8_t, M R::*) -> Field<R, M>;
template <class R, class M> Field(std::uint8_t, std::uint8_t, M R::*, FieldRule) -> Field<R, M>;

// One field kept in an element of an array member (the numbered texts of a record).
template <class R, class M, std::size_t N> struct ElementField {
    std::uint8_t Number = 0;
    std::uint8_t Tag = 0;
    std::array<M, N> R::*Member = nullptr;
    std::size_t Index = 0;
    FieldRule Rule = FieldRule::Optional;

    using Record = R;
    using Value = M;
    using Traits = FieldValue<M>;
    M& Of(R& record) const { return (record.*Member)[Index]; }
    const M& Of(const R& record) const { return (record.*Member)[Index]; }
};

template <class R, class M, std::size_t N>
ElementField(std::uint8_t, std::uint8_t, std::array<M, N> R::*, std::size_t)
    -> ElementField<R, M, N>;
template <class R, class M, std::size_t N>
ElementField(std::uint8_t, std::uint8_t, std::array<M, N> R::*, std::size_t, FieldRule)
    -> ElementField<R, M, N>;

template <class... F> struct FieldTable {
    std::tuple<F...> Items;

    // Calls fn with every field, in table order.
    template <class Fn> constexpr void ForEach(Fn&& fn) const
    {
        std::apply([&fn](const auto&... field) { (fn(field), ...); }, Items);
    }
    // The slots a reader has: one past the highest field number.
    constexpr std::size_t SlotCount() const
    {
        std::size_t count = 0;
        ForEach([&count](const auto& field) {
            if (std::size_t(field.Number) + 1 > count)
                count = std::size_t(field.Number) + 1;
        });
        return count;
    }
};

template <class... F> constexpr FieldTable<F...> Fields(F... fields)
{
    return FieldTable<F...>{std::tuple<F...>(fields...)};
}

// ---- Member values ----
namespace record_fields {

// How a value was read from its stored bytes.
enum class Read {
    Done,       // the member holds the value
    Unreadable, // the bytes hold no value of the form: the payload is unreadable
    ViaText,    // not read here: the value goes through its slot text
};

// Appenders of one field; nothing is appended for an error. Tags they have no form for go the
// general way of PackField.
std::optional<CodecError> AppendText(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                     const QString& text);
std::optional<CodecError> AppendBytes(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                      std::string_view bytes);
std::optional<CodecError> AppendWhole(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                      qint64 value);
std::optional<CodecError> AppendBoolean(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                        bool value);
std::optional<CodecError> AppendDate(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                     const QDateTime& date);
std::optional<CodecError> AppendCurrency(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                         Currency amount);

// Readers of stored bytes under the field's own tag (TypeTag::Text and Memo count as one).
bool SameForm(std::uint8_t stored, std::uint8_t declared);
Read ReadText(std::uint8_t tag, std::string_view bytes, QString& out);
Read ReadWhole(std::uint8_t tag, std::string_view bytes, qint64& out);
Read ReadMinuteDate(std::uint8_t tag, std::string_view bytes, QDateTime& out);
Read ReadCurrency(std::uint8_t tag, std::string_view bytes, Currency& out);

// Readers of slot texts: false for a text the member cannot take (the member then holds its
// value for "no value").
bool WholeFromText(const QString& text, qint64 low, qint64 high, qint64& out);
bool FlagFromText(const QString& text, bool& out);
bool DateFromText(const QString& text, QDateTime& out);
bool DayFromText(const QString& text, QDate& out);
bool AmountFromText(const QString& text, Currency& out);

// The date a payload keeps for an absent date: day 0 of the date system, 1899-12-30.
QDateTime NoDate();

// Walks a payload's fields as UnpackRecord reads them into `slotCount` slots, handing each to
// `field` (which returns false to make the payload unreadable). False for an unreadable payload.
using FieldVisitor =
    std::function<bool(std::uint8_t number, std::uint8_t tag, std::string_view value)>;
bool WalkPayload(std::string_view payload, std::size_t slotCount, const FieldVisitor& field);
// The slot text of a value, as UnpackRecord gives it; nothing when it does not convert.
std::optional<QString> SlotTextOf(std::uint8_t tag, std::string_view value);

// Zeroes a byte string's contents in place; the size stays.
void ZeroBytes(ByteString& bytes);

} // namespace record_fields

// What each member type does. Every specialisation (and every traits type a field names) has:
//   Empty(v)                       left out of the payload
//   Append(out, number, tag, v)    the field's bytes
//   Stored(tag, bytes, v)          the value of bytes under the field's own tag
//   FromText(text, v)              the value of a slot text; false when it holds none
//   Zero(v), Detach(v)             overwrite in place; own the buffers (secrets only)
template <> struct FieldValue<QString> {
    static constexpr bool Secret = true;
    static bool Empty(const QString& v) { return v.isEmpty(); }
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            const QString& v)
    {
        return record_fields::AppendText(out, number, tag, v);
    }
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, QString& v)
    {
        return record_fields::ReadText(tag, bytes, v);
    }
    static bool FromText(const QString& text, QString& v)
    {
        v = text;
        return true;
    }
    static void Zero(QString& v) { ZeroInPlace(v); }
    static void Detach(QString& v) { v = UnsharedCopy(v); }
};

// Bytes kept as a text field without passing through a code page (a series' rule).
template <> struct FieldValue<ByteString> {
    static constexpr bool Secret = true;
    static bool Empty(const ByteString& v) { return v.empty(); }
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            const ByteString& v)
    {
        return record_fields::AppendBytes(out, number, tag, v);
    }
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, ByteString& v)
    {
        if (!record_fields::SameForm(tag, TypeTag::Text))
            return record_fields::Read::ViaText;
        v.assign(bytes);
        return record_fields::Read::Done;
    }
    static bool FromText(const QString& text, ByteString& v)
    {
        v = text.toLatin1().toStdString();
        return true;
    }
    static void Zero(ByteString& v) { record_fields::ZeroBytes(v); }
    static void Detach(ByteString&) {}
};

template <> struct FieldValue<bool> {
    static constexpr bool Secret = false;
    static bool Empty(bool) { return false; }
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            bool v)
    {
        return record_fields::AppendBoolean(out, number, tag, v);
    }
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, bool& v)
    {
        if (tag != TypeTag::Boolean)
            return record_fields::Read::ViaText;
        v = static_cast<unsigned char>(bytes[0]) != 0;
        return record_fields::Read::Done;
    }
    static bool FromText(const QString& text, bool& v)
    {
        return record_fields::FlagFromText(text, v);
    }
    static void Zero(bool&) {}
    static void Detach(bool&) {}
};

// Whole numbers of every width: a value outside the member's range reads as none (a byte) or is
// clamped (the 16-bit and 32-bit members, as ToInteger16 always did).
template <class I> struct WholeFieldValue {
    static constexpr bool Secret = false;
    static constexpr bool Clamped = sizeof(I) > 1;
    static bool Empty(I) { return false; }
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            I v)
    {
        return record_fields::AppendWhole(out, number, tag, static_cast<qint64>(v));
    }
    static I Narrow(qint64 value)
    {
        constexpr qint64 low = std::numeric_limits<I>::min();
        constexpr qint64 high = std::numeric_limits<I>::max();
        return static_cast<I>(value < low ? low : value > high ? high : value);
    }
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, I& v)
    {
        qint64 value = 0;
        const record_fields::Read read = record_fields::ReadWhole(tag, bytes, value);
        if (read == record_fields::Read::Done) {
            if (!Clamped && (value < 0 || value > 255))
                return record_fields::Read::ViaText;
            v = Narrow(value);
        }
        return read;
    }
    static bool FromText(const QString& text, I& v)
    {
        qint64 value = 0;
        const bool whole =
            Clamped ? record_fields::WholeFromText(text, std::numeric_limits<qint64>::min(),
                                                   std::numeric_limits<qint64>::max(), value)
                    : record_fields::WholeFromText(text, 0, 255, value);
        v = whole ? Narrow(value) : I{};
        return whole;
    }
    static void Zero(I&) {}
    static void Detach(I&) {}
};
template <> struct FieldValue<std::uint8_t> : WholeFieldValue<std::uint8_t> {
};
template <> struct FieldValue<std::int16_t> : WholeFieldValue<std::int16_t> {
};
template <> struct FieldValue<std::int32_t> : WholeFieldValue<std::int32_t> {
};

// An owner byte a payload may lack: packed as 0 when absent; read as nothing when the payload
// names none or no whole number from 0 to 255.
template <> struct FieldValue<std::optional<std::uint8_t>> {
    static constexpr bool Secret = false;
    static bool Empty(const std::optional<std::uint8_t>&) { return false; }
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            const std::optional<std::uint8_t>& v)
    {
        return record_fields::AppendWhole(out, number, tag, v.value_or(0));
    }
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes,
                                      std::optional<std::uint8_t>& v)
    {
        std::uint8_t value = 0;
        const record_fields::Read read = FieldValue<std::uint8_t>::Stored(tag, bytes, value);
        if (read == record_fields::Read::Done)
            v = value;
        return read;
    }
    static bool FromText(const QString& text, std::optional<std::uint8_t>& v)
    {
        qint64 value = 0;
        if (!record_fields::WholeFromText(text, 0, 255, value)) {
            v.reset();
            return false;
        }
        v = static_cast<std::uint8_t>(value);
        return true;
    }
    static void Zero(std::optional<std::uint8_t>&) {}
    static void Detach(std::optional<std::uint8_t>&) {}
};

// A date and time to the minute; an invalid one is packed, and read back, as the zero date.
template <> struct FieldValue<QDateTime> {
    static constexpr bool Secret = false;
    static bool Empty(const QDateTime&) { return false; }
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            const QDateTime& v)
    {
        return record_fields::AppendDate(out, number, tag,
                                         v.isValid() ? v : record_fields::NoDate());
    }
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, QDateTime& v)
    {
        return record_fields::ReadMinuteDate(tag, bytes, v);
    }
    static bool FromText(const QString& text, QDateTime& v)
    {
        return record_fields::DateFromText(text, v);
    }
    static void Zero(QDateTime&) {}
    static void Detach(QDateTime&) {}
};

// A day; an invalid day cannot be packed.
template <> struct FieldValue<QDate> {
    static constexpr bool Secret = false;
    static bool Empty(const QDate&) { return false; }
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            const QDate& v)
    {
        if (!v.isValid())
            return CodecError::OutOfRange;
        return record_fields::AppendDate(out, number, tag, QDateTime(v, QTime(0, 0)));
    }
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, QDate& v)
    {
        QDateTime date;
        const record_fields::Read read = record_fields::ReadMinuteDate(tag, bytes, date);
        if (read == record_fields::Read::Done)
            v = date.date();
        return read;
    }
    static bool FromText(const QString& text, QDate& v)
    {
        return record_fields::DayFromText(text, v);
    }
    static void Zero(QDate&) {}
    static void Detach(QDate&) {}
};

template <> struct FieldValue<Currency> {
    static constexpr bool Secret = false;
    static bool Empty(const Currency&) { return false; }
    static std::optional<CodecError> Append(ByteString& out, std::uint8_t number, std::uint8_t tag,
                                            const Currency& v)
    {
        return record_fields::AppendCurrency(out, number, tag, v);
    }
    static record_fields::Read Stored(std::uint8_t tag, std::string_view bytes, Currency& v)
    {
        return record_fields::ReadCurrency(tag, bytes, v);
    }
    static bool FromText(const QString& text, Currency& v)
    {
        return record_fields::AmountFromText(text, v);
    }
    static void Zero(Currency&) {}
    static void Detach(Currency&) {}
};

// ---- What follows from a table ----

// The payload of the record, each field under its tag in table order, empty texts and byte
// strings left out. `include` may leave fields out by number (a record that keeps which of its
// fields it had). Fails with the first field's error, nothing of the payload kept.
template <class Table, class R>
CodecResult<ByteString> PackFields(const Table& table, const R& record,
                                   const std::function<bool(std::uint8_t)>& include = {})
{
    // Room for the whole payload first: a buffer outgrown on the way would be given back with
    // the fields packed so far in it, unwiped. A field takes its number, tag and length bytes
    // besides its value, a text one byte per character.
    std::size_t room = 0;
    table.ForEach([&](const auto& field) {
        using M = std::decay_t<decltype(field.Of(record))>;
        if constexpr (std::is_same_v<M, QString> || std::is_same_v<M, ByteString>)
            room += static_cast<std::size_t>(field.Of(record).size()) + 16;
        else
            room += 16;
    });
    ByteString payload;
    payload.reserve(room);
    std::optional<CodecError> error;
    table.ForEach([&](const auto& field) {
        using V = typename std::decay_t<decltype(field)>::Traits;
        const auto& value = field.Of(record);
        if (error || V::Empty(value) || (include && !include(field.Number)))
            return;
        error = V::Append(payload, field.Number, field.Tag, value);
    });
    if (error) {
        WipeString(payload);
        return *error;
    }
    return payload;
}

// Overwrites every text and byte member of the table in place; their sizes stay. What WipeFields
// does before it lets go of them.
template <class Table, class R> void ZeroFields(const Table& table, R& record)
{
    table.ForEach([&record](const auto& field) {
        std::decay_t<decltype(field)>::Traits::Zero(field.Of(record));
    });
}

// Overwrites every text and byte member of the table, then makes the whole record a default one.
template <class Table, class R> void WipeFields(const Table& table, R& record)
{
    ZeroFields(table, record);
    record = R();
}

// Overwrites and empties every secret member of the table (texts and bytes) but those whose field
// numbers are kept; the other members stay as they are.
template <class Table, class R>
void DropSecretFields(const Table& table, R& record, std::initializer_list<std::uint8_t> kept = {})
{
    table.ForEach([&](const auto& field) {
        using F = std::decay_t<decltype(field)>;
        if constexpr (F::Traits::Secret) {
            if (std::find(kept.begin(), kept.end(), field.Number) != kept.end())
                return;
            F::Traits::Zero(field.Of(record));
            field.Of(record) = typename F::Value();
        }
    });
}

// A copy whose texts own their buffers, so that wiping either side reaches only its own.
template <class Table, class R> R DetachedFields(const Table& table, const R& record)
{
    R copy = record;
    table.ForEach([&copy](const auto& field) {
        std::decay_t<decltype(field)>::Traits::Detach(field.Of(copy));
    });
    return copy;
}

// The texts of the table's text members, in table order: what the search looks in.
template <class Table, class R> std::vector<QString> FieldTexts(const Table& table, const R& record)
{
    std::vector<QString> texts;
    table.ForEach([&](const auto& field) {
        if constexpr (std::is_same_v<typename std::decay_t<decltype(field)>::Value, QString>)
            texts.push_back(field.Of(record));
    });
    return texts;
}

// Whether found holds for one of the table's text members, tried in table order. Nothing is
// copied: the search asks this of every row it reads, and only a hit needs its texts.
template <class Table, class R, class Found>
bool AnyFieldText(const Table& table, const R& record, Found&& found)
{
    bool any = false;
    table.ForEach([&](const auto& field) {
        if constexpr (std::is_same_v<typename std::decay_t<decltype(field)>::Value, QString>)
            any = any || found(field.Of(record));
    });
    return any;
}

// Whether the table's members of two records hold the same values.
template <class Table, class R> bool SameFields(const Table& table, const R& a, const R& b)
{
    bool same = true;
    table.ForEach([&](const auto& field) { same = same && field.Of(a) == field.Of(b); });
    return same;
}

// Reads a decrypted payload into the table's members of `record` (its other members stay). False,
// with the record unchanged, for a payload that is unreadable or lacks a required field. The
// texts it replaces are overwritten.
template <class Table, class R>
bool UnpackFields(const Table& table, std::string_view payload, R& record)
{
    constexpr std::size_t kMaxSlots = 256;
    R read{};
    std::bitset<kMaxSlots> done;    // read from their own bytes
    std::bitset<kMaxSlots> viaText; // read from their slot text below
    std::array<std::string_view, kMaxSlots> values{};
    std::array<std::uint8_t, kMaxSlots> tags{};
    const std::size_t slotCount = table.SlotCount();
    const bool walked = record_fields::WalkPayload(
        payload, slotCount, [&](std::uint8_t number, std::uint8_t tag, std::string_view value) {
            bool known = false;
            bool readable = true;
            table.ForEach([&](const auto& field) {
                if (known || field.Number != number)
                    return;
                known = true;
                using V = typename std::decay_t<decltype(field)>::Traits;
                auto& member = field.Of(read);
                V::Zero(member);
                switch (V::Stored(tag, value, member)) {
                case record_fields::Read::Done:
                    done.set(number);
                    viaText.reset(number);
                    break;
                case record_fields::Read::Unreadable:
                    readable = false;
                    break;
                case record_fields::Read::ViaText:
                    readable = record_fields::SlotTextOf(tag, value).has_value();
                    done.reset(number);
                    viaText.set(number);
                    values[number] = value;
                    tags[number] = tag;
                    break;
                }
            });
            // A slot of no member still has to hold a value of its form.
            return known ? readable : record_fields::SlotTextOf(tag, value).has_value();
        });
    bool whole = walked;
    if (walked) {
        table.ForEach([&](const auto& field) {
            if (!whole || done.test(field.Number))
                return;
            using V = typename std::decay_t<decltype(field)>::Traits;
            QString text;
            if (viaText.test(field.Number))
                text = record_fields::SlotTextOf(tags[field.Number], values[field.Number])
                           .value_or(QString());
            const bool converted = V::FromText(text, field.Of(read));
            ZeroInPlace(text);
            if (!converted && field.Rule == FieldRule::Required)
                whole = false;
        });
    }
    if (!whole) {
        ZeroFields(table, read);
        return false;
    }
    table.ForEach([&](const auto& field) {
        using V = typename std::decay_t<decltype(field)>::Traits;
        V::Zero(field.Of(record));
        field.Of(record) = std::move(field.Of(read));
    });
    return true;
}

} // namespace kv
