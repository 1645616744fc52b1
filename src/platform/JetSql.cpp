/*
 * Reads SQL with bracketed names, Mod, & and Format$ and rewrites it for SQLite. Tokenize cuts the
 * text into tokens and throws a DaoError at what it cannot read; StripTail then shortens that list
 * in place. From the tokens, Translate writes SQLite text for any range, while ParseSimpleSelect
 * takes a plain one-table query apart and returns nothing for other shapes. StripTail has to run
 * before ParseSimpleSelect, which refuses a query such as "SELECT * FROM t;" while the semicolon
 * is still there.
 */
#include "platform/JetSql.h"

#include "platform/ByteString.h"
#include "platform/DaoErrors.h"

namespace kv::jet {
namespace {

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsNameChar(QChar c)
{
    // The $ belongs to the name, so that Format$ arrives as one token; it cannot start a name.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

[[noreturn]] void Unreadable(const QString& sql, qsizetype at)
{
    throw DaoError(DaoErr::SyntaxError,
                   QStringLiteral("cannot read the statement at \"%1\"").arg(sql.mid(at, 20)));
}

std::string HexBlob(const ByteString& bytes)
{
    // The text AB becomes X'4142'. Hex digits need no escaping, whatever quotes or NUL bytes the
    // text holds.
    static const char* digits = "0123456789ABCDEF";
    std::string out = "X'";
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    out.push_back('\'');
    return out;
}

// Keywords and plain names pass as written; other names are quoted.
bool PlainName(const QString& name)
{
    // A $ or a letter outside ASCII makes the name one to be quoted.
    for (QChar c : name)
        if (!(c.isDigit() || c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter())))
            return false;
    return true;
}

bool IsPunct(const Token& t, const char* p)
{
    return t.kind == Token::Punct && t.text == QLatin1String(p);
}

// Index of the ")" that closes the "(" at open, or end when there is none.
std::size_t MatchingParen(const Tokens& tokens, std::size_t open, std::size_t end)
{
    // The token at open must itself be "(", which brings the depth to 1. For ( a ( b ) ) with open
    // = 0 the inner pair raises it to 2 and back, and the result is 5. Returning end is
    // unambiguous, since that index is outside the range searched.
    int depth = 0;
    for (std::size_t i = open; i < end; ++i) {
        if (IsPunct(tokens[i], "("))
            ++depth;
        else if (IsPunct(tokens[i], ")") && --depth == 0)
            return i;
    }
    return end;
}

} // namespace

std::string QuoteName(const QString& name)
{
    return QuoteName(name.toStdString());
}

std::string QuoteName(const std::string& name)
{
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, or it would end the name early: a"b becomes "a""b".
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

Tokens Tokenize(const QString& sql)
{
    // Each round of the loop either moves i forward or throws. Signs are not part of numbers: -5
    // gives the Punct "-" and the Number "5".
    Tokens tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        if (IsNameStart(c)) {
            while (i < n && IsNameChar(sql[i]))
                ++i;
            tokens.push_back({Token::Name, sql.mid(start, i - start)});
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            while (i < n && sql[i].isDigit())
                ++i;
            if (i < n && sql[i] == QLatin1Char('.')) {
                ++i;
                while (i < n && sql[i].isDigit())
                    ++i;
            }
            if (i < n && (sql[i] == QLatin1Char('e') || sql[i] == QLatin1Char('E'))) {
                // The exponent is taken only when a digit follows it, so j looks ahead while i
                // stays. In 1e+5 all four characters join the number; in 1ex the i stays on the e,
                // and the check below rejects the text.
                qsizetype j = i + 1;
                if (j < n && (sql[j] == QLatin1Char('+') || sql[j] == QLatin1Char('-')))
                    ++j;
                if (j < n && sql[j].isDigit()) {
                    i = j;
                    while (i < n && sql[i].isDigit())
                        ++i;
                }
            }
            // A name character directly after a number, as in 12abc, is an error rather than two
            // tokens.
            if (i < n && IsNameChar(sql[i]))
                Unreadable(sql, start);
            tokens.push_back({Token::Number, sql.mid(start, i - start)});
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString text;
            ++i;
            for (;;) {
                if (i >= n)
                    Unreadable(sql, start);
                if (sql[i] == c) {
                    // A doubled delimiter stands for one character of the text: 'it''s' yields
                    // it's. The other kind of quote needs no doubling, because only the opening
                    // character c is tested.
                    if (i + 1 < n && sql[i + 1] == c) {
                        text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                text += sql[i++];
            }
            tokens.push_back({Token::String, text});
        } else if (c == QLatin1Char('[')) {
            // Brackets have no escape, so the first "]" ends the name; [] is refused. The separate
            // QuotedName kind keeps a column written [From] from matching a keyword, as IsWord
            // accepts Name tokens only.
            const qsizetype close = sql.indexOf(QLatin1Char(']'), i + 1);
            if (close < 0 || close == i + 1)
                Unreadable(sql, start);
            tokens.push_back({Token::QuotedName, sql.mid(i + 1, close - i - 1)});
            i = close + 1;
        } else if (c == QLatin1Char('?')) {
            tokens.push_back({Token::Param, QStringLiteral("?")});
            ++i;
        } else {
            // Pairs are tried before single characters, otherwise <= would split into < and =,
            // which Translate would write with a space between them.
            static const char* const twoChar[] = {"<=", ">=", "<>", "!=", "||"};
            bool matched = false;
            for (const char* op : twoChar) {
                if (sql.mid(i, 2) == QLatin1String(op)) {
                    tokens.push_back({Token::Punct, QLatin1String(op)});
                    i += 2;
                    matched = true;
                    break;
                }
            }
            if (matched)
                continue;
            // Any other character, # and ^ among them, stops the reading with an error.
            static const QString single = QStringLiteral("=<>+-*/\\%&(),;.");
            if (!single.contains(c))
                Unreadable(sql, start);
            tokens.push_back({Token::Punct, QString(c)});
            ++i;
        }
    }
    return tokens;
}

bool IsWord(const Token& token, const char* word)
{
    return token.kind == Token::Name &&
           token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

void StripTail(Tokens& tokens)
{
    // Semicolons are removed on both sides of the WITH OWNERACCESS OPTION clause: the first loop
    // uncovers the clause at the end of the list, the last one removes those that stood before it.
    while (!tokens.empty() && IsPunct(tokens.back(), ";"))
        tokens.pop_back();
    const std::size_t n = tokens.size();
    if (n >= 3 && IsWord(tokens[n - 3], "WITH") && IsWord(tokens[n - 2], "OWNERACCESS") &&
        IsWord(tokens[n - 1], "OPTION"))
        tokens.resize(n - 3);
    while (!tokens.empty() && IsPunct(tokens.back(), ";"))
        tokens.pop_back();
}

int CountParams(const Tokens& tokens)
{
    int count = 0;
    // A question mark inside a string or a bracketed name is part of that token's text and is not
    // counted.
    for (const Token& t : tokens)
        if (t.kind == Token::Param)
            ++count;
    return count;
}

std::string Translate(const Tokens& tokens, std::size_t begin, std::size_t end)
{
    std::string out;
    // The space between pieces also keeps two minus signs apart: a--b comes out as a - - b, where
    // joined signs would start an SQLite comment.
    auto add = [&out](const std::string& piece) {
        if (!out.empty())
            out.push_back(' ');
        out += piece;
    };
    for (std::size_t i = begin; i < end; ++i) {
        const Token& t = tokens[i];
        // Both looks at a neighbour stay inside begin and end, because the recursive call below
        // passes only the inside of a pair of parentheses.
        const bool callFollows = i + 1 < end && IsPunct(tokens[i + 1], "(");
        const bool afterDot = i > begin && IsPunct(tokens[i - 1], ".");
        switch (t.kind) {
        case Token::Name:
            // SQLite has no DELETE * FROM, so the star is skipped together with the word.
            if (IsWord(t, "DELETE") && i + 1 < end && IsPunct(tokens[i + 1], "*")) {
                add("DELETE");
                ++i;
            } else if (IsWord(t, "Mod")) {
                add("%");
            } else if ((IsWord(t, "True") || IsWord(t, "False")) && !callFollows && !afterDot) {
                add(IsWord(t, "True") ? "-1" : "0");
            } else if ((IsWord(t, "Format$") || IsWord(t, "Format")) && callFollows) {
                const std::size_t close = MatchingParen(tokens, i + 1, end);
                if (close == end)
                    throw DaoError(DaoErr::SyntaxError, QStringLiteral("unclosed Format$("));
                // Only a comma at depth 0 separates arguments of Format$ itself: Format$(f(a, b))
                // passes, Format$(a, 'x') is refused. The unsigned depth cannot drop below zero,
                // since close matches the opening parenthesis.
                for (std::size_t k = i + 2, depth = 0; k < close; ++k) {
                    if (IsPunct(tokens[k], "("))
                        ++depth;
                    else if (IsPunct(tokens[k], ")"))
                        --depth;
                    else if (depth == 0 && IsPunct(tokens[k], ","))
                        throw DaoError(DaoErr::NotSupported,
                                       QStringLiteral("Format$ with a format text"));
                }
                // The inner cast makes the value text, the outer one a byte string like the
                // literals and the text columns; SQLite never finds a TEXT equal to a BLOB.
                add("CAST(CAST(" + Translate(tokens, i + 2, close) + " AS TEXT) AS BLOB)");
                i = close;
            } else {
                add(PlainName(t.text) ? t.text.toStdString() : QuoteName(t.text));
            }
            break;
        case Token::QuotedName:
            add(QuoteName(t.text));
            break;
        case Token::Number:
            add(t.text.toStdString());
            break;
        case Token::String:
            // Text columns hold byte strings, so the literal has to be a blob to compare equal
            // with them.
            add(HexBlob(TextToBytes(t.text)));
            break;
        case Token::Param:
            add("?");
            break;
        // To SQLite a plain & is the bitwise and; joining text takes ||.
        case Token::Punct:
            if (t.text == QLatin1String("\\"))
                add("/");
            else if (t.text == QLatin1String("&"))
                add("||");
            else
                add(t.text.toStdString());
            break;
        }
    }
    return out;
}

std::optional<SimpleSelect> ParseSimpleSelect(const Tokens& tokens)
{
    const std::size_t n = tokens.size();
    // The shortest query accepted, SELECT * FROM t, has four tokens; this check also makes
    // tokens[1] safe to read below.
    if (n < 4 || !IsWord(tokens[0], "SELECT"))
        return std::nullopt;
    SimpleSelect q;
    std::size_t i = 1;
    // For the star, columns stays empty, which tells it apart from a list of names.
    if (IsPunct(tokens[i], "*")) {
        ++i;
    } else {
        for (;;) {
            if (i >= n || (tokens[i].kind != Token::Name && tokens[i].kind != Token::QuotedName))
                return std::nullopt;
            if (tokens[i].kind == Token::Name &&
                (IsWord(tokens[i], "FROM") || IsWord(tokens[i], "DISTINCT") ||
                 IsWord(tokens[i], "DISTINCTROW") || IsWord(tokens[i], "TOP") ||
                 IsWord(tokens[i], "ALL")))
                return std::nullopt;
            // Only bare names pass: in SELECT t.a FROM t the dot after t ends the list, and the
            // test for FROM then fails.
            q.columns.push_back(tokens[i].text);
            ++i;
            if (i < n && IsPunct(tokens[i], ",")) {
                ++i;
                continue;
            }
            break;
        }
    }
    if (i >= n || !IsWord(tokens[i], "FROM"))
        return std::nullopt;
    ++i;
    if (i >= n || (tokens[i].kind != Token::Name && tokens[i].kind != Token::QuotedName))
        return std::nullopt;
    q.table = tokens[i].text;
    ++i;
    // What follows may only be a WHERE and an ORDER BY, without nested queries.
    static const char* const refused[] = {"SELECT", "GROUP", "HAVING", "UNION",    "JOIN",
                                          "LIMIT",  "FROM",  "INNER",  "LEFT",     "RIGHT",
                                          "IN",     "AS",    "INTO",   "TRANSFORM"};
    // The words are refused anywhere in the rest, even as an unbracketed column or function name
    // such as Left(; a bracketed [Left] is accepted.
    for (std::size_t k = i; k < n; ++k) {
        for (const char* w : refused)
            if (IsWord(tokens[k], w))
                return std::nullopt;
    }
    // n stands for "no ORDER BY", so the WHERE then runs to the end of the tokens.
    std::size_t orderAt = n;
    int depth = 0;
    for (std::size_t k = i; k < n; ++k) {
        if (IsPunct(tokens[k], "("))
            ++depth;
        else if (IsPunct(tokens[k], ")"))
            --depth;
        else if (depth == 0 && k + 1 < n && IsWord(tokens[k], "ORDER") &&
                 IsWord(tokens[k + 1], "BY")) {
            orderAt = k;
            break;
        }
    }
    if (i < orderAt) {
        // Anything but WHERE after the table, such as an alias, is refused, and so is a WHERE
        // without a condition. For SELECT a FROM t WHERE b = 1 ORDER BY a, i is 4 and orderAt 8,
        // so where gets tokens 5 to 7 and orderBy token 10.
        if (!IsWord(tokens[i], "WHERE") || i + 1 == orderAt)
            return std::nullopt;
        q.where.assign(tokens.begin() + static_cast<std::ptrdiff_t>(i + 1),
                       tokens.begin() + static_cast<std::ptrdiff_t>(orderAt));
    }
    if (orderAt < n) {
        // ORDER BY with nothing after it is refused.
        if (orderAt + 2 >= n)
            return std::nullopt;
        q.orderBy.assign(tokens.begin() + static_cast<std::ptrdiff_t>(orderAt + 2), tokens.end());
    }
    return q;
}

} // namespace kv::jet
