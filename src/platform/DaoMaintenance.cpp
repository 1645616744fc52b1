// Compacting and repairing database files. Both write a new file beside the original and put
// it in place with one rename, so a failure at any step leaves the original as it was.
#include "platform/DaoInternal.h"
#include "platform/JetSql.h"
#include "platform/Parallel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <random>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace kv::DBEngine {
namespace {

using dao::ThrowSqlite;

// Closes a private connection at scope end.
struct RawDb {
    sqlite3* db = nullptr;
    RawDb() = default;
    explicit RawDb(sqlite3* d) : db(d) {}
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    ~RawDb() { reset(); }
    void reset()
    {
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
};

// One prepared statement of a private connection.
struct RawStmt {
    sqlite3_stmt* stmt = nullptr;
    int rc = SQLITE_OK;
    RawStmt(sqlite3* db, const std::string& sql)
    {
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    }
    RawStmt(const RawStmt&) = delete;
    RawStmt& operator=(const RawStmt&) = delete;
    ~RawStmt() { sqlite3_finalize(stmt); }
    bool ok() const { return rc == SQLITE_OK && stmt; }
};

// A text column of the current row; the empty text for Null, which a damaged file may hold
// where a name or a type belongs.
std::string ColumnText(sqlite3_stmt* stmt, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text) : std::string();
}

// A failure of the layer's own code that is no engine error, as the engine error it stands for:
// a lack of memory, or damage that led a read where no sound file leads (a Null where the file
// names a table, a type no column has).
DaoError AsDaoError(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const DaoError*>(&e))
        return *error;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return DaoError(DaoErr::OutOfMemory);
    return DaoError(DaoErr::NotADatabase, QString::fromLocal8Bit(e.what()));
}

void Exec(sqlite3* db, const std::string& sql)
{
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        ThrowSqlite(db, rc);
}

// A name beside path that no file has yet.
QString FreeName(const QString& path, const QString& suffix)
{
    QString name = path + suffix;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = path + suffix + QStringLiteral("-%1").arg(n);
    return name;
}

// The suffixes of this layer's temporary files beside a path.
const char* const kTemporarySuffixes[] = {".writing", ".compacting", ".repairing"};

// Removes the file or link at name with its journal; false when something stays.
bool RemoveWithJournal(const QString& name)
{
    bool removed = true;
    for (const QString& file : {name, name + QStringLiteral("-journal")}) {
        const QFileInfo info(file);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(file))
            removed = false;
    }
    return removed;
}

// The fixed temporary name beside path, cleared of what an interrupted run left there: one
// name per file, so that interrupted runs never pile up copies.
QString ClearedTemporary(const QString& path, const char* suffix)
{
    const QString name = path + QLatin1String(suffix);
    if (!RemoveWithJournal(name))
        throw DaoError(DaoErr::CannotOpen, name);
    return name;
}

// The same, made anew as an empty file of this program, so that the work never follows a link
// someone placed at that name.
QString FreshTemporary(const QString& path, const char* suffix)
{
    const QString name = ClearedTemporary(path, suffix);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw DaoError(DaoErr::CannotOpen, name);
    return name;
}

void SyncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Moves the finished file over the original in one step, with the original's permissions
// (those of permissionsFrom when the original does not exist yet); a finished file that is a
// copy of its own (ownerOnly) stays readable by its owner only.
void Replace(const QString& finished, const QString& original,
             const QString& permissionsFrom = QString(), bool ownerOnly = false)
{
    if (ownerOnly) {
        QFile::setPermissions(finished, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        const QString model =
            QFileInfo::exists(original) || permissionsFrom.isEmpty() ? original : permissionsFrom;
        QFile::setPermissions(finished, QFile::permissions(model));
    }
    if (!SyncDatabaseFile(finished)) {
        QFile::remove(finished);
        throw DaoError(DaoErr::DiskError, finished);
    }
    if (std::rename(QFile::encodeName(finished).constData(),
                    QFile::encodeName(original).constData()) != 0) {
        QFile::remove(finished);
        throw DaoError(DaoErr::DiskError, original);
    }
    SyncFolder(original);
}

// Opens a file for reading; a journal left by a crash is rolled back first.
sqlite3* OpenForReading(const QString& path)
{
    sqlite3* db = dao::OpenRaw(path, true);
    const int rc = dao::ValidateFile(db, false);
    if (rc == SQLITE_READONLY_ROLLBACK) {
        sqlite3_close_v2(db);
        return dao::OpenRaw(path, false);
    }
    return db;
}

void RefuseWhileOpen(const QString& path)
{
    if (dao::Connection::IsOpen(dao::CanonicalPath(path)))
        throw DaoError(DaoErr::FileInUse, path);
}

// Copies the readable rows of one table. Reads the table in row-id order from both ends,
// then every id any of its indexes still knows, so that rows beyond a damaged page survive.
std::int64_t CopyTable(sqlite3* from, sqlite3* to, const QString& table)
{
    std::vector<std::string> names;
    bool rowidIsColumn = false;
    {
        RawStmt info(to, "SELECT name, type, pk FROM pragma_table_info(?)");
        const QByteArray name = table.toUtf8();
        if (info.ok())
            sqlite3_bind_text(info.stmt, 1, name.constData(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
        int pkCount = 0;
        bool integerPk = false;
        while (info.ok() && sqlite3_step(info.stmt) == SQLITE_ROW) {
            names.push_back(ColumnText(info.stmt, 0));
            if (sqlite3_column_int(info.stmt, 2) > 0) {
                ++pkCount;
                integerPk = QString::fromStdString(ColumnText(info.stmt, 1))
                                .compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
            }
        }
        rowidIsColumn = pkCount == 1 && integerPk;
    }
    if (names.empty())
        return 0;
    std::string columns, marks;
    for (std::size_t i = 0; i < names.size(); ++i) {
        columns += (i ? ", " : "") + jet::QuoteName(QString::fromStdString(names[i]));
        marks += i ? ", ?" : "?";
    }
    const std::string quoted = jet::QuoteName(table);
    const std::string target = rowidIsColumn ? columns : "rowid, " + columns;
    const std::string targetMarks = rowidIsColumn ? marks : "?, " + marks;
    RawStmt insert(to, "INSERT OR IGNORE INTO " + quoted + " (" + target + ") VALUES (" +
                           targetMarks + ")");
    if (!insert.ok())
        ThrowSqlite(to, insert.rc);

    std::unordered_set<std::int64_t> copied;
    std::int64_t count = 0;
    const int n = static_cast<int>(names.size());
    auto take = [&](sqlite3_stmt* row) {
        const std::int64_t rowid = sqlite3_column_int64(row, 0);
        if (!copied.insert(rowid).second)
            return;
        int slot = 1;
        if (!rowidIsColumn)
            sqlite3_bind_int64(insert.stmt, slot++, rowid);
        for (int i = 0; i < n; ++i)
            sqlite3_bind_value(insert.stmt, slot++, sqlite3_column_value(row, i + 1));
        const int rc = sqlite3_step(insert.stmt);
        sqlite3_reset(insert.stmt);
        if (rc == SQLITE_DONE && sqlite3_changes(to) > 0)
            ++count;
        else if ((rc & 0xff) != SQLITE_DONE && (rc & 0xff) != SQLITE_CONSTRAINT)
            ThrowSqlite(to, rc);
    };
    const std::string select = "SELECT rowid, " + columns + " FROM " + quoted;
    for (const char* order : {"", " ORDER BY rowid DESC"}) {
        RawStmt scan(from, select + order);
        while (scan.ok() && sqlite3_step(scan.stmt) == SQLITE_ROW)
            take(scan.stmt);
    }
    std::vector<std::string> indexes;
    {
        RawStmt list(from, "SELECT name FROM sqlite_schema WHERE type='index' AND tbl_name=?");
        const QByteArray name = table.toUtf8();
        if (list.ok())
            sqlite3_bind_text(list.stmt, 1, name.constData(), static_cast<int>(name.size()),
                              SQLITE_TRANSIENT);
        while (list.ok() && sqlite3_step(list.stmt) == SQLITE_ROW)
            indexes.push_back(ColumnText(list.stmt, 0));
    }
    std::vector<std::int64_t> known;
    for (const std::string& index : indexes) {
        RawStmt ids(from, "SELECT rowid FROM " + quoted + " INDEXED BY " +
                              jet::QuoteName(QString::fromStdString(index)));
        while (ids.ok() && sqlite3_step(ids.stmt) == SQLITE_ROW) {
            const std::int64_t id = sqlite3_column_int64(ids.stmt, 0);
            if (!copied.count(id))
                known.push_back(id);
        }
    }
    RawStmt one(from, select + " WHERE rowid=?");
    for (std::int64_t id : known) {
        if (!one.ok() || copied.count(id))
            continue;
        sqlite3_bind_int64(one.stmt, 1, id);
        if (sqlite3_step(one.stmt) == SQLITE_ROW)
            take(one.stmt);
        sqlite3_reset(one.stmt);
    }
    return count;
}

} // namespace

void CompactDatabase(const QString& source, const QString& destination)
{
    dao::CheckExistingFile(source);
    dao::SetAsideForeignJournals(source);
    const QFileInfo target(destination);
    if (destination.isEmpty() || !target.absoluteDir().exists())
        throw DaoError(DaoErr::PathNotFound, destination);
    if (target.exists() || target.isSymLink())
        throw DaoError(DaoErr::DatabaseExists, destination);
    // From a read-only connection the engine journals every page it writes to the copy: four
    // times the time, and a larger copy. A read-write connection writes nothing to the source
    // either, beyond rolling back a journal a crash left, as OpenForReading does too.
    RawDb db(dao::OpenRaw(source, false));
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db.db, "VACUUM INTO ?", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        const QByteArray name = destination.toUtf8();
        sqlite3_bind_text(stmt, 1, name.constData(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK) {
        QFile::remove(destination);
        ThrowSqlite(db.db, rc);
    }
    if (!SyncDatabaseFile(destination)) {
        QFile::remove(destination);
        throw DaoError(DaoErr::DiskError, destination);
    }
}

void CompactDatabase(const QString& path)
{
    dao::CheckExistingFile(path);
    RefuseWhileOpen(path);
    // The compacted copy refuses to write over any file, a link placed there included.
    const QString temporary = ClearedTemporary(path, ".compacting");
    CompactDatabase(path, temporary);
    Replace(temporary, path);
}

void BackupDatabase(const QString& source, const QString& destination)
{
    dao::CheckExistingFile(source);
    dao::SetAsideForeignJournals(source);
    const QFileInfo target(destination);
    if (destination.isEmpty() || !target.absoluteDir().exists())
        throw DaoError(DaoErr::PathNotFound, destination);
    if (target.exists() && target.canonicalFilePath() == dao::CanonicalPath(source))
        throw DaoError(DaoErr::FileInUse, destination);

    RawDb from(OpenForReading(source));
    if (const int rc = dao::ValidateFile(from.db, false); rc != SQLITE_OK)
        ThrowSqlite(from.db, rc);

    const QString temporary = FreshTemporary(destination, ".writing");
    try {
        RawDb to(dao::OpenRaw(temporary, false));
        // The copy is thrown away whole when it fails, so it needs no journal of its own.
        Exec(to.db, "PRAGMA journal_mode=OFF");
        sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!backup)
            ThrowSqlite(to.db, sqlite3_errcode(to.db));
        int rc = sqlite3_backup_step(backup, -1);
        const int finish = sqlite3_backup_finish(backup);
        if (rc == SQLITE_DONE)
            rc = finish;
        if (rc != SQLITE_OK) {
            // A failure of the source side (locked, damaged) is reported as the source's.
            const int fromCode = sqlite3_errcode(from.db);
            if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
                throw DaoError(DaoErr::Locked, source);
            ThrowSqlite(fromCode != SQLITE_OK ? from.db : to.db, rc);
        }
        to.reset();
        from.reset();
        QFile::remove(temporary + QStringLiteral("-journal"));
        Replace(temporary, destination, source, true);
    } catch (...) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-journal"));
        throw;
    }
}

void ReplaceDatabaseFile(const QString& finished, const QString& target)
{
    CheckDatabaseFileReplaceable(finished, target);
    MoveDatabaseFileIntoPlace(finished, target);
}

void CheckDatabaseFileReplaceable(const QString& finished, const QString& target)
{
    dao::CheckExistingFile(finished);
    RefuseWhileOpen(finished);
    if (target.isEmpty() || !QFileInfo(target).absoluteDir().exists())
        throw DaoError(DaoErr::PathNotFound, target);
    RefuseWhileOpen(target);
}

void MoveDatabaseFileIntoPlace(const QString& finished, const QString& target)
{
    dao::CheckExistingFile(finished);
    if (target.isEmpty() || !QFileInfo(target).absoluteDir().exists())
        throw DaoError(DaoErr::PathNotFound, target);
    // A journal left beside the old file belongs to it and must not be played onto the new one.
    const QString journal = target + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) && !QFile::remove(journal))
        throw DaoError(DaoErr::DiskError, journal);
    // The new file (a new database, a safety copy, a restored file) is readable by its owner
    // only, whatever the file it replaces allowed.
    Replace(finished, target, finished, true);
}

