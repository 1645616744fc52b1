/*
 * Converts amounts between doubles, text and the scaled integer. Both ways in check the range
 * before they build a Currency, so an amount that does not fit is refused rather than wrapped. The
 * text routes use integers throughout, and what CurrencyToText writes, ParseAmount reads back to
 * the same amount.
 */
#include "storage/Currency.h"

#include <cmath>
#include <limits>

namespace kv {

CodecResult<Currency> CurrencyFromDouble(double amount)
{
    if (std::isnan(amount))
        return CodecError::TypeMismatch;
    // The default rounding mode rounds halves to the even neighbour.
    const double scaled = std::nearbyint(amount * static_cast<double>(Currency::Scale));
    // A double holds 2^63 exactly but not 2^63 - 1, so the upper bound is exclusive. Infinities
    // fail this test too, which keeps the cast below defined.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!(scaled >= -kLimit && scaled < kLimit))
        return CodecError::Overflow;
    return Currency{static_cast<qint64>(scaled)};
}

double CurrencyToDouble(Currency amount)
{
    // Beyond 2^53 ten-thousandths the double may round, so a trip through it can change the last
    // decimals.
    return static_cast<double>(amount.scaled) / static_cast<double>(Currency::Scale);
}

QString CurrencyToText(Currency amount)
{
    const bool negative = amount.scaled < 0;
    // Unsigned, so that the most negative amount has a magnitude too.
    const quint64 magnitude =
        negative ? quint64(0) - static_cast<quint64>(amount.scaled) : amount.scaled;
    const quint64 whole = magnitude / Currency::Scale;
    quint64 fraction = magnitude % Currency::Scale;

    QString text;
    if (negative)
        text += u'-';
    text += QString::number(whole);
    if (fraction != 0) {
        // Each trailing zero dropped narrows the padding: 5000 becomes 5 with one digit, ".5",
        // while 50 becomes 5 with three, ".005".
        int digits = 4;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --digits;
        }
        text += u'.';
        text += QString::number(fraction).rightJustified(digits, u'0');
    }
    return text;
}

std::optional<Currency> ParseAmount(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }

    // The magnitude in ten-thousandths, built digit by digit; the limit admits the most
    // negative amount, whose magnitude is one above the largest positive one.
    const quint64 limit = static_cast<quint64>(std::numeric_limits<qint64>::max()) + 1;
    quint64 magnitude = 0;
    int digits = 0;
    auto addDigit = [&](quint64 digit, quint64 weight) {
        const quint64 part = digit * weight;
        if (magnitude > limit - part)
            return false;
        magnitude += part;
        return true;
    };

    quint64 whole = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        const quint64 digit = text[i].unicode() - u'0';
        // Tested before multiplying, so that neither this step nor the scaling after the loop can
        // wrap.
        if (whole > (limit / Currency::Scale - digit) / 10)
            return std::nullopt;
        whole = whole * 10 + digit;
        ++digits;
    }
    magnitude = whole * Currency::Scale;

    if (i < text.size() && text[i] == u'.') {
        ++i;
        quint64 weight = Currency::Scale / 10;
        int decimals = 0;
        bool roundUp = false;
        bool pastHalf = false; // a non-zero digit after the one that decides the rounding
        // The fifth decimal, or -1 while there is none. With 5 and only zeros after it the even
        // neighbour wins: 0.00005 gives 0, 0.00015 gives 2 ten-thousandths, but 0.000051 gives 1.
        int deciding = -1;
        for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
            const quint64 digit = text[i].unicode() - u'0';
            ++digits;
            if (decimals < 4) {
                if (!addDigit(digit, weight))
                    return std::nullopt;
                weight /= 10;
            } else if (deciding < 0) {
                deciding = static_cast<int>(digit);
            } else if (digit != 0) {
                pastHalf = true;
            }
            ++decimals;
        }
        if (deciding > 5 || (deciding == 5 && pastHalf))
            roundUp = true;
        else if (deciding == 5)
            roundUp = (magnitude % 2) != 0;
        if (roundUp && !addDigit(1, 1))
            return std::nullopt;
    }

    // Refuses texts without a digit, such as "-" or ".", and anything left unread, such as "1,5".
    if (digits == 0 || i != text.size())
        return std::nullopt;
    if (!negative && magnitude == limit)
        return std::nullopt;
    // Negating unsigned keeps a magnitude of 2^63 defined; it becomes the most negative amount.
    const qint64 scaled =
        negative ? static_cast<qint64>(quint64(0) - magnitude) : static_cast<qint64>(magnitude);
    return Currency{scaled};
}

} // namespace kv
