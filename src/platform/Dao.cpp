/*
 * Puts database handles, tables, properties and forward-only row streams on top of shared SQLite
 * connections. A handle reaches its connection through conn(); Execute and OpenRowStream tokenize
 * the caller's SQL, translate it and run it as a prepared statement, while table definitions and
 * properties have their SQL built here. Transactions, cached table definitions and change counts
 * belong to the connection, so handles on one file see the same ones. Code that creates or alters
 * a table must call InvalidateSchema afterwards, and the writing methods refuse a read-only handle
 * before they touch the file. The DBEngine functions at the end create or open the file and hand
 * out the handles.
 */
#include "platform/Dao.h"

#include "platform/DaoInternal.h"
#include "platform/DaoRecordset.h"
#include "platform/JetSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace kv {

using dao::Connection;
using dao::Statement;

// ---- TableDef ----

FieldDef TableDef::CreateField(const QString& name, int type, int size) const
{
    FieldDef f;
    f.Name = name;
    f.Type = type;
    f.Size = size;
    return f;
}

IndexDef TableDef::CreateIndex(const QString& name) const
{
    IndexDef i;
    i.Name = name;
    return i;
}

// Names are compared without regard to case, so "Id" and "ID" collide. The check comes before the
// push, so a refused field leaves the definition as it was.
void TableDef::AppendField(const FieldDef& field)
{
    for (const FieldDef& f : fields_)
        if (f.Name.compare(field.Name, Qt::CaseInsensitive) == 0)
            throw DaoError(DaoErr::FieldExists, field.Name);
    fields_.push_back(field);
}

// The column names are not looked up here, so an index may be appended before its fields;
// AppendTableDef resolves them. The refusal of a second primary index is what lets AppendTableDef
// take the one it finds as the only one.
void TableDef::AppendIndex(const IndexDef& index)
{
    if (index.Fields.isEmpty())
        throw DaoError(DaoErr::NoFieldDefined, index.Name);
    for (const IndexDef& i : indexes_) {
        if (i.Name.compare(index.Name, Qt::CaseInsensitive) == 0)
            throw DaoError(DaoErr::IndexExists, index.Name);
        if (i.Primary && index.Primary)
            throw DaoError(DaoErr::PrimaryKeyExists, index.Name);
    }
    indexes_.push_back(index);
}

// The reference points into fields_, so a later AppendField may move the vector's storage and
// leave it dangling.
FieldDef& TableDef::Field(const QString& name)
{
    for (FieldDef& f : fields_)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    throw DaoError(DaoErr::ItemNotFound, name);
}

const FieldDef& TableDef::Field(const QString& name) const
{
    // Dropping const is harmless because the other overload only searches; the result becomes
    // const again on return.
    return const_cast<TableDef*>(this)->Field(name);
}

// ---- Database ----

Database::Database() = default;
Database::~Database() = default;
// A move empties the source's conn_, so a moved-from handle counts as closed and its calls that
// need the connection throw ObjectClosed.
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

Database::Database(std::shared_ptr<dao::Connection> conn, QString name, bool readOnly)
    : conn_(std::move(conn)), name_(std::move(name)), readOnly_(readOnly)
{
}

// Only this handle's share goes; name_ and readOnly_ stay readable, and a second call finds
// nothing to release.
void Database::Close()
{
    conn_.reset();
}

// The single place where a closed handle turns into a DaoError. It gives a non-const connection
// from a const method because even reading needs to prepare statements.
dao::Connection& Database::conn() const
{
    if (!conn_)
        throw DaoError(DaoErr::ObjectClosed);
    return *conn_;
}

