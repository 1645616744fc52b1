#include "records/TypedDates.h"

#include "records/LocaleNumbers.h"
#include "storage/SystemCalendar.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace kv {
namespace {

enum class Part { Day, Month, Year };

// The order of day, month and year in the locale's short date form: 26/02/2027, 2/26/27 or
// 2027. 02. 26.
std::array<Part, 3> LocaleOrder()
{
    const QString format = SystemCalendar().ShortDateFormat();
    std::array<std::pair<qsizetype, Part>, 3> found{
        {{format.indexOf(QLatin1Char('d')), Part::Day},
         {format.indexOf(QLatin1Char('M')), Part::Month},
         {format.indexOf(QLatin1Char('y')), Part::Year}}};
    for (auto& [position, part] : found) {
        if (position < 0)
            return {Part::Day, Part::Month, Part::Year};
    }
    std::sort(found.begin(), found.end());
    return {found[0].second, found[1].second, found[2].second};
}

// One character of a word: a letter, or a mark that belongs to the letter before it (the vowel
// signs of Indic scripts, the accents of decomposed Latin letters), the joiners that shape
// letters in some scripts, and the mark that separates the syllables of a Tibetan word.
bool IsWordCharacter(char32_t c)
{
    return QChar::isLetter(c) || QChar::isMark(c) || c == 0x200C || c == 0x200D || c == 0x0F0B ||
           c == 0x0F0C;
}

bool IsHyphen(char32_t c)
{
    return c == u'-' || c == 0x2010 || c == 0x2011;
}

// A month found in the text by its name of several words stands in its place as one of these.
constexpr char32_t kMonthMark = 0xE000;

bool IsMonthMark(char32_t c)
{
    return c > kMonthMark && c <= kMonthMark + 12;
}

// Letter case, the forms of composed letters and of the apostrophe made alike.
QString FoldedText(QString text)
{
    text = text.normalized(QString::NormalizationForm_C).toCaseFolded();
    text.replace(QChar(0x2019), QLatin1Char('\''));
    text.replace(QChar(0x02BC), QLatin1Char('\''));
    return text;
}

// A name or word as compared: folded, without its dots ("févr." is "févr").
QString Folded(const QString& word)
{
    QString folded = FoldedText(word);
    folded.remove(QLatin1Char('.'));
    return folded;
}

std::vector<char32_t> CodePoints(const QString& text)
{
    std::vector<char32_t> points;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            points.push_back(QChar::surrogateToUcs4(c, text.at(at + 1)));
            ++at;
        } else {
            points.push_back(c.unicode());
        }
    }
    return points;
}

bool HasLetter(const QString& name)
{
    const std::vector<char32_t> points = CodePoints(name);
    return std::any_of(points.begin(), points.end(), [](char32_t c) { return QChar::isLetter(c); });
}

// Whether a name is written with more than letters: blanks, digits, apostrophes ("Mee ny
// Nollick", "tháng 2", "d'octubre", "M02"). Such a name is looked for in the text as a whole.
bool IsPhrase(const QString& name)
{
    for (const char32_t c : CodePoints(name)) {
        if (!IsWordCharacter(c))
            return true;
    }
    return false;
}

struct Token {
    enum Kind { Number, Word, Month } Is = Word;
    QString Text; // a number's digits in ASCII
    int MonthNumber = 0;
};

// The numbers and words of a text; everything else (blanks, dots, commas, slashes, direction
// marks) only separates them. A hyphen between two letters belongs to the word: "sexta-feira".
std::vector<Token> Tokens(const QString& text)
{
    const std::vector<char32_t> points = CodePoints(text);
    std::vector<Token> tokens;
    Token token;
    const auto endToken = [&] {
        if (!token.Text.isEmpty() || token.Is == Token::Month)
            tokens.push_back(token);
        token = Token{};
    };
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (QChar::isDigit(c)) {
            if (token.Is != Token::Number)
                endToken();
            token.Is = Token::Number;
            token.Text += QLatin1Char(static_cast<char>('0' + QChar::digitValue(c)));
        } else if (IsWordCharacter(c)) {
            if (token.Is != Token::Word)
                endToken();
            token.Text += QString::fromUcs4(&c, 1);
        } else if (IsMonthMark(c)) {
            endToken();
            token.Is = Token::Month;
            token.MonthNumber = static_cast<int>(c - kMonthMark);
            endToken();
        } else if (IsHyphen(c) && token.Is == Token::Word && !token.Text.isEmpty() &&
                   i + 1 < points.size() && IsWordCharacter(points[i + 1])) {
            token.Text += QLatin1Char('-');
        } else {
            endToken();
        }
    }
    endToken();
    return tokens;
}

