/*
 * Opens SQLite files, shares live connections by canonical path, lends out prepared statements and
 * turns the library's result codes into DaoError. Acquire looks in the registry first, then takes
 * the file's lock, opens and validates the file, and only then registers the connection. A
 * Connection owns the database handle and a statement cache; a Statement borrows from it and gives
 * back through Return when it is destroyed. Transactions nest through savepoints and can carry
 * other connections along, which commit before this one. The registry, the lock table and the
 * write refusals are process-wide maps keyed by path, so paths have to go through CanonicalPath
 * first.
 */
#include "platform/DaoInternal.h"
#include "platform/JetSql.h"
#include "platform/SystemLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <openssl/rand.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::dao {
namespace {

// Long enough to ride out another connection's commit, short enough that a file held by
// another program is reported at once.
constexpr int kBusyTimeoutMs = 1000;
// A target and not a hard limit: Prepare passes over statements that are lent out when it trims
// the cache, so more can be held while many are in use.
constexpr std::size_t kStatementCacheSize = 64;
// Page cache per connection, in KiB: a file of 100,000 rows stays mostly in memory.
constexpr int kPageCacheKiB = 16384;

using RegistryKey = std::pair<QString, bool>; // canonical path, read-only connection
// Holds weak pointers, so the registry by itself keeps no file open. The flag in the key lets a
// read-only and a read-write connection to the same path stand side by side.
std::map<RegistryKey, std::weak_ptr<Connection>>& Registry()
{
    // Never destroyed: a database held in a static (the session's) may close after every
    // other static is gone.
    static auto* registry = new std::map<RegistryKey, std::weak_ptr<Connection>>;
    return *registry;
}

// Files that take no more writes (DBEngine::RefuseWrites), by canonical path, with the reason.
// Read by the error mapping, which may run on a check's threads.
std::mutex& RefusalsMutex()
{
    // Left allocated like the registry: a connection closed late may still map an error and lock
    // it.
    static auto* mutex = new std::mutex;
    return *mutex;
}

// RefusalsMutex() must be held for as long as the map or an iterator into it is in use.
std::map<QString, QString>& Refusals()
{
    static auto* refusals = new std::map<QString, QString>;
    return *refusals;
}

// The engine's own refusal of every statement that would change the file, kept by the
// connection until it closes: no writer of the program can get round it.
void SetQueryOnly(sqlite3* db, bool on)
{
    sqlite3_exec(db, on ? "PRAGMA query_only=1" : "PRAGMA query_only=0", nullptr, nullptr, nullptr);
}

// SQLite reports many different failures as plain SQLITE_ERROR; ThrowSqlite tells them apart by
// the wording of the message.
bool MessageHas(const QString& message, const char* part)
{
    return message.contains(QLatin1String(part), Qt::CaseInsensitive);
}

// Takes the bytes from OpenSSL and falls back to the system's random device if that fails. The
// result covers the whole signed range, so zero and negative numbers come up; NewUniqueId rejects
// zero.
std::int32_t RandomInt32()
{
    std::int32_t v = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&v), sizeof v) != 1) {
        static std::random_device device;
        v = static_cast<std::int32_t>(device());
    }
    return v;
}

} // namespace

// Reports through its return value, so that Acquire can look at the code and retry before anything
// is thrown. Counting the schema's rows makes SQLite read the header and parse the schema, which
// opening alone does not do.
int ValidateFile(sqlite3* db, bool fullCheck)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_schema", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // A row is the good outcome here; it is folded into SQLITE_OK so that callers have one
        // value to compare with.
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    // After a failed prepare stmt is null, and finalizing null does nothing.
    sqlite3_finalize(stmt);
    // A schema the library cannot read at all (a header naming a file format it does not
    // know) is a file that is not a database it can use, not a statement gone wrong.
    if ((rc & 0xff) == SQLITE_ERROR)
        return SQLITE_NOTADB;
    if (rc != SQLITE_OK || !fullCheck)
        return rc;
    stmt = nullptr;
    // The argument 1 stops the check at the first problem, which is enough to refuse the file. A
    // sound file answers with the single row "ok".
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr);
    QString verdict;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            verdict =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    // The check tells of damage in a row of text while the step itself succeeds, so the verdict
    // has to be turned into an error code here.
    if (rc == SQLITE_OK && verdict != QLatin1String("ok"))
        return SQLITE_CORRUPT;
    return rc;
}

