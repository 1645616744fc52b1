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

// Says what form an amount takes under the user's locale, for a refused amount: "Expected form:
// 1234.56 or 1,234.56" with the locale's separators; for a text that is an amount with the
// separators of another usual form, that amount as the locale writes it comes first: "7.50"
// under a comma locale gives "Expected form: 7,50 (1234,56 or 1.234,56)".
QString AmountFormHint(const QString& typed = QString());

// The note under the amount box for a text that is no amount: the text and the expected form.
QString RefusedAmountNote(const QString& typed);

// The amount as the dialog shows it: "#,##0.00" with the locale's separators.
QString AmountBoxText(Currency amount);

} // namespace kv