namespace {

// Enough for any file of this program: the map covers the whole file.
constexpr std::int64_t kCheckMapBytes = std::int64_t{1} << 32;

// The verdict of one integrity pragma on db: nothing for "ok", the first fault otherwise.
std::optional<DaoError> RunIntegrityPragma(sqlite3* db, const std::string& sql)
{
    RawStmt check(db, sql);
    if (!check.ok())
        ThrowSqlite(db, check.rc);
    const int rc = sqlite3_step(check.stmt);
    if (rc != SQLITE_ROW)
        ThrowSqlite(db, rc);
    const QString verdict =
        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0)));
    if (verdict != QLatin1String("ok"))
        return DaoError(DaoErr::NotADatabase, verdict);
    return std::nullopt;
}

// The whole check on one connection: its first fault is the one the user is told of.
std::optional<DaoError> CheckWholeFile(const QString& path)
{
    try {
        dao::CheckExistingFile(path);
        RawDb db(OpenForReading(path));
        if (const int rc = dao::ValidateFile(db.db, false); rc != SQLITE_OK)
            ThrowSqlite(db.db, rc);
        return RunIntegrityPragma(db.db, "PRAGMA integrity_check(1)");
    } catch (const std::exception& e) {
        return AsDaoError(e);
    }
}

// The partial check of one table, its name a quoted SQL text: a name read from the file's
// schema cannot end the text early.
std::string TableCheckSql(const QString& table)
{
    const std::string name = table.toStdString();
    std::string sql = "PRAGMA integrity_check('";
    sql.reserve(sql.size() + name.size() + 8);
    for (const char c : name) {
        if (c == '\'')
            sql.push_back('\'');
        sql.push_back(c);
    }
    sql.append("')");
    return sql;
}

// An identifier read from the file's schema, quoted for SQL: a name cannot end the quotes early.
std::string QuotedIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// One index of a table, as the scan of its entries reads them: its key columns in order, each
// ascending or descending, and whether no two entries may hold the same key.
struct IndexShape {
    std::string name;
    std::vector<std::string> columns; // quoted, as the table names them
    std::vector<bool> descending;
    bool unique = false;
};

// A table whose indexes are checked against it by scans: one scan of the table reading every
// indexed value and one scan of each index in its own order, beside each other.
struct SplitTable {
    std::string name;
    std::string rowid;      // a name of the row number no column takes
    std::string lastColumn; // quoted: the right-most column, whose read decodes each row's header
    std::vector<IndexShape> indexes;
};

// The entries of one index, or the entries its table's rows call for, summed up as a multiset:
// how many, and two sums of a keyed hash of each entry (its row number and its key). Two sides
// with the same count and sums hold the same entries but with a chance of 2^-128: the hash key is
// drawn afresh for every check, so no file can be made to meet it.
struct EntrySums {
    std::uint64_t count = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    bool operator==(const EntrySums&) const = default;
};

// The key of the check's hash: two keys of SipHash-2-4, one for each sum.
struct HashKey {
    std::uint64_t words[4] = {};
};

HashKey NewHashKey()
{
    std::random_device source;
    HashKey key;
    for (std::uint64_t& word : key.words)
        word = (static_cast<std::uint64_t>(source()) << 32) ^ source();
    return key;
}

// SipHash-2-4 of bytes under the key (k0, k1).
std::uint64_t SipHash(std::uint64_t k0, std::uint64_t k1, std::string_view bytes)
{
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1,
                  v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
    const auto rotate = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    const auto round = [&] {
        v0 += v1;
        v1 = rotate(v1, 13);
        v1 ^= v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotate(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotate(v1, 17);
        v1 ^= v2;
        v2 = rotate(v2, 32);
    };
    const std::size_t whole = bytes.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        std::uint64_t m = 0;
        for (int i = 0; i < 8; ++i)
            m |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
    std::uint64_t last = static_cast<std::uint64_t>(bytes.size() & 0xff) << 56;
    for (std::size_t i = whole; i < bytes.size(); ++i)
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i]))
                << (8 * (i - whole));
    v3 ^= last;
    round();
    round();
    v0 ^= last;
    v2 ^= 0xff;
    round();
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

// Counts one entry, its row number and key in entry (the row number's 8 bytes first).
void AddEntry(EntrySums& sums, const HashKey& key, std::string_view entry)
{
    ++sums.count;
    sums.first += SipHash(key.words[0], key.words[1], entry);
    sums.second += SipHash(key.words[2], key.words[3], entry);
}

void StartEntry(std::string& entry, std::int64_t rowid)
{
    entry.clear();
    entry.append(reinterpret_cast<const char*>(&rowid), sizeof rowid);
}

enum KeyTag : char { kNull = 0, kInteger = 1, kReal = 2, kText = 3, kBlob = 4 };

void AppendFixed(std::string& out, const void* value, std::size_t size)
{
    out.append(static_cast<const char*>(value), size);
}