namespace {

// The text encoding the header of the file behind db names (bytes 56 to 59), in words.
QString HeaderTextEncoding(sqlite3* db)
{
    // A missing name gives an empty path, which does not open; the caller then gets an empty
    // string and leaves the encoding out of its message.
    const char* name = sqlite3_db_filename(db, "main");
    QFile file(name ? QString::fromUtf8(name) : QString());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(56))
        return QString();
    const QByteArray bytes = file.read(4);
    if (bytes.size() != 4)
        return QString();
    // The header stores its numbers with the high byte first. Each byte goes through quint8
    // because char may be signed: 0x80 would otherwise widen to 0xFFFFFF80 and spoil the other
    // bytes. The bytes 0, 0, 0, 2 give 2, UTF-16le.
    const quint32 code = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
                         (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    switch (code) {
    case 1:
        return QStringLiteral("UTF-8");
    case 2:
        return QStringLiteral("UTF-16le");
    case 3:
        return QStringLiteral("UTF-16be");
    default:
        return QStringLiteral("the unknown code %1").arg(code);
    }
}

// The engine names an object of a schema it cannot read by the name as it decoded it; when the
// header names another text encoding than the file was written in, that is no text at all. Such
// a name is left out, and the encoding the header names is told instead.
QString ReadableEngineMessage(sqlite3* db, QString message)
{
    // Matches SQLite's own wording. A message of another shape passes unchanged, and so does one
    // that goes on after the closing parenthesis.
    static const QString kSchema = QStringLiteral("malformed database schema (");
    const qsizetype at = message.indexOf(kSchema);
    if (at < 0 || !message.endsWith(QLatin1Char(')')))
        return message;
    const qsizetype from = at + kSchema.size();
    // Cuts out what stands between the parentheses. For "malformed database schema (abc)" from is
    // 27 and the size 31, so 31 - 1 - 27 = 3 characters are taken: abc.
    const QString name = message.mid(from, message.size() - 1 - from);
    // Printable ASCII only: a name with any other character, an accented letter included, is left
    // out of the message.
    const bool readable = std::all_of(name.begin(), name.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f;
    });
    if (readable)
        return message;
    QString told = message.left(at) + QStringLiteral("malformed database schema: its names do not "
                                                     "read as text");
    if (const QString encoding = HeaderTextEncoding(db); !encoding.isEmpty())
        told += QStringLiteral(" in the text encoding the file's header names (") + encoding +
                QLatin1Char(')');
    return told;
}

} // namespace

// Call it right after the failure: the message is the last one the handle recorded, and another
// call on db may replace it. With a null db the message is empty and the code alone decides.
[[noreturn]] void ThrowSqlite(sqlite3* db, int rc)
{
    QString message =
        db ? ReadableEngineMessage(db, QString::fromUtf8(sqlite3_errmsg(db))) : QString();
    // SQLite's text for success. It stands there when the code did not come from the handle, as
    // when ValidateFile makes SQLITE_CORRUPT out of the verdict of the page check, and it would
    // mislead the user.
    if (message == QLatin1String("not an error"))
        message.clear();
    // An extended code carries its primary code in the low byte: SQLITE_CONSTRAINT_NOTNULL is
    // 1299, and 1299 & 0xff is 19, SQLITE_CONSTRAINT.
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw DaoError(DaoErr::Locked);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw DaoError(DaoErr::NotADatabase, message);
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        throw DaoError(DaoErr::CannotOpen, message);
    case SQLITE_READONLY:
        // A connection under query_only fails with the same code as a file that cannot be written,
        // so the refusals are asked first; their reason tells the user more than the engine's
        // message.
        if (const char* file = db ? sqlite3_db_filename(db, "main") : nullptr; file && *file)
            if (const std::optional<QString> reason = WriteRefusal(QString::fromUtf8(file)))
                throw DaoError(DaoErr::WritesRefused, *reason);
        throw DaoError(DaoErr::ReadOnly, message);
    case SQLITE_FULL:
        throw DaoError(DaoErr::DiskFull);
    case SQLITE_IOERR:
        throw DaoError(DaoErr::DiskError, message);
    case SQLITE_NOMEM:
        throw DaoError(DaoErr::OutOfMemory);
    case SQLITE_TOOBIG:
        throw DaoError(DaoErr::FieldTooSmall, message);
    case SQLITE_MISMATCH:
        throw DaoError(DaoErr::ConversionError, message);
    case SQLITE_RANGE:
        throw DaoError(DaoErr::TooFewParameters, message);
    case SQLITE_CONSTRAINT:
        // These tests need the whole extended code, not the masked one. With plain
        // SQLITE_CONSTRAINT each of these failures would end as DuplicateKey below.
        if (rc == SQLITE_CONSTRAINT_CHECK)
            throw DaoError(MessageHas(message, "_size") ? DaoErr::FieldTooSmall : DaoErr::Overflow,
                           message);
        if (rc == SQLITE_CONSTRAINT_NOTNULL)
            throw DaoError(DaoErr::NullNotAllowed, message);
        throw DaoError(DaoErr::DuplicateKey, message);
    case SQLITE_ERROR:
        if (MessageHas(message, "no such table"))
            throw DaoError(DaoErr::TableNotFound, message);
        // As in Jet, where a name that is no column counts as a parameter without a value.
        if (MessageHas(message, "no such column"))
            throw DaoError(DaoErr::TooFewParameters, message);
        if (MessageHas(message, "no such function") || MessageHas(message, "wrong number of arg"))
            throw DaoError(DaoErr::UndefinedFunction, message);
        if (MessageHas(message, "duplicate column name"))
            throw DaoError(DaoErr::FieldExists, message);
        // Has to come before the general test below, which "index i already exists" would match
        // too and be told as TableExists.
        if (MessageHas(message, "index") && MessageHas(message, "already exists"))
            throw DaoError(DaoErr::IndexExists, message);
        if (MessageHas(message, "already exists"))
            throw DaoError(DaoErr::TableExists, message);
        throw DaoError(DaoErr::SyntaxError, message);
    default:
        throw DaoError(DaoErr::Reserved, message);
    }
}

