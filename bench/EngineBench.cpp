// Speed of the database engine layer against plain SQLite on the same file: a month list (5,000
// of 100,000 rows read through an ordered dynaset), a whole-section snapshot, and the savers'
// pattern (open the table, find by key, edit, update, close).
#include "BenchRegistry.h"
#include "platform/Dao.h"

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <sqlite3.h>

namespace {

using kvbench::Clock;
using kvbench::Seconds;

// Best of a few runs.
template <class F> double Best(int runs, F&& f)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, Seconds(f));
    return best;
}

// Reads one value out as its kind is, as the layer does for its caller: a number as a number
// (asking for its bytes would have SQLite write it out as text first), bytes where they lie.
std::int64_t ReadValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT:
        return static_cast<std::int64_t>(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const void* bytes = sqlite3_column_blob(stmt, i);
        return sqlite3_column_bytes(stmt, i) + (bytes ? 1 : 0);
    }
    default:
        return 0;
    }
}

// A value as the layer hands it to its caller: the bytes of a text copied out, a number as it
// is. Every caller of the layer gets its values so, so the floor makes them for the columns the
// caller asks for.
kv::DbValue HandedOut(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return kv::DbValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return kv::DbValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        return kv::DbValue(kv::ByteString(bytes ? bytes : "",
                                          static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))));
    }
    default:
        return kv::DbValue();
    }
}

// Steps the statement, looking at every value of every row, and hands out the asked columns.
std::int64_t RawCount(sqlite3* db, const char* sql, int a, int b, std::initializer_list<int> asked)
{
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, a);
    sqlite3_bind_int(stmt, 2, b);
    std::int64_t n = 0, sum = 0;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++n;
        for (int i = 0; i < columns; ++i)
            sum += ReadValue(stmt, i);
        for (int i : asked) {
            const kv::DbValue value = HandedOut(stmt, i);
            // Kept from being optimised away, as the values the layer returns are.
            asm volatile("" : : "r"(&value) : "memory");
            sum += static_cast<std::int64_t>(value.kind());
        }
    }
    sqlite3_finalize(stmt);
    return n + (sum < 0 ? 1 : 0);
}

void Report(const char* what, double ours, double floor)
{
    std::printf("  %-44s %8.2f ms  floor %8.2f ms  ratio %5.2f\n", what, ours * 1e3, floor * 1e3,
                ours / floor);
}

} // namespace

