#pragma once
// Inside of the database engine layer; no other folder includes this header.
#include "platform/Dao.h"

#include <QHash>
#include <QIODevice>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kv {

// A decimal number in bytes (blanks around allowed), as a whole or a floating-point number.
std::optional<DbValue> ParseNumberBytes(std::string_view text);
// Rounded half to even; nothing for a value outside the 64-bit range.
std::optional<std::int64_t> RoundToInteger(double v);
// Up to 15 significant digits.
ByteString NumberText(double v);

} // namespace kv

namespace kv::dao {

// Name of the side table holding the file's named properties.
inline constexpr const char* kPropertyTable = "kvProperties";

struct ColumnInfo {
    QString name;
    int type = 0; // a DbType, or 0 for a column of no known type (values pass unchanged)
    int size = 0;
    int attributes = 0;
    QString defaultValue; // as the engine writes it ("Now()", "0", ...)
    bool rowidAlias = false;
};

struct TableSchema {
    QString name;
    std::vector<ColumnInfo> columns;
    std::vector<IndexDef> indexes;
    int rowidColumn = -1;   // the column that is the row id, if any
    std::string columnsSql; // every column, quoted, in order, for a recordset of the whole row
    std::string quotedName; // the name, as SQLite reads it
    std::vector<std::string> quotedColumns; // each column's name, as SQLite reads it
    int Find(const QString& column) const;
};

// Column declaration of a field (type, primary key, default and range check) for CREATE TABLE
// and ALTER TABLE ... ADD COLUMN. Throws 3259/3219/3388 for what cannot be stored.
std::string ColumnSql(const FieldDef& field, bool rowidAlias, const QString& primaryName);
// The field a stored column declaration stands for.
ColumnInfo ColumnFromDecl(const QString& name, const QString& decl, bool rowidAlias,
                          const QString& sqlDefault);
// The type of a Jet DDL type name (TEXT, LONG, DATETIME ...); 0 when unknown.
int TypeFromDdlName(const QString& name);
// A value assigned to a column, converted to its type or refused.
DbValue CoerceForWrite(const DbValue& value, const ColumnInfo& column);
// A stored value in the form of its column's type.
DbValue CoerceOnRead(DbValue value, int type);
// The column's default for a new row (not for the auto-numbered key).
DbValue EvaluateDefault(const ColumnInfo& column);

// Maps an SQLite result code to the engine's error and throws it.
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc);

class Connection;

// A statement the connection keeps prepared, by its SQL; lent to one Statement at a time.
struct CachedStatement {
    std::string sql;
    sqlite3_stmt* stmt = nullptr;
    bool lent = false;
    // Dropped while lent out: finalized when it comes back, and never lent again.
    bool dropped = false;
};

// A prepared statement borrowed from the connection's cache; reset and returned at scope end.
class Statement {
public:
    // entry: where the statement is kept, or null for one finalized at scope end.
    Statement(Connection& conn, sqlite3_stmt* stmt, CachedStatement* entry);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    void Bind(int index, const DbValue& value);
    // A name (table, column, property) as SQL text, which compares with stored names.
    void BindText(int index, const QString& text);
    // Binds values to ?1..?n; 3061 when the statement wants another number of values.
    void BindAll(const DbParams& params);
    // True for a row, false when done; throws the engine's error.
    bool Step();
    DbValue Column(int i) const;
    int ColumnCount() const { return sqlite3_column_count(stmt_); }

private:
    Connection* conn_;
    sqlite3_stmt* stmt_;
    CachedStatement* entry_;
};

