#include "budget/view/AmountText.h"

#include "budget/records/BudgetFormat.h"

#include <QLocale>
#include <cmath>

namespace kv {
namespace {

// The amount a text denotes under one locale's rules, read exactly from its digits.
std::optional<Currency> AmountIn(const QLocale& locale, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double number = locale.toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // The locale accepted the text, so its separators stand where they may: read the digits
    // exactly instead of through the rounded double.
    QString plain = trimmed;
    plain.remove(locale.groupSeparator());
    // Where the group separator is a no-break space the locale also takes a plain one.
    if (!locale.groupSeparator().isEmpty() && locale.groupSeparator().front().isSpace())
        plain.remove(QLatin1Char(' '));
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    plain.replace(locale.negativeSign(), QStringLiteral("-"));
    plain.replace(locale.positiveSign(), QStringLiteral("+"));
    if (const std::optional<Currency> exact = ParseAmount(plain))
        return exact;
    if (plain.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        const CodecResult<Currency> converted = CurrencyFromDouble(number);
        if (converted)
            return converted.value();
    }
    return std::nullopt;
}

} // namespace

std::optional<Currency> AmountFromText(const QString& text)
{
    return AmountIn(QLocale(), text);
}

QString AmountFormHint(const QString& typed)
{
    const std::optional<Currency> example = ParseAmount(u"1234.56");
    const QString grouped = example ? FormatGroupedAmount(*example) : QString();
    QString plain = grouped;
    plain.remove(QLocale().groupSeparator());
    // A text written with the other usual separators ("7.50" where the comma is the decimal
    // separator, "7,50" where it is the point) is shown as this locale writes it.
    if (!AmountFromText(typed)) {
        for (const QLocale& other : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
            if (const std::optional<Currency> meant = AmountIn(other, typed))
                return QStringLiteral("Expected form: %1 (%2 or %3)")
                    .arg(FormatGroupedAmount(*meant), plain, grouped);
        }
    }
    return QStringLiteral("Expected form: %1 or %2").arg(plain, grouped);
}

QString AmountBoxText(Currency amount)
{
    return FormatGroupedAmount(amount);
}

} // namespace kv
