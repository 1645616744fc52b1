#pragma once
// Money amounts: a signed 64-bit count of ten-thousandths, so every amount with up to four
// decimal places is exact and sums never pick up binary rounding. This is also the stored
// currency form (8 bytes, little-endian two's complement).
#include "storage/CodecResult.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <compare>
#include <optional>

namespace kv {

struct Currency {
    static constexpr qint64 Scale = 10000;
    qint64 scaled = 0; // the amount times 10000

    friend constexpr auto operator<=>(const Currency&, const Currency&) = default;
};

// The amount nearest to a double, halves of the last decimal going to the even neighbour.
// Fails with Overflow outside the range of the form, TypeMismatch for NaN.
CodecResult<Currency> CurrencyFromDouble(double amount);
double CurrencyToDouble(Currency amount);

// The amount's text: "-", whole part, and "." with up to four decimals only when needed
// ("12", "-1.5", "0.0001"). It is the text of amounts in payload slots.
QString CurrencyToText(Currency amount);
// Reads a plain decimal text such as "-1.5", "+3", "12.", ".25" (blanks around it allowed, no
// grouping, "." as decimal point). Decimals past the fourth round half to even. Anything else,
// or an amount outside the form's range, gives nothing.
std::optional<Currency> ParseAmount(QStringView text);

} // namespace kv

Q_DECLARE_METATYPE(kv::Currency)