void RunEngineBench()
{
    using namespace kv;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.kvn"));
    Database db = DBEngine::CreateDatabase(path);
    TableDef t = db.CreateTableDef(QStringLiteral("tt"));
    auto add = [&](const char* name, int type, const char* dflt = "", int attributes = 0) {
        FieldDef f = t.CreateField(QLatin1String(name), type);
        f.DefaultValue = QLatin1String(dflt);
        f.Attributes = attributes;
        t.AppendField(f);
    };
    add("fPK", dbLong, "GenUniqueID()", dbAutoIncrField);
    add("fEtx", dbMemo);
    add("fSec", dbByte, "0");
    add("fSub", dbByte, "0");
    for (const char* r : {"fR1", "fR2", "fR3", "fR4", "fR5"})
        add(r, dbLong, "0");
    add("fT1", dbText);
    add("fD1", dbDate, "Now()");
    add("AE", dbInteger, "1");
    IndexDef pk = t.CreateIndex(QStringLiteral("PrimaryKey"));
    pk.Primary = pk.Unique = true;
    pk.Fields = {QStringLiteral("fPK")};
    t.AppendIndex(pk);
    for (const char* c : {"fSec", "fSub", "fR1", "fR2", "fR3", "fR4", "fR5"}) {
        IndexDef i = t.CreateIndex(QLatin1String(c));
        i.Fields = {QLatin1String(c)};
        t.AppendIndex(i);
    }
    db.AppendTableDef(t);

    constexpr int kRows = 100000;
    std::mt19937 random(7);
    std::vector<std::int64_t> keys;
    const double fill = Seconds([&] {
        db.BeginTrans();
        Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
        for (int i = 0; i < kRows; ++i) {
            rs.AddNew();
            keys.push_back(rs.Value(QStringLiteral("fPK")).integer());
            rs.SetValue(QStringLiteral("fSec"), 17);
            rs.SetValue(QStringLiteral("fSub"), i % 3);
            rs.SetValue(QStringLiteral("fR3"), static_cast<int>(random() % 6000));
            rs.SetValue(QStringLiteral("fEtx"), ByteString(200, static_cast<char>('a' + i % 26)));
            rs.SetValue(QStringLiteral("fT1"), ByteString(24, 'x'));
            rs.Update();
        }
        db.CommitTrans();
    });
    std::printf("engine: %d rows added through a recordset in %.0f ms; each floor is plain SQLite "
                "doing the same work on the same file, best of a few runs\n",
                kRows, fill * 1e3);

    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The page cache the engine gives its own connections.
    sqlite3_exec(raw, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);

    // About 5,000 rows: one budget, a range of days.
    const int from = 1000, to = 1900;
    const double monthFloor = Best(5, [&] {
        // The caller reads fEtx and fR3 of each row.
        RawCount(raw,
                 "SELECT * FROM tt WHERE fSec=17 AND fSub=0 AND fR3 BETWEEN ?1 AND ?2 ORDER BY fR3",
                 from, to, {1, 6});
    });
    std::int64_t seen = 0;
    const double month = Best(5, [&] {
        Recordset rs = db.OpenRecordset(
            QStringLiteral(
                "SELECT * FROM tt WHERE fSec=17 And  fSub=0 And (fR3 Between ? And ?) ORDER BY "
                "fR3 WITH OWNERACCESS OPTION;"),
            dbOpenDynaset, {DbValue(from), DbValue(to)});
        seen = 0;
        for (; !rs.Eof(); rs.MoveNext()) {
            seen += static_cast<std::int64_t>(rs.Value(QStringLiteral("fEtx")).bytes().size() > 0);
            (void)rs.Value(QStringLiteral("fR3"));
        }
    });
    std::printf("  month list: %lld rows\n", static_cast<long long>(seen));
    Report("month list (dynaset, ordered)", month, monthFloor);

    const double sectionFloor =
        Best(3, [&] { RawCount(raw, "SELECT * FROM tt WHERE fSec=?1", 17, 0, {1}); });
    const double section = Best(3, [&] {
        Recordset rs =
            db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fSec=17"), dbOpenSnapshot);
        for (; !rs.Eof(); rs.MoveNext())
            (void)rs.Value(QStringLiteral("fEtx"));
    });
    Report("whole section (snapshot, 100,000 rows)", section, sectionFloor);

    // The floor has the setup the program has: a connection opened once, with the page cache
    // the engine gives its own, and each statement prepared once.
    constexpr int kSaves = 2000;
    sqlite3* w = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &w, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(w, "PRAGMA cache_size=-16384", nullptr, nullptr, nullptr);
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(w, "SELECT * FROM tt WHERE fPK=?", -1, &find, nullptr);
    sqlite3_prepare_v2(w, "UPDATE tt SET fEtx=?, AE=3 WHERE rowid=?", -1, &update, nullptr);
    const double saveFloor = Best(3, [&] {
        sqlite3_exec(w, "BEGIN", nullptr, nullptr, nullptr);
        for (int i = 0; i < kSaves; ++i) {
            const std::int64_t key = keys[static_cast<std::size_t>(i) * 37 % keys.size()];
            sqlite3_bind_int64(find, 1, key);
            // The row is read whole, as an edit of it needs.
            if (sqlite3_step(find) == SQLITE_ROW)
                for (int c = 0; c < sqlite3_column_count(find); ++c)
                    seen += ReadValue(find, c);
            sqlite3_reset(find);
            sqlite3_bind_blob(update, 1, "payload", 7, SQLITE_STATIC);
            sqlite3_bind_int64(update, 2, key);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_exec(w, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    sqlite3_finalize(find);
    sqlite3_finalize(update);
    sqlite3_close_v2(w);
    const double save = Best(3, [&] {
        db.BeginTrans();
        for (int i = 0; i < kSaves; ++i) {
            Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
            // As the savers find their row: the key a parameter, the statement the same each
            // time.
            rs.FindFirst(QStringLiteral("fPK=?"),
                         {DbValue(keys[static_cast<std::size_t>(i) * 37 % keys.size()])});
            rs.Edit();
            rs.SetValue(QStringLiteral("fEtx"), "payload");
            rs.SetValue(QStringLiteral("AE"), 3);
            rs.Update();
        }
        db.Rollback();
    });
    Report("2,000 saves (open tt, find by key, edit)", save, saveFloor);
    std::printf("  (floor: plain SQLite on one open connection, find (the row read whole) and "
                "update each prepared once, one transaction)\n");
    sqlite3_close_v2(raw);
    kvbench::PrintVerdict("the month list through an ordered dynaset of the engine layer, every "
                          "row read",
                          "plain SQLite stepping the same SELECT on the same file, every value "
                          "looked at and the two the list reads made values of the layer",
                          month, monthFloor, 1.2);
}

static int RunEngineBenchMain(int, char**)
{
    RunEngineBench();
    return 0;
}
KELVANE_BENCH("engine", RunEngineBenchMain,
              "The database engine layer against plain SQLite on the same file: a month list, a "
              "whole-section\n"
              "snapshot and the savers' pattern. No options.");