// Ignores case and returns the position in columns, or -1. Schema fills quotedColumns in step, so
// the same number serves there.
int TableSchema::Find(const QString& column) const
{
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// ---- Statement ----

Statement::Statement(Connection& conn, sqlite3_stmt* stmt, CachedStatement* entry)
    : conn_(&conn), stmt_(stmt), entry_(entry)
{
}

// The null left behind keeps the other's destructor from giving the statement back, which would
// mark it free while this object still steps it.
Statement::Statement(Statement&& other) noexcept
    : conn_(other.conn_), stmt_(other.stmt_), entry_(other.entry_)
{
    other.stmt_ = nullptr;
}

// conn_ is a plain pointer, so a Statement must be gone before its connection is.
Statement::~Statement()
{
    if (stmt_)
        conn_->Return(entry_, stmt_);
}

// Parameters count from 1. SQLite refuses to bind to a statement that has been stepped and not
// reset, so one that is used again needs a reset first, as in NewUniqueId. Bytes are bound as a
// blob; text has to go through BindText to compare as text.
void Statement::Bind(int index, const DbValue& value)
{
    int rc = SQLITE_OK;
    switch (value.kind()) {
    case DbValue::Kind::Null:
        rc = sqlite3_bind_null(stmt_, index);
        break;
    case DbValue::Kind::Integer:
        rc = sqlite3_bind_int64(stmt_, index, value.integer());
        break;
    case DbValue::Kind::Double:
        rc = sqlite3_bind_double(stmt_, index, value.real());
        break;
    case DbValue::Kind::Bytes:
        // A zero-length blob, unlike a null pointer, stays distinct from Null.
        if (value.bytes().empty())
            rc = sqlite3_bind_zeroblob(stmt_, index, 0);
        else
            rc = sqlite3_bind_blob64(stmt_, index, value.bytes().data(), value.bytes().size(),
                                     SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK)
        conn_->Throw(rc);
}

// A null QString is bound as empty text and not as Null, since constData() of an empty QByteArray
// is still a valid pointer.
void Statement::BindText(int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; utf8 is gone when this method
    // returns, before the statement is stepped.
    const int rc = sqlite3_bind_text(stmt_, index, utf8.constData(), static_cast<int>(utf8.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        conn_->Throw(rc);
}

void Statement::BindAll(const DbParams& params)
{
    // The count must match exactly, so too many values fail here as well. SQLite itself would take
    // a parameter left unbound for Null and simply find nothing.
    const int wanted = sqlite3_bind_parameter_count(stmt_);
    if (wanted != static_cast<int>(params.size()))
        throw DaoError(
            DaoErr::TooFewParameters,
            QStringLiteral("%1 values expected, %2 given").arg(wanted).arg(params.size()));
    for (std::size_t i = 0; i < params.size(); ++i)
        Bind(static_cast<int>(i) + 1, params[i]);
}

// True means a row is ready for Column, false that the statement has run to its end. A file locked
// by another connection shows up here as an exception, after the busy timeout set in OpenRaw.
bool Statement::Step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    conn_->Throw(rc);
}

// Text and blobs both come back as bytes, so the value does not tell which of the two the column
// held.
DbValue Statement::Column(int i) const
{
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return DbValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
        return DbValue(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT: {
        // The pointer is asked for before the size: sqlite3_column_text may convert the value to
        // UTF-8, and sqlite3_column_bytes then counts the converted bytes.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return DbValue(
            ByteString(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i))));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
        const int n = sqlite3_column_bytes(stmt_, i);
        // SQLite gives a null pointer for a zero-length blob. It must come back as empty bytes and
        // not as Null, to match what Bind wrote.
        return DbValue(p && n > 0 ? ByteString(p, static_cast<std::size_t>(n)) : ByteString());
    }
    default:
        return DbValue();
    }
}

// ---- Connection ----

Connection::Connection(sqlite3* db, QString path, bool readOnly)
    : db_(db), path_(std::move(path)), readOnly_(readOnly)
{
}

// Enlisted connections still have a level open that Enlist began for this one, so they are rolled
// back first. No DaoError may leave a destructor, hence the empty handlers. The member fileLock_
// goes after this body, when SQLite has closed the file.
Connection::~Connection()
{
    for (auto& other : enlisted_) {
        try {
            other->Rollback();
        } catch (const DaoError&) {
        }
    }
    // Before the close: sqlite3_close_v2 keeps a handle alive, and the file open, until its last
    // statement is finalized.
    for (CachedStatement& entry : cache_)
        sqlite3_finalize(entry.stmt);
    // Closing rolls back a transaction still open.
    sqlite3_close_v2(db_);
    auto& registry = Registry();
    // A new connection may have been registered under this key after the last owner of this one
    // let go. Its entry is not expired and must stay.
    const auto it = registry.find({path_, readOnly_});
    if (it != registry.end() && it->second.expired())
        registry.erase(it);
}

namespace {

// Not recursive, and ~FileLock takes it as well: the last reference to a FileLock must not be
// dropped while it is held.
std::mutex& FileLocksMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::map<QString, std::weak_ptr<FileLock>>& FileLocks()
{
    static auto* locks = new std::map<QString, std::weak_ptr<FileLock>>;
    return *locks;
}

} // namespace

