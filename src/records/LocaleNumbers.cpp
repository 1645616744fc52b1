#include "records/LocaleNumbers.h"

#include <QStringList>
#include <array>
#include <vector>

namespace kv {
namespace {

// How a locale writes its numbers.
struct NumberForm {
    std::array<QString, 10> Digits;
    QString Point;
    QString Group; // empty where the locale has none
    QString Minus, Plus;
    bool GroupsWritten = false;
    int Primary = 3;   // the digits of the group next to the decimal point
    int Secondary = 3; // the digits of each group above it
    // Fewest digits above the first group for it to be set apart: 2 where "1234" stands
    // ungrouped but "12.345" not.
    int MinimumGrouping = 1;
};

QString WithoutDirectionMarks(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (!IsDirectionMark(c.unicode()))
            plain += c;
    }
    return plain;
}

// The sizes of the groups of a written whole number, the highest first.
std::vector<int> GroupSizes(const QString& written, const QString& group)
{
    std::vector<int> sizes;
    for (const QString& part : AsciiDigits(WithoutDirectionMarks(written)).split(group))
        sizes.push_back(static_cast<int>(part.size()));
    return sizes;
}

NumberForm MakeForm(const QLocale& from)
{
    // The C locale leaves groups out unless asked; its grouped form is still the one wanted.
    QLocale locale = from;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    NumberForm form;
    for (int digit = 0; digit <= 9; ++digit)
        form.Digits[static_cast<std::size_t>(digit)] = locale.toString(digit);
    form.Point = locale.decimalPoint();
    form.Group = locale.groupSeparator();
    form.Minus = locale.negativeSign();
    form.Plus = locale.positiveSign();
    if (form.Group == form.Point)
        form.Group.clear();
    if (form.Group.isEmpty())
        return form;

    // The toolkit writes a long number with all its groups, save that it may leave the highest
    // one whole where the locale asks for a minimum ("1234.567.890" in es_ES): the middle groups
    // and the lowest tell the grouping.
    const std::vector<int> sizes =
        GroupSizes(locale.toString(Q_INT64_C(1234567890123)), form.Group);
    if (sizes.size() < 2)
        return form;
    form.GroupsWritten = true;
    form.Primary = sizes.back();
    form.Secondary = sizes.size() >= 3 ? sizes[sizes.size() - 2] : form.Primary;
    form.MinimumGrouping = 0;
    qint64 value = 1;
    for (int digits = 1; digits <= 12; ++digits, value *= 10) {
        if (digits > form.Primary && locale.toString(value).contains(form.Group)) {
            form.MinimumGrouping = digits - form.Primary;
            break;
        }
    }
    if (form.MinimumGrouping == 0)
        form.GroupsWritten = false;
    return form;
}

const NumberForm& FormOf(const QLocale& locale)
{
    // The lists ask for every row; the locale rarely changes between calls.
    thread_local QLocale cachedLocale = QLocale::c();
    thread_local NumberForm cached = MakeForm(QLocale::c());
    if (!(locale == cachedLocale)) {
        cached = MakeForm(locale);
        cachedLocale = locale;
    }
    return cached;
}

QString LocaleDigitsOf(const QString& ascii, const NumberForm& form)
{
    QString text;
    text.reserve(ascii.size());
    for (const QChar c : ascii)
        text += form.Digits[static_cast<std::size_t>(c.unicode() - u'0')];
    return text;
}

// The code point at a position, and how many units it takes.
char32_t CodePointAt(const QString& text, qsizetype at, qsizetype* units)
{
    const QChar first = text.at(at);
    if (first.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
        *units = 2;
        return QChar::surrogateToUcs4(first, text.at(at + 1));
    }
    *units = 1;
    return first.unicode();
}

bool IsApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019);
}

// The length of the group separator at a position, 0 for none.
qsizetype GroupAt(const QString& text, qsizetype at, const NumberForm& form)
{
    if (form.Group.isEmpty())
        return 0;
    const QChar c = text.at(at);
    if (form.Group.size() == 1) {
        const QChar group = form.Group.front();
        if (group.isSpace() && c.isSpace())
            return 1;
        if (IsApostrophe(group) && IsApostrophe(c))
            return 1;
    }
    return QStringView(text).mid(at).startsWith(form.Group) ? form.Group.size() : 0;
}

