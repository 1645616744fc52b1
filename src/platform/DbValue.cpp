/*
 * Reads a database value as another kind without failing: what cannot be read as a number becomes
 * 0. Bytes pass through ParseNumberBytes, and doubles through RoundToInteger or NumberText. The
 * first two report failure as an empty optional, which AsInteger and AsDouble replace with 0.
 */
#include "platform/DbValue.h"

#include "platform/DaoInternal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kv {

std::optional<DbValue> ParseNumberBytes(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '+')
        digits.remove_prefix(1);
    std::int64_t whole = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), whole);
    if (ec == std::errc() && end == digits.data() + digits.size())
        return DbValue(whole);
    // Fractions, exponents and whole numbers beyond 64 bits get here: 9223372036854775808
    // overflows the integer reading and becomes a double. from_chars also accepts "inf" and "nan",
    // hence the finite check.
    double real = 0;
    auto [rend, rec] = std::from_chars(digits.data(), digits.data() + digits.size(), real);
    if (rec == std::errc() && rend == digits.data() + digits.size() && std::isfinite(real))
        return DbValue(real);
    return std::nullopt;
}

std::optional<std::int64_t> RoundToInteger(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = std::nearbyint(v);
    // The bound is 2^63, which a double holds exactly. Its negative still fits 64 bits, the
    // positive value does not, and converting a double out of range is undefined.
    if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<std::int64_t>(r);
}

ByteString NumberText(double v)
{
    char buf[64];
    // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return ByteString(buf);
}

std::int64_t DbValue::AsInteger() const
{
    switch (kind()) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return integer();
    case Kind::Double:
        return RoundToInteger(real()).value_or(0);
    case Kind::Bytes:
        // The parsed value is an Integer or a Double, so this recursion goes one level deep: "2.5"
        // parses to 2.5 and rounds to 2.
        if (auto n = ParseNumberBytes(bytes()))
            return n->AsInteger();
        return 0;
    }
    return 0;
}

double DbValue::AsDouble() const
{
    switch (kind()) {
    case Kind::Null:
        return 0;
    case Kind::Integer:
        return static_cast<double>(integer());
    case Kind::Double:
        return real();
    case Kind::Bytes:
        if (auto n = ParseNumberBytes(bytes()))
            return n->AsDouble();
        return 0;
    }
    return 0;
}

ByteString DbValue::AsBytes() const
{
    switch (kind()) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return std::to_string(integer());
    case Kind::Double:
        return NumberText(real());
    case Kind::Bytes:
        return bytes();
    }
    return {};
}

std::string DebugString(const DbValue& value)
{
    switch (value.kind()) {
    case DbValue::Kind::Null:
        return "Null";
    case DbValue::Kind::Integer:
        return std::to_string(value.integer());
    case DbValue::Kind::Double:
        return NumberText(value.real());
    case DbValue::Kind::Bytes: {
        static const char* digits = "0123456789ABCDEF";
        std::string out = "bytes[";
        // With a signed char, a byte from 0x80 up could give a negative index into the digits.
        for (unsigned char b : value.bytes()) {
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
        return out + "]";
    }
    }
    return {};
}

} // namespace kv