namespace {

// Parses the whole statement into FieldDefs before it touches the database, then issues one ALTER
// TABLE per column, since SQLite adds one column at a time. The result is 0 because no rows
// change.
std::int64_t AlterTable(Connection& c, const jet::Tokens& t, const DbParams& params)
{
    // ALTER TABLE name ADD [COLUMN] field type[(size)] {, field type[(size)]}
    const std::size_t n = t.size();
    // Both helpers test the index first, so the loop may probe past the last token and a statement
    // cut short ends as a syntax error, not an out-of-range read.
    auto isName = [&](std::size_t i) {
        return i < n && (t[i].kind == jet::Token::Name || t[i].kind == jet::Token::QuotedName);
    };
    auto isPunct = [&](std::size_t i, const char* p) {
        return i < n && t[i].kind == jet::Token::Punct && t[i].text == QLatin1String(p);
    };
    // The shortest valid form, ALTER TABLE t ADD f type, has six tokens, which also makes t[1] to
    // t[4] readable below. Parameters are refused because this grammar has no place for a mark.
    if (!params.empty() || n < 6 || !jet::IsWord(t[1], "TABLE") || !isName(2) ||
        !jet::IsWord(t[3], "ADD"))
        throw DaoError(DaoErr::AlterTableSyntax);
    const QString table = t[2].text;
    std::size_t i = 4;
    if (jet::IsWord(t[i], "COLUMN"))
        ++i;
    std::vector<FieldDef> fields;
    for (;;) {
        if (!isName(i) || !isName(i + 1))
            throw DaoError(DaoErr::FieldDefinitionSyntax);
        FieldDef f;
        f.Name = t[i].text;
        f.Type = dao::TypeFromDdlName(t[i + 1].text);
        // Type 0 means the type name is unknown.
        if (f.Type == 0)
            throw DaoError(DaoErr::FieldDefinitionSyntax, t[i + 1].text);
        i += 2;
        if (isPunct(i, "(")) {
            // In ALTER TABLE t ADD COLUMN a TEXT(20) the bracket is token 7, the number 8 and the
            // closing bracket 9; i then moves from 7 to 10, which equals n and ends the loop.
            if (i + 2 >= n || t[i + 1].kind != jet::Token::Number || !isPunct(i + 2, ")"))
                throw DaoError(DaoErr::FieldDefinitionSyntax);
            f.Size = t[i + 1].text.toInt();
            // A size in brackets is accepted for Text columns only.
            if (f.Type != dbText)
                throw DaoError(DaoErr::FieldDefinitionSyntax, f.Name);
            i += 3;
        }
        fields.push_back(f);
        // The only regular way out. After a trailing comma the loop runs again, finds no name and
        // throws.
        if (i == n)
            break;
        if (!isPunct(i, ","))
            throw DaoError(DaoErr::FieldDefinitionSyntax);
        ++i;
    }
    if (!c.HasTable(table))
        throw DaoError(DaoErr::TableNotFound, table);
    // All columns of the statement or none.
    c.Begin();
    try {
        for (const FieldDef& f : fields)
            c.Exec("ALTER TABLE " + jet::QuoteName(table) + " ADD COLUMN " +
                   dao::ColumnSql(f, false, QString()));
        c.Commit();
    } catch (...) {
        // Table definitions cached since Begin may already show the new columns, which the
        // rollback takes away.
        c.InvalidateSchema();
        // An error from the rollback is swallowed so that the final throw passes on the one that
        // stopped the statement.
        try {
            c.Rollback();
        } catch (const DaoError&) {
        }
        throw;
    }
    c.InvalidateSchema();
    return 0;
}

// Reads rows from this connection and inserts them one by one through a second connection on the
// target file. When the target is this very file, a single INSERT ... SELECT does the work
// instead.
std::int64_t InsertIntoOther(Connection& c, const std::shared_ptr<Connection>& self,
                             const jet::Tokens& t, const DbParams& params)
{
    // INSERT INTO table IN target SELECT ...
    if (t.size() < 7 || (t[2].kind != jet::Token::Name && t[2].kind != jet::Token::QuotedName))
        throw DaoError(DaoErr::SyntaxError);
    const QString table = t[2].text;
    QString target;
    DbParams rest = params;
    if (t[4].kind == jet::Token::String) {
        target = t[4].text;
    } else if (t[4].kind == jet::Token::Param && !params.empty()) {
        // When the file is given as a mark, the first parameter is its path and leaves the list;
        // with parameters (path, 5) the SELECT's first mark gets 5.
        target = QString::fromUtf8(QByteArray::fromStdString(params.front().AsBytes()));
        rest.erase(rest.begin());
    } else {
        throw DaoError(DaoErr::SyntaxError, QStringLiteral("INSERT INTO ... IN needs a file"));
    }
    if (!jet::IsWord(t[5], "SELECT"))
        throw DaoError(DaoErr::SyntaxError, QStringLiteral("INSERT INTO ... IN needs a SELECT"));
    // Tokens 0 to 4 are INSERT INTO t IN target, so the rest from token 5 is a complete SELECT
    // that can be translated on its own.
    const jet::Tokens select(t.begin() + 5, t.end());

    dao::CheckExistingFile(target);
    // Connections are shared by path, and the canonical form lets two spellings of one file give
    // the same connection, which the comparison with self relies on.
    std::shared_ptr<Connection> other = Connection::Acquire(dao::CanonicalPath(target), false);
    if (other == self) {
        Statement stmt =
            c.Prepare("INSERT INTO " + jet::QuoteName(table) + " " + jet::Translate(select));
        stmt.BindAll(rest);
        while (stmt.Step()) {
        }
        return sqlite3_changes64(c.db());
    }
    if (!other->HasTable(table))
        throw DaoError(DaoErr::TableNotFound, table);

    // Inside a transaction the other file joins it, so that Rollback undoes the copy there
    // too; the copy itself is all or nothing either way.
    if (c.Level() > 0)
        c.Enlist(other);
    other->Begin();
    std::int64_t count = 0;
    // Both statements live inside this block, so they are gone before the Commit below or the
    // Rollback in the handler runs.
    try {
        Statement from = c.Prepare(jet::Translate(select));
        from.BindAll(rest);
        const int columns = from.ColumnCount();
        std::string names, marks;
        // The result's column names choose the target columns, so an alias in the SELECT redirects
        // a value. Two columns A and B give the list A,B (quoted) and the marks ?,?.
        for (int k = 0; k < columns; ++k) {
            if (k)
                names += ',';
            names += jet::QuoteName(QString::fromUtf8(sqlite3_column_name(from.get(), k)));
            marks += k ? ",?" : "?";
        }
        Statement into = other->Prepare("INSERT INTO " + jet::QuoteName(table) + " (" + names +
                                        ") VALUES (" + marks + ")");
        while (from.Step()) {
            // Parameters count from 1 and result columns from 0. Every mark is bound again for
            // each row, so no value carries over from the row before.
            for (int k = 0; k < columns; ++k)
                into.Bind(k + 1, from.Column(k));
            into.Step();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            sqlite3_reset(into.get());
            // Counted by hand because sqlite3_changes64 would report only the last one-row INSERT.
            ++count;
        }
    } catch (...) {
        try {
            other->Rollback();
        } catch (const DaoError&) {
        }
        throw;
    }
    other->Commit();
    return count;
}

} // namespace