// The words of a text as compared, in order; numbers and separators left out.
QStringList FoldedWords(const QString& text)
{
    QStringList words;
    for (const Token& token : Tokens(FoldedText(text))) {
        if (token.Is == Token::Word)
            words << Folded(token.Text);
    }
    return words;
}

// The fixed words of a format: its quoted texts and whatever else is none of its fields, the
// letters given ("de", "г", "年", "ב" of a date format with the fields "dMy"; "Kl" in a time's
// "'Kl'. H.mm", "ཆུ་ཚོད་" in dz_BT's).
QStringList FormatWords(const QString& format, QStringView fields = u"dMy")
{
    QString literal;
    for (qsizetype at = 0; at < format.size(); ++at) {
        const QChar c = format.at(at);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(QLatin1Char('\''), at + 1);
            literal += QLatin1Char(' ');
            literal += format.mid(at + 1, end < 0 ? -1 : end - at - 1);
            literal += QLatin1Char(' ');
            if (end < 0)
                break;
            at = end;
        } else if (fields.contains(c)) {
            literal += QLatin1Char(' ');
        } else {
            literal += c;
        }
    }
    return FoldedWords(literal);
}

// The letters a format writes against a month's name: "ב" before it in he_IL ("d בMMMM"),
// "ын" after it in mn_MN ("MMMM'ын'"); one pair for each month name field that has any.
std::vector<std::pair<QString, QString>> MonthAffixes(const QString& format)
{
    // The format as literal texts and fields, in turn.
    struct Piece {
        QChar Field; // null for a literal
        int Count = 0;
        QString Text;
    };
    std::vector<Piece> pieces;
    const auto literal = [&](const QString& text) {
        if (pieces.empty() || !pieces.back().Field.isNull())
            pieces.push_back(Piece{});
        pieces.back().Text += text;
    };
    for (qsizetype at = 0; at < format.size(); ++at) {
        const QChar c = format.at(at);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(QLatin1Char('\''), at + 1);
            literal(end == at + 1 ? QStringLiteral("'")
                                  : format.mid(at + 1, end < 0 ? -1 : end - at - 1));
            if (end < 0)
                break;
            at = end;
        } else if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            if (!pieces.empty() && pieces.back().Field == c)
                ++pieces.back().Count;
            else
                pieces.push_back(Piece{c, 1, QString()});
        } else {
            literal(QString(c));
        }
    }
    const auto isLetter = [](QChar c) { return IsWordCharacter(c.unicode()); };
    std::vector<std::pair<QString, QString>> affixes;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].Field != QLatin1Char('M') || pieces[i].Count < 3)
            continue;
        QString before, after;
        if (i > 0 && pieces[i - 1].Field.isNull()) {
            const QString& text = pieces[i - 1].Text;
            qsizetype from = text.size();
            while (from > 0 && isLetter(text.at(from - 1)))
                --from;
            before = text.mid(from);
        }
        if (i + 1 < pieces.size() && pieces[i + 1].Field.isNull()) {
            const QString& text = pieces[i + 1].Text;
            qsizetype to = 0;
            while (to < text.size() && isLetter(text.at(to)))
                ++to;
            after = text.left(to);
        }
        if (!before.isEmpty() || !after.isEmpty())
            affixes.emplace_back(before, after);
    }
    return affixes;
}

// The names a date may hold, folded: the months' and the words passed over.
struct DateWords {
    std::array<QStringList, 13> Months; // by month, 1 to 12
    QStringList Ignored;                // weekday names, their parts, the formats' fixed words
    // The names of more than letters, the longest first, with their month (0: passed over).
    std::vector<std::pair<QString, int>> Phrases;