// The system's advisory lock (flock) on a database file, shared by every connection this
// program has on the file. Another program's connection on the same file is refused while one
// is held here, whatever session, login or folder it was started from; the system lets it go
// with the process, so a program that died leaves nothing behind.
class FileLock {
public:
    // The lock of the path (canonical form), taken when this program holds none. Locked (3734)
    // when another program holds it; nothing when the file cannot be opened (the engine's own
    // open then decides) or the file system has no such locks (the opening has asked the user
    // first, DBEngine::LockUnavailable).
    static std::shared_ptr<FileLock> Take(const QString& canonicalPath);
    // Whether another program holds the lock of the path now.
    static bool HeldElsewhere(const QString& canonicalPath);
    // Why the file at the path cannot take the lock, in words, when its file system has no
    // such locks; nothing when it can, when it is held already, here or elsewhere, or when the
    // file cannot be opened.
    static std::optional<QString> Unavailable(const QString& canonicalPath);

    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    FileLock(int fd, QString path) : fd_(fd), path_(std::move(path)) {}
    int fd_;
    QString path_;
};

class Connection {
public:
    // The shared connection of a path (canonical form), opened when there is none. A read-only
    // request is served by an open read-write connection when one exists.
    // checkPages: the first handle on the file checks every page before it is handed out;
    // false only for a file that is known sound or is checked before anything is written.
    static std::shared_ptr<Connection> Acquire(const QString& canonicalPath, bool readOnly,
                                               bool checkPages = true);
    // Opens a freshly made empty file at that path and registers it.
    static std::shared_ptr<Connection> AcquireNew(const QString& canonicalPath);
    // Whether any connection of this program is open on the path.
    static bool IsOpen(const QString& canonicalPath);

    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* db() const { return db_; }
    const QString& path() const { return path_; }
    bool readOnly() const { return readOnly_; }

    Statement Prepare(const std::string& sql);
    // Runs SQL without results.
    void Exec(const std::string& sql);
    [[noreturn]] void Throw(int rc) { ThrowSqlite(db_, rc); }

    std::shared_ptr<const TableSchema> Schema(const QString& table);
    // Find criteria as SQLite reads them, kept by their text: savers find their row by the
    // same criteria time after time.
    struct Criteria {
        std::string sql;
        int params = 0;
        QString keyName; // the column named in "<column> = value" criteria, else empty
    };
    const Criteria& TranslateCriteria(const QString& criteria);
    bool HasTable(const QString& table);
    // After the file's tables or indexes changed: the schemas read and the statements kept
    // prepared are read and prepared again when next asked for.
    void InvalidateSchema();

    void Begin();
    void Commit();
    void Rollback();
    int Level() const { return depth_; }
    // Binds another file's connection to the running transaction: it commits and rolls back
    // with it.
    void Enlist(const std::shared_ptr<Connection>& other);

    // A random, non-zero 32-bit key that no row of the table and no pending new row has.
    std::int64_t NewUniqueId(const TableSchema& table);
    void ReleaseId(std::int64_t id) { pendingIds_.erase(id); }

    // Changes whenever data written through this connection may have changed: rows changed,
    // or a transaction or save point rolled back.
    std::pair<std::int64_t, std::uint64_t> DataVersion() const
    {
        return {sqlite3_total_changes64(db_), rollbacks_};
    }
    // A statement the caller keeps and finalizes itself.
    sqlite3_stmt* PrepareOwned(const std::string& sql);

private:
    friend class Statement;
    Connection(sqlite3* db, QString path, bool readOnly);
    static std::shared_ptr<Connection> Register(sqlite3* db, const QString& path, bool readOnly);
    void Return(CachedStatement* entry, sqlite3_stmt* stmt);
    // Finalizes every kept statement; those lent out go when they come back.
    void DropStatements();
    sqlite3_stmt* PrepareOne(const std::string& sql);
    // Puts the counters back in step when SQLite ended a transaction on its own.
    bool LostTransaction();