// Chooses the path by the leading tokens: SELECT is refused, ALTER and INSERT INTO t IN go to
// their own parsers, and the rest is translated and run to its end. Rows such a statement returns
// are dropped.
std::int64_t Database::Execute(const QString& sql, const DbParams& params)
{
    Connection& c = conn();
    if (readOnly_)
        throw DaoError(DaoErr::ReadOnly);
    jet::Tokens t = jet::Tokenize(sql);
    jet::StripTail(t);
    if (t.empty())
        throw DaoError(DaoErr::SyntaxError, QStringLiteral("empty statement"));
    if (jet::IsWord(t[0], "SELECT"))
        throw DaoError(DaoErr::CannotExecuteSelect);
    if (jet::IsWord(t[0], "ALTER"))
        return AlterTable(c, t, params);
    // The word IN at position 3, right after the table name, tells this form from an ordinary
    // INSERT, where a column list, VALUES or SELECT stands there.
    if (jet::IsWord(t[0], "INSERT") && t.size() > 4 && jet::IsWord(t[1], "INTO") &&
        jet::IsWord(t[3], "IN"))
        return InsertIntoOther(c, conn_, t, params);
    Statement stmt = c.Prepare(jet::Translate(t));
    stmt.BindAll(params);
    while (stmt.Step()) {
    }
    // SQLite leaves its change count alone for these statements, so asking for it would return the
    // number of some earlier UPDATE, INSERT or DELETE.
    if (jet::IsWord(t[0], "CREATE") || jet::IsWord(t[0], "DROP")) {
        c.InvalidateSchema();
        return 0;
    }
    return sqlite3_changes64(c.db());
}