    DateWords()
    {
        const QLocale locale;
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        for (const QLocale& names : {locale, english}) {
            for (int month = 1; month <= 12; ++month) {
                for (const auto kind : {QLocale::LongFormat, QLocale::ShortFormat}) {
                    Months[static_cast<std::size_t>(month)]
                        << Folded(names.monthName(month, kind))
                        << Folded(names.standaloneMonthName(month, kind));
                }
            }
            for (int day = 1; day <= 7; ++day) {
                for (const auto kind : {QLocale::LongFormat, QLocale::ShortFormat}) {
                    for (const QString& name :
                         {names.dayName(day, kind), names.standaloneDayName(day, kind)}) {
                        Ignored << Folded(name);
                        // "יום שישי" typed without its blank, or "sexta feira" without its
                        // hyphen, still leaves only weekday words.
                        for (const Token& part : Tokens(name))
                            if (part.Is == Token::Word)
                                Ignored << Folded(part.Text).split(QLatin1Char('-'));
                    }
                }
            }
        }
        const QStringList formats{
            locale.dateFormat(QLocale::LongFormat), locale.dateFormat(QLocale::ShortFormat),
            SystemCalendar().LongDateFormat(), SystemCalendar().ShortDateFormat()};
        for (const QString& format : formats) {
            Ignored << FormatWords(format);
            for (const auto& [before, after] : MonthAffixes(format)) {
                for (int month = 1; month <= 12; ++month) {
                    QStringList& names = Months[static_cast<std::size_t>(month)];
                    for (const QString& name : QStringList(names))
                        names << Folded(before + name + after);
                }
            }
        }
        // A name without a letter is no name: some locales give bare numerals for their short
        // month names ("12" in dz_BT), which are the numbers of a typed date.
        for (QStringList& names : Months)
            names.removeIf([](const QString& name) { return !HasLetter(name); });
        Ignored.removeIf([](const QString& word) { return !HasLetter(word); });
        Ignored.removeDuplicates();
        for (int month = 1; month <= 12; ++month)
            for (const QString& name : Months[static_cast<std::size_t>(month)])
                if (IsPhrase(name))
                    Phrases.emplace_back(name, month);
        for (const QString& word : Ignored)
            if (IsPhrase(word))
                Phrases.emplace_back(word, 0);
        std::stable_sort(Phrases.begin(), Phrases.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
    }

    // The text with the names of more than letters put aside where they stand whole: a month's
    // as its mark, a weekday's or a fixed word's as a blank.
    QString WithoutPhrases(QString text) const
    {
        const auto isEdge = [](char32_t outside, char32_t inside) {
            return !IsWordCharacter(outside) &&
                   !(QChar::isDigit(outside) && QChar::isDigit(inside));
        };
        for (const auto& [phrase, month] : Phrases) {
            const std::vector<char32_t> points = CodePoints(phrase);
            for (qsizetype at = text.indexOf(phrase); at >= 0; at = text.indexOf(phrase, at + 1)) {
                const qsizetype end = at + phrase.size();
                const bool startsWhole =
                    at == 0 || isEdge(text.at(at - 1).unicode(), points.front());
                const bool endsWhole =
                    end == text.size() || isEdge(text.at(end).unicode(), points.back());
                if (!startsWhole || !endsWhole)
                    continue;
                const char32_t mark = kMonthMark + static_cast<char32_t>(month);
                text.replace(at, phrase.size(),
                             month == 0 ? QStringLiteral(" ")
                                        : QLatin1Char(' ') + QString::fromUcs4(&mark, 1) +
                                              QLatin1Char(' '));
            }
        }
        return text;
    }

    // The month a whole word names, 0 for none.
    int MonthNamed(const QString& folded) const
    {
        for (int month = 1; month <= 12; ++month) {
            if (Months[static_cast<std::size_t>(month)].contains(folded))
                return month;
        }
        return 0;
    }

    // The month of a word made of names and fixed words written together ("בפברואר" is "ב"
    // and "פברואר", "日星期五" is "日" and "星期五"): 0 when it holds none, -1 when it is not made
    // of them or holds two months.
    int MonthOfJoinedWord(const QString& folded) const
    {
        const qsizetype length = folded.size();
        // For each position reached: -1 not reached, else the month found before it (0 none).
        std::vector<int> reached(static_cast<std::size_t>(length) + 1, -1);
        reached[0] = 0;
        for (qsizetype at = 0; at < length; ++at) {
            const int before = reached[static_cast<std::size_t>(at)];
            if (before < 0)
                continue;
            const auto reach = [&](const QString& piece, int month) {
                if (!QStringView(folded).mid(at).startsWith(piece))
                    return;
                if (month != 0 && before != 0 && month != before)
                    return;
                int& after = reached[static_cast<std::size_t>(at + piece.size())];
                const int found = month != 0 ? month : before;
                if (after <= 0)
                    after = found;
            };
            for (int month = 1; month <= 12; ++month)
                for (const QString& name : Months[static_cast<std::size_t>(month)])
                    reach(name, month);
            for (const QString& word : Ignored)
                reach(word, 0);
        }
        return reached[static_cast<std::size_t>(length)];
    }

    // The one month that a beginning of three letters or more fits, 0 for none or several.
    int MonthBegun(const QString& folded) const
    {
        if (folded.size() < 3)
            return 0;
        int found = 0;
        for (int month = 1; month <= 12; ++month) {
            const QStringList& names = Months[static_cast<std::size_t>(month)];
            if (std::any_of(names.begin(), names.end(),
                            [&](const QString& name) { return name.startsWith(folded); })) {
                if (found != 0)
                    return 0;
                found = month;
            }
        }
        return found;
    }
};

// The names of the locale in force; they are worked out again only when it or the system
// calendar's formats change.
const DateWords& NamesInForce()
{
    thread_local QLocale locale = QLocale::c();
    thread_local QString formats;
    thread_local std::optional<DateWords> names;
    const QLocale now;
    const QString nowFormats =
        SystemCalendar().LongDateFormat() + QChar(0) + SystemCalendar().ShortDateFormat();
    if (!names || !(now == locale) || nowFormats != formats) {
        names.emplace();
        locale = now;
        formats = nowFormats;
    }
    return *names;
}

int FullYear(const QString& digits, TwoDigitYears years)
{
    const int year = digits.toInt();
    if (digits.size() > 2)
        return year;
    const int pivot = years == TwoDigitYears::From1950 ? 50 : 30;
    return year < pivot ? 2000 + year : 1900 + year;
}

} // namespace

