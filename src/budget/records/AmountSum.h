#pragma once
// Sums of exact amounts. An absurd sum stops at the ends of the amount range instead of
// wrapping round.
#include "storage/Currency.h"

#include <cstdint>

namespace kv {

inline Currency AddAmounts(Currency a, Currency b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a.scaled, b.scaled, &sum))
        sum = b.scaled < 0 ? INT64_MIN : INT64_MAX;
    return Currency{sum};
}

inline Currency SubtractAmounts(Currency a, Currency b)
{
    qint64 difference = 0;
    if (__builtin_sub_overflow(a.scaled, b.scaled, &difference))
        difference = b.scaled > 0 ? INT64_MIN : INT64_MAX;
    return Currency{difference};
}

} // namespace kv
