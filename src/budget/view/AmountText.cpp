#include "budget/view/AmountText.h"

#include "budget/records/BudgetFormat.h"
#include "shell/LocaleParsing.h"

#include <QLocale>

namespace kv {

std::optional<Currency> AmountFromText(const QString& text)
{
    const std::optional<double> number = SystemNumberFromText(text);
    if (!number)
        return std::nullopt;
    // The locale accepted the text, so its separators stand where they may: read the digits
    // exactly instead of through the rounded double.
    const QLocale locale;
    QString plain = text.trimmed();
    plain.remove(locale.groupSeparator());
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    plain.replace(locale.negativeSign(), QStringLiteral("-"));
    plain.replace(locale.positiveSign(), QStringLiteral("+"));
    if (const std::optional<Currency> exact = ParseAmount(plain))
        return exact;
    if (plain.contains(QLatin1Char('e'), Qt::CaseInsensitive)) {
        const CodecResult<Currency> converted = CurrencyFromDouble(*number);
        if (converted)
            return converted.value();
    }
    return std::nullopt;
}

QString AmountBoxText(Currency amount)
{
    return FormatGroupedAmount(amount);
}

} // namespace kv