QDate DateFromTypedText(const QString& text, TwoDigitYears years)
{
    const DateWords& names = NamesInForce();
    // Dots separate, as blanks do; a name's own dot is not needed to know it.
    QString folded = FoldedText(text);
    folded.replace(QLatin1Char('.'), QLatin1Char(' '));
    QStringList numbers;
    int month = 0;
    // A month's name that is also a weekday's or a fixed word ("Meurzh" is Tuesday and March in
    // br_FR, "Meurzh 1 Kerzu 2026"): the month only where no other word names one.
    int either = 0;
    for (const Token& token : Tokens(names.WithoutPhrases(folded))) {
        int named = 0;
        if (token.Is == Token::Number) {
            numbers << token.Text;
            continue;
        }
        if (token.Is == Token::Month) {
            named = token.MonthNumber;
        } else {
            // A weekday's or fixed word is passed over, but one spelt as a month's name is kept
            // aside; a word that only begins like a weekday's name ("mars" and "mar." for
            // Tuesday in French) is looked at as a month's.
            named = names.MonthNamed(token.Text);
            if (names.Ignored.contains(token.Text)) {
                if (named != 0) {
                    if (either != 0 && either != named)
                        return {};
                    either = named;
                }
                continue;
            }
            if (named == 0) {
                named = names.MonthOfJoinedWord(token.Text);
                if (named == 0)
                    continue;
            }
            if (named < 0)
                named = names.MonthBegun(token.Text);
        }
        if (named <= 0 || (month != 0 && month != named))
            return {};
        month = named;
    }
    if (month == 0)
        month = either;
    for (const QString& number : numbers) {
        if (number.size() > 4)
            return {};
    }

    std::array<Part, 3> order = LocaleOrder();
    int day = 0;
    int year = 0;
    if (month != 0) {
        // A named month leaves the day and the year: the one of three or four digits is the
        // year, else they stand in the locale's order.
        if (numbers.size() != 2)
            return {};
        const auto dayFirst = std::find(order.begin(), order.end(), Part::Day) <
                              std::find(order.begin(), order.end(), Part::Year);
        int dayAt = dayFirst ? 0 : 1;
        if (numbers[0].size() > 2)
            dayAt = 1;
        else if (numbers[1].size() > 2)
            dayAt = 0;
        day = numbers[dayAt].toInt();
        year = FullYear(numbers[1 - dayAt], years);
    } else {
        if (numbers.size() != 3)
            return {};
        // A four-digit first number is a year whatever the locale's order: 2027-02-26.
        if (numbers[0].size() > 2)
            order = {Part::Year, Part::Month, Part::Day};
        for (std::size_t i = 0; i < order.size(); ++i) {
            const QString& number = numbers[static_cast<qsizetype>(i)];
            switch (order[i]) {
            case Part::Day:
                day = number.toInt();
                break;
            case Part::Month:
                month = number.toInt();
                break;
            case Part::Year:
                year = FullYear(number, years);
                break;
            }
        }
    }
    const QDate date(year, month, day);
    return date.isValid() ? date : QDate();
}

QString DateFormHint(const QDate& near, const QString& shortFormat)
{
    const QDate month = near.isValid() ? near : QDate::currentDate();
    const QDate example(month.year(), month.month(), 26);
    const QLocale locale;
    return QStringLiteral("Expected form: %1 or %2")
        .arg(locale.toString(example, shortFormat), locale.toString(example, QLocale::LongFormat));
}

