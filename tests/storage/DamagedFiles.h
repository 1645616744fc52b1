#pragma once
// Damage done to database files as storage and disks do it, through SQLite itself around the
// engine: pages that no longer read, and indexes that disagree with their table while every
// page stays sound.
#include "storage/DatabaseChooser.h"
#include "texts/MessageTable.h"

#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace kvtest {

// How the damaged-file question ends: message 46 and what it asks.
inline QString DamagedFileQuestionEnd()
{
    return kv::GetMessageText(46) + QStringLiteral("\n\n") + QString::fromUtf8(kv::RepairQuestion);
}

// The number of the first page of an index of tt.
inline int IndexRootPage(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage FROM sqlite_schema WHERE type='index' AND tbl_name='tt' "
                       "AND sql IS NOT NULL ORDER BY name LIMIT 1",
                       -1, &stmt, nullptr);
    int page = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        page = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return page;
}

// Runs SQL through SQLite itself, around the engine: the damage tools below.
inline void RawSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

// After damage done through the schema behind the back of a connection that has the file open:
// the schema's version moves on, as the engine's own changes of the schema move it, so that the
// open connection reads the damaged schema at its next statement.
inline void MoveSchemaVersionOn(const QString& path)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &stmt, nullptr);
    int version = 0;
    if (sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    const std::string sql = "PRAGMA schema_version=" + std::to_string(version + 1);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close_v2(db);
}

// The sealed values of the key record and of its backup exchanged: both rows are there, and
// neither opens as what it stands for.
inline void SwapKeyRecordPayloads(const QString& path)
{
    RawSql(path, "CREATE TABLE kept AS SELECT fSub, fEtx FROM tt WHERE fSec=1 AND fSub IN (1, 2); "
                 "UPDATE tt SET fEtx=(SELECT fEtx FROM kept WHERE kept.fSub = 3 - tt.fSub) WHERE "
                 "fSec=1 AND fSub IN (1, 2); DROP TABLE kept;");
}

// Each of the two indexes takes the other's pages: every page stays sound, but a lookup by
// either column finds the rows of the other.
inline void SwapIndexes(const QString& path, const char* a, const char* b)
{
    const std::string names = std::string("('") + a + "', '" + b + "')";
    const std::string sql = "PRAGMA writable_schema=ON; CREATE TEMP TABLE roots AS SELECT name, "
                            "rootpage FROM sqlite_schema WHERE name IN " +
                            names +
                            "; UPDATE sqlite_master SET rootpage = (SELECT rootpage FROM roots "
                            "WHERE roots.name <> sqlite_master.name) WHERE name IN " +
                            names + ";";
    RawSql(path, sql.c_str());
}

// The index of one column rebuilt over other values (key, an expression of the columns) and then
// declared over its column again: every page stays sound, and a lookup by the column finds the
// rows the other values name.
inline void RedeclareIndex(const QString& path, const char* column, const char* key)
{
    const std::string sql = std::string("DROP INDEX ") + column + "; CREATE INDEX " + column +
                            " ON tt (" + key +
                            "); PRAGMA writable_schema=ON; UPDATE sqlite_schema SET sql = "
                            "'CREATE INDEX " +
                            column + " ON tt (" + column + ")' WHERE name = '" + column + "';";
    RawSql(path, sql.c_str());
}

// Deletes rows from the table while its indexes keep their entries, as in a file whose table
// lost rows that its indexes still know: the indexes are left out of the schema for the delete.
inline void DeleteBehindTheIndexes(const QString& path, const char* where)
{
    struct Entry {
        std::string name, table, sql;
        int root;
    };
    std::vector<Entry> indexes;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name, tbl_name, sql, rootpage FROM sqlite_schema WHERE "
                           "type='index' AND tbl_name='tt'",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            indexes.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                               reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                               reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)),
                               sqlite3_column_int(stmt, 3)});
        sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }
    ASSERT_FALSE(indexes.empty());
    RawSql(path, "PRAGMA writable_schema=ON; "
                 "DELETE FROM sqlite_schema WHERE type='index' AND tbl_name='tt';");
    RawSql(path, (std::string("DELETE FROM tt WHERE ") + where).c_str());
    for (const Entry& e : indexes) {
        const std::string sql = "PRAGMA writable_schema=ON; INSERT INTO sqlite_schema VALUES "
                                "('index', '" +
                                e.name + "', '" + e.table + "', " + std::to_string(e.root) + ", '" +
                                e.sql + "');";
        RawSql(path, sql.c_str());
    }
}

} // namespace kvtest
