// Compacting and repairing database files. Both write a new file beside the original and put
// it in place with one rename, so a failure at any step leaves the original as it was.
#include "platform/DaoInternal.h"
#include "platform/JetSql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <thread>
#include <unistd.h>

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

} // namespace

// The whole check split into parts that together cover it: "PRAGMA quick_check" checks the
// whole file's b-tree structure and page accounting (every page used once, the freelist) and
// every row's NOT NULL and CHECK constraints; "PRAGMA integrity_check(TABLE)" checks one table
// and its indexes completely (its b-trees, its rows, its indexes against it, their UNIQUE
// constraints) and leaves out only the page accounting of the rest of the file. quick_check
// beside one partial check per table thus covers all that "PRAGMA integrity_check" covers
// (SQLite 3.40, pragma.c and the pragma documentation). A file that fails any part gets the
// whole check once more on one connection, so that damage is named exactly as before.
struct FileCheck::State {
    QString path;
    bool mapPages = false;
    std::vector<std::string> parts;
    std::vector<std::optional<DaoError>> verdicts;
    std::vector<std::thread> threads;
    std::optional<DaoError> setupFailure;
    std::optional<std::optional<DaoError>> result;
    std::mutex mutex;
    std::vector<sqlite3*> running; // under mutex
    bool stopped = false;          // under mutex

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
            verdicts[part] = RunIntegrityPragma(db.db, parts[part]);
        } catch (const std::exception& e) {
            // Nothing may leave the thread: the answer is the check's.
            verdicts[part] = AsDaoError(e);
        }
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
        s.parts.emplace_back("PRAGMA quick_check(1)");
        RawStmt tables(db.db, "SELECT name FROM sqlite_schema WHERE type='table' ORDER BY name");
        if (!tables.ok())
            ThrowSqlite(db.db, tables.rc);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(tables.stmt)) == SQLITE_ROW) {
            const QString name = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(tables.stmt, 0)));
            s.parts.push_back(TableCheckSql(name));
        }
        if (rc != SQLITE_DONE)
            ThrowSqlite(db.db, rc);
    } catch (const std::exception& e) {
        s.setupFailure = AsDaoError(e);
        return;
    }
    s.verdicts.resize(s.parts.size());
    for (std::size_t part = 0; part < s.parts.size(); ++part)
        s.threads.emplace_back([&s, part] { s.RunPart(part); });
}

FileCheck::~FileCheck()
{
    state_->Stop();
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
    const auto failed =
        std::find_if(s.verdicts.begin(), s.verdicts.end(),
                     [](const std::optional<DaoError>& v) { return v.has_value(); });
    if (failed == s.verdicts.end()) {
        s.result = std::optional<DaoError>();
        return *s.result;
    }
    s.result = CheckWholeFile(s.path);
    if (!*s.result)
        s.result = *failed;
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
