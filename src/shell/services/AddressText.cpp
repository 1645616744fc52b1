/*
 * Judges short texts as e-mail, web, phone or number entries by plain character tests, and picks
 * an e-mail address out of running text. The e-mail, web and phone tests go from the ends inwards:
 * trim, check the first and last character, check what lies between, refuse forbidden pairs, then
 * compare positions, so later steps rely on earlier ones. Trimming changes the caller's string
 * even when the test then fails. The functions that return a string leave their argument as it
 * was.
 */
#include "shell/services/AddressText.h"

#include <QRegularExpression>

namespace kv {
namespace {

bool IsLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsLetterOrDigit(QChar c)
{
    return IsLetter(c) || IsDigit(c);
}

void TrimBlanks(QString& text)
{
    // For "  ab " first stops at 2 and last at 4, so mid(2, 2) gives "ab". With nothing but blanks
    // first meets last and the result is empty.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QLatin1Char(' '))
        ++first;
    while (last > first && text[last - 1] == QLatin1Char(' '))
        --last;
    text = text.mid(first, last - first);
}

bool ContainsAny(const QString& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (text.contains(QLatin1String(part)))
            return true;
    }
    return false;
}

// Whether every character between the first and the last is a letter, a digit or one of extra.
bool InnerCharactersAllowed(const QString& text, QLatin1String extra, bool letters)
{
    // The ends are left to the caller; a text of one or two characters has nothing between them
    // and passes.
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text[i];
        const bool ok = IsDigit(c) || (letters && IsLetter(c)) ||
                        (c.unicode() < 128 && extra.contains(c.toLatin1()));
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

bool IsAlphaNumChar(QChar c, int mode)
{
    if (IsDigit(c))
        return mode < 1;
    if (IsLetter(c))
        return mode > -1;
    return false;
}

bool IsValidEmailText(QString& text)
{
    TrimBlanks(text);
    if (text.isEmpty())
        return false;
    // front() and back() need a non-empty text, hence the check before.
    if (!IsLetterOrDigit(text.front()) || !IsLetterOrDigit(text.back()))
        return false;
    if (!InnerCharactersAllowed(text, QLatin1String("-@._"), true))
        return false;
    if (ContainsAny(text, {".@", "@@", "@.", ".."}))
        return false;
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return at >= 0 && text.indexOf(QLatin1Char('.'), at + 1) >= 0;
}

bool IsValidWebText(QString& text)
{
    TrimBlanks(text);
    // This also turns away the empty text, which front() and back() below could not take.
    if (!text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return false;
    if (!IsLetterOrDigit(text.front()) || !IsLetterOrDigit(text.back()))
        return false;
    if (!InnerCharactersAllowed(text, QLatin1String("_-./"), true))
        return false;
    if (ContainsAny(text, {"..", "-.", ".-", "--"}))
        return false;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    return dot >= 0 && text.indexOf(QLatin1Char('.'), dot + 1) >= 0;
}

bool IsAlphaNumText(QString& text)
{
    TrimBlanks(text);
    if (text.isEmpty())
        return false;
    // A text of blanks alone was trimmed to nothing above, so one that passes holds at least one
    // digit.
    for (const QChar c : text) {
        if (!IsDigit(c) && c != QLatin1Char(' '))
            return false;
    }
    return true;
}

bool IsValidPhoneText(QString& text)
{
    TrimBlanks(text);
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (!IsDigit(first) && first != QLatin1Char('+') && first != QLatin1Char('('))
        return false;
    if (text.size() > 1 && !IsDigit(text.back()))
        return false;
    if (!InnerCharactersAllowed(text, QLatin1String(" /-()"), false))
        return false;
    if (ContainsAny(text, {"--", "..", "-.", ".-"}))
        return false;
    // The added 1 turns "not found" (-1) into 0. "(030) 12" gives 1 and 5 and passes, "(030" gives
    // 1 and 0 and fails, and a text without brackets gives 0 and 0.
    const qsizetype open = text.indexOf(QLatin1Char('(')) + 1;
    const qsizetype close = text.indexOf(QLatin1Char(')')) + 1;
    return close - open >= 0;
}

QString DigitsOnly(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (IsDigit(c))
            digits.append(c);
    }
    return digits;
}

QString RemoveBlanks(const QString& text)
{
    QString result = text;
    result.remove(QLatin1Char(' '));
    return result;
}

QString CheckEmailPattern(const QString& text)
{
    QString trimmed = text;
    TrimBlanks(trimmed);
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    if (trimmed.isEmpty() || at < 0)
        return QString();

    qsizetype localStart = at;
    while (localStart > 0) {
        const QChar c = trimmed[localStart - 1];
        if (!IsLetterOrDigit(c) && c != QLatin1Char('.') && c != QLatin1Char('_') &&
            c != QLatin1Char('-'))
            break;
        --localStart;
    }
    qsizetype domainEnd = at + 1;
    while (domainEnd < trimmed.size()) {
        const QChar c = trimmed[domainEnd];
        if (!IsLetterOrDigit(c) && c != QLatin1Char('.') && c != QLatin1Char('-'))
            break;
        ++domainEnd;
    }
    if (localStart == at || domainEnd == at + 1)
        return QString();

    // Drops the full stop of a sentence that ends with the address; after a second one the last
    // label is empty and fails below.
    QString address = trimmed.mid(localStart, domainEnd - localStart);
    if (address.endsWith(QLatin1Char('.')))
        address.chop(1);
    const qsizetype lastDot = address.lastIndexOf(QLatin1Char('.'));
    const qsizetype labelLength = lastDot < 0 ? 0 : address.size() - lastDot - 1;
    if (labelLength < 2 || labelLength > 4)
        return QString();
    if (!IsLetter(address.front()))
        return QString();

    // Must come before the match, as the pattern knows only small letters.
    address = address.toLower();
    // The length test above may have measured from a dot before the "@": "a.bc@d" passes it with
    // 4. The pattern demands the dot after the "@" and a last label of letters only.
    static const QRegularExpression pattern(QStringLiteral("^[a-z].*@[a-z].*\\.[a-z]{2,4}$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    if (!pattern.match(address).hasMatch())
        return QString();
    if (ContainsAny(address, {".@", "@@", "@.", ".."}))
        return QString();
    return address;
}

} // namespace kv