// Gives every connection of this program to the same file one shared lock. Null means that the
// file could not be opened or that its file system has no locks; the connection then goes on
// without one. A file held by another program throws.
std::shared_ptr<FileLock> FileLock::Take(const QString& canonicalPath)
{
    const std::lock_guard<std::mutex> guard(FileLocksMutex());
    auto& locks = FileLocks();
    if (const auto it = locks.find(canonicalPath); it != locks.end())
        if (auto held = it->second.lock())
            return held;
    const int fd = OpenRegularFileForLock(canonicalPath);
    if (fd < 0)
        return nullptr;
    switch (TryExclusiveLock(fd)) {
    case LockAnswer::Taken:
        break;
    case LockAnswer::HeldElsewhere:
        close(fd);
        throw DaoError(DaoErr::Locked, QStringLiteral("in use by another program"));
    case LockAnswer::Unsupported:
        // The opening asked the user before it came here (DBEngine::LockUnavailable).
        close(fd);
        return nullptr;
    }
    std::shared_ptr<FileLock> lock(new FileLock(fd, canonicalPath));
    // Also overwrites an entry that has expired. ~FileLock tests for expiry so that it does not
    // erase the new one.
    locks[canonicalPath] = lock;
    return lock;
}

// A probe: the lock is tried on a descriptor that is closed at once, so the answer holds for that
// moment only and Take decides again. A file this program has locked itself gives false, as does
// one that cannot be opened.
bool FileLock::HeldElsewhere(const QString& canonicalPath)
{
    const std::lock_guard<std::mutex> guard(FileLocksMutex());
    if (const auto it = FileLocks().find(canonicalPath);
        it != FileLocks().end() && !it->second.expired())
        return false;
    const int fd = OpenRegularFileForLock(canonicalPath);
    if (fd < 0)
        return false;
    const LockAnswer answer = TryExclusiveLock(fd);
    close(fd);
    return answer == LockAnswer::HeldElsewhere;
}

// Gives a reason only when locking as such does not work for the file. A lock held by another
// program is no such case and gives nothing, like a file that cannot be opened.
std::optional<QString> FileLock::Unavailable(const QString& canonicalPath)
{
    // A file this program has open is not opened once more: closing that descriptor would let
    // go of every lock the engine holds on the file.
    if (Connection::IsOpen(canonicalPath))
        return std::nullopt;
    const std::lock_guard<std::mutex> guard(FileLocksMutex());
    if (const auto it = FileLocks().find(canonicalPath);
        it != FileLocks().end() && !it->second.expired())
        return std::nullopt;
    const int fd = OpenRegularFileForLock(canonicalPath);
    if (fd < 0)
        return std::nullopt;
    QString reason;
    const LockAnswer answer = TryExclusiveLock(fd, &reason);
    close(fd);
    if (answer != LockAnswer::Unsupported)
        return std::nullopt;
    return reason;
}

// The mutex stays held until the descriptor is closed, so a Take on another thread waits and then
// starts afresh instead of meeting a lock half released.
FileLock::~FileLock()
{
    const std::lock_guard<std::mutex> guard(FileLocksMutex());
    auto& locks = FileLocks();
    if (const auto it = locks.find(path_); it != locks.end() && it->second.expired())
        locks.erase(it);
    ReleaseLock(fd_);
    close(fd_);
}

// SQLITE_OPEN_CREATE is left out, so a missing file is an error and not a new empty database. The
// caller owns the handle. With ownThread SQLite drops its own mutexes, and the handle must not be
// used by two threads at once.
sqlite3* OpenRaw(const QString& path, bool readOnly, bool ownThread)
{
    InstallWriteWatch();
    sqlite3* db = nullptr;
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      (ownThread ? SQLITE_OPEN_NOMUTEX : 0);
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open mostly still yields a handle, which holds the message and has to be
        // closed; the message is read first. Closing null does nothing.
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        sqlite3_close_v2(db);
        if ((rc & 0xff) == SQLITE_NOMEM)
            throw DaoError(DaoErr::OutOfMemory);
        throw DaoError(DaoErr::CannotOpen, message);
    }
    // ThrowSqlite needs the extended codes to tell constraints apart, and Acquire to recognise
    // SQLITE_READONLY_ROLLBACK.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// Takes over the handle, which the Connection closes from here on. The registry keeps a weak
// pointer, so the connection lives only as long as the caller holds the result. A refusal recorded
// while the file was closed takes effect here.
std::shared_ptr<Connection> Connection::Register(sqlite3* db, const QString& path, bool readOnly)
{
    // Only now: the pragma reads the schema, which for a locked file would wait once more.
    const std::string cache = "PRAGMA cache_size=-" + std::to_string(kPageCacheKiB);
    // A negative cache_size is a size in KiB; a positive one would be a number of pages.
    sqlite3_exec(db, cache.c_str(), nullptr, nullptr, nullptr);
    if (WriteRefusal(path))
        SetQueryOnly(db, true);
    std::shared_ptr<Connection> conn(new Connection(db, path, readOnly));
    Registry()[{path, readOnly}] = conn;
    return conn;
}

// Hands out a copy of the reason, so nothing refers into the map once the mutex is released.
std::optional<QString> WriteRefusal(const QString& canonicalPath)
{
    const std::lock_guard<std::mutex> guard(RefusalsMutex());
    const auto it = Refusals().find(canonicalPath);
    if (it == Refusals().end())
        return std::nullopt;
    return it->second;
}

bool Connection::IsOpen(const QString& canonicalPath)
{
    auto& registry = Registry();
    for (bool ro : {false, true}) {
        const auto it = registry.find({canonicalPath, ro});
        if (it != registry.end() && !it->second.expired())
            return true;
    }
    return false;
}

