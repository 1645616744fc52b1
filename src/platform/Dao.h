#pragma once
// The database engine of the program: database files, their tables, text properties,
// recordsets, action statements and transactions, over SQLite. Every refusal is thrown as a
// DaoError (see DaoErrors.h); nothing here talks to the user.
//
// Files: a database file is one SQLite file kept in rollback-journal mode, so it stays a single
// file between operations. Opening NEVER creates a file. All handles opened on one path inside
// the program share one connection: the short-lived connections that writers open next to the
// program-wide database see the same data and the same transaction. A handle's Close releases
// that handle only; the connection closes with its last handle and recordset.
//
// Columns: Text and Memo columns hold byte strings (stored as SQLite BLOBs); Booleans are -1
// and 0; Date columns hold OLE day numbers (platform/DateTime.h). Values assigned to a column
// are converted to its type as the engine always did: Byte 0..255, Integer -32768..32767, Long
// 32-bit, Text at most its size in bytes; anything outside gives DaoError 6 (Overflow) or 3163
// (field too small) and nothing is written. The same limits are CHECK constraints of the table,
// so action statements cannot break them either.
#include "platform/DaoErrors.h"
#include "platform/DbValue.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

namespace dao {
class Connection;
class RecordsetImpl;
class RowStreamImpl;
} // namespace dao

// Column types by the engine's numbers.
enum DbType : int {
    dbBoolean = 1,
    dbByte = 2,
    dbInteger = 3, // 16-bit
    dbLong = 4,    // 32-bit
    dbDate = 8,
    dbText = 10,
    dbMemo = 12,
};
// Field attribute: the engine numbers new rows itself. Only on a Long column that is the
// table's one-column primary key; new rows get a random, unique, non-zero 32-bit number.
constexpr int dbAutoIncrField = 16;

enum RecordsetType : int {
    dbOpenDynaset = 2,  // searchable and updatable
    dbOpenSnapshot = 4, // a read-only copy taken at opening
};

// One column of a table definition. Size is the Text length in bytes (0 means 255).
// DefaultValue is an expression of the engine: "" (none), a number, True, False, a quoted
// text, "Now()" (the naive local time of adding) or "GenUniqueID()" (on the auto-numbered key).
// Text and Memo columns always accept the empty text; AllowZeroLength is kept for the
// definition only.
struct FieldDef {
    QString Name;
    int Type = dbText;
    int Size = 0;
    int Attributes = 0;
    QString DefaultValue;
    bool AllowZeroLength = false;
};

struct IndexDef {
    QString Name;
    bool Primary = false;
    bool Unique = false;
    QStringList Fields;
};

// A table definition: collected first, stored as a whole by Database::AppendTableDef, and
// read back by Database::GetTableDef.
class TableDef {
public:
    explicit TableDef(QString name = QString()) : name_(std::move(name)) {}

    const QString& Name() const { return name_; }
    FieldDef CreateField(const QString& name, int type, int size = 0) const;
    IndexDef CreateIndex(const QString& name) const;
    // 3380 for a second column of the same name.
    void AppendField(const FieldDef& field);
    // 3284 for a second index of the same name, 3283 for a second primary index,
    // 3264 for an index without columns.
    void AppendIndex(const IndexDef& index);
    const std::vector<FieldDef>& Fields() const { return fields_; }
    const std::vector<IndexDef>& Indexes() const { return indexes_; }
    // The column of that name (case-insensitive); 3265 when there is none.
    FieldDef& Field(const QString& name);
    const FieldDef& Field(const QString& name) const;

private:
    QString name_;
    std::vector<FieldDef> fields_;
    std::vector<IndexDef> indexes_;
};

class Recordset;
class RowStream;

// Where the data of a file stands. Two stamps taken on one file are equal only while nobody
// changed its data in between: not this program (rows changed through any of its handles, a
// transaction or save point rolled back) and not another connection or process (a committed
// write). Only comparing stamps means anything; the numbers themselves do not.
struct DataVersionStamp {
    std::int64_t FileVersion = -1; // the engine's data version: commits by other connections
    std::int64_t Changes = -1;     // rows changed through this program's connection
    std::uint64_t Rollbacks = 0;   // transactions and save points of this program rolled back
    friend bool operator==(const DataVersionStamp&, const DataVersionStamp&) = default;
};

