// Column types: how a field of the engine is declared in SQLite, read back, and how values are
// converted on their way in and out.
#include "platform/DaoInternal.h"
#include "platform/DateTime.h"
#include "platform/JetSql.h"

namespace kv::dao {
namespace {

// The default "Now()": the naive local time as an OLE day number (julian day of 1899-12-30 is
// 2415018.5). SQLite reports a default without its outer parentheses.
const char* const kNowExpression = "julianday('now','localtime') - 2415018.5";
// SQLite takes an expression as a column default only in parentheses, so this form goes into the
// DDL, and ColumnFromDecl has to recognise both this form and the bare one.
const std::string kNowSql = std::string("(") + kNowExpression + ")";

// OLE day numbers of 100-01-01 and of the day after 9999-12-31, the engine's date range.
constexpr double kMinDate = -657435.0;
// Both ends are exclusive in CheckSql and in CoerceForWrite: 2958465.99 passes, 2958466 does not.
constexpr double kMaxDate = 2958466.0;

struct TypeName {
    const char* name;
    int type;
};
// The words ColumnSql writes (BIT, BYTE, SHORT, LONG, DATETIME, TEXT, LONGTEXT) must stay in this
// table, or ColumnFromDecl would read such columns back as type 0. INTEGER stands for dbLong here;
// the 16-bit dbInteger is SHORT, SMALLINT or INTEGER2.
constexpr TypeName kDdlNames[] = {
    {"BIT", dbBoolean},      {"YESNO", dbBoolean},    {"LOGICAL", dbBoolean},
    {"LOGICAL1", dbBoolean}, {"BOOLEAN", dbBoolean},  {"BYTE", dbByte},
    {"INTEGER1", dbByte},    {"TINYINT", dbByte},     {"SHORT", dbInteger},
    {"SMALLINT", dbInteger}, {"INTEGER2", dbInteger}, {"LONG", dbLong},
    {"INT", dbLong},         {"INTEGER", dbLong},     {"INTEGER4", dbLong},
    {"DATETIME", dbDate},    {"DATE", dbDate},        {"TIME", dbDate},
    {"TIMESTAMP", dbDate},   {"TEXT", dbText},        {"CHAR", dbText},
    {"VARCHAR", dbText},     {"CHARACTER", dbText},   {"ALPHANUMERIC", dbText},
    {"STRING", dbText},      {"MEMO", dbMemo},        {"LONGTEXT", dbMemo},
    {"LONGCHAR", dbMemo},    {"NOTE", dbMemo},        {"NTEXT", dbMemo},
};

// Writes the bytes as an SQL blob literal, "AB" giving X'4142', so quotes or non-ASCII bytes in a
// default need no escaping. ColumnFromDecl turns the literal back into quoted text.
std::string HexBlob(const ByteString& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out = "X'";
    // The bytes are taken as unsigned because a negative char would index outside the digits.
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out + "'";
}

// The length test keeps a lone quote character from counting as both its opening and its closing
// quote.
bool IsQuoted(const QString& text)
{
    return text.size() >= 2 &&
           (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\'')) &&
           text.back() == text.front();
}

// Expects text that passed IsQuoted, since front() needs a character. A doubled quote inside
// stands for one: 'it''s' becomes it's.
QString Unquote(const QString& text)
{
    const QChar q = text.front();
    QString inner = text.mid(1, text.size() - 2);
    return inner.replace(QString(2, q), QString(q));
}

// The SQL of a default expression; nothing for no default.
std::optional<std::string> DefaultSql(const QString& expression)
{
    // EvaluateDefault recognises the same forms in the same order; a form added here has to be
    // added there too, or a default accepted in the DDL would have no value there.
    const QString e = expression.trimmed();
    if (e.isEmpty())
        return std::nullopt;
    if (e.compare(QLatin1String("Now()"), Qt::CaseInsensitive) == 0)
        return kNowSql;
    if (e.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return std::string("-1");
    if (e.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return std::string("0");
    if (IsQuoted(e))
        return HexBlob(TextToBytes(Unquote(e)));
    const std::string bytes = e.toStdString();
    if (ParseNumberBytes(bytes))
        return bytes;
    // Text of no known form is refused instead of being copied into the DDL as SQL.
    throw DaoError(DaoErr::UnknownDefault, expression);
}

// Repeats in the table itself the limits that CoerceForWrite applies, so the two must change
// together. A CHECK that yields NULL counts as passed in SQLite, so these constraints let NULL in,
// even for a Boolean.
std::string CheckSql(const QString& name, int type, int size)
{
    const std::string q = jet::QuoteName(name);
    const std::string range =
        " CONSTRAINT " + jet::QuoteName(name + QStringLiteral("_range")) + " CHECK (";
    switch (type) {
    case dbBoolean:
        return range + q + " IN (0, -1))";
    case dbByte:
        return range + q + " BETWEEN 0 AND 255)";
    case dbInteger:
        return range + q + " BETWEEN -32768 AND 32767)";
    case dbLong:
        return range + q + " BETWEEN -2147483648 AND 2147483647)";
    case dbDate:
        // The cast to long makes to_string print -657435 and not -657435.000000.
        return range + q + " > " + std::to_string(static_cast<long>(kMinDate)) + " AND " + q +
               " < " + std::to_string(static_cast<long>(kMaxDate)) + ")";
    case dbText:
        // SQLite's length() counts characters for text but bytes for a blob; the cast makes the
        // limit one of bytes, like the size test in CoerceForWrite.
        return " CONSTRAINT " + jet::QuoteName(name + QStringLiteral("_size")) +
               " CHECK (length(CAST(" + q + " AS BLOB)) <= " + std::to_string(size) + ")";
    default:
        return {};
    }
}

[[noreturn]] void Overflow(const ColumnInfo& column)
{
    throw DaoError(DaoErr::Overflow, column.name);
}

[[noreturn]] void Unconvertible(const ColumnInfo& column)
{
    throw DaoError(DaoErr::ConversionError, column.name);
}

// Gives a 64-bit whole number without checking the column's own range, which the caller does. Text
// is parsed first and the resulting number goes through the same switch again.
std::int64_t WholeNumber(const DbValue& value, const ColumnInfo& column)
{
    switch (value.kind()) {
    case DbValue::Kind::Integer:
        return value.integer();
    case DbValue::Kind::Double:
        if (auto n = RoundToInteger(value.real()))
            return *n;
        // Overflow does not return, so control cannot fall into the Bytes case.
        Overflow(column);
    case DbValue::Kind::Bytes:
        if (auto n = ParseNumberBytes(value.bytes()))
            return WholeNumber(*n, column);
        Unconvertible(column);
    case DbValue::Kind::Null:
        break;
    }
    Unconvertible(column);
}

} // namespace

// Compares the whole name without regard to case, so a size such as in TEXT(50) must be cut off
// first. 0 means an unknown type, whose values CoerceForWrite passes through unchanged.
int TypeFromDdlName(const QString& name)
{
    for (const TypeName& t : kDdlNames)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return t.type;
    return 0;
}

// Builds one column definition for a CREATE TABLE or similar statement. A dbInteger field with
// default 5 becomes its quoted name, then SHORT DEFAULT 5, then the range CHECK. The type word and
// default are what ColumnFromDecl later reads the field back from.
std::string ColumnSql(const FieldDef& field, bool rowidAlias, const QString& primaryName)
{
    if (field.Name.isEmpty())
        throw DaoError(DaoErr::FieldDefinitionSyntax, QStringLiteral("a field without a name"));
    const int type = field.Type;
    if (type != dbBoolean && type != dbByte && type != dbInteger && type != dbLong &&
        type != dbDate && type != dbText && type != dbMemo)
        throw DaoError(DaoErr::InvalidFieldType, field.Name);
    if ((field.Attributes & dbAutoIncrField) && !rowidAlias)
        throw DaoError(DaoErr::InvalidOperation,
                       field.Name + QStringLiteral(": auto-numbering needs a Long primary key"));
    const std::string name = jet::QuoteName(field.Name);
    // SQLite makes a column an alias of the rowid only when it is declared exactly INTEGER PRIMARY
    // KEY; with LONG it would be an ordinary column and get no automatic ids. The CHECK holds the
    // 64-bit rowid to the range of a Long.
    if (rowidAlias) {
        const QString d = field.DefaultValue.trimmed();
        // GenUniqueID() is accepted but not written out, because SQLite assigns the id itself when
        // none is given.
        if (!d.isEmpty() && d.compare(QLatin1String("GenUniqueID()"), Qt::CaseInsensitive) != 0)
            throw DaoError(DaoErr::UnknownDefault, field.DefaultValue);
        return name + " INTEGER CONSTRAINT " + jet::QuoteName(primaryName) + " PRIMARY KEY" +
               CheckSql(field.Name, dbLong, 0);
    }
    int size = 0;
    std::string decl;
    switch (type) {
    case dbBoolean:
        decl = "BIT";
        break;
    case dbByte:
        decl = "BYTE";
        break;
    case dbInteger:
        decl = "SHORT";
        break;
    case dbLong:
        decl = "LONG";
        break;
    case dbDate:
        decl = "DATETIME";
        break;
    case dbText:
        // A size of 0 means unspecified and becomes 255; -1 or 256 is refused.
        size = field.Size == 0 ? 255 : field.Size;
        if (size < 1 || size > 255)
            throw DaoError(DaoErr::InvalidOperation, field.Name + QStringLiteral(": text size"));
        decl = "TEXT(" + std::to_string(size) + ")";
        break;
    case dbMemo:
        decl = "LONGTEXT";
        break;
    }
    std::string sql = name + " " + decl;
    if (field.DefaultValue.trimmed().compare(QLatin1String("GenUniqueID()"), Qt::CaseInsensitive) ==
        0)
        throw DaoError(DaoErr::UnknownDefault, field.DefaultValue);
    if (auto d = DefaultSql(field.DefaultValue))
        sql += " DEFAULT " + *d;
    return sql + CheckSql(field.Name, type, size);
}

// Reverses ColumnSql from what the database reports. For a rowid alias the declaration and default
// are ignored, and the auto-number attribute and GenUniqueID() are filled in.
ColumnInfo ColumnFromDecl(const QString& name, const QString& decl, bool rowidAlias,
                          const QString& sqlDefault)
{
    ColumnInfo c;
    c.name = name;
    c.rowidAlias = rowidAlias;
    if (rowidAlias) {
        c.type = dbLong;
        c.attributes = dbAutoIncrField;
        c.defaultValue = QStringLiteral("GenUniqueID()");
        return c;
    }
    const qsizetype paren = decl.indexOf(QLatin1Char('('));
    const QString base = (paren < 0 ? decl : decl.left(paren)).trimmed();
    c.type = TypeFromDdlName(base);
    // A missing, unreadable or non-positive size leaves 255. For TEXT(50), the part after the
    // parenthesis is "50)", and cutting at the closing one gives 50.
    if (c.type == dbText) {
        c.size = 255;
        if (paren >= 0) {
            bool ok = false;
            const int n = decl.mid(paren + 1).section(QLatin1Char(')'), 0, 0).trimmed().toInt(&ok);
            if (ok && n > 0)
                c.size = n;
        }
    }
    // A blob literal loses its two leading characters and its closing quote: X'4142' has 7
    // characters, the 4 from index 2 are the hex digits, and the result is "AB" in double quotes.
    // Other defaults come back as written, so one entered as True reads back as -1.
    if (sqlDefault.isEmpty())
        c.defaultValue.clear();
    else if (sqlDefault == QLatin1String(kNowExpression) || sqlDefault.toStdString() == kNowSql)
        c.defaultValue = QStringLiteral("Now()");
    else if (sqlDefault.startsWith(QLatin1String("X'"), Qt::CaseInsensitive) &&
             sqlDefault.endsWith(QLatin1Char('\'')))
        c.defaultValue =
            QLatin1Char('"') +
            BytesToText(QByteArray::fromHex(sqlDefault.mid(2, sqlDefault.size() - 3).toLatin1())
                            .toStdString()) +
            QLatin1Char('"');
    else
        c.defaultValue = sqlDefault;
    return c;
}

// Brings a value to the form the column stores, or throws before SQLite sees it. Type 0 has no
// rules to apply.
DbValue CoerceForWrite(const DbValue& value, const ColumnInfo& column)
{
    if (column.type == 0)
        return value;
    if (value.IsNull()) {
        // This has to be caught here because the column's CHECK accepts NULL.
        if (column.type == dbBoolean)
            throw DaoError(DaoErr::NullNotAllowed, column.name);
        return value;
    }
    switch (column.type) {
    case dbBoolean:
        if (value.kind() == DbValue::Kind::Bytes) {
            // The words are tried before the number; a number in text then follows the same rule
            // as a real one, so "5" and 5 both become -1.
            const QString text = BytesToText(value.bytes()).trimmed();
            if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return DbValue(std::int64_t{-1});
            if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return DbValue(std::int64_t{0});
            const auto n = ParseNumberBytes(value.bytes());
            if (!n)
                Unconvertible(column);
            return DbValue(std::int64_t{n->AsDouble() != 0 ? -1 : 0});
        }
        return DbValue(std::int64_t{value.AsDouble() != 0 ? -1 : 0});
    case dbByte:
    case dbInteger:
    case dbLong: {
        const std::int64_t n = WholeNumber(value, column);
        const std::int64_t lo = column.type == dbByte      ? 0
                                : column.type == dbInteger ? -32768
                                                           : -2147483648LL;
        const std::int64_t hi = column.type == dbByte      ? 255
                                : column.type == dbInteger ? 32767
                                                           : 2147483647LL;
        // The comparison is made in 64 bits, so 40000 for a dbInteger column is reported as an
        // overflow and not wrapped.
        if (n < lo || n > hi)
            Overflow(column);
        return DbValue(n);
    }
    case dbDate: {
        double d = 0;
        if (value.kind() == DbValue::Kind::Bytes) {
            const auto n = ParseNumberBytes(value.bytes());
            if (!n)
                Unconvertible(column);
            d = n->AsDouble();
        } else {
            d = value.AsDouble();
        }
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!(d > kMinDate && d < kMaxDate))
            Overflow(column);
        return DbValue(d);
    }
    case dbText:
    case dbMemo: {
        ByteString bytes = value.AsBytes();
        // Text that is too long is refused, not cut. Memo columns, and a size of 0, have no limit
        // here.
        if (column.type == dbText && column.size > 0 &&
            bytes.size() > static_cast<std::size_t>(column.size))
            throw DaoError(DaoErr::FieldTooSmall, column.name);
        return DbValue(std::move(bytes));
    }
    default:
        return value;
    }
}

// Unlike CoerceForWrite, this checks no range and has no error of its own: a value it cannot bring
// to the column's type is handed back as it was stored.
DbValue CoerceOnRead(DbValue value, int type)
{
    switch (type) {
    case dbBoolean:
        // Rows may hold another non-zero number for true; 1 is read as -1.
        if (value.kind() == DbValue::Kind::Integer || value.kind() == DbValue::Kind::Double)
            return DbValue(std::int64_t{value.AsDouble() != 0 ? -1 : 0});
        return value;
    case dbByte:
    case dbInteger:
    case dbLong:
        if (value.kind() == DbValue::Kind::Double)
            if (auto n = RoundToInteger(value.real()))
                return DbValue(*n);
        return value;
    case dbDate:
        // A DATETIME column has numeric affinity in SQLite, which stores a whole day such as
        // 45000.0 as the integer 45000; it is made a double again here.
        if (value.kind() == DbValue::Kind::Integer)
            return DbValue(static_cast<double>(value.integer()));
        return value;
    case dbText:
    case dbMemo:
        if (value.kind() == DbValue::Kind::Integer || value.kind() == DbValue::Kind::Double)
            return DbValue(value.AsBytes());
        return value;
    default:
        return value;
    }
}

// Works out a column's default without running SQL, from the text form that ColumnFromDecl
// produces. Now() is taken at the moment of the call.
DbValue EvaluateDefault(const ColumnInfo& column)
{
    const QString e = column.defaultValue.trimmed();
    DbValue value;
    // A Boolean without a default starts as 0, since CoerceForWrite refuses Null for it.
    if (e.isEmpty())
        value = column.type == dbBoolean ? DbValue(std::int64_t{0}) : DbValue();
    else if (e.compare(QLatin1String("Now()"), Qt::CaseInsensitive) == 0)
        value = DbValue(ToOleDate(NaiveNow()));
    else if (e.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        value = DbValue(std::int64_t{-1});
    else if (e.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        value = DbValue(std::int64_t{0});
    else if (IsQuoted(e))
        value = DbValue::FromText(Unquote(e));
    else if (auto n = ParseNumberBytes(e.toStdString()))
        value = *n;
    // Fits the value to the column's type: a default of 1 becomes -1 for a Boolean, and 5 becomes
    // the text "5" for a text column.
    return CoerceOnRead(std::move(value), column.type);
}

} // namespace kv::dao
