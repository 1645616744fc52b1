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
#include <cerrno>
#include <cmath>
#include <condition_variable>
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
    // With its one parameter bound to text (a name read from the schema).
    RawStmt(sqlite3* db, const std::string& sql, const std::string& text) : RawStmt(db, sql)
    {
        if (ok())
            rc = sqlite3_bind_text(stmt, 1, text.c_str(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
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

// A step on file that the system refused, with the system's words for why.
DaoError FileStepFailed(const QString& file, int error)
{
    return DaoError(error == ENOSPC || error == EDQUOT ? DaoErr::DiskFull : DaoErr::DiskError,
                    QDir::toNativeSeparators(file) + QStringLiteral(": ") + SystemErrorText(error));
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
        const DaoError failure = FileStepFailed(finished, errno);
        QFile::remove(finished);
        throw failure;
    }
    if (std::rename(QFile::encodeName(finished).constData(),
                    QFile::encodeName(original).constData()) != 0) {
        const DaoError failure = FileStepFailed(original, errno);
        QFile::remove(finished);
        throw failure;
    }
    dao::SyncFolderOf(original);
}

// Opens a file for reading; a journal left by a crash is rolled back first.
sqlite3* OpenForReading(const QString& path, bool ownThread = false)
{
    sqlite3* db = dao::OpenRaw(path, true, ownThread);
    const int rc = dao::ValidateFile(db, false);
    if (rc == SQLITE_READONLY_ROLLBACK) {
        sqlite3_close_v2(db);
        return dao::OpenRaw(path, false, ownThread);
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
    // A compaction that would fill the disk writes nothing.
    if (!HasRoomFor(path, QFileInfo(path).size()))
        throw DaoError(DaoErr::DiskFull, path);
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
    // A copy that would fill the disk writes nothing.
    if (!HasRoomFor(destination, QFileInfo(source).size()))
        throw DaoError(DaoErr::DiskFull, destination);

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

// One index of a table, as the scan of its entries reads them: its key columns in order, each
// ascending or descending, and whether no two entries may hold the same key.
struct IndexShape {
    std::string name;
    std::vector<std::string> columns; // quoted, as the table names them
    std::vector<bool> descending;
    bool unique = false;
};

// A table whose indexes are checked against it by scans: scans of ranges of the table's rows
// reading every indexed value and one scan of each index in its own order, beside each other.
struct SplitTable {
    std::string name;
    std::string rowid;      // a name of the row number no column takes
    std::string lastColumn; // quoted: the right-most column, whose read decodes each row's header
    std::vector<IndexShape> indexes;
};

// The entries of one index, or the entries its table's rows call for, summed up as a multiset:
// how many, and the two halves of a keyed 128-bit hash of each entry (its row number and its
// key), each summed. Two sides with the same count and sums hold the same entries but with a
// chance of about 2^-128: the hash key is drawn afresh for every check, so no file can be made
// to meet it.
struct EntrySums {
    std::uint64_t count = 0;
    std::uint64_t first = 0;
    std::uint64_t second = 0;

    bool operator==(const EntrySums&) const = default;
    EntrySums& operator+=(const EntrySums& other)
    {
        count += other.count;
        first += other.first;
        second += other.second;
        return *this;
    }
};

// The key of the check's hash (SipHash-2-4).
struct HashKey {
    std::uint64_t k0 = 0;
    std::uint64_t k1 = 0;
};

HashKey NewHashKey()
{
    std::random_device source;
    const auto word = [&source] {
        return (static_cast<std::uint64_t>(source()) << 32) ^ static_cast<std::uint64_t>(source());
    };
    HashKey key;
    key.k0 = word();
    key.k1 = word();
    return key;
}

// SipHash-2-4 with its 128-bit output, of a message of whole 64-bit words.
class SipHash128 {
public:
    SipHash128(const HashKey& key, const std::uint64_t* words, std::size_t count)
        : v0_(0x736f6d6570736575ULL ^ key.k0), v1_(0x646f72616e646f6dULL ^ key.k1 ^ 0xee),
          v2_(0x6c7967656e657261ULL ^ key.k0), v3_(0x7465646279746573ULL ^ key.k1)
    {
        for (std::size_t i = 0; i < count; ++i)
            Absorb(words[i]);
        Absorb(static_cast<std::uint64_t>((count * 8) & 0xff) << 56);
        v2_ ^= 0xee;
        for (int i = 0; i < 4; ++i)
            Round();
        first = v0_ ^ v1_ ^ v2_ ^ v3_;
        v1_ ^= 0xdd;
        for (int i = 0; i < 4; ++i)
            Round();
        second = v0_ ^ v1_ ^ v2_ ^ v3_;
    }

    std::uint64_t first = 0;
    std::uint64_t second = 0;

private:
    static std::uint64_t Rotate(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
    void Absorb(std::uint64_t m)
    {
        v3_ ^= m;
        Round();
        Round();
        v0_ ^= m;
    }
    void Round()
    {
        v0_ += v1_;
        v1_ = Rotate(v1_, 13);
        v1_ ^= v0_;
        v0_ = Rotate(v0_, 32);
        v2_ += v3_;
        v3_ = Rotate(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = Rotate(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = Rotate(v1_, 17);
        v1_ ^= v2_;
        v2_ = Rotate(v2_, 32);
    }

    std::uint64_t v0_, v1_, v2_, v3_;
};

// The kinds of value in the engine's order under the binary collation: Null, then numbers
// (integers and reals among each other, by value), then texts, then blobs.
enum class ValueKind : std::uint8_t { Null, Integer, Real, Text, Blob };

// One value of a key as the engine compares it; texts and blobs point into the statement's row
// (or into a KeyCopy).
struct KeyValue {
    ValueKind kind = ValueKind::Null;
    std::int64_t integer = 0;
    double real = 0;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

KeyValue ReadValue(sqlite3_stmt* stmt, int column)
{
    KeyValue v;
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        v.kind = ValueKind::Integer;
        v.integer = sqlite3_column_int64(stmt, column);
        break;
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(stmt, column);
        // 2^63. A whole number in the range of an integer is the same key as that integer: the
        // engine stores such a real as an integer and compares the two as equal.
        constexpr double kLimit = 9223372036854775808.0;
        if (value == std::floor(value) && value >= -kLimit && value < kLimit) {
            v.kind = ValueKind::Integer;
            v.integer = static_cast<std::int64_t>(value);
        } else {
            v.kind = ValueKind::Real;
            v.real = value;
        }
        break;
    }
    case SQLITE_TEXT:
        v.kind = ValueKind::Text;
        v.bytes = sqlite3_column_text(stmt, column);
        v.size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
        break;
    case SQLITE_BLOB:
        v.kind = ValueKind::Blob;
        v.bytes = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
        v.size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
        break;
    default:
        break;
    }
    return v;
}

// An integer against a real that is no whole number in the integers' range, exactly.
int CompareIntegerReal(std::int64_t i, double r)
{
    constexpr double kLimit = 9223372036854775808.0;
    if (r < -kLimit)
        return 1;
    if (r >= kLimit)
        return -1;
    const double whole = std::floor(r);
    const auto w = static_cast<std::int64_t>(whole);
    if (i != w)
        return i < w ? -1 : 1;
    return whole < r ? -1 : 0;
}

int CompareValues(const KeyValue& a, const KeyValue& b)
{
    const auto rank = [](ValueKind kind) {
        return kind == ValueKind::Real ? static_cast<int>(ValueKind::Integer)
                                       : static_cast<int>(kind);
    };
    if (rank(a.kind) != rank(b.kind))
        return rank(a.kind) < rank(b.kind) ? -1 : 1;
    switch (a.kind) {
    case ValueKind::Null:
        return 0;
    case ValueKind::Integer:
        if (b.kind == ValueKind::Integer)
            return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
        return CompareIntegerReal(a.integer, b.real);
    case ValueKind::Real:
        if (b.kind == ValueKind::Integer)
            return -CompareIntegerReal(b.integer, a.real);
        return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
    default: {
        const std::size_t common = std::min(a.size, b.size);
        const int c = common ? std::memcmp(a.bytes, b.bytes, common) : 0;
        if (c != 0)
            return c < 0 ? -1 : 1;
        return a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
    }
    }
}

// An entry (a row number and the values of its key) written out as 64-bit words that no other
// entry of the same index gives: each value a word of its kind (and a text's or a blob's length)
// before its own words.
class EntryWords {
public:
    void Start(std::int64_t rowid)
    {
        words_.clear();
        words_.push_back(static_cast<std::uint64_t>(rowid));
    }
    void Add(const KeyValue& v)
    {
        const auto kind = static_cast<std::uint64_t>(v.kind);
        switch (v.kind) {
        case ValueKind::Null:
            words_.push_back(kind);
            return;
        case ValueKind::Integer:
            words_.push_back(kind);
            words_.push_back(static_cast<std::uint64_t>(v.integer));
            return;
        case ValueKind::Real: {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &v.real, sizeof bits);
            words_.push_back(kind);
            words_.push_back(bits);
            return;
        }
        default: {
            words_.push_back(kind | (static_cast<std::uint64_t>(v.size) << 8));
            const std::size_t at = words_.size();
            words_.resize(at + (v.size + 7) / 8, 0);
            if (v.size > 0)
                std::memcpy(words_.data() + at, v.bytes, v.size);
            return;
        }
        }
    }
    // Counts the entry in sums.
    void AddTo(EntrySums& sums, const HashKey& key) const
    {
        const SipHash128 hash(key, words_.data(), words_.size());
        ++sums.count;
        sums.first += hash.first;
        sums.second += hash.second;
    }

private:
    std::vector<std::uint64_t> words_;
};

// The key of the entry before, kept while the scan steps on: its texts and blobs copied.
struct KeyCopy {
    std::vector<KeyValue> values;
    std::string bytes;
    std::int64_t rowid = 0;

    void Assign(const std::vector<KeyValue>& from, std::int64_t row)
    {
        rowid = row;
        values = from;
        std::size_t total = 0;
        for (const KeyValue& v : from)
            total += v.size;
        bytes.resize(total);
        std::size_t at = 0;
        for (KeyValue& v : values) {
            if (v.size == 0)
                continue;
            std::memcpy(bytes.data() + at, v.bytes, v.size);
            at += v.size;
        }
        at = 0;
        for (KeyValue& v : values) {
            if (v.size == 0)
                continue;
            v.bytes = reinterpret_cast<const unsigned char*>(bytes.data()) + at;
            at += v.size;
        }
    }
};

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

// The distinct columns the table's indexes read, in the order of the table scan's row (after
// the row number).
std::vector<std::string> IndexedColumns(const SplitTable& table)
{
    std::vector<std::string> columns;
    for (const IndexShape& index : table.indexes)
        for (const std::string& column : index.columns)
            if (std::find(columns.begin(), columns.end(), column) == columns.end())
                columns.push_back(column);
    return columns;
}

std::string TableScanSql(const SplitTable& table, const RowRange& range = {})
{
    std::string sql = "SELECT " + table.rowid;
    for (const std::string& column : IndexedColumns(table))
        sql += ", " + column;
    // typeof() decodes the row's header up to its last column without loading the value.
    sql += ", typeof(" + table.lastColumn + ") FROM " + jet::QuoteName(table.name) + " NOT INDEXED";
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
                           jet::QuoteName(table.name));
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
    return sql + table.rowid + " FROM " + jet::QuoteName(table.name) + " INDEXED BY " +
           jet::QuoteName(index.name);
}

// The table's shape when its indexes can be checked by scans that read each index's entries
// themselves: a table with a row number and indexes of plain columns under the binary
// collation, with no partial index, no generated column, and query plans that read the table
// alone and each index alone. Nothing otherwise: the table keeps the engine's own check.
std::optional<SplitTable> ShapeForScans(sqlite3* db, const std::string& name)
{
    SplitTable table;
    table.name = name;
    {
        RawStmt list(db, "SELECT type, wr FROM pragma_table_list WHERE schema='main' AND name=?",
                     name);
        if (!list.ok())
            return std::nullopt;
        if (!StepRow(db, list.stmt) || ColumnText(list.stmt, 0) != "table" ||
            sqlite3_column_int(list.stmt, 1) != 0)
            return std::nullopt;
    }
    std::vector<std::string> columnNames;
    {
        RawStmt columns(db, "SELECT name, hidden FROM pragma_table_xinfo(?) ORDER BY cid", name);
        if (!columns.ok())
            return std::nullopt;
        while (StepRow(db, columns.stmt)) {
            if (sqlite3_column_int(columns.stmt, 1) != 0)
                return std::nullopt;
            columnNames.push_back(ColumnText(columns.stmt, 0));
        }
    }
    if (columnNames.empty())
        return std::nullopt;
    table.lastColumn = jet::QuoteName(columnNames.back());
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
        RawStmt indexes(db, "SELECT name, \"unique\", partial FROM pragma_index_list(?)", name);
        if (!indexes.ok())
            return std::nullopt;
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
        RawStmt columns(db,
                        "SELECT cid, \"desc\", coll, key FROM pragma_index_xinfo(?) ORDER "
                        "BY seqno",
                        index.name);
        if (!columns.ok())
            return std::nullopt;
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
            index.columns.push_back(jet::QuoteName(columnNames[static_cast<std::size_t>(cid)]));
            index.descending.push_back(sqlite3_column_int(columns.stmt, 1) != 0);
        }
        if (!rowidSeen || index.columns.empty())
            return std::nullopt;
        const std::string plan = QueryPlan(db, IndexScanSql(table, index));
        if (plan != "SCAN " + name + " USING COVERING INDEX " + index.name + "\n")
            return std::nullopt;
    }
    if (QueryPlan(db, TableScanSql(table)) != "SCAN " + name + "\n")
        return std::nullopt;
    return table;
}

// The scan of a range of a table's rows: for each of the table's indexes, the entries those rows
// call for.
std::vector<EntrySums> ScanTable(sqlite3* db, const SplitTable& table, const RowRange& rows,
                                 const HashKey& key)
{
    const std::vector<std::string> columns = IndexedColumns(table);
    RawStmt scan(db, TableScanSql(table, rows));
    if (!scan.ok())
        ThrowSqlite(db, scan.rc);
    // Where each index's columns stand among the values read.
    std::vector<std::vector<std::size_t>> places(table.indexes.size());
    for (std::size_t i = 0; i < table.indexes.size(); ++i)
        for (const std::string& column : table.indexes[i].columns)
            places[i].push_back(static_cast<std::size_t>(
                std::find(columns.begin(), columns.end(), column) - columns.begin()));
    std::vector<EntrySums> sums(table.indexes.size());
    std::vector<KeyValue> values(columns.size());
    EntryWords entry;
    while (StepRow(db, scan.stmt)) {
        const sqlite3_int64 rowid = sqlite3_column_int64(scan.stmt, 0);
        for (std::size_t c = 0; c < values.size(); ++c)
            values[c] = ReadValue(scan.stmt, static_cast<int>(c) + 1);
        for (std::size_t i = 0; i < sums.size(); ++i) {
            entry.Start(rowid);
            for (const std::size_t place : places[i])
                entry.Add(values[place]);
            entry.AddTo(sums[i], key);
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
    std::vector<KeyValue> values(index.columns.size());
    KeyCopy before;
    EntryWords entry;
    while (StepRow(db, scan.stmt)) {
        const std::int64_t rowid = sqlite3_column_int64(scan.stmt, rowidColumn);
        entry.Start(rowid);
        bool anyNull = false;
        for (int c = 0; c < rowidColumn; ++c) {
            values[static_cast<std::size_t>(c)] = ReadValue(scan.stmt, c);
            entry.Add(values[static_cast<std::size_t>(c)]);
            anyNull = anyNull || values[static_cast<std::size_t>(c)].kind == ValueKind::Null;
        }
        if (sums.count > 0) {
            int order = 0;
            for (std::size_t c = 0; c < values.size() && order == 0; ++c) {
                const int compared = CompareValues(before.values[c], values[c]);
                order = index.descending[c] ? -compared : compared;
            }
            if (order > 0 || (order == 0 && before.rowid >= rowid))
                return DamageFound("index " + index.name + " out of order at row " +
                                   std::to_string(rowid));
            if (order == 0 && index.unique && !anyNull)
                return DamageFound("non-unique entry in index " + index.name);
        }
        entry.AddTo(sums, key);
        before.Assign(values, rowid);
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
//     under the binary collation (ShapeForScans), that is scans of ranges of the table's rows
//     reading every indexed value and each row's last column, and one scan of each index
//     reading its entries in the index's own order, which must keep that order, with no
//     repeated key in a unique index; at the end the entries each index holds and those the
//     table's rows call for must be the same, as their counts and their keyed hash sums tell
//     (EntrySums);
//   - every other table, the schema's own among them, gets "PRAGMA integrity_check(TABLE)",
//     which checks it and its indexes completely and leaves out only the page accounting of the
//     rest of the file.
// Together they cover all that "PRAGMA integrity_check" covers (SQLite 3.40, pragma.c and the
// pragma documentation), and the order of every index entry besides; an index that differs
// from its table passes unseen only with a chance of about 2^-128. Nothing of the scans is kept
// but their sums, so the check needs no more memory for a large file than for a small one. A
// part that fails in any way, or does not run to its end, is a fault; a file with a fault gets
// the whole check once more on one connection, so that damage is named exactly as before.
//
// The page check needs nothing but the file and starts at once; the parts of the scans are
// laid out on another thread meanwhile. The caller that asks for the answer takes parts
// itself while some are left, so the check also runs where no thread can be started.
struct FileCheck::State {
    // One part: an integrity pragma, the scan of a range of a table's rows, or the scan of one
    // of its indexes.
    struct Part {
        std::string pragma;
        std::size_t table = 0;
        std::optional<std::size_t> index; // with an empty pragma: the table's scan without
        RowRange rows;                    // of the table's scan
    };

    QString path;
    HashKey hashKey = NewHashKey();
    // A read transaction held from before the first part until the answer: the parts read the
    // file on connections of their own, and no other program may commit between them, or the
    // scans of a table and of its indexes would see different files.
    RawDb hold;
    // Written by the layout before `laidOut`, read only after.
    std::vector<SplitTable> tables;
    std::vector<Part> parts;
    std::optional<DaoError> setupFailure;
    bool laidOutWhole = false;
    // Each written by the one thread that runs its part, read after Join.
    std::optional<DaoError> pageVerdict;
    bool pageChecked = false;
    std::vector<std::optional<DaoError>> verdicts;
    std::vector<char> finished;
    std::vector<std::vector<EntrySums>> rangeSums; // by part (a table's scan), by index
    std::vector<std::vector<EntrySums>> indexSums; // by table, by index

    std::atomic<bool> pageCheckTaken{false};
    std::atomic<bool> layoutTaken{false};
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    std::optional<std::optional<DaoError>> result;
    std::mutex mutex;
    std::condition_variable laidOutChanged;
    bool laidOut = false;          // under mutex
    std::vector<sqlite3*> running; // under mutex
    bool stopped = false;          // under mutex

    // What one thread of the check does: the page check or the layout if nobody has taken
    // them, then parts until none is left.
    //
    // A thread reads through one connection for all the parts it runs: the pages one part
    // brought in serve the next, where a connection of each part's own would map and read the
    // file afresh.
    void Work()
    {
        std::unique_ptr<Connection> connection;
        if (!pageCheckTaken.exchange(true))
            RunPageCheck(connection);
        if (!layoutTaken.exchange(true))
            LayOut(connection);
        {
            std::unique_lock<std::mutex> lock(mutex);
            laidOutChanged.wait(lock, [this] { return laidOut || stopped; });
            if (stopped)
                return;
        }
        for (std::size_t part = next++; part < parts.size(); part = next++)
            RunPart(part, connection);
    }

    // A connection of the check's own, listed so that Stop can interrupt it.
    struct Connection {
        State& state;
        RawDb db;
        Connection(State& s, const QString& path) : state(s), db(OpenForReading(path, true))
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            state.running.push_back(db.db);
            // Stopped between the caller's look and now: the part ends at its first step.
            if (state.stopped)
                sqlite3_interrupt(db.db);
        }
        ~Connection()
        {
            const std::lock_guard<std::mutex> lock(state.mutex);
            std::erase(state.running, db.db);
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
    };

    // The thread's connection, opened at its first part; nothing once the check is being
    // stopped. A connection a part left failing is not used again.
    sqlite3* Connect(std::unique_ptr<Connection>& connection)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (stopped)
                return nullptr;
        }
        if (!connection) {
            connection = std::make_unique<Connection>(*this, path);
            sqlite3* db = connection->db.db;
            if (const int rc = dao::ValidateFile(db, false); rc != SQLITE_OK)
                ThrowSqlite(db, rc);
        }
        return connection->db.db;
    }

    void RunPageCheck(std::unique_ptr<Connection>& connection)
    {
        try {
            sqlite3* db = Connect(connection);
            if (!db)
                return;
            pageVerdict = RunIntegrityPragma(db, "PRAGMA quick_check(1)");
            pageChecked = true;
        } catch (const std::exception& e) {
            // Nothing may leave the thread: the answer is the check's.
            pageVerdict = AsDaoError(e);
            connection.reset();
        }
    }

    void LayOut(std::unique_ptr<Connection>& connection)
    {
        try {
            if (sqlite3* db = Connect(connection))
                LayOutParts(db);
        } catch (const std::exception& e) {
            parts.clear();
            tables.clear();
            setupFailure = AsDaoError(e);
            connection.reset();
        }
        verdicts.resize(parts.size());
        finished.resize(parts.size(), 0);
        rangeSums.resize(parts.size());
        indexSums.resize(tables.size());
        for (std::size_t t = 0; t < tables.size(); ++t)
            indexSums[t].resize(tables[t].indexes.size());
        {
            const std::lock_guard<std::mutex> lock(mutex);
            laidOut = true;
        }
        laidOutChanged.notify_all();
    }

    void LayOutParts(sqlite3* db)
    {
        // The scans compare texts byte by byte, as the binary collation of a file in UTF-8 does.
        RawStmt encoding(db, "PRAGMA encoding");
        if (!encoding.ok())
            ThrowSqlite(db, encoding.rc);
        const bool utf8 = StepRow(db, encoding.stmt) && ColumnText(encoding.stmt, 0) == "UTF-8";
        std::vector<std::string> names;
        RawStmt list(db, "SELECT name FROM sqlite_schema WHERE type='table' ORDER BY name");
        if (!list.ok())
            ThrowSqlite(db, list.rc);
        while (StepRow(db, list.stmt))
            names.push_back(ColumnText(list.stmt, 0));
        // The longest parts first, so that none of them starts last.
        const int cores = std::max(1, UsableCpuCount());
        std::vector<Part> indexParts,
            tableChecks = {{TableCheckSql(QStringLiteral("sqlite_schema")), 0, {}, {}}};
        for (const std::string& name : names) {
            std::optional<SplitTable> split = utf8 ? ShapeForScans(db, name) : std::nullopt;
            // The table's scan in ranges of its rows, one for each core, so that no part takes
            // much longer than the page check of the whole file.
            const std::vector<RowRange> ranges =
                split ? RowRanges(db, *split, cores) : std::vector<RowRange>();
            const bool rangesRead =
                split && std::all_of(ranges.begin(), ranges.end(), [&](const RowRange& range) {
                    const std::string plan = QueryPlan(db, TableScanSql(*split, range));
                    return plan == "SCAN " + name + "\n" ||
                           plan.starts_with("SEARCH " + name + " USING INTEGER PRIMARY KEY (");
                });
            if (!rangesRead) {
                tableChecks.push_back({TableCheckSql(QString::fromStdString(name)), 0, {}, {}});
                continue;
            }
            const std::size_t t = tables.size();
            for (const RowRange& range : ranges)
                parts.push_back({std::string(), t, std::nullopt, range});
            for (std::size_t i = 0; i < split->indexes.size(); ++i)
                indexParts.push_back({std::string(), t, i, {}});
            tables.push_back(std::move(*split));
        }
        parts.insert(parts.end(), indexParts.begin(), indexParts.end());
        parts.insert(parts.end(), tableChecks.begin(), tableChecks.end());
        laidOutWhole = true;
    }

    void RunPart(std::size_t part, std::unique_ptr<Connection>& connection)
    {
        try {
            sqlite3* db = Connect(connection);
            if (!db)
                return;
            const Part& p = parts[part];
            if (!p.pragma.empty()) {
                verdicts[part] = RunIntegrityPragma(db, p.pragma);
            } else if (!p.index) {
                rangeSums[part] = ScanTable(db, tables[p.table], p.rows, hashKey);
            } else {
                const SplitTable& table = tables[p.table];
                auto scanned = ScanIndex(db, table, table.indexes[*p.index], hashKey);
                if (auto* fault = std::get_if<DaoError>(&scanned))
                    verdicts[part] = *fault;
                else
                    indexSums[p.table][*p.index] = std::get<EntrySums>(scanned);
            }
            finished[part] = 1;
        } catch (const std::exception& e) {
            // Nothing may leave the thread: the answer is the check's.
            verdicts[part] = AsDaoError(e);
            connection.reset();
        }
    }

    // The first fault of the parts, or of the indexes against their tables once every part
    // has passed. A part that did not run to its end passes nothing.
    std::optional<DaoError> FirstFault() const
    {
        if (pageVerdict)
            return pageVerdict;
        for (const std::optional<DaoError>& verdict : verdicts)
            if (verdict)
                return verdict;
        const bool whole = pageChecked && laidOutWhole &&
                           std::all_of(finished.begin(), finished.end(), [](char f) { return f; });
        if (!whole)
            return DaoError(DaoErr::NotADatabase, QStringLiteral("the check did not end"));
        std::vector<std::vector<EntrySums>> tableSums(tables.size());
        for (std::size_t t = 0; t < tables.size(); ++t)
            tableSums[t].resize(tables[t].indexes.size());
        for (std::size_t part = 0; part < parts.size(); ++part)
            for (std::size_t i = 0; i < rangeSums[part].size(); ++i)
                tableSums[parts[part].table][i] += rangeSums[part][i];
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
        laidOutChanged.notify_all();
        Join();
    }

    void Join()
    {
        for (std::thread& thread : threads)
            if (thread.joinable())
                thread.join();
    }
};

FileCheck::FileCheck(const QString& path) : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.path = path;
    try {
        dao::CheckExistingFile(path);
        dao::SetAsideForeignJournals(path);
        s.hold.db = OpenForReading(path);
        if (const int rc = dao::ValidateFile(s.hold.db, false); rc != SQLITE_OK)
            ThrowSqlite(s.hold.db, rc);
        Exec(s.hold.db, "BEGIN");
        Exec(s.hold.db, "SELECT count(*) FROM sqlite_schema");
    } catch (const std::exception& e) {
        s.hold.reset();
        s.setupFailure = AsDaoError(e);
        s.pageCheckTaken = true;
        s.layoutTaken = true;
        s.laidOut = true;
        return;
    }
    // The caller goes on beside the check: an opening logs in, reads every record of its safety
    // copy on every core and searches the file meanwhile, all of it waited for as the check is.
    // Half the cores are the check's; the caller joins it once it waits for the answer. More
    // threads would only take turns with the opening's own (and map the file once more each).
    const int threads = std::max(1, UsableCpuCount() / 2);
    try {
        for (int thread = 0; thread < threads; ++thread)
            s.threads.emplace_back([&s] {
                // Nothing may leave the thread; a part it leaves unfinished is a fault.
                try {
                    s.Work();
                } catch (const std::exception&) {
                }
            });
    } catch (const std::system_error&) {
        // Those that started do the work, or the caller does it in Result.
    }
}

FileCheck::~FileCheck()
{
    state_->Stop();
}

std::vector<QString> FileCheck::Parts()
{
    State& s = *state_;
    std::vector<QString> parts = {QStringLiteral("PRAGMA quick_check(1)")};
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (!s.laidOut && s.threads.empty()) {
            lock.unlock();
            std::unique_ptr<State::Connection> connection;
            if (!s.layoutTaken.exchange(true))
                s.LayOut(connection);
            lock.lock();
        }
        s.laidOutChanged.wait(lock, [&s] { return s.laidOut || s.stopped; });
    }
    for (const State::Part& part : s.parts) {
        if (!part.pragma.empty()) {
            parts.push_back(QString::fromStdString(part.pragma));
            continue;
        }
        const SplitTable& table = s.tables[part.table];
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
    try {
        s.Work();
    } catch (const std::exception&) {
        // A part left unfinished is a fault: the whole check below names the file's state.
    }
    s.Join();
    // Nothing of the check holds the file once it has answered: the caller may write next.
    s.hold.reset();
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

    // A repair that would fill the disk writes nothing. The damaged file is kept as a second
    // link, which takes no room.
    if (!HasRoomFor(path, QFileInfo(path).size()))
        throw DaoError(DaoErr::DiskFull, path);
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

    // The damaged file keeps a name of its own, on the disk, before the repaired one takes its
    // place: a second link, which the rename below leaves with the damaged bytes.
    result.DamagedCopy = FreeName(path, QStringLiteral(".damaged"));
    try {
        KeepFileAs(path, result.DamagedCopy);
    } catch (const DaoError&) {
        QFile::remove(temporary);
        throw;
    }
    // A journal of the damaged file must never be played onto the repaired one.
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo::exists(journal) &&
        std::rename(
            QFile::encodeName(journal).constData(),
            QFile::encodeName(result.DamagedCopy + QStringLiteral("-journal")).constData()) != 0) {
        const DaoError failure = FileStepFailed(journal, errno);
        QFile::remove(temporary);
        QFile::remove(result.DamagedCopy);
        throw failure;
    }
    try {
        Replace(temporary, path);
    } catch (...) {
        // The damaged file is still in its place: the second name goes, the journal comes back.
        QFile::rename(result.DamagedCopy + QStringLiteral("-journal"), journal);
        QFile::remove(result.DamagedCopy);
        throw;
    }
    // The kept file is the user's alone, whatever the damaged file allowed.
    QFile::setPermissions(result.DamagedCopy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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

namespace kv {

std::optional<DaoError> Database::CheckIndexes(const QString& table) const
{
    using namespace DBEngine;
    sqlite3* db = conn().db();
    try {
        // The scans compare texts byte by byte, as the binary collation of a file in UTF-8 does;
        // any other table gets the engine's own check of the table and its indexes.
        RawStmt encoding(db, "PRAGMA encoding");
        if (!encoding.ok())
            ThrowSqlite(db, encoding.rc);
        const bool utf8 = StepRow(db, encoding.stmt) && ColumnText(encoding.stmt, 0) == "UTF-8";
        const std::optional<SplitTable> split =
            utf8 ? ShapeForScans(db, table.toStdString()) : std::nullopt;
        if (!split)
            return RunIntegrityPragma(db, TableCheckSql(table));
        const HashKey key = NewHashKey();
        const std::vector<EntrySums> called = ScanTable(db, *split, RowRange{}, key);
        for (std::size_t i = 0; i < split->indexes.size(); ++i) {
            const IndexShape& index = split->indexes[i];
            const auto held = ScanIndex(db, *split, index, key);
            if (const auto* fault = std::get_if<DaoError>(&held))
                return *fault;
            const EntrySums& sums = std::get<EntrySums>(held);
            if (sums != called[i])
                return DamageFound(sums.count != called[i].count
                                       ? "wrong # of entries in index " + index.name
                                       : "index " + index.name + " does not match " + split->name);
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        return AsDaoError(e);
    }
}

} // namespace kv