// What a file holds, in 32 bytes: the SHA-256 of its length and of the SHA-256 digests of its
// 4 MiB pieces in order, the pieces hashed on every core, so that it costs about one read of
// the file. Two files with the same fingerprint hold the same bytes.
using FileFingerprint = std::array<std::uint8_t, 32>;

class Database {
public:
    Database();
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool IsOpen() const { return conn_ != nullptr; }
    // The path the handle was opened with.
    const QString& Name() const { return name_; }
    bool IsReadOnly() const { return readOnly_; }
    // Releases this handle; does nothing when it is not open. An open transaction of the
    // connection is rolled back when the last handle and recordset on the file close.
    void Close();

    // Runs an action statement (UPDATE, DELETE, INSERT, ALTER TABLE ... ADD COLUMN, CREATE
    // INDEX ...), binding params to its "?" marks in order; returns the number of rows changed.
    // "INSERT INTO t IN ? SELECT ..." (or IN "path") copies the selected rows into table t of
    // the database file at that path; inside a transaction that copy is committed and rolled
    // back together with this database.
    std::int64_t Execute(const QString& sql, const DbParams& params = {});

    // A table name or a SELECT statement. A dynaset over a table or over a SELECT of plain
    // columns from one table with WHERE and ORDER BY is updatable; other queries (GROUP BY,
    // expressions, joins) and snapshots are read-only.
    Recordset OpenRecordset(const QString& source, int type = dbOpenDynaset,
                            const DbParams& params = {});
    // A SELECT statement read forward only, row by row as the caller steps (see RowStream).
    RowStream OpenRowStream(const QString& sql, const DbParams& params = {});

    // Copies the file byte for byte to destination, reading it once for the copy and its
    // fingerprint, which it returns. The copy is written beside destination as
    // "<destination>.writing", readable by its owner only, and renamed over it in one step; it
    // is not flushed to the disk (DBEngine::SyncDatabaseFile). The read lock it takes keeps
    // every writer out meanwhile; inside a transaction of the caller it lasts to that
    // transaction's end, so that the copy is the file the transaction starts from. Fails with
    // 3044 for a missing folder, 3045 when destination is the file itself, 3043 when reading
    // or writing fails (3026 for a full disk); a failure leaves no copy. With watch, the bytes
    // read begin the watch on the file (DBEngine::EndWatch).
    FileFingerprint CopyFileTo(const QString& destination, bool watch = false);

    // The data version of the file now (see DataVersionStamp).
    DataVersionStamp DataVersion() const;

    // The part of the thorough check (DBEngine::CheckDatabase) that compares a table's indexes
    // with the table, read through this handle's connection as the file stands now (changes of
    // the connection's own transaction included): every index must hold an entry for each row
    // with the row's values, and no other, in the index's order. Nothing when they agree;
    // otherwise 3049 with what was found, or the failure to read. Reads the whole table and each
    // index once, on the caller's thread.
    std::optional<DaoError> CheckIndexes(const QString& table) const;

    // The connection's page cache, in KiB, and a new size for it: a read of every page once
    // (a check of the whole file) only fills a cache of the usual size with pages it reads no
    // more, whose memory then stays with the thread that read them.
    int PageCacheKiB() const;
    void SetPageCacheKiB(int kib);

    // Transactions of the connection (shared by every handle on the file). They nest: an inner
    // BeginTrans opens a save point that its CommitTrans keeps and its Rollback undoes.
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    int TransactionLevel() const;

    // Named properties of the file. GetProperty/SetProperty give 3270 for a missing name;
    // CreateProperty appends one (3367 when the name exists). Names are case-insensitive.
    // Type 10 (text) keeps bytes; the numeric types keep numbers.
    DbValue GetProperty(const QString& name) const;
    void SetProperty(const QString& name, const DbValue& value);
    void CreateProperty(const QString& name, int type, const DbValue& value);

    TableDef CreateTableDef(const QString& name) const { return TableDef(name); }
    // Stores a table with its columns and indexes as one step; 3010 when it exists.
    void AppendTableDef(const TableDef& table);
    // The stored definition (columns in order with type, size, attributes and default;
    // indexes with their flags); 3265 when there is no such table.
    TableDef GetTableDef(const QString& name) const;
    QStringList TableNames() const;
    // Forgets cached table definitions (after another program changed the file).
    void Refresh();