    sqlite3* db_;
    QString path_;
    std::shared_ptr<FileLock> fileLock_;
    bool readOnly_;
    // Most recently lent statements first. The index's keys are the entries' own SQL, so that
    // lending a kept statement allocates nothing.
    std::list<CachedStatement> cache_;
    std::unordered_map<std::string_view, std::list<CachedStatement>::iterator> cacheIndex_;
    std::map<QString, std::shared_ptr<const TableSchema>> schemas_;
    QHash<QString, Criteria> criteria_;
    int depth_ = 0;
    std::uint64_t rollbacks_ = 0;
    std::vector<std::shared_ptr<Connection>> enlisted_;
    std::unordered_set<std::int64_t> pendingIds_;
};

// Why writes into the file at the canonical path are refused (DBEngine::RefuseWrites); nothing
// when they are not.
std::optional<QString> WriteRefusal(const QString& canonicalPath);

// Reads the schema (the first read of a file: a non-database or a truncated file fails here),
// and with fullCheck also checks the structure of every page. Returns the SQLite result.
int ValidateFile(sqlite3* db, bool fullCheck);

// Opens SQLite on an existing file, without registering it; read-only or read-write. A
// connection only ever used on one thread at a time (ownThread) takes no lock of its own around
// each call.
sqlite3* OpenRaw(const QString& path, bool readOnly, bool ownThread = false);

// Database-level helpers shared by the maintenance functions.
QString CanonicalPath(const QString& path);
// 3024/3044 for a missing file or folder, 3044 for a folder, 3049 for an empty file.
void CheckExistingFile(const QString& path);
// DBEngine::NotARegularFile.
std::optional<QString> NotARegularFile(const QString& path);
// Opens the file at path for reading without waiting (a named pipe would wait for a writer for
// ever): the descriptor, or -1 when it cannot be opened or is no regular file.
int OpenRegularFileForLock(const QString& path);

// The write watch (DaoWriteWatch.cpp): the file layer in front of the system's, made the
// engine's default before the first connection opens.
void InstallWriteWatch();
// The size of the blocks a watch keeps a digest of; every page size of the engine is a multiple.
inline constexpr std::int64_t kWatchBlock = 512;
std::uint64_t BlockDigest(const char* data, std::size_t size);
// Begins (or begins anew) the watch on the file at path from its bytes just read, under a read
// lock still held: its size and the digest of each block.
void StartWatch(const QString& path, std::int64_t size, std::vector<std::uint64_t> blocks);
// Ends the watch on the file at path and gives the size and block digests the file must have now;
// nothing when no watch was on or it lost track of a write.
std::optional<std::pair<std::int64_t, std::vector<std::uint64_t>>> TakeWatch(const QString& path);
// Before the first open of the file at path in this program: a journal beside it that no
// connection holds is played back only when it can be the journal of a write of this file
// (page size, the size it starts from, its first page); a log of writes ahead of the file
// never is. Any other is renamed "<journal>.foreign" (numbered when taken) and remembered for
// DBEngine::TakeJournalSetAside, and the open goes on with the file as it is; a journal that
// cannot be moved aside refuses the open (3051). Does nothing while a connection of this
// program is open on the file. Caller's thread only.
void SetAsideForeignJournals(const QString& path);
// Why a journal with the engine's header would not be the file's own; empty when it can be
// (or when it has no such header, and the engine plays nothing back). readFile gives the bytes
// of the file at an offset (fewer at its end); knownSound tells whether the file is as this
// program left it sound (asked only for a journal whose play-back would change the file).
QString
ForeignJournalReason(const std::function<QByteArray(qint64 offset, qint64 length)>& readFile,
                     qint64 fileSize, QIODevice& journal, const std::function<bool()>& knownSound);
// Syncs the folder the file at path stands in, so that a name given or taken there lasts a
// power cut. False when the folder could not be opened or synced.
bool SyncFolderOf(const QString& path);
// The fingerprint of a file open in SQLite's file layer (DBEngine::FingerprintFile).
FileFingerprint FingerprintOpenFile(sqlite3_file* file, const QString& what);

} // namespace kv::dao