std::optional<TypedTime> TimeFromTypedText(const QString& text, bool clockWords,
                                           const QLocale& locale)
{
    // The morning's and the afternoon's words, each as the words it is written in, the longest
    // first, so that "a. m." is not taken for "a": the locale's own before its fixed words, the
    // English ones after them ("a" is a word of eo's "12-a horo kaj 10").
    using Marks = std::vector<std::pair<QStringList, bool>>;
    const auto marksOf = [](const QStringList& morning, const QStringList& afternoon) {
        Marks marks;
        for (const bool later : {false, true}) {
            for (const QString& form : later ? afternoon : morning) {
                if (const QStringList words = FoldedWords(form); !words.isEmpty())
                    marks.emplace_back(words, later);
            }
        }
        std::stable_sort(marks.begin(), marks.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
        return marks;
    };
    const Marks own = marksOf({locale.amText()}, {locale.pmText()});
    const Marks english =
        marksOf({QStringLiteral("a.m."), QStringLiteral("am"), QStringLiteral("a")},
                {QStringLiteral("p.m."), QStringLiteral("pm"), QStringLiteral("p")});
    // The fields of a time format: hours, minutes, seconds, their fractions, the zone, the
    // morning's or afternoon's word.
    constexpr QStringView fields = u"hHmsztaApP";
    QStringList fixed = FormatWords(locale.timeFormat(QLocale::ShortFormat), fields) +
                        FormatWords(LongTimeFormatWithoutZone(locale), fields);
    fixed << QStringLiteral("h");

    const std::vector<Token> tokens = Tokens(FoldedText(text));
    // The mark written from the token at, if any.
    const auto markAt = [&tokens](const Marks& marks, std::size_t at) {
        return std::find_if(marks.begin(), marks.end(), [&](const auto& candidate) {
            const QStringList& words = candidate.first;
            if (at + static_cast<std::size_t>(words.size()) > tokens.size())
                return false;
            for (qsizetype i = 0; i < words.size(); ++i) {
                const Token& word = tokens[at + static_cast<std::size_t>(i)];
                if (word.Is != Token::Word || Folded(word.Text) != words[i])
                    return false;
            }
            return true;
        });
    };
    QStringList numbers;
    std::optional<bool> afternoon;
    for (std::size_t at = 0; at < tokens.size();) {
        const Token& token = tokens[at];
        if (token.Is == Token::Number) {
            numbers << token.Text;
            ++at;
            continue;
        }
        if (token.Is != Token::Word)
            return std::nullopt;
        auto mark = markAt(own, at);
        if (mark == own.end()) {
            if (fixed.contains(Folded(token.Text))) {
                ++at;
                continue;
            }
            mark = markAt(english, at);
            if (mark == english.end())
                return std::nullopt;
        }
        if (!clockWords || afternoon)
            return std::nullopt;
        afternoon = mark->second;
        at += static_cast<std::size_t>(mark->first.size());
    }

    TypedTime time;
    if (numbers.size() == 1) {
        const QString& digits = numbers.front();
        if (digits.size() <= 2) {
            time.Hour = digits.toInt();
        } else if (digits.size() <= 4) {
            time.Hour = digits.left(digits.size() - 2).toInt();
            time.Minute = digits.right(2).toInt();
        } else {
            return std::nullopt;
        }
    } else if (numbers.size() == 2 || numbers.size() == 3) {
        for (const QString& number : numbers) {
            if (number.size() > 2)
                return std::nullopt;
        }
        time.Hour = numbers[0].toInt();
        time.Minute = numbers[1].toInt();
    } else {
        return std::nullopt;
    }
    if (afternoon) {
        if (time.Hour <= 12)
            time.Hour = time.Hour % 12 + (*afternoon ? 12 : 0);
        time.Minute = time.Minute.value_or(0);
    }
    return time;
}

QString LongTimeFormatWithoutZone(const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::LongFormat);
    // The zone, bracketed or not, and the blanks and comma that set it apart; what is quoted
    // stays as it is.
    static const QRegularExpression zone(QStringLiteral(
        "('[^']*')|[\\s,]*(?:\\(\\s*t+\\s*\\)|\\[\\s*t+\\s*\\]|\\bt+\\b)"));
    QString kept;
    qsizetype from = 0;
    for (auto it = zone.globalMatch(format); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        kept += format.mid(from, match.capturedStart() - from);
        if (match.hasCaptured(1))
            kept += match.captured(1);
        from = match.capturedEnd();
    }
    kept += format.mid(from);
    // A zone that came first leaves what set it apart from the time.
    static const QRegularExpression ends(QStringLiteral("^[\\s,]+|[\\s,]+$"));
    return kept.remove(ends);
}

} // namespace kv