    // A handle on a connection; made by DBEngine.
    Database(std::shared_ptr<dao::Connection> conn, QString name, bool readOnly);

private:
    dao::Connection& conn() const;
    std::shared_ptr<dao::Connection> conn_;
    QString name_;
    bool readOnly_ = false;
};

// Rolls back at scope end unless committed.
class TransactionGuard {
public:
    explicit TransactionGuard(Database& db);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;
    void Commit();

private:
    Database& db_;
    bool open_;
};

// Rows of a table or query. A recordset keeps its file's connection alive until it is closed.
// Positioning follows the engine: after opening, the first row is current (Bof and Eof both
// true when there is none); MoveNext past the last row gives Eof, MovePrevious before the first
// gives Bof; moving further, or reading with no current row, gives 3021.
class Recordset {
public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;

    bool IsOpen() const { return impl_ != nullptr; }
    // Discards a pending AddNew or Edit.
    void Close();
    bool Updatable() const;

    bool Eof() const;
    bool Bof() const;
    // Exact number of rows (without deleted ones, with rows added through this recordset).
    std::int64_t RecordCount();
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

    // The first row in recordset order that meets the criteria (a WHERE condition in the same
    // dialect as the statements, with its own "?" params). Runs as an indexed query, so a find
    // by fPK or by indexed columns does not read the table. Returns !NoMatch(); without a
    // match the current row stays as it was. 3251 on a query that is not one table's rows.
    bool FindFirst(const QString& criteria, const DbParams& params = {});
    bool NoMatch() const;

    // AddNew: a new row buffer with every column's default at once, the auto-numbered key
    // included, readable before Update. Edit: the current row's values. Update stores the
    // buffer (3167 when the row has been deleted meanwhile) and leaves the current row as it
    // was before AddNew. Moving or finding discards a pending buffer, as CancelUpdate does.
    void AddNew();
    void Edit();
    void Update();
    void CancelUpdate();
    // Deletes the current row; no row is current until the next move.
    void Delete();

    // Column values by name (case-insensitive; 3265 for a name not in the recordset) or by
    // position. During AddNew/Edit they read the buffer.
    DbValue Value(const QString& column) const;
    DbValue Value(int index) const;
    // Assigns to the buffer, converted to the column's type (errors 6, 3163, 3162, 3421, 3164).
    void SetValue(const QString& column, const DbValue& value);

    int FieldCount() const;
    QString FieldName(int index) const;

    // Made by Database::OpenRecordset.
    explicit Recordset(std::unique_ptr<dao::RecordsetImpl> impl);

private:
    dao::RecordsetImpl& impl() const;
    std::unique_ptr<dao::RecordsetImpl> impl_;
};

// A SELECT statement read forward only: every Next steps the engine to the following row, so a
// caller can work on one row while the engine has not yet looked for the next (a snapshot
// reads every row before the first one is seen). One pass, read-only; the values of a row are
// valid until the next step. The file's connection stays open while the stream lives.
class RowStream {
public:
    RowStream();
    ~RowStream();
    RowStream(RowStream&&) noexcept;
    RowStream& operator=(RowStream&&) noexcept;

    // Steps to the next row (the first call to the first row); false after the last one.
    bool Next();
    int ColumnCount() const;
    bool IsNull(int column) const;
    // A number column of the current row (Null gives 0).
    std::int64_t Integer(int column) const;
    // A number or Date column of the current row as a real number (Null gives 0).
    double Real(int column) const;
    // The bytes of a Text or Memo column of the current row (Null gives none); valid until the
    // next step.
    std::string_view Bytes(int column) const;

    // Made by Database::OpenRowStream.
    explicit RowStream(std::unique_ptr<dao::RowStreamImpl> impl);

private:
    std::unique_ptr<dao::RowStreamImpl> impl_;
};

