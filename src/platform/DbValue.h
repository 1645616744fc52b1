#pragma once
// One value of a database column or statement parameter: Null, a whole number, a floating-point
// number or a byte string. Text and Memo columns hold byte strings (NUL bytes included); Null
// and the empty byte string are different values. Booleans are whole numbers, True = -1.
#include "platform/ByteString.h"

#include <QString>
#include <concepts>
#include <cstdint>
#include <variant>
#include <vector>

namespace kv {

class DbValue {
public:
    enum class Kind { Null, Integer, Double, Bytes };

    DbValue() = default;
    DbValue(std::nullptr_t) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) DbValue(T v)
        : kind_(Kind::Integer), integer_(static_cast<std::int64_t>(v))
    {
    }
    // True is stored as -1, False as 0. A template, so that no pointer turns into a Boolean.
    template <std::same_as<bool> T> DbValue(T b) : kind_(Kind::Integer), integer_(b ? -1 : 0) {}
    DbValue(double v) : kind_(Kind::Double), real_(v) {}
    DbValue(ByteString bytes) : kind_(Kind::Bytes), bytes_(std::move(bytes)) {}
    DbValue(const char* bytes) : kind_(Kind::Bytes), bytes_(bytes) {}

    // A text as its Windows-1252 bytes.
    static DbValue FromText(const QString& text) { return DbValue(TextToBytes(text)); }

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind() == Kind::Null; }

    // Lenient readings, for values whose kind the caller knows: Null gives 0 or the empty
    // string; a double becomes a whole number rounded half to even; bytes holding a decimal
    // number give that number (else 0); numbers become their decimal text.
    std::int64_t AsInteger() const;
    double AsDouble() const;
    ByteString AsBytes() const;
    QString AsText() const { return BytesToText(AsBytes()); }
    bool AsBool() const { return AsInteger() != 0 || (kind() == Kind::Double && AsDouble() != 0); }

    // Exact access; only valid for the matching kind.
    std::int64_t integer() const { return Checked(Kind::Integer), integer_; }
    double real() const { return Checked(Kind::Double), real_; }
    const ByteString& bytes() const { return Checked(Kind::Bytes), bytes_; }

    // The members of the other kinds stay at their defaults, so comparing all of them compares
    // the kind and its value.
    friend bool operator==(const DbValue&, const DbValue&) = default;

private:
    void Checked(Kind expected) const
    {
        if (kind_ != expected)
            throw std::bad_variant_access();
    }

    // Plain members rather than a variant: moving a variant whose string alternative is not the
    // active one makes GCC's optimiser believe the string is read uninitialised, and every
    // vector of parameters moves values.
    Kind kind_ = Kind::Null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    ByteString bytes_;
};

using DbParams = std::vector<DbValue>;

// For test output and diagnostics: Null, 12, 1.5 or the bytes in hex.
std::string DebugString(const DbValue& value);

} // namespace kv