Recordset Database::OpenRecordset(const QString& source, int type, const DbParams& params)
{
    // Called only for its exception, so that a closed handle is refused before the null conn_ is
    // passed on.
    conn();
    return Recordset(dao::RecordsetImpl::Open(conn_, readOnly_, source, type, params));
}

DataVersionStamp Database::DataVersion() const
{
    Connection& c = conn();
    Statement stmt = c.Prepare("PRAGMA data_version");
    DataVersionStamp stamp;
    if (stmt.Step())
        stamp.FileVersion = sqlite3_column_int64(stmt.get(), 0);
    const auto [changes, rollbacks] = c.DataVersion();
    stamp.Changes = changes;
    stamp.Rollbacks = rollbacks;
    return stamp;
}

int Database::PageCacheKiB() const
{
    Statement stmt = conn().Prepare("PRAGMA cache_size");
    if (!stmt.Step())
        return 0;
    // Negative: KiB; positive: pages.
    const std::int64_t size = sqlite3_column_int64(stmt.get(), 0);
    // A setting of -2000 gives 2000 directly; 500 pages of 4096 bytes give 500 * 4096 / 1024 =
    // 2000 as well. The product is formed in 64 bits.
    if (size < 0)
        return static_cast<int>(-size);
    Statement pageSize = conn().Prepare("PRAGMA page_size");
    return pageSize.Step() ? static_cast<int>(size * sqlite3_column_int64(pageSize.get(), 0) / 1024)
                           : 0;
}

void Database::SetPageCacheKiB(int kib)
{
    // The minus sign makes SQLite read the number as KiB. The lower bound of 1 matters: a negative
    // kib would put two minus signs side by side, which start a comment in SQL.
    const std::string sql = "PRAGMA cache_size=-" + std::to_string(std::max(kib, 1));
    Statement stmt = conn().Prepare(sql);
    stmt.Step();
}

namespace dao {

// Holds a running SELECT and where it stands: before the first row both flags are false, on a row
// onRow_ is true, and after the last row done_ is true.
class RowStreamImpl {
public:
    RowStreamImpl(std::shared_ptr<Connection> conn, Statement stmt)
        : conn_(std::move(conn)), stmt_(std::move(stmt))
    {
    }
    // The statement goes back to the connection's cache before the connection may close.
    ~RowStreamImpl() = default;

    bool Next()
    {
        // SQLite restarts a finished statement when it is stepped again, so without this flag a
        // further Next would begin over at the first row.
        if (done_)
            return false;
        onRow_ = stmt_.Step();
        done_ = !onRow_;
        return onRow_;
    }
    // The column readers go through here, so reading before the first Next or after the last row
    // throws NoCurrentRecord.
    sqlite3_stmt* Row() const
    {
        if (!onRow_)
            throw DaoError(DaoErr::NoCurrentRecord);
        return stmt_.get();
    }
    int ColumnCount() const { return stmt_.ColumnCount(); }

private:
    // Must stay declared before stmt_: members are destroyed in reverse order, and that alone
    // releases the statement first.
    std::shared_ptr<Connection> conn_;
    Statement stmt_;
    bool onRow_ = false;
    bool done_ = false;
};

} // namespace dao