// A read-write connection already open serves a read-only request too, so a caller that asked for
// readOnly may get one that can write; the reverse is not done. checkPages matters only when the
// file is opened here, not for a connection found in the registry.
std::shared_ptr<Connection> Connection::Acquire(const QString& canonicalPath, bool readOnly,
                                                bool checkPages)
{
    auto& registry = Registry();
    if (auto it = registry.find({canonicalPath, false}); it != registry.end())
        if (auto conn = it->second.lock())
            return conn;
    if (readOnly)
        if (auto it = registry.find({canonicalPath, true}); it != registry.end())
            if (auto conn = it->second.lock())
                return conn;

    // Before the engine touches the file: another program's open file is not read either.
    std::shared_ptr<FileLock> lock = FileLock::Take(canonicalPath);
    // Follows how the file is really opened and may turn false below. It is the value registered,
    // so a connection opened for writing after all is found under the read-write key.
    bool openReadOnly = readOnly;
    sqlite3* db = OpenRaw(canonicalPath, openReadOnly);
    try {
        // Every page is checked before anything can be written through the connection: a
        // damaged file must be refused, not written to. The schema is read either way, which
        // also rolls back a journal left by a crash.
        int rc = ValidateFile(db, checkPages);
        // A read-only connection cannot roll back the journal a crash left behind; a
        // read-write one can, and that rollback is what any later open would do.
        if (readOnly && rc == SQLITE_READONLY_ROLLBACK) {
            sqlite3_close_v2(db);
            // OpenRaw may throw, and the handler below would then close the old handle a second
            // time.
            db = nullptr;
            openReadOnly = false;
            db = OpenRaw(canonicalPath, false);
            rc = ValidateFile(db, checkPages);
        }
        if (rc == SQLITE_OK && !openReadOnly) {
            sqlite3_stmt* stmt = nullptr;
            // A file left in WAL mode goes back to a rollback journal. That changes the file's
            // header, so it is not tried on a read-only connection.
            rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=DELETE", -1, &stmt, nullptr);
            if (rc == SQLITE_OK) {
                rc = sqlite3_step(stmt);
                if (rc == SQLITE_ROW)
                    rc = SQLITE_OK;
            }
            sqlite3_finalize(stmt);
        }
        if (rc != SQLITE_OK)
            ThrowSqlite(db, rc);
    } catch (...) {
        // Only here, because ThrowSqlite reads its message from the handle. The local lock is let
        // go after this, once the file is closed.
        sqlite3_close_v2(db);
        throw;
    }
    auto conn = Register(db, canonicalPath, openReadOnly);
    conn->fileLock_ = std::move(lock);
    return conn;
}

// Neither looks for an open connection nor validates the file. Register would replace the registry
// entry of a read-write connection already open on the path, so the caller must know that there is
// none.
std::shared_ptr<Connection> Connection::AcquireNew(const QString& canonicalPath)
{
    std::shared_ptr<FileLock> lock = FileLock::Take(canonicalPath);
    sqlite3* db = OpenRaw(canonicalPath, false);
    auto conn = Register(db, canonicalPath, false);
    conn->fileLock_ = std::move(lock);
    conn->Exec("PRAGMA journal_mode=DELETE");
    return conn;
}

// The key is the exact SQL text: two texts that differ in a space or a value take two places in
// the cache. Values belong in parameters.
Statement Connection::Prepare(const std::string& sql)
{
    if (auto it = cacheIndex_.find(std::string_view(sql)); it != cacheIndex_.end()) {
        const auto entry = it->second;
        // A statement still lent out (a query read while another of the same text runs) gets
        // a twin that is not kept.
        if (entry->lent)
            return Statement(*this, PrepareOne(sql), nullptr);
        entry->lent = true;
        // Moves the node to the front without copying it, so entry and the index key, a view of
        // the node's text, stay valid.
        cache_.splice(cache_.begin(), cache_, entry);
        return Statement(*this, entry->stmt, &*entry);
    }
    sqlite3_stmt* const stmt = PrepareOne(sql);
    cache_.push_front({sql, stmt, true});
    // The key views the string inside the list node and not the argument, which may be gone after
    // this call.
    cacheIndex_.emplace(std::string_view(cache_.front().sql), cache_.begin());
    // The least recently lent go first; none that is lent out now.
    for (auto it = cache_.end(); cache_.size() > kStatementCacheSize && it != cache_.begin();) {
        // Goes from the oldest entry to the newest; erase returns the entry behind, so the next
        // decrement moves on. With 65 entries and the last one lent, that one is passed over, the
        // 64th is dropped and the loop ends at 64.
        --it;
        if (it->lent)
            continue;
        sqlite3_finalize(it->stmt);
        // Before the node goes, since the key views its text.
        cacheIndex_.erase(std::string_view(it->sql));
        it = cache_.erase(it);
    }
    // Still the entry made above: it is marked lent, so the trimming cannot have removed it.
    return Statement(*this, stmt, &cache_.front());
}

sqlite3_stmt* Connection::PrepareOne(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The length counts the closing zero, which spares SQLite a copy of the text.
    // SQLITE_PREPARE_PERSISTENT tells it that the statement will be kept for long.
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK)
        Throw(rc);
    // Text of nothing but white space or comments is no error to SQLite, which gives a null
    // statement.
    if (!stmt)
        throw DaoError(DaoErr::SyntaxError, QStringLiteral("empty statement"));
    // SQLite compiles the first statement only and hands back the rest. "SELECT 1; " leaves a
    // space and passes; "SELECT 1; SELECT 2" leaves " SELECT 2", where the S ends the loop and the
    // text is refused instead of being run in part.
    while (tail && *tail && (std::isspace(static_cast<unsigned char>(*tail)) || *tail == ';'))
        ++tail;
    if (tail && *tail) {
        sqlite3_finalize(stmt);
        throw DaoError(DaoErr::SyntaxError, QStringLiteral("one statement at a time"));
    }
    return stmt;
}