// The engine's file operations.
namespace DBEngine {

// Creates a new, empty database file and opens it. Refuses a path where a file exists (3204)
// and a path whose folder does not exist (3044).
Database CreateDatabase(const QString& path);

// Opens an existing file, never creating one. Not found: 3024 (3044 when the folder is
// missing); not a database, truncated or damaged: 3049; locked by another program: 3734.
// The first handle on a file reads the schema and checks every page's structure and record
// before anything can be written through it, so a damaged file is refused here and never
// written to. The read-only form is the test-open; it writes nothing (a journal left by a
// crash of a write of this file is rolled back, as any open does). Before the first handle, a
// journal beside the file that is not its own is kept aside, and the file opens as it is
// (TakeJournalSetAside tells of it).
Database OpenDatabase(const QString& path, bool readOnly = false);

// As OpenDatabase for reading and writing, but the first handle does not check every page: only
// for a file whose bytes are known to have passed the check (FileFingerprint), or one that
// CheckDatabase checks before anything is written through the handle. The schema is read, and
// a journal left by a crash rolled back, as at every open. readOnly as for OpenDatabase.
Database OpenDatabaseUnchecked(const QString& path, bool readOnly = false);

// What stands at path when it is there but no regular file (a named pipe, a socket, a device, a
// folder), in words ("a named pipe (FIFO)"); nothing for a regular file, a link to one, or no
// file at all. Looks without opening: the open of a named pipe waits for a writer for ever.
// Every open of a database refuses such a path at once (3051).
std::optional<QString> NotARegularFile(const QString& path);

// Whether another program has the file open now: every open of a file takes the system's lock
// on it, which the open of another program then finds held (3734).
bool HeldByAnotherProgram(const QString& path);

// Why the file at path cannot take that lock, in words, when its file system offers none (a
// share mounted without locks): an open goes on without it then, and nothing keeps another
// program out of the file. Nothing when the lock can be taken, when this or another program
// holds it already, or when the file cannot be opened (the open then tells).
std::optional<QString> LockUnavailable(const QString& path);

// The fingerprint of the file's bytes. Fails as reading the file does (3024, 3044, 3043). With
// watch, the bytes read begin the watch on the file (EndWatch).
FileFingerprint FingerprintFile(const QString& path, bool watch = false);

// The watch on a file while it is open: begun by a read of the whole file (FingerprintFile or
// Database::CopyFileTo with watch), it follows every write and truncation this program makes to
// the file through the engine. EndWatch reads the file once more and gives its fingerprint only
// when every byte is what that read found or what this program wrote since: nothing when any
// byte was changed by something else (another program, a sync tool, the disk), when a write
// could not be followed, when the file cannot be read, or when no watch was on. Either way the
// watch ends. A watch belongs to the file itself, whatever name reaches it; a new one replaces
// the old.
std::optional<FileFingerprint> EndWatch(const QString& path);
// Ends the watch on the file without reading it.
void DropWatch(const QString& path);

// Flushes the file to the disk; false when that fails (errno tells why).
bool SyncDatabaseFile(const QString& path);

// From now on nothing more is written into the file through any handle of this program, those
// open now and those opened later: every statement that would change it (a row added, changed
// or deleted, a property, a table or index) is refused with 3033, whose description carries
// reason, before anything reaches the file. Reading goes on as before. For a file found damaged
// while it is open: whatever the program would still write could only make that damage worse.
// AllowWrites ends the refusal. Caller's thread only.
void RefuseWrites(const QString& path, const QString& reason);
void AllowWrites(const QString& path);

// The thorough check of a closed file, reading only: every page, record and constraint, and
// every index against its table. Nothing when the file is sound; otherwise the error that
// describes it (3049 for damage and for a file that is no database, or the failure to read it:
// 3024, 3044, 3051, 3734 ...).
std::optional<DaoError> CheckDatabase(const QString& path);

// The thorough check of CheckDatabase, running on threads of its own while the caller goes on,
// with the same coverage and the same answer. It reads the file as every handle does, through
// the system's reads: read through a map, a page the disk cannot give back, or a file another
// program cuts short meanwhile, would end the program instead of failing the check.
class FileCheck {
public:
    explicit FileCheck(const QString& path);
    // Stops a check still running and waits for its threads: nothing of it reads the file
    // any more.
    ~FileCheck();
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;

