#include "budget/view/AmountText.h"

#include "budget/records/BudgetFormat.h"
#include "records/LocaleNumbers.h"
#include "shell/controls/InputNote.h"

#include <QLocale>
#include <cmath>

namespace kv {
namespace {

// The amount a text denotes under one locale's rules, read exactly from its digits.
std::optional<Currency> AmountIn(const QLocale& locale, const QString& text)
{
    if (const std::optional<QString> plain = PlainNumberText(text, locale))
        return ParseAmount(*plain);
    // An exponent ("1e3") is a number too, though no amount is written so.
    if (!text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    const double number = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    const CodecResult<Currency> converted = CurrencyFromDouble(number);
    if (!converted)
        return std::nullopt;
    return converted.value();
}

} // namespace

std::optional<Currency> AmountFromText(const QString& text)
{
    return AmountIn(QLocale(), text);
}

QString AmountFormHint(const QString& typed)
{
    // The example shows a group where the locale writes one: 1234.56 stands ungrouped in es_ES.
    std::optional<Currency> example = ParseAmount(u"1234.56");
    QString plain = example ? FormatPlainAmount(*example) : QString();
    QString grouped = example ? FormatGroupedAmount(*example) : QString();
    if (grouped == plain) {
        example = ParseAmount(u"12345.67");
        plain = example ? FormatPlainAmount(*example) : QString();
        grouped = example ? FormatGroupedAmount(*example) : QString();
    }
    // A locale that writes no groups has one form only.
    const QString forms = grouped == plain ? plain : QStringLiteral("%1 or %2").arg(plain, grouped);
    // A text written with the other usual separators ("7.50" where the comma is the decimal
    // separator, "7,50" where it is the point) is shown as this locale writes it.
    if (!AmountFromText(typed)) {
        for (const QLocale& other : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
            if (const std::optional<Currency> meant = AmountIn(other, typed))
                return QStringLiteral("Expected form: %1 (%2)")
                    .arg(FormatGroupedAmount(*meant), forms);
        }
    }
    return QStringLiteral("Expected form: ") + forms;
}

QString RefusedAmountNote(const QString& typed)
{
    return RefusedTextNote(typed, QStringLiteral("an amount"), AmountFormHint(typed));
}

QString AmountBoxText(Currency amount)
{
    return FormatGroupedAmount(amount);
}

} // namespace kv
