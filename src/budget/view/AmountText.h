#pragma once
// Amounts typed into the transaction dialog, read under the user's locale.
#include "storage/Currency.h"

#include <QString>
#include <optional>

namespace kv {

// The exact amount a typed text denotes: a number under the locale's rules (group separators of
// the "#,##0.00" form allowed) that fits the amount range; nothing for any other text, the empty
// one included.
std::optional<Currency> AmountFromText(const QString& text);

// The amount as the dialog shows it: "#,##0.00" with the locale's separators.
QString AmountBoxText(Currency amount);

} // namespace kv