// Appends the value of column `column` of the current row to out, in the key form.
void AppendKeyValue(sqlite3_stmt* stmt, int column, std::string& out)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(stmt, column);
        out.push_back(kInteger);
        AppendFixed(out, &value, sizeof value);
        return;
    }
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(stmt, column);
        // 2^63: a whole number below it in size is an integer exactly.
        constexpr double kLimit = 9223372036854775808.0;
        if (value == std::floor(value) && value >= -kLimit && value < kLimit) {
            const auto whole = static_cast<sqlite3_int64>(value);
            out.push_back(kInteger);
            AppendFixed(out, &whole, sizeof whole);
        } else {
            out.push_back(kReal);
            AppendFixed(out, &value, sizeof value);
        }
        return;
    }
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const bool text = sqlite3_column_type(stmt, column) == SQLITE_TEXT;
        const void* data = text ? static_cast<const void*>(sqlite3_column_text(stmt, column))
                                : sqlite3_column_blob(stmt, column);
        const auto size = static_cast<std::uint32_t>(sqlite3_column_bytes(stmt, column));
        out.push_back(text ? kText : kBlob);
        AppendFixed(out, &size, sizeof size);
        if (size > 0)
            out.append(static_cast<const char*>(data), size);
        return;
    }
    default:
        out.push_back(kNull);
        return;
    }
}

// One value of a key, as AppendKeyValue wrote it.
struct KeyValue {
    KeyTag tag = kNull;
    sqlite3_int64 integer = 0;
    double real = 0;
    std::string_view bytes;
};

KeyValue ReadKeyValue(std::string_view& key)
{
    KeyValue v;
    v.tag = static_cast<KeyTag>(key.front());
    key.remove_prefix(1);
    if (v.tag == kInteger) {
        std::memcpy(&v.integer, key.data(), sizeof v.integer);
        key.remove_prefix(sizeof v.integer);
    } else if (v.tag == kReal) {
        std::memcpy(&v.real, key.data(), sizeof v.real);
        key.remove_prefix(sizeof v.real);
    } else if (v.tag == kText || v.tag == kBlob) {
        std::uint32_t size = 0;
        std::memcpy(&size, key.data(), sizeof size);
        key.remove_prefix(sizeof size);
        v.bytes = key.substr(0, size);
        key.remove_prefix(size);
    }
    return v;
}