// Stays outside the cache: the caller must finalize the result. Empty text gives null here, and
// text after the first statement is not looked at, unlike in PrepareOne.
sqlite3_stmt* Connection::PrepareOwned(const std::string& sql)
{
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size() + 1),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        Throw(rc);
    return stmt;
}

// Ends every loan. A cached entry becomes free again, a twin without an entry is finalized, and an
// entry dropped while it was lent is finalized and taken off the list now.
void Connection::Return(CachedStatement* entry, sqlite3_stmt* stmt)
{
    // Whatever its last step gave, the statement holds no row, no lock and no value when it is
    // lent again.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (entry && !entry->dropped) {
        entry->lent = false;
        return;
    }
    sqlite3_finalize(stmt);
    // Found by address and not by text: a newer entry with the same SQL may be in the list. The
    // index needs no change, as DropStatements has already cleared it.
    if (entry)
        cache_.remove_if([entry](const CachedStatement& kept) { return &kept == entry; });
}

void Connection::DropStatements()
{
    // First, because its keys view the text of the nodes erased below. It also keeps Prepare from
    // finding an entry that is dropped but still lent.
    cacheIndex_.clear();
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (it->lent) {
            // A Statement still steps it and points to this node, so both must stay until Return
            // gets them back.
            it->dropped = true;
            ++it;
            continue;
        }
        sqlite3_finalize(it->stmt);
        it = cache_.erase(it);
    }
}

void Connection::InvalidateSchema()
{
    // Whoever still holds a shared TableSchema keeps the old one; the next call of Schema reads
    // the file again.
    schemas_.clear();
    // SQLite would prepare a kept statement again at its next step after such a change; those
    // of the old tables would only take room until they fell out.
    DropStatements();
}

void Connection::Exec(const std::string& sql)
{
    Statement stmt = Prepare(sql);
    while (stmt.Step()) {
    }
}

bool Connection::HasTable(const QString& table)
{
    // NOCASE folds ASCII letters only: "ORDERS" finds "Orders", but an accented letter must match
    // in case. Views are not found.
    Statement stmt =
        Prepare("SELECT 1 FROM sqlite_schema WHERE type='table' AND name=? COLLATE NOCASE");
    stmt.BindText(1, table);
    return stmt.Step();
}

// The reference points into criteria_ and holds only until the next call, which may insert or
// clear. Copy what has to last longer.
const Connection::Criteria& Connection::TranslateCriteria(const QString& criteria)
{
    if (const auto it = criteria_.constFind(criteria); it != criteria_.cend())
        return *it;
    jet::Tokens tokens = jet::Tokenize(criteria);
    jet::StripTail(tokens);
    if (tokens.empty())
        throw DaoError(DaoErr::SyntaxError, QStringLiteral("empty criteria"));
    Criteria translated;
    translated.sql = jet::Translate(tokens);
    translated.params = jet::CountParams(tokens);
    // keyName is set only for a single comparison of a name with a number or parameter: "Id = 5"
    // is three tokens and gives Id, while "Id = 5 AND X = 1" has more and leaves it empty.
    if (tokens.size() == 3 &&
        (tokens[0].kind == jet::Token::Name || tokens[0].kind == jet::Token::QuotedName) &&
        tokens[1].kind == jet::Token::Punct && tokens[1].text == QLatin1String("=") &&
        (tokens[2].kind == jet::Token::Param || tokens[2].kind == jet::Token::Number))
        translated.keyName = tokens[0].text;
    // The program finds by a handful of texts; a bound keeps one that builds its criteria
    // from values from growing without end.
    if (criteria_.size() >= 256)
        criteria_.clear();
    return *criteria_.insert(criteria, std::move(translated));
}

