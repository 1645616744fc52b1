/*
 * Turns exact amounts and dates into list texts and sort keys. Texts and amount keys both round
 * through Cents, so amounts that read alike also sort as equal; the keys use fixed-width digits
 * that do not depend on the locale.
 */
#include "budget/records/BudgetFormat.h"

#include "records/LocaleNumbers.h"

#include <QLocale>

namespace kv {
namespace {

// The amount in hundredths, halves away from zero.
qint64 Cents(Currency amount)
{
    // Amounts carry four decimals and division truncates toward zero: 12350 gives 123 and rest 50,
    // hence 124; -12350 gives -124.
    const qint64 hundredths = amount.scaled / 100;
    const qint64 rest = amount.scaled % 100;
    if (rest >= 50)
        return hundredths + 1;
    if (rest <= -50)
        return hundredths - 1;
    return hundredths;
}

QString Digits(quint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

QString FormatGroupedAmount(Currency amount)
{
    return LocaleFixedText(Cents(amount), 2, true);
}

QString FormatPlainAmount(Currency amount)
{
    return LocaleFixedText(Cents(amount), 2, false);
}

QString AmountSortKey(Currency amount)
{
    constexpr qint64 kPlainLimit = 10000000000;            // 100,000,000.00 in hundredths
    constexpr qint64 kNegativeOffset = 100000000000000000; // above every amount in hundredths
    const qint64 cents = Cents(amount);
    // The offset makes a lower amount a smaller text: -500 ends in 99500, -1 in 99999.
    if (cents < 0)
        return QStringLiteral("-") + Digits(static_cast<quint64>(kNegativeOffset + cents), 17);
    const QString whole = Digits(static_cast<quint64>(cents / 100), cents < kPlainLimit ? 8 : 17);
    return (cents < kPlainLimit ? QString() : QStringLiteral(":")) + whole + QLatin1Char('.') +
           Digits(static_cast<quint64>(cents % 100), 2);
}

QString DateSortKey(const QDate& date)
{
    // An invalid date has a negative Julian day; clamping it to zero sorts it first.
    return Digits(static_cast<quint64>(std::max<qint64>(0, date.toJulianDay())), 8);
}

QString ShortDateText(const QDate& date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace kv