// The engine's order of two values under the binary collation: Null, then numbers by value
// (integers and reals among each other), then texts, then blobs, both byte by byte.
int CompareKeyValues(const KeyValue& a, const KeyValue& b)
{
    const auto rank = [](KeyTag tag) { return tag == kReal ? kInteger : tag; };
    if (rank(a.tag) != rank(b.tag))
        return rank(a.tag) < rank(b.tag) ? -1 : 1;
    switch (a.tag) {
    case kNull:
        return 0;
    case kInteger:
    case kReal: {
        if (a.tag == kInteger && b.tag == kInteger)
            return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
        // Every 64-bit integer is exact in a long double of 64 bits of mantissa.
        const long double x = a.tag == kInteger ? static_cast<long double>(a.integer) : a.real;
        const long double y = b.tag == kInteger ? static_cast<long double>(b.integer) : b.real;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    default: {
        const int c = a.bytes.compare(b.bytes);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    }
}

// The order of two keys of an index: column by column, each ascending or descending. Sets
// anyNull when a column of either key is Null.
int CompareKeys(std::string_view a, std::string_view b, const std::vector<bool>& descending,
                bool& anyNull)
{
    anyNull = false;
    int order = 0;
    for (const bool down : descending) {
        const KeyValue x = ReadKeyValue(a), y = ReadKeyValue(b);
        anyNull = anyNull || x.tag == kNull || y.tag == kNull;
        if (order == 0) {
            const int c = CompareKeyValues(x, y);
            order = down ? -c : c;
        }
    }
    return order;
}

DaoError DamageFound(const std::string& what)
{
    return DaoError(DaoErr::NotADatabase, QString::fromStdString(what));
}

// Steps a statement of the check to its next row: false at its end; a failure throws.
bool StepRow(sqlite3* db, sqlite3_stmt* stmt)
{
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        ThrowSqlite(db, rc);
    return false;
}

// The query plan's own words for a statement, every line joined.
std::string QueryPlan(sqlite3* db, const std::string& sql)
{
    RawStmt plan(db, "EXPLAIN QUERY PLAN " + sql);
    if (!plan.ok())
        ThrowSqlite(db, plan.rc);
    std::string words;
    while (StepRow(db, plan.stmt))
        words += ColumnText(plan.stmt, 3) + "\n";
    return words;
}

// A range of a table's row numbers, from (inclusive) up to (exclusive); open at either end
// without a bound.
struct RowRange {
    std::optional<std::int64_t> from;
    std::optional<std::int64_t> to;
};

std::string TableScanSql(const SplitTable& table, std::vector<std::string>& columns,
                         const RowRange& range = {})
{
    columns.clear();
    for (const IndexShape& index : table.indexes)
        for (const std::string& column : index.columns)
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                columns.push_back(column);
    std::string sql = "SELECT " + table.rowid;
    for (const std::string& column : columns)
        sql += ", " + column;
    // typeof() decodes the row's header up to its last column without loading the value.
    sql +=
        ", typeof(" + table.lastColumn + ") FROM " + QuotedIdentifier(table.name) + " NOT INDEXED";
    if (range.from)
        sql += " WHERE " + table.rowid + " >= " + std::to_string(*range.from);
    if (range.to)
        sql += std::string(range.from ? " AND " : " WHERE ") + table.rowid + " < " +
               std::to_string(*range.to);
    return sql;
}

// The table's row numbers cut into `count` ranges of equal width between its lowest and its
// highest, the first and the last open at their outer ends: every row falls in one of them,
// whatever numbers it holds. One range for an empty table.
std::vector<RowRange> RowRanges(sqlite3* db, const SplitTable& table, int count)
{
    RawStmt bounds(db, "SELECT min(" + table.rowid + "), max(" + table.rowid + ") FROM " +
                           QuotedIdentifier(table.name));
    if (!bounds.ok())
        ThrowSqlite(db, bounds.rc);
    if (!StepRow(db, bounds.stmt) || sqlite3_column_type(bounds.stmt, 0) != SQLITE_INTEGER ||
        count < 2)
        return {RowRange{}};
    const __int128 low = sqlite3_column_int64(bounds.stmt, 0);
    const __int128 high = sqlite3_column_int64(bounds.stmt, 1);
    std::vector<RowRange> ranges;
    std::optional<std::int64_t> from;
    for (int i = 1; i < count; ++i) {
        const auto cut = static_cast<std::int64_t>(low + (high - low) * i / count);
        if (from && cut <= *from)
            continue;
        ranges.push_back({from, cut});
        from = cut;
    }
    ranges.push_back({from, std::nullopt});
    return ranges;
}

std::string IndexScanSql(const SplitTable& table, const IndexShape& index)
{
    std::string sql = "SELECT ";
    for (const std::string& column : index.columns)
        sql += column + ", ";
    return sql + table.rowid + " FROM " + QuotedIdentifier(table.name) + " INDEXED BY " +
           QuotedIdentifier(index.name);
}

// The table's shape when its indexes can be checked by scans that read each index's entries
// themselves: a table with a row number and indexes of plain columns under the binary
// collation, with no partial index, no generated column, and query plans that read the table
// alone and each index alone. Nothing otherwise: the table keeps the engine's own check.
std::optional<SplitTable> ShapeForScans(sqlite3* db, const std::string& name)
{
    SplitTable table;
    table.name = name;
    const std::string quoted = QuotedIdentifier(name);
    {
        RawStmt list(db, "SELECT type, wr FROM pragma_table_list WHERE schema='main' AND name=?");
        if (!list.ok())
            return std::nullopt;
        sqlite3_bind_text(list.stmt, 1, name.c_str(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        if (!StepRow(db, list.stmt) || ColumnText(list.stmt, 0) != "table" ||
            sqlite3_column_int(list.stmt, 1) != 0)
            return std::nullopt;
    }
    std::vector<std::string> columnNames;
    {
        RawStmt columns(db, "SELECT name, hidden FROM pragma_table_xinfo(?) ORDER BY cid");
        if (!columns.ok())
            return std::nullopt;
        sqlite3_bind_text(columns.stmt, 1, name.c_str(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        while (StepRow(db, columns.stmt)) {
            if (sqlite3_column_int(columns.stmt, 1) != 0)
                return std::nullopt;
            columnNames.push_back(ColumnText(columns.stmt, 0));
        }
    }
    if (columnNames.empty())
        return std::nullopt;
    table.lastColumn = QuotedIdentifier(columnNames.back());
    for (const char* rowid : {"rowid", "_rowid_", "oid"}) {
        const auto same = [rowid](const std::string& column) {
            return QString::fromStdString(column).compare(QLatin1String(rowid),
                                                          Qt::CaseInsensitive) == 0;
        };
        if (std::none_of(columnNames.begin(), columnNames.end(), same)) {
            table.rowid = rowid;
            break;
        }
    }
    if (table.rowid.empty())
        return std::nullopt;
    {
        RawStmt indexes(db, "SELECT name, \"unique\", partial FROM pragma_index_list(?)");
        if (!indexes.ok())
            return std::nullopt;
        sqlite3_bind_text(indexes.stmt, 1, name.c_str(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        while (StepRow(db, indexes.stmt)) {
            if (sqlite3_column_int(indexes.stmt, 2) != 0)
                return std::nullopt;
            IndexShape index;
            index.name = ColumnText(indexes.stmt, 0);
            index.unique = sqlite3_column_int(indexes.stmt, 1) != 0;
            table.indexes.push_back(std::move(index));
        }
    }
    if (table.indexes.empty())
        return std::nullopt;
    for (IndexShape& index : table.indexes) {
        RawStmt columns(db, "SELECT cid, \"desc\", coll, key FROM pragma_index_xinfo(?) ORDER "
                            "BY seqno");
        if (!columns.ok())
            return std::nullopt;
        sqlite3_bind_text(columns.stmt, 1, index.name.c_str(), static_cast<int>(index.name.size()),
                          SQLITE_TRANSIENT);
        bool rowidSeen = false;
        while (StepRow(db, columns.stmt)) {
            const int cid = sqlite3_column_int(columns.stmt, 0);
            const bool key = sqlite3_column_int(columns.stmt, 3) != 0;
            if (!key) {
                // After the key only the row number, once.
                if (cid != -1 || rowidSeen)
                    return std::nullopt;
                rowidSeen = true;
                continue;
            }
            if (rowidSeen || cid < 0 || cid >= static_cast<int>(columnNames.size()) ||
                ColumnText(columns.stmt, 2) != "BINARY")
                return std::nullopt;
            index.columns.push_back(QuotedIdentifier(columnNames[static_cast<std::size_t>(cid)]));
            index.descending.push_back(sqlite3_column_int(columns.stmt, 1) != 0);
        }
        if (!rowidSeen || index.columns.empty())
            return std::nullopt;
        const std::string plan = QueryPlan(db, IndexScanSql(table, index));
        if (plan != "SCAN " + name + " USING COVERING INDEX " + index.name + "\n")
            return std::nullopt;
    }
    std::vector<std::string> ignored;
    if (QueryPlan(db, TableScanSql(table, ignored)) != "SCAN " + name + "\n")
        return std::nullopt;
    return table;
}

// The scan of a range of a table's rows: for each of the table's indexes, the entries those rows
// call for.
std::vector<EntrySums> ScanTable(sqlite3* db, const SplitTable& table, const RowRange& rows,
                                 const HashKey& key)
{
    std::vector<std::string> columns;
    RawStmt scan(db, TableScanSql(table, columns, rows));
    if (!scan.ok())
        ThrowSqlite(db, scan.rc);
    // Where each index's columns stand in the scan's row.
    std::vector<std::vector<int>> places(table.indexes.size());
    for (std::size_t i = 0; i < table.indexes.size(); ++i)
        for (const std::string& column : table.indexes[i].columns)
            places[i].push_back(1 +
                                static_cast<int>(std::find(columns.begin(), columns.end(), column) -
                                                 columns.begin()));
    std::vector<EntrySums> sums(table.indexes.size());
    std::string entry;
    while (StepRow(db, scan.stmt)) {
        const sqlite3_int64 rowid = sqlite3_column_int64(scan.stmt, 0);
        for (std::size_t i = 0; i < sums.size(); ++i) {
            StartEntry(entry, rowid);
            for (const int place : places[i])
                AppendKeyValue(scan.stmt, place, entry);
            AddEntry(sums[i], key, entry);
        }
    }
    return sums;
}

// The scan of one index's entries in the index's own order: each entry must stand after the
// one before it (by its key, then its row number), and no two entries of a unique index may
// share a key without a Null in it. Gives the entries summed up, or the fault found.
std::variant<EntrySums, DaoError> ScanIndex(sqlite3* db, const SplitTable& table,
                                            const IndexShape& index, const HashKey& key)
{
    RawStmt scan(db, IndexScanSql(table, index));
    if (!scan.ok())
        ThrowSqlite(db, scan.rc);
    const int rowidColumn = static_cast<int>(index.columns.size());
    EntrySums sums;
    std::string entry, before;
    std::int64_t rowidBefore = 0;
    constexpr std::size_t kRowid = sizeof(std::int64_t);
    while (StepRow(db, scan.stmt)) {
        const std::int64_t rowid = sqlite3_column_int64(scan.stmt, rowidColumn);
        StartEntry(entry, rowid);
        for (int c = 0; c < rowidColumn; ++c)
            AppendKeyValue(scan.stmt, c, entry);
        if (sums.count > 0) {
            bool anyNull = false;
            const int order =
                CompareKeys(std::string_view(before).substr(kRowid),
                            std::string_view(entry).substr(kRowid), index.descending, anyNull);
            if (order > 0 || (order == 0 && rowidBefore >= rowid))
                return DamageFound("index " + index.name + " out of order at row " +
                                   std::to_string(rowid));
            if (order == 0 && index.unique && !anyNull)
                return DamageFound("non-unique entry in index " + index.name);
        }
        AddEntry(sums, key, entry);
        before.swap(entry);
        rowidBefore = rowid;
    }
    return sums;
}

} // namespace

// The whole check split into parts that together cover it, run beside each other on
// connections of their own:
//   - "PRAGMA quick_check" checks the whole file's b-tree structure and page accounting (every
//     page used once, the freelist, every b-tree's pages, cells and overflow chains) and every
//     row's NOT NULL and CHECK constraints;
//   - what "PRAGMA integrity_check" adds for a table is its indexes against it (an entry for
//     every row holding the row's values, no entry more, the UNIQUE constraints) and a decode of
//     each row's header up to its last column. For a table whose indexes are plain columns
//     under the binary collation (ShapeForScans), that is one scan of the table reading every
//     indexed value and each row's last column, and one scan of each index reading its entries
//     in the index's own order, which must keep that order, with no repeated key in a unique
//     index; at the end the entries each index holds and those the table's rows call for must
//     be the same, as their counts and their keyed hash sums tell (EntrySums);
//   - every other table gets "PRAGMA integrity_check(TABLE)", which checks it and its indexes
//     completely and leaves out only the page accounting of the rest of the file.
// Together they cover all that "PRAGMA integrity_check" covers (SQLite 3.40, pragma.c and the
// pragma documentation), and the order of every index entry besides; an index that differs
// from its table passes unseen only with a chance of 2^-128. Nothing of the scans is kept but
// their sums, so the check needs no more memory for a large file than for a small one. A file that
// fails any part gets the whole check once more on one connection, so that damage is named exactly
// as before.
struct FileCheck::State {
    // One part: an integrity pragma, the scan of a table, or the scan of one of its indexes.
    struct Part {
        std::string pragma;
        std::size_t table = 0;
        std::optional<std::size_t> index; // with an empty pragma: the table's scan without
        RowRange rows;                    // of the table's scan
    };

    QString path;
    bool mapPages = false;
    std::vector<SplitTable> tables;
    std::vector<Part> parts;
    std::vector<std::optional<DaoError>> verdicts;
    HashKey hashKey = NewHashKey();
    std::vector<std::vector<EntrySums>> rangeSums; // by part (a table's scan), by index
    std::vector<std::vector<EntrySums>> indexSums; // by table, by index
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    std::optional<DaoError> setupFailure;
    std::optional<std::optional<DaoError>> result;
    std::mutex mutex;
    std::vector<sqlite3*> running; // under mutex
    bool stopped = false;          // under mutex

    void RunParts()
    {
        for (std::size_t part = next++; part < parts.size(); part = next++)
            RunPart(part);
    }

    void RunPart(std::size_t part)
    {
        try {
            RawDb db(OpenForReading(path));
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (stopped)
                    return;
                running.push_back(db.db);
            }
            struct Unlisted {
                State& state;
                sqlite3* db;
                ~Unlisted()
                {
                    const std::lock_guard<std::mutex> lock(state.mutex);
                    std::erase(state.running, db);
                }
            } unlisted{*this, db.db};
            if (const int rc = dao::ValidateFile(db.db, false); rc != SQLITE_OK)
                ThrowSqlite(db.db, rc);
            if (mapPages)
                Exec(db.db, "PRAGMA mmap_size=" + std::to_string(kCheckMapBytes));
            const Part& p = parts[part];
            if (!p.pragma.empty()) {
                verdicts[part] = RunIntegrityPragma(db.db, p.pragma);
            } else if (!p.index) {
                rangeSums[part] = ScanTable(db.db, tables[p.table], p.rows, hashKey);
            } else {
                const SplitTable& table = tables[p.table];
                auto scanned = ScanIndex(db.db, table, table.indexes[*p.index], hashKey);
                if (auto* fault = std::get_if<DaoError>(&scanned))
                    verdicts[part] = *fault;
                else
                    indexSums[p.table][*p.index] = std::get<EntrySums>(scanned);
            }
        } catch (const std::exception& e) {
            // Nothing may leave the thread: the answer is the check's.
            verdicts[part] = AsDaoError(e);
        }
    }

    // The first fault of the parts, or of the indexes against their tables once every part
    // has passed.
    std::optional<DaoError> FirstFault() const
    {
        for (const std::optional<DaoError>& verdict : verdicts)
            if (verdict)
                return verdict;
        std::vector<std::vector<EntrySums>> tableSums(tables.size());
        for (std::size_t t = 0; t < tables.size(); ++t)
            tableSums[t].resize(tables[t].indexes.size());
        for (std::size_t part = 0; part < parts.size(); ++part)
            for (std::size_t i = 0; i < rangeSums[part].size(); ++i) {
                EntrySums& sums = tableSums[parts[part].table][i];
                sums.count += rangeSums[part][i].count;
                sums.first += rangeSums[part][i].first;
                sums.second += rangeSums[part][i].second;
            }
        for (std::size_t t = 0; t < tables.size(); ++t)
            for (std::size_t i = 0; i < tables[t].indexes.size(); ++i)
                if (tableSums[t][i] != indexSums[t][i])
                    return DamageFound(tableSums[t][i].count != indexSums[t][i].count
                                           ? "wrong # of entries in index " +
                                                 tables[t].indexes[i].name
                                           : "index " + tables[t].indexes[i].name +
                                                 " does not match " + tables[t].name);
        return std::nullopt;
    }

    void Stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
            for (sqlite3* db : running)
                sqlite3_interrupt(db);
        }
        Join();
    }

    void Join()
    {
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    }
};

FileCheck::FileCheck(const QString& path, bool mapPages) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.path = path;
    s.mapPages = mapPages;
    try {
        dao::CheckExistingFile(path);
        dao::SetAsideForeignJournals(path);
        RawDb db(OpenForReading(path));
        if (const int rc = dao::ValidateFile(db.db, false); rc != SQLITE_OK)
            ThrowSqlite(db.db, rc);
        // The scans compare texts byte by byte, as the binary collation of a file in UTF-8 does.
        RawStmt encoding(db.db, "PRAGMA encoding");
        if (!encoding.ok())
            ThrowSqlite(db.db, encoding.rc);
        const bool utf8 = StepRow(db.db, encoding.stmt) && ColumnText(encoding.stmt, 0) == "UTF-8";
        std::vector<std::string> names;
        RawStmt tables(db.db, "SELECT name FROM sqlite_schema WHERE type='table' ORDER BY name");
        if (!tables.ok())
            ThrowSqlite(db.db, tables.rc);
        while (StepRow(db.db, tables.stmt))
            names.push_back(ColumnText(tables.stmt, 0));
        // The longest parts first, so that none of them starts last.
        s.parts.push_back({"PRAGMA quick_check(1)", 0, std::nullopt, {}});
        const int cores = std::max(1, UsableCpuCount());
        std::vector<State::Part> indexParts, tableChecks;
        for (const std::string& name : names) {
            std::optional<SplitTable> split = utf8 ? ShapeForScans(db.db, name) : std::nullopt;
            if (!split) {
                tableChecks.push_back({TableCheckSql(QString::fromStdString(name)), 0, {}, {}});
                continue;
            }
            // The table's scan in ranges of its rows, one for each core, so that no part takes
            // much longer than the page check of the whole file.
            const std::vector<RowRange> ranges = RowRanges(db.db, *split, cores);
            std::vector<std::string> ignored;
            const bool rangesRead =
                std::all_of(ranges.begin(), ranges.end(), [&](const RowRange& range) {
                    const std::string plan = QueryPlan(db.db, TableScanSql(*split, ignored, range));
                    return plan == "SCAN " + name + "\n" ||
                           plan.starts_with("SEARCH " + name + " USING INTEGER PRIMARY KEY (");
                });
            if (!rangesRead) {
                tableChecks.push_back({TableCheckSql(QString::fromStdString(name)), 0, {}, {}});
                continue;
            }
            const std::size_t t = s.tables.size();
            for (const RowRange& range : ranges)
                s.parts.push_back({std::string(), t, std::nullopt, range});
            for (std::size_t i = 0; i < split->indexes.size(); ++i)
                indexParts.push_back({std::string(), t, i, {}});
            s.tables.push_back(std::move(*split));
        }
        s.parts.insert(s.parts.end(), indexParts.begin(), indexParts.end());
        s.parts.insert(s.parts.end(), tableChecks.begin(), tableChecks.end());
    } catch (const std::exception& e) {
        s.setupFailure = AsDaoError(e);
        return;
    }
    s.verdicts.resize(s.parts.size());
    s.rangeSums.resize(s.parts.size());
    s.indexSums.resize(s.tables.size());
    for (std::size_t t = 0; t < s.tables.size(); ++t)
        s.indexSums[t].resize(s.tables[t].indexes.size());
    const std::size_t threads =
        std::min(s.parts.size(), static_cast<std::size_t>(std::max(2, UsableCpuCount())));
    for (std::size_t thread = 0; thread < threads; ++thread)
        s.threads.emplace_back([&s] { s.RunParts(); });
}

FileCheck::~FileCheck()
{
    state_->Stop();
}

std::vector<QString> FileCheck::Parts() const
{
    std::vector<QString> parts;
    for (const State::Part& part : state_->parts) {
        if (!part.pragma.empty()) {
            parts.push_back(QString::fromStdString(part.pragma));
            continue;
        }
        const SplitTable& table = state_->tables[part.table];
        parts.push_back(QString::fromStdString(
            part.index ? "scan of index " + table.indexes[*part.index].name + " of " + table.name
                       : "scan of table " + table.name +
                             (part.rows.from || part.rows.to ? ", a range of its rows" : "")));
    }
    return parts;
}

std::optional<DaoError> FileCheck::Result()
{
    State& s = *state_;
    if (s.result)
        return *s.result;
    s.Join();
    if (s.setupFailure) {
        // The same failure the whole check meets when it opens the file.
        s.result = CheckWholeFile(s.path);
        if (!*s.result)
            s.result = s.setupFailure;
        return *s.result;
    }
    const std::optional<DaoError> fault = s.FirstFault();
    if (!fault) {
        s.result = std::optional<DaoError>();
        return *s.result;
    }
    s.result = CheckWholeFile(s.path);
    if (!*s.result)
        s.result = fault;
    return *s.result;
}

std::optional<DaoError> CheckDatabase(const QString& path)
{
    return FileCheck(path).Result();
}

void RemoveTemporaryFiles(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty())
        return;
    const QDir folder = info.absoluteDir();
    for (const char* suffix : kTemporarySuffixes) {
        const QString fixed = name + QLatin1String(suffix);
        RemoveWithJournal(folder.filePath(fixed));
        // Earlier versions numbered the name when it was taken: "<fixed>-2", "<fixed>-3" ...
        const QString numbered = fixed + QLatin1Char('-');
        for (const QString& entry : folder.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
            if (!entry.startsWith(numbered))
                continue;
            QStringView rest = QStringView(entry).mid(numbered.size());
            if (rest.endsWith(QLatin1String("-journal")))
                rest.chop(8);
            bool digits = !rest.isEmpty();
            for (QChar c : rest)
                digits = digits && c >= u'0' && c <= u'9';
            if (digits)
                QFile::remove(folder.filePath(entry));
        }
    }
}

namespace {

RepairResult RepairInPlace(const QString& path)
{
    dao::CheckExistingFile(path);
    RefuseWhileOpen(path);
    dao::SetAsideForeignJournals(path);
    RepairResult result;

    // A read-write connection, so that a journal left by a crash is rolled back first.
    {
        RawDb db(dao::OpenRaw(path, false));
        RawStmt check(db.db, "PRAGMA integrity_check(1)");
        int rc = check.rc;
        QString verdict;
        if (check.ok()) {
            rc = sqlite3_step(check.stmt);
            if (rc == SQLITE_ROW) {
                verdict = QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0)));
                rc = SQLITE_OK;
            }
        }
        const int primary = rc & 0xff;
        if (primary == SQLITE_NOTADB)
            throw DaoError(DaoErr::NotADatabase,
                           QStringLiteral("not a database; nothing to repair"));
        if (rc == SQLITE_OK && verdict == QLatin1String("ok"))
            return result;
        // Only damage is repaired; a locked file, a disk error or a lack of memory is reported
        // and the file left alone.
        if (rc != SQLITE_OK && primary != SQLITE_CORRUPT)
            ThrowSqlite(db.db, rc);
    }
    result.WasDamaged = true;

    // Read the damaged file without writing to it; writable_schema lets SQLite read a file
    // shorter than its header says.
    RawDb from(dao::OpenRaw(path, true));
    sqlite3_exec(from.db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    struct Entry {
        std::string type, name, sql;
    };
    std::vector<Entry> schema;
    {
        RawStmt list(from.db, "SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL AND "
                              "name NOT LIKE 'sqlite_%' ORDER BY rowid");
        if (!list.ok())
            throw DaoError(DaoErr::NotADatabase, QStringLiteral("the table list cannot be read"));
        int rc;
        while ((rc = sqlite3_step(list.stmt)) == SQLITE_ROW)
            schema.push_back(
                {ColumnText(list.stmt, 0), ColumnText(list.stmt, 1), ColumnText(list.stmt, 2)});
        if (rc != SQLITE_DONE)
            throw DaoError(DaoErr::NotADatabase, QStringLiteral("the table list cannot be read"));
    }

    const QString temporary = FreshTemporary(path, ".repairing");
    try {
        {
            RawDb to(dao::OpenRaw(temporary, false));
            Exec(to.db, "PRAGMA journal_mode=DELETE");
            Exec(to.db, "BEGIN");
            std::vector<QString> tables;
            for (const Entry& e : schema) {
                if (e.type != "table")
                    continue;
                // Only the first statement of the text is compiled, and only a CREATE TABLE.
                if (!QString::fromStdString(e.sql).trimmed().startsWith(
                        QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
                    continue;
                RawStmt create(to.db, e.sql);
                if (create.ok() && sqlite3_step(create.stmt) == SQLITE_DONE)
                    tables.push_back(QString::fromStdString(e.name));
            }
            // A file whose every table is lost to the damage has nothing a repair could keep:
            // an empty file in its place would only lose the damaged one.
            if (tables.empty())
                throw DaoError(DaoErr::NotADatabase,
                               QStringLiteral("no table of the file can be read"));
            for (const QString& table : tables)
                result.RowsRecovered += CopyTable(from.db, to.db, table);
            for (const Entry& e : schema) {
                if (e.type != "index" || !QString::fromStdString(e.sql).trimmed().startsWith(
                                             QLatin1String("CREATE"), Qt::CaseInsensitive))
                    continue;
                RawStmt create(to.db, e.sql);
                if (create.ok())
                    sqlite3_step(create.stmt);
            }
            Exec(to.db, "COMMIT");
            RawStmt check(to.db, "PRAGMA integrity_check(1)");
            if (!check.ok() || sqlite3_step(check.stmt) != SQLITE_ROW ||
                ColumnText(check.stmt, 0) != "ok")
                throw DaoError(DaoErr::NotADatabase,
                               QStringLiteral("the repaired copy failed its check"));
        }
        from.reset();
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }

    result.DamagedCopy = FreeName(path, QStringLiteral(".damaged"));
    if (!QFile::copy(path, result.DamagedCopy)) {
        QFile::remove(temporary);
        QFile::remove(result.DamagedCopy);
        throw DaoError(DaoErr::DiskError, result.DamagedCopy);
    }
    QFile::setPermissions(result.DamagedCopy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A journal of the damaged file must never be played onto the repaired one.
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) &&
        std::rename(
            QFile::encodeName(journal).constData(),
            QFile::encodeName(result.DamagedCopy + QStringLiteral("-journal")).constData()) != 0) {
        QFile::remove(temporary);
        QFile::remove(result.DamagedCopy);
        throw DaoError(DaoErr::DiskError, journal);
    }
    Replace(temporary, path);
    return result;
}

} // namespace

RepairResult RepairDatabase(const QString& path)
{
    try {
        return RepairInPlace(path);
    } catch (const std::exception& e) {
        throw AsDaoError(e);
    }
}

} // namespace kv::DBEngine
