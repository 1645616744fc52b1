#pragma once
// Amount and date texts of the budget's lists, computed from the exact amounts. Digits, signs,
// separators and grouping are the user's locale's (QLocale()), as LocaleFixedText writes them,
// so that the amount box reads every amount the lists show.
#include "storage/Currency.h"

#include <QDate>
#include <QString>

namespace kv {

// Rounded to two decimals, halves away from zero, with group separators where the locale sets
// them: "1,234.50", "-0.01"; "1234,50" and "12.345,00" in es_ES; "12,34,567.00" in en_IN.
QString FormatGroupedAmount(Currency amount);
// Rounded the same way, without group separators: "1234.50", "-5.00".
QString FormatPlainAmount(Currency amount);

// Sort keys that order as plain texts (QString::compare, code unit by code unit) exactly as the
// values they stand for. An amount between 0 and 99,999,999.99 reads "00001234.50"; larger
// amounts begin with ":" and negative ones with "-", so that every amount sorts in its place.
QString AmountSortKey(Currency amount);
// The date's day as eight digits (its Julian day number): later dates give larger keys.
QString DateSortKey(const QDate& date);

// The date in the locale's short date format.
QString ShortDateText(const QDate& date);

} // namespace kv