std::shared_ptr<const TableSchema> Connection::Schema(const QString& table)
{
    const QString key = table.toLower();
    if (auto it = schemas_.find(key); it != schemas_.end())
        return it->second;

    auto schema = std::make_shared<TableSchema>();
    QString tableSql;
    {
        Statement stmt = Prepare("SELECT name, sql FROM sqlite_schema WHERE type='table' AND "
                                 "name=? COLLATE NOCASE");
        stmt.BindText(1, table);
        if (!stmt.Step())
            throw DaoError(DaoErr::TableNotFound, table);
        // The spelling stored in the file replaces the caller's, which may differ in case.
        schema->name = QString::fromStdString(stmt.Column(0).AsBytes());
        schema->quotedName = jet::QuoteName(schema->name);
        tableSql = QString::fromStdString(stmt.Column(1).AsBytes());
    }
    static const QRegularExpression primaryName(
        QString::fromLatin1(R"re(CONSTRAINT\s+"((?:[^"]|"")+)"\s+PRIMARY\s+KEY)re"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = primaryName.match(tableSql);
    const QString pkName =
        match.hasMatch() ? match.captured(1).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                         : QStringLiteral("PrimaryKey");

    struct RawColumn {
        QString name, decl, dflt;
        int pk;
    };
    // All columns are gathered first because the test for a rowid alias needs pkCount. pk is the
    // column's place in the primary key, counted from 1, and 0 for a column outside it.
    std::vector<RawColumn> raw;
    int pkCount = 0;
    {
        Statement stmt = Prepare("SELECT name, type, pk, dflt_value FROM pragma_table_info(?)");
        stmt.BindText(1, schema->name);
        while (stmt.Step()) {
            RawColumn c{QString::fromStdString(stmt.Column(0).AsBytes()),
                        QString::fromStdString(stmt.Column(1).AsBytes()),
                        stmt.Column(3).IsNull() ? QString()
                                                : QString::fromStdString(stmt.Column(3).AsBytes()),
                        static_cast<int>(stmt.Column(2).AsInteger())};
            if (c.pk > 0)
                ++pkCount;
            raw.push_back(std::move(c));
        }
    }
    for (const RawColumn& c : raw) {
        // A sole key column declared exactly INTEGER is SQLite's rowid under another name. INT is
        // not, nor is an INTEGER that shares the key with a second column.
        const bool alias = pkCount == 1 && c.pk == 1 &&
                           c.decl.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
        schema->columns.push_back(ColumnFromDecl(c.name, c.decl, alias, c.dflt));
        schema->quotedColumns.push_back(jet::QuoteName(c.name));
        schema->columnsSql +=
            (schema->columnsSql.empty() ? "" : ", ") + schema->quotedColumns.back();
        if (alias) {
            schema->rowidColumn = static_cast<int>(schema->columns.size() - 1);
            schema->indexes.push_back({pkName, true, true, {c.name}});
        }
    }

    std::vector<IndexDef> found;
    {
        Statement stmt = Prepare("SELECT name, \"unique\", origin FROM pragma_index_list(?)");
        stmt.BindText(1, schema->name);
        while (stmt.Step()) {
            IndexDef idx;
            idx.Name = QString::fromStdString(stmt.Column(0).AsBytes());
            idx.Unique = stmt.Column(1).AsInteger() != 0;
            idx.Primary = stmt.Column(2).AsBytes() == "pk";
            found.push_back(std::move(idx));
        }
    }
    for (IndexDef& idx : found) {
        Statement stmt = Prepare("SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        stmt.BindText(1, idx.Name);
        while (stmt.Step())
            idx.Fields.append(QString::fromStdString(stmt.Column(0).AsBytes()));
        if (idx.Primary)
            idx.Name = pkName;
    }
    // SQLite lists the newest index first.
    for (auto it = found.rbegin(); it != found.rend(); ++it)
        schema->indexes.push_back(std::move(*it));

    schemas_[key] = schema;
    return schema;
}

// depth_ counts the open levels: the first Begin starts the transaction, the second makes
// kv_level1, the third kv_level2. It grows only after the statement has succeeded, so a failed
// Begin needs no Rollback.
void Connection::Begin()
{
    if (depth_ == 0)
        Exec("BEGIN");
    else
        Exec("SAVEPOINT kv_level" + std::to_string(depth_));
    ++depth_;
}

// After some failures, such as a full disk, SQLite rolls back the whole transaction by itself.
// Autocommit being on while depth_ is above 0 shows it. The bookkeeping is then put right and the
// enlisted connections are rolled back. It tells the loss once: the next call finds depth_ at 0
// and gives false.
bool Connection::LostTransaction()
{
    if (depth_ == 0 || !sqlite3_get_autocommit(db_))
        return false;
    depth_ = 0;
    ++rollbacks_;
    for (auto& other : enlisted_) {
        try {
            other->Rollback();
        } catch (const DaoError&) {
        }
    }
    enlisted_.clear();
    return true;
}

// When the outermost commit fails, everything still open is undone and depth_ is 0 before the
// exception leaves, so a Rollback after it would throw NotInTransaction.
void Connection::Commit()
{
    if (LostTransaction())
        throw DaoError(DaoErr::NotInTransaction,
                       QStringLiteral("the transaction was rolled back after a failure"));
    if (depth_ == 0)
        throw DaoError(DaoErr::NotInTransaction);
    if (depth_ > 1) {
        // Undoes the count in Begin: at depth_ 3 the innermost savepoint is kv_level2.
        Exec("RELEASE kv_level" + std::to_string(depth_ - 1));
        --depth_;
        return;
    }
    // The other files first: should this file's commit fail afterwards, rows copied out
    // are there twice rather than lost.
    try {
        while (!enlisted_.empty()) {
            auto other = enlisted_.front();
            // Off the list before its commit, so that the handler below rolls back only those not
            // yet tried. Those already committed stay committed.
            enlisted_.erase(enlisted_.begin());
            other->Commit();
        }
        Exec("COMMIT");
    } catch (...) {
        for (auto& other : enlisted_) {
            try {
                other->Rollback();
            } catch (const DaoError&) {
            }
        }
        enlisted_.clear();
        // A failed COMMIT may leave the transaction open, as when the file is busy, or SQLite may
        // have ended it. ROLLBACK is an error in the second case.
        if (!sqlite3_get_autocommit(db_)) {
            try {
                Exec("ROLLBACK");
            } catch (const DaoError&) {
            }
        }
        depth_ = 0;
        ++rollbacks_;
        throw;
    }
    depth_ = 0;
}

void Connection::Rollback()
{
    // SQLite has already undone everything, which is what the caller asked for, so this is no
    // error.
    if (LostTransaction())
        return;
    if (depth_ == 0)
        throw DaoError(DaoErr::NotInTransaction);
    ++rollbacks_;
    if (depth_ > 1) {
        const std::string name = "kv_level" + std::to_string(depth_ - 1);
        // ROLLBACK TO undoes the changes but leaves the savepoint standing; RELEASE removes it, so
        // that SQLite's nesting matches depth_ again.
        Exec("ROLLBACK TO " + name);
        Exec("RELEASE " + name);
        --depth_;
        return;
    }
    // Cleared before anything below can throw, so a failed ROLLBACK leaves neither a stale depth
    // nor connections already rolled back in the list.
    depth_ = 0;
    auto others = std::move(enlisted_);
    enlisted_.clear();
    for (auto& other : others) {
        try {
            other->Rollback();
        } catch (const DaoError&) {
        }
    }
    Exec("ROLLBACK");
}

// Makes other follow this connection's outermost transaction; savepoints released or rolled back
// here do not touch it. It is listed once, so its one Begin meets one Commit or Rollback.
void Connection::Enlist(const std::shared_ptr<Connection>& other)
{
    if (other.get() == this)
        return;
    for (const auto& e : enlisted_)
        if (e == other)
            return;
    // Before the listing: if this throws, other is not rolled back later for a level it never
    // began.
    other->Begin();
    enlisted_.push_back(other);
}

// Draws random 32-bit numbers until one is neither a rowid of the table nor handed out before.
// pendingIds_ covers ids whose rows may not be written yet and which the query cannot see. The set
// is shared by all tables of the connection.
std::int64_t Connection::NewUniqueId(const TableSchema& table)
{
    Statement stmt = Prepare("SELECT 1 FROM " + jet::QuoteName(table.name) + " WHERE rowid=?");
    for (;;) {
        const std::int64_t id = RandomInt32();
        if (id == 0 || pendingIds_.count(id))
            continue;
        stmt.Bind(1, DbValue(id));
        const bool taken = stmt.Step();
        // SQLite would refuse the next Bind on a statement that is still in the middle of its
        // rows.
        sqlite3_reset(stmt.get());
        if (taken)
            continue;
        pendingIds_.insert(id);
        return id;
    }
}

// canonicalFilePath() resolves links but is empty for a file that does not exist; a path still to
// be created keeps its absolute form, with links unresolved.
QString CanonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Nothing means a regular file, or one that stat cannot reach; a missing file is for the caller to
// report. stat follows links, so a link to a pipe counts as a pipe.
std::optional<QString> NotARegularFile(const QString& path)
{
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 ||
        S_ISREG(st.st_mode))
        return std::nullopt;
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return QStringLiteral("a device");
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    return QStringLiteral("no regular file");
}

int OpenRegularFileForLock(const QString& path)
{
    // O_NONBLOCK keeps the open of a named pipe from waiting, O_NOCTTY keeps a terminal from
    // attaching itself to the program, and O_CLOEXEC keeps the descriptor out of programs started
    // later.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    // Asked of the open descriptor and not of the path, so the file judged is the one opened even
    // if the path has changed in between.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Tells the user what is wrong before SQLite sees the path. A missing file is FileNotFound when
// its folder exists and PathNotFound when the folder is missing too.
void CheckExistingFile(const QString& path)
{
    if (path.isEmpty())
        throw DaoError(DaoErr::FileNotFound);
    const QFileInfo info(path);
    if (!info.exists())
        throw DaoError(info.absoluteDir().exists() ? DaoErr::FileNotFound : DaoErr::PathNotFound,
                       path);
    if (info.isDir())
        throw DaoError(DaoErr::PathNotFound, path);
    // Refused before anything opens it: a named pipe's open waits for a writer for ever.
    if (const std::optional<QString> kind = NotARegularFile(path))
        throw DaoError(DaoErr::CannotOpen,
                       path + QStringLiteral(" is ") + *kind + QStringLiteral(", not a file"));
    if (!info.isReadable())
        throw DaoError(DaoErr::CannotOpen, path);
    // SQLite would take an empty file for an empty database; no file of ours is empty.
    if (info.size() == 0)
        throw DaoError(DaoErr::NotADatabase, QStringLiteral("the file is empty"));
}

} // namespace kv::dao

namespace kv::DBEngine {

// The reason is recorded first and then applied to the connections open now; one opened later
// picks it up in Register. A second call for the same file replaces the reason.
void RefuseWrites(const QString& path, const QString& reason)
{
    const QString canonical = dao::CanonicalPath(path);
    {
        const std::lock_guard<std::mutex> guard(dao::RefusalsMutex());
        dao::Refusals()[canonical] = reason;
    }
    for (bool readOnly : {false, true})
        if (const auto it = dao::Registry().find({canonical, readOnly});
            it != dao::Registry().end())
            if (const std::shared_ptr<dao::Connection> conn = it->second.lock())
                dao::SetQueryOnly(conn->db(), true);
}

void AllowWrites(const QString& path)
{
    const QString canonical = dao::CanonicalPath(path);
    {
        const std::lock_guard<std::mutex> guard(dao::RefusalsMutex());
        dao::Refusals().erase(canonical);
    }
    for (bool readOnly : {false, true})
        if (const auto it = dao::Registry().find({canonical, readOnly});
            it != dao::Registry().end())
            if (const std::shared_ptr<dao::Connection> conn = it->second.lock())
                dao::SetQueryOnly(conn->db(), false);
}

} // namespace kv::DBEngine