    // Waits for the check; then CheckDatabase's answer. Later calls give the same answer.
    std::optional<DaoError> Result();
    // The parts the check runs beside each other, in words: the engine's checks it runs, and
    // the scans of tables and of their indexes that stand for the rest. Waits for them to be
    // laid out.
    std::vector<QString> Parts();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Gives the file at from the name to, unless a file (or a link) has that name: then errno is
// EEXIST and nothing changes. Where the file system offers no rename that refuses to replace
// (some shares refuse the flag) nor hard links (FAT, exFAT, many shares), the name is first
// taken by a new, empty file made exclusively, and the rename replaces only that one; a kill
// between the two leaves that empty file at to and the file at from. False, with errno set and
// the file under its own name, when it could not be moved.
bool RenameWithoutReplacing(const QString& from, const QString& to);

// Keeps the file at path also under keptPath, a name no file has: a second link to it, or,
// where the folder refuses links, a whole copy with the file's time of last change, written
// and synced under "<keptPath>.writing" and then given its name (RenameWithoutReplacing). The
// folder is synced after, so that the kept name is on the disk before anything replaces or
// removes the file at path; a later rename over path leaves keptPath with the bytes it had. A
// copy is made only when the disk has room for it and roomAfter bytes more, which the caller's
// step writes next. Throws DaoError naming both files and the system's cause (3026 when the
// disk has no room, 3043 otherwise), with nothing new at keptPath.
void KeepFileAs(const QString& path, const QString& keptPath, qint64 roomAfter = 0);

// Whether the disk of the folder of path has room for bytes more (with a margin): a step that
// would fill it says so before it writes anything. True when the room cannot be told.
bool HasRoomFor(const QString& path, qint64 bytes);

// Removes what an interrupted operation of this layer can have left beside path: the
// temporary files of a copy to path (BackupDatabase), of compacting and of repairing path,
// with their journals, under the fixed names used now and the numbered ones of earlier
// versions. Each of these names belongs to this layer; no other file is touched.
void RemoveTemporaryFiles(const QString& path);

// The description of the journal that the last open of path set aside as not the file's own,
// once; nothing when none was. Journals beside a file are
// weighed before the first open of it in the program: one that can be the journal of a write
// of that file is played back, as the engine does; any other is kept as "<journal>.foreign".
std::optional<QString> TakeJournalSetAside(const QString& path);

// Whether the file at path holds, byte for byte, what this program left in it at a sound close
// (so that no write of the program has reached it since). A journal whose play-back would
// change such a file is no journal of a write of its own. Installed once by the layer that
// remembers such files; without one, the journal's own structure decides alone.
using SoundFileWitness = std::function<bool(const QString& path, const FileFingerprint&)>;
void SetSoundFileWitness(SoundFileWitness witness);

// Writes a compacted copy of source to destination; fails (3204) when destination exists.
// A failure removes whatever it wrote and leaves source untouched.
void CompactDatabase(const QString& source, const QString& destination);
// Compacts the file in place: the compacted copy is written beside it and then renamed over
// it in one step, so any failure leaves the original as it was. Refused (3045) while the file
// is open in this program.
void CompactDatabase(const QString& path);

// Writes a consistent copy of source to destination through SQLite's backup API: the copy
// reads source under a shared lock, so a write by another connection never lands half in it,
// and source is never written. The copy is made beside destination as "<destination>.writing"
// (a leftover of that name is removed first) and renamed over it in one step, so an existing
// destination is replaced only by a finished copy.
// Fails with 3024/3044 for a missing source or folder, 3049 for a source that is no database,
// 3734 when source is locked, 3045 when destination is source itself.
void BackupDatabase(const QString& source, const QString& destination);

// Puts the finished file in place of target in one step, replacing target when it exists, so
// that target is either the old file or the finished one, never a mix. Refused (3045) while
// either file is open in this program; any failure removes the finished file and leaves target
// as it was. The file in place is readable and writable by its owner only.
void ReplaceDatabaseFile(const QString& finished, const QString& target);
// ReplaceDatabaseFile in two halves. The first makes its checks against the files this program
// has open (the caller's thread: the engine's list of open files is not shared between
// threads); the second flushes the finished file and moves it into place, touching nothing but
// the two files and their folder, so that it may run on a thread of its own.
void CheckDatabaseFileReplaceable(const QString& finished, const QString& target);
void MoveDatabaseFileIntoPlace(const QString& finished, const QString& target);

struct RepairResult {
    bool WasDamaged = false; // false: the file passed the check and was left alone
    QString DamagedCopy;     // where the damaged original was kept
    std::int64_t RowsRecovered = 0;
};
// Checks the whole file; when it is damaged, copies every readable row of every table into a
// new file that then replaces it, keeping the damaged original as "<path>.damaged" (or
// "<path>.damaged-N" when that name is taken). A file that is no database at all, whose
// schema cannot be read or none of whose tables can be, gives 3049 and stays as it is; so does
// any other failure of the repair (a Null where the schema names a table included), never an
// exception of another kind. Refused (3045) while the file is open.
RepairResult RepairDatabase(const QString& path);

} // namespace DBEngine

} // namespace kv
