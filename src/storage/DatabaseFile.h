#pragma once
// The database file: table tt with its columns and indexes, the version property, the calendar
// archive beside the database, and the small path and version helpers.
#include "platform/Dao.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace kv {

// Number of columns of table tt.
constexpr int kTableFieldCount = 21;

// One column of table tt: name, engine type, default expression and attributes (none when
// empty).
struct TableFieldEntry {
    QString name;
    std::uint8_t type;
    std::optional<QString> defaultValue;
    std::optional<int> attributes;
};

// The columns of tt in their order.
std::array<TableFieldEntry, kTableFieldCount> GetTableFieldList();

// Whether db holds this program's table tt: every column of GetTableFieldList, except those
// that the upgrade adds to files of older versions. Reads the definition only.
bool HasProgramTable(const Database& db);

// What keeps the file at path from being a database of this program, in words, judged by its
// first bytes: too short, no database at all, a file version the engine cannot write, or
// (hasProgramTable false) a database of another program. Empty when nothing there is wrong.
QString FileProblemText(const QString& path, bool hasProgramTable = true);

// What an opening tells of a file whose changes cannot be saved, in words: the file, or its
// folder (where the engine writes the journal of every change), is read-only. Empty when
// changes can be saved.
QString ReadOnlyFileText(const QString& path);

// Creates the file at path with the property KvnVersion, table tt and its indexes, and closes
// it again. Returns 0; on failure the engine's error number, and nothing is left at the path.
// A path where a file exists is refused (3204) and the file stays untouched.
int CreateDatabaseFile(const QString& path);

// Stores the value in the named property, creating it with the given type when the file has
// none of that name. Returns the engine's error when the file refuses; the caller reports it.
std::optional<DaoError> SetDatabaseProperty(Database& db, const QString& name, const DbValue& value,
                                            int type);

// The index the budget's period reads walk: section, budget and day number together, so that
// the read of a month costs the month's rows whatever the size of the file.
inline constexpr char kBudgetDayIndex[] = "fSec_fSub_fR3";

// Adds to tt of a writable file the indexes newer files are made with, when it lacks them; it
// does nothing to a file that has them. Inside the caller's transaction, if one is open.
void AddMissingTableIndexes(Database& db);

// Adds one index on one column to a table definition that is not yet stored.
void CreateTableIndex(const QString& indexName, bool primary, bool unique,
                      const QString& columnName, TableDef& table);

// The three numbers zero-padded to 3, 3 and 4 digits and joined by "." (002.005.0017); a
// number wider than its field keeps all its digits.
QString FormatVersionText(int major, int minor, int revision);
// The same text; the version decisions compare such texts.
QString VersionString(std::int32_t major, std::int32_t minor, std::int32_t revision);

// The calendar archive's path for a database file: the file name's last character replaced by
// "a" (x.kvn -> x.kva), in the database's folder. The empty text when the path names no file or
// when the result would be the database itself (the same name, or a link to it).
QString ArchivePathOf(const QString& dbPath);
// Whether two paths name one file (the same absolute path, or links resolving to one file).
bool IsSameFile(const QString& a, const QString& b);

// The archive path of the open database (ArchivePathOf DbPath), creating the archive file first
// when it does not exist; an existing file is returned unchanged. The empty text when there is
// no database path, and, after a message, when the archive would be the database itself or
// cannot be created (message 154).
QString CreateArchiveDatabase();

// path itself when no file (nor link) has that name yet, else the first of path-2, path-3 ...
// that is free.
QString FreeFileName(const QString& path);

// Gives the file at from the first free name among base, base-2, base-3 ... (FreeFileName),
// never a name another file has taken meanwhile: no file is ever replaced. The name taken, or
// the empty text when the file could not be moved (it keeps its own name then).
QString MoveToFreeName(const QString& from, const QString& base);

// Makes the names in the folder of path durable: what a rename there did reaches the disk before
// anything that relies on it is written elsewhere. False where the folder cannot be synced.
bool SyncFolderOf(const QString& path);

// The file-name part of a path, or with folderWanted its folder part (without the last "/").
QString FileNameOfPath(const QString& path, bool folderWanted);

} // namespace kv
