#pragma once
// Numbers as a locale writes them, and read back by the same rules: the locale's digits, its
// decimal point and sign, its group separator and its grouping (groups of three; of two above the
// thousands in Indian locales; no group in a four-digit number where the locale writes none).
// Whatever LocaleFixedText writes, PlainNumberText reads, in every locale.
#include <QLocale>
#include <QString>
#include <optional>

namespace kv {

// A fixed-point number in the locale's form: `units` counts steps of ten to the power of
// -decimals (12345 with 2 decimals is 123.45), written with exactly that many decimals, in the
// locale's digits, with its negative sign, and with its group separators when `grouped`.
QString LocaleFixedText(qint64 units, int decimals, bool grouped,
                        const QLocale& locale = QLocale());

// The number a text writes under the locale's rules, as a plain text of ASCII digits with "-" as
// sign and "." as decimal point ("-1234.56", "12.", ".5"); nothing for any other text. Read are:
// the locale's digits and ASCII ones; its decimal point; "-", "−", "+" and the locale's own signs
// in front; blanks around the number and the direction marks some locales write around their
// signs. Group separators may stand in the integer part only, in groups of three or in the
// locale's own grouping: "1.234,56" and "1234,56" in es_ES, "12,34,567" and "1,234,567" in
// en_IN, but not "12.34,5". Where the separator is a blank any blank serves, and where it is an
// apostrophe either apostrophe. No exponents.
std::optional<QString> PlainNumberText(const QString& text, const QLocale& locale = QLocale());

// The text with every decimal digit of any script ("٢", "२", "2") as its ASCII digit; other
// characters stay.
QString AsciiDigits(const QString& text);

// Whether a character is one of the invisible marks that set the direction of text around it
// (left-to-right and right-to-left marks, the Arabic letter mark, embeddings and isolates).
bool IsDirectionMark(char32_t c);

} // namespace kv
