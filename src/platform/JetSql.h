#pragma once
// The statement dialect the program writes (Access-style SQL) turned into SQLite SQL. The
// program's statements are built from constant texts and decimal numbers, or carry "?" for
// values bound separately; this layer never pastes a value into SQL itself.
//
// Translations: a trailing "WITH OWNERACCESS OPTION" and ";" are dropped; "DELETE * FROM" loses
// its "*"; "Mod" becomes "%", "\" (integer division) becomes "/" (exact on whole numbers, which
// every column it is used on holds); True and False become -1 and 0; "Format$(x)" (one
// argument) becomes the decimal text of x as bytes; string constants in single or double quotes
// become byte-string constants (Windows-1252), so that they compare equal to stored texts;
// [bracketed] names are quoted names. Everything else ("Not(x Is Null)", "Between ... And ...",
// "Count(...)", GROUP BY, HAVING, ORDER BY) means the same in both dialects. Table and column
// names are case-insensitive in both.
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace kv::jet {

struct Token {
    enum Kind { Name, QuotedName, Number, String, Param, Punct };
    Kind kind;
    QString text; // names and punctuation as written; strings without their quotes
};
using Tokens = std::vector<Token>;

// Splits a statement into tokens; throws DaoError 3075 on text it cannot read (an open string,
// a #date# constant, an unknown character).
Tokens Tokenize(const QString& sql);

// Drops trailing ";" and a trailing "WITH OWNERACCESS OPTION".
void StripTail(Tokens& tokens);

// Case-insensitive test of a name token.
bool IsWord(const Token& token, const char* word);

// The SQLite text of tokens [begin, end).
std::string Translate(const Tokens& tokens, std::size_t begin, std::size_t end);
inline std::string Translate(const Tokens& tokens)
{
    return Translate(tokens, 0, tokens.size());
}

// Number of "?" parameters among the tokens.
int CountParams(const Tokens& tokens);

// A query of the form SELECT * | column, ... FROM table [WHERE ...] [ORDER BY ...], which
// can be read row by row through its table's row ids. Column names are as written.
struct SimpleSelect {
    QString table;
    std::vector<QString> columns; // empty for "*"
    Tokens where;
    Tokens orderBy;
};
std::optional<SimpleSelect> ParseSimpleSelect(const Tokens& tokens);

// A name written as an SQLite identifier (always quoted). The bytes of a name read from a file's
// schema are kept as they are.
std::string QuoteName(const QString& name);
std::string QuoteName(const std::string& name);

} // namespace kv::jet