// Takes a SELECT only, not a bare table name as OpenRecordset does. The stream gets its own share
// of the connection, so it goes on working after this handle is closed.
RowStream Database::OpenRowStream(const QString& sql, const DbParams& params)
{
    Connection& c = conn();
    jet::Tokens t = jet::Tokenize(sql);
    jet::StripTail(t);
    if (t.empty() || !jet::IsWord(t[0], "SELECT"))
        throw DaoError(DaoErr::SyntaxError, sql);
    Statement stmt = c.Prepare(jet::Translate(t));
    stmt.BindAll(params);
    return RowStream(std::make_unique<dao::RowStreamImpl>(conn_, std::move(stmt)));
}

RowStream::RowStream() = default;
// Defaulted here and not in the header because destroying the unique_ptr needs the complete
// RowStreamImpl.
RowStream::~RowStream() = default;
RowStream::RowStream(RowStream&&) noexcept = default;
RowStream& RowStream::operator=(RowStream&&) noexcept = default;
RowStream::RowStream(std::unique_ptr<dao::RowStreamImpl> impl) : impl_(std::move(impl)) {}

// A default-made or moved-from stream behaves as one without rows; only the column readers throw
// ObjectClosed for it.
bool RowStream::Next()
{
    return impl_ && impl_->Next();
}

int RowStream::ColumnCount() const
{
    return impl_ ? impl_->ColumnCount() : 0;
}

// Ask this before reading the value: SQLite leaves the reported type undefined once a read has
// converted the column.
bool RowStream::IsNull(int column) const
{
    if (!impl_)
        throw DaoError(DaoErr::ObjectClosed);
    return sqlite3_column_type(impl_->Row(), column) == SQLITE_NULL;
}

// The column must lie between 0 and ColumnCount() - 1; SQLite gives no defined result outside that
// range.
std::int64_t RowStream::Integer(int column) const
{
    if (!impl_)
        throw DaoError(DaoErr::ObjectClosed);
    return sqlite3_column_int64(impl_->Row(), column);
}

double RowStream::Real(int column) const
{
    if (!impl_)
        throw DaoError(DaoErr::ObjectClosed);
    return sqlite3_column_double(impl_->Row(), column);
}