// Whether groups of these sizes (highest first) follow a grouping.
bool FollowsGrouping(const std::vector<int>& sizes, int primary, int secondary)
{
    if (sizes.back() != primary || sizes.front() < 1 || sizes.front() > secondary)
        return false;
    for (std::size_t i = 1; i + 1 < sizes.size(); ++i) {
        if (sizes[i] != secondary)
            return false;
    }
    return true;
}

} // namespace

bool IsDirectionMark(char32_t c)
{
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString AsciiDigits(const QString& text)
{
    QString ascii;
    ascii.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        qsizetype units = 1;
        const char32_t c = CodePointAt(text, at, &units);
        if (c >= 0x80 && QChar::isDigit(c))
            ascii += QLatin1Char(static_cast<char>('0' + QChar::digitValue(c)));
        else
            ascii += QStringView(text).mid(at, units);
        at += units;
    }
    return ascii;
}

QString LocaleFixedText(qint64 units, int decimals, bool grouped, const QLocale& locale)
{
    const NumberForm& form = FormOf(locale);
    quint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const quint64 magnitude = units < 0 ? 0 - static_cast<quint64>(units) : units;
    const QString whole = QString::number(magnitude / scale);
    const qsizetype count = whole.size();
    const bool withGroups =
        grouped && form.GroupsWritten && count >= form.Primary + form.MinimumGrouping;

    QString text = units < 0 ? form.Minus : QString();
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype below = count - i; // digits from this one to the decimal point
        if (withGroups && i > 0 &&
            (below == form.Primary ||
             (below > form.Primary && (below - form.Primary) % form.Secondary == 0)))
            text += form.Group;
        text += form.Digits[static_cast<std::size_t>(whole.at(i).unicode() - u'0')];
    }
    if (decimals > 0) {
        text += form.Point;
        text += LocaleDigitsOf(
            QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0')), form);
    }
    return text;
}

std::optional<QString> PlainNumberText(const QString& typed, const QLocale& locale)
{
    const NumberForm& form = FormOf(locale);
    const QString text = WithoutDirectionMarks(typed).trimmed();
    if (text.isEmpty())
        return std::nullopt;

    qsizetype at = 0;
    QString plain;
    const QString minus = WithoutDirectionMarks(form.Minus);
    const QString plus = WithoutDirectionMarks(form.Plus);
    if (text.front() == QLatin1Char('-') || text.front() == QChar(0x2212)) {
        plain = QStringLiteral("-");
        at = 1;
    } else if (text.front() == QLatin1Char('+')) {
        at = 1;
    } else if (!minus.isEmpty() && text.startsWith(minus)) {
        plain = QStringLiteral("-");
        at = minus.size();
    } else if (!plus.isEmpty() && text.startsWith(plus)) {
        at = plus.size();
    }

    QString whole, fraction;
    bool inFraction = false;
    std::vector<qsizetype> groupsAt; // the count of whole digits before each separator
    while (at < text.size()) {
        qsizetype units = 1;
        const char32_t c = CodePointAt(text, at, &units);
        if (QChar::isDigit(c)) {
            const QChar ascii(static_cast<char16_t>(u'0' + QChar::digitValue(c)));
            (inFraction ? fraction : whole) += ascii;
            at += units;
            continue;
        }
        if (!inFraction && !form.Point.isEmpty() &&
            QStringView(text).mid(at).startsWith(form.Point)) {
            inFraction = true;
            at += form.Point.size();
            continue;
        }
        const qsizetype group = inFraction ? 0 : GroupAt(text, at, form);
        if (group == 0)
            return std::nullopt;
        // A separator stands between digits, never twice in a row.
        if (whole.isEmpty() || (!groupsAt.empty() && groupsAt.back() == whole.size()))
            return std::nullopt;
        groupsAt.push_back(whole.size());
        at += group;
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    if (!groupsAt.empty()) {
        std::vector<int> sizes;
        qsizetype before = 0;
        for (const qsizetype position : groupsAt) {
            sizes.push_back(static_cast<int>(position - before));
            before = position;
        }
        sizes.push_back(static_cast<int>(whole.size() - before));
        if (!FollowsGrouping(sizes, 3, 3) &&
            !(form.GroupsWritten && FollowsGrouping(sizes, form.Primary, form.Secondary)))
            return std::nullopt;
    }
    plain += whole;
    if (inFraction)
        plain += QLatin1Char('.') + fraction;
    return plain;
}

} // namespace kv