std::string_view RowStream::Bytes(int column) const
{
    if (!impl_)
        throw DaoError(DaoErr::ObjectClosed);
    sqlite3_stmt* row = impl_->Row();
    // The pointer is fetched before the size, since fetching it may convert the value and the size
    // must describe the converted bytes. A Null and an empty blob both give an empty view; IsNull
    // tells them apart.
    const void* data = sqlite3_column_blob(row, column);
    const int size = sqlite3_column_bytes(row, column);
    if (!data || size <= 0)
        return {};
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

void Database::BeginTrans()
{
    conn().Begin();
}

void Database::CommitTrans()
{
    conn().Commit();
}

void Database::Rollback()
{
    conn().Rollback();
}

int Database::TransactionLevel() const
{
    return conn().Level();
}

// The Value column has no type of its own, so the type number stored beside it decides how the
// value is given back. A file without the property table answers as if the name were missing.
DbValue Database::GetProperty(const QString& name) const
{
    Connection& c = conn();
    if (!c.HasTable(QLatin1String(dao::kPropertyTable)))
        throw DaoError(DaoErr::PropertyNotFound, name);
    Statement stmt =
        c.Prepare(std::string("SELECT Type, Value FROM ") + dao::kPropertyTable + " WHERE Name=?");
    stmt.BindText(1, name);
    if (!stmt.Step())
        throw DaoError(DaoErr::PropertyNotFound, name);
    return dao::CoerceOnRead(stmt.Column(1), static_cast<int>(stmt.Column(0).AsInteger()));
}

// A property keeps the type it was created with: that type is read first, the new value is
// converted to it, and only then is the row updated.
void Database::SetProperty(const QString& name, const DbValue& value)
{
    Connection& c = conn();
    if (readOnly_)
        throw DaoError(DaoErr::ReadOnly);
    if (!c.HasTable(QLatin1String(dao::kPropertyTable)))
        throw DaoError(DaoErr::PropertyNotFound, name);
    int type = 0;
    {
        // The inner scope ends this query before the UPDATE is prepared.
        Statement stmt =
            c.Prepare(std::string("SELECT Type FROM ") + dao::kPropertyTable + " WHERE Name=?");
        stmt.BindText(1, name);
        if (!stmt.Step())
            throw DaoError(DaoErr::PropertyNotFound, name);
        type = static_cast<int>(stmt.Column(0).AsInteger());
    }
    // The property is presented as a column, so its value goes through the same conversion as a
    // table's column and an unfit value throws before the UPDATE.
    dao::ColumnInfo column;
    column.name = name;
    column.type = type;
    const DbValue stored = dao::CoerceForWrite(value, column);
    Statement stmt =
        c.Prepare(std::string("UPDATE ") + dao::kPropertyTable + " SET Value=? WHERE Name=?");
    stmt.Bind(1, stored);
    stmt.BindText(2, name);
    stmt.Step();
}

void Database::CreateProperty(const QString& name, int type, const DbValue& value)
{
    Connection& c = conn();
    if (readOnly_)
        throw DaoError(DaoErr::ReadOnly);
    if (name.isEmpty())
        throw DaoError(DaoErr::InvalidOperation, QStringLiteral("a property without a name"));
    if (type != dbBoolean && type != dbByte && type != dbInteger && type != dbLong &&
        type != dbDate && type != dbText && type != dbMemo)
        throw DaoError(DaoErr::InvalidFieldType, name);
    dao::ColumnInfo column;
    column.name = name;
    column.type = type;
    // Converted before the table is made, so a refused value leaves the file untouched.
    const DbValue stored = dao::CoerceForWrite(value, column);
    // CreateDatabase makes this table itself; this covers files that came without one.
    if (!c.HasTable(QLatin1String(dao::kPropertyTable))) {
        c.Exec(std::string("CREATE TABLE ") + dao::kPropertyTable +
               " (Name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, Type INTEGER NOT NULL, Value)");
        c.InvalidateSchema();
    }
    Statement stmt = c.Prepare(std::string("INSERT INTO ") + dao::kPropertyTable +
                               " (Name, Type, Value) VALUES (?, ?, ?)");
    stmt.BindText(1, name);
    stmt.Bind(2, DbValue(type));
    stmt.Bind(3, stored);
    try {
        stmt.Step();
    } catch (const DaoError& e) {
        // The primary key finds the duplicate, ignoring the case of ASCII letters, so "Title" and
        // "TITLE" are one name. The key error is renamed to say that the property exists.
        if (e.number() == DaoErr::DuplicateKey)
            throw DaoError(DaoErr::ObjectExists, name);
        throw;
    }
}

// Checks the whole definition first, then builds one CREATE TABLE and runs it with the index
// statements in one transaction, so a failing index takes the table away again.
void Database::AppendTableDef(const TableDef& table)
{
    Connection& c = conn();
    if (readOnly_)
        throw DaoError(DaoErr::ReadOnly);
    if (table.Name().isEmpty())
        throw DaoError(DaoErr::InvalidOperation, QStringLiteral("a table without a name"));
    if (table.Fields().empty())
        throw DaoError(DaoErr::NoFieldDefined, table.Name());
    if (c.HasTable(table.Name()))
        throw DaoError(DaoErr::TableExists, table.Name());
    // Field is called only for its exception: an index over an unknown column is refused before
    // any SQL is built.
    for (const IndexDef& idx : table.Indexes())
        for (const QString& column : idx.Fields)
            table.Field(column);

    // A one-column primary key on an auto-numbered Long becomes the row id itself, so that a
    // find by key is one lookup.
    const IndexDef* primary = nullptr;
    for (const IndexDef& idx : table.Indexes())
        if (idx.Primary)
            primary = &idx;
    QString aliasColumn;
    if (primary && primary->Fields.size() == 1) {
        const FieldDef& f = table.Field(primary->Fields.front());
        if (f.Type == dbLong && (f.Attributes & dbAutoIncrField))
            aliasColumn = f.Name;
    }

    std::string sql = "CREATE TABLE " + jet::QuoteName(table.Name()) + " (";
    bool first = true;
    for (const FieldDef& f : table.Fields()) {
        const bool alias =
            !aliasColumn.isEmpty() && f.Name.compare(aliasColumn, Qt::CaseInsensitive) == 0;
        // For the row id column the primary index's name goes along, because its key is declared
        // in the column itself. The table constraint below is therefore added only when there is
        // no such column; a key over A and B always takes that second form.
        sql += (first ? "" : ", ") + dao::ColumnSql(f, alias, alias ? primary->Name : QString());
        first = false;
    }
    if (primary && aliasColumn.isEmpty()) {
        sql += ", CONSTRAINT " + jet::QuoteName(primary->Name) + " PRIMARY KEY (";
        for (qsizetype k = 0; k < primary->Fields.size(); ++k)
            sql += (k ? ", " : "") + jet::QuoteName(primary->Fields[k]);
        sql += ")";
    }
    sql += ")";

    c.Begin();
    try {
        c.Exec(sql);
        for (const IndexDef& idx : table.Indexes()) {
            // The primary key is already part of the CREATE TABLE statement.
            if (idx.Primary)
                continue;
            std::string index = std::string(idx.Unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                                jet::QuoteName(idx.Name) + " ON " + jet::QuoteName(table.Name()) +
                                " (";
            for (qsizetype k = 0; k < idx.Fields.size(); ++k)
                index += (k ? ", " : "") + jet::QuoteName(idx.Fields[k]);
            c.Exec(index + ")");
        }
        c.Commit();
    } catch (...) {
        try {
            c.Rollback();
        } catch (const DaoError&) {
        }
        c.InvalidateSchema();
        throw;
    }
    c.InvalidateSchema();
}

TableDef Database::GetTableDef(const QString& name) const
{
    Connection& c = conn();
    // The property table is reported as not found, so callers cannot mistake it for one of their
    // own tables.
    if (!c.HasTable(name) ||
        name.compare(QLatin1String(dao::kPropertyTable), Qt::CaseInsensitive) == 0)
        throw DaoError(DaoErr::ItemNotFound, name);
    const auto schema = c.Schema(name);
    TableDef def(schema->name);
    for (const dao::ColumnInfo& col : schema->columns) {
        FieldDef f;
        f.Name = col.name;
        f.Type = col.type;
        f.Size = col.size;
        f.Attributes = col.attributes;
        f.DefaultValue = col.defaultValue;
        // Derived from the type and not read from the file, so a value set before AppendTableDef
        // does not come back.
        f.AllowZeroLength = col.type == dbText || col.type == dbMemo;
        def.AppendField(f);
    }
    for (const IndexDef& idx : schema->indexes)
        def.AppendIndex(idx);
    return def;
}

QStringList Database::TableNames() const
{
    Connection& c = conn();
    // Leaves out the property table and names beginning with "sqlite" in any case, which covers
    // SQLite's own tables. The order is by bytes, so "Zeta" comes before "alpha".
    Statement stmt = c.Prepare(std::string("SELECT name FROM sqlite_schema WHERE type='table' AND "
                                           "name NOT LIKE 'sqlite%' AND name<>'") +
                               dao::kPropertyTable + "' ORDER BY name");
    QStringList names;
    while (stmt.Step())
        names.append(QString::fromStdString(stmt.Column(0).AsBytes()));
    return names;
}

void Database::Refresh()
{
    conn().InvalidateSchema();
}

// ---- TransactionGuard ----

TransactionGuard::TransactionGuard(Database& db) : db_(db), open_(false)
{
    // If this throws, the constructor never completes and the destructor does not run, so no level
    // is rolled back that was not opened.
    db_.BeginTrans();
    open_ = true;
}

// A destructor must not let an exception out, least of all while another one unwinds the stack, so
// a failed rollback is dropped. The Database must outlive the guard.
TransactionGuard::~TransactionGuard()
{
    if (!open_)
        return;
    try {
        db_.Rollback();
    } catch (const DaoError&) {
    }
}

// The flag is cleared before the commit. Were it cleared after, a throwing commit would let the
// destructor roll back once more, and in nested use that could undo the caller's transaction.
void TransactionGuard::Commit()
{
    // A failed commit has already been rolled back by the engine.
    open_ = false;
    db_.CommitTrans();
}

// ---- DBEngine ----

namespace DBEngine {

Database CreateDatabase(const QString& path)
{
    if (path.isEmpty())
        throw DaoError(DaoErr::PathNotFound);
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone, so links are tested
    // separately.
    if (info.exists() || info.isSymLink())
        throw DaoError(DaoErr::DatabaseExists, path);
    if (!info.absoluteDir().exists())
        throw DaoError(DaoErr::PathNotFound, path);
    {
        // NewOnly: the file is made here or not at all, even if another program races us.
        // The file holds the user's secrets, encrypted or not: only the user may read it.
        QFile file(path);
        // When the open fails, a file found at the path now means another program made it first;
        // otherwise the folder or the disk refused it. The block closes the file again before the
        // engine opens it.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw DaoError(QFileInfo::exists(path) ? DaoErr::DatabaseExists : DaoErr::CannotOpen,
                           path);
    }
    const QString canonical = dao::CanonicalPath(path);
    std::shared_ptr<Connection> conn;
    try {
        conn = Connection::AcquireNew(canonical);
        // The first write makes the empty file a database.
        conn->Exec(
            std::string("CREATE TABLE ") + dao::kPropertyTable +
            " (Name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, Type INTEGER NOT NULL, Value)");
    } catch (...) {
        // The connection is released before the file is deleted, as some systems refuse to delete
        // an open file. The file was made by this call, so nothing older is lost.
        conn.reset();
        QFile::remove(path);
        throw;
    }
    return Database(std::move(conn), path, false);
}

Database OpenDatabase(const QString& path, bool readOnly)
{
    dao::CheckExistingFile(path);
    // Must come before Acquire, because SQLite plays back a journal it finds beside a file when it
    // first reads it. The handle keeps the path as given, while the connection goes by the
    // canonical one.
    dao::SetAsideForeignJournals(path);
    return Database(Connection::Acquire(dao::CanonicalPath(path), readOnly), path, readOnly);
}

std::optional<QString> NotARegularFile(const QString& path)
{
    return dao::NotARegularFile(path);
}

bool HeldByAnotherProgram(const QString& path)
{
    return dao::FileLock::HeldElsewhere(dao::CanonicalPath(path));
}

std::optional<QString> LockUnavailable(const QString& path)
{
    return dao::FileLock::Unavailable(dao::CanonicalPath(path));
}

Database OpenDatabaseUnchecked(const QString& path, bool readOnly)
{
    dao::CheckExistingFile(path);
    dao::SetAsideForeignJournals(path);
    // The last argument, false, is the only difference from OpenDatabase and leaves out the check
    // of every page.
    return Database(Connection::Acquire(dao::CanonicalPath(path), readOnly, false), path, readOnly);
}

} // namespace DBEngine

} // namespace kv
