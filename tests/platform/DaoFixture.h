#pragma once
// A small table in the layout the program uses, for the engine tests.
#include "platform/Dao.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <gtest/gtest.h>

namespace kvtest {

// Columns: fPK (auto-numbered Long key), fEtx Memo, fSec/fSub Byte, fR1/fR3 Long, fF1 Boolean,
// fT1/fT5 Text(255), fD1 Date (Now()), fD2 Date, fG1 Integer, AE Integer (1).
// Indexes: PrimaryKey on fPK, fSec, fR3.
inline void CreateSampleTable(kv::Database& db, const QString& name = QStringLiteral("tt"))
{
    using namespace kv;
    TableDef t = db.CreateTableDef(name);
    auto add = [&](const char* column, int type, const char* dflt = "", int attributes = 0) {
        FieldDef f = t.CreateField(QLatin1String(column), type);
        f.DefaultValue = QLatin1String(dflt);
        f.Attributes = attributes;
        t.AppendField(f);
    };
    add("fPK", dbLong, "GenUniqueID()", dbAutoIncrField);
    add("fEtx", dbMemo);
    add("fSec", dbByte, "0");
    add("fSub", dbByte, "0");
    add("fR1", dbLong, "0");
    add("fR3", dbLong, "0");
    add("fF1", dbBoolean, "0");
    add("fT1", dbText);
    add("fT5", dbText);
    add("fD1", dbDate, "Now()");
    add("fD2", dbDate, "0");
    add("fG1", dbInteger, "0");
    add("AE", dbInteger, "1");
    IndexDef pk = t.CreateIndex(QStringLiteral("PrimaryKey"));
    pk.Primary = pk.Unique = true;
    pk.Fields = {QStringLiteral("fPK")};
    t.AppendIndex(pk);
    for (const char* column : {"fSec", "fR3"}) {
        IndexDef i = t.CreateIndex(QLatin1String(column));
        i.Fields = {QLatin1String(column)};
        t.AppendIndex(i);
    }
    db.AppendTableDef(t);
}

// A new file with the sample table, open.
inline kv::Database NewSampleDatabase(const QString& path)
{
    kv::Database db = kv::DBEngine::CreateDatabase(path);
    CreateSampleTable(db);
    return db;
}

// Adds a row through a recordset and returns its key.
inline std::int64_t AddRow(kv::Database& db, int sec, int r3, const kv::ByteString& etx = "x")
{
    kv::Recordset rs = db.OpenRecordset(QStringLiteral("tt"));
    rs.AddNew();
    const std::int64_t id = rs.Value(QStringLiteral("fPK")).integer();
    rs.SetValue(QStringLiteral("fSec"), sec);
    rs.SetValue(QStringLiteral("fR3"), r3);
    rs.SetValue(QStringLiteral("fEtx"), etx);
    rs.Update();
    return id;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

inline void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Runs code that must throw a DaoError with that number.
#define EXPECT_DAO_ERROR(statement, expected)                                                      \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << "no error from " #statement;                                          \
        } catch (const kv::DaoError& e) {                                                          \
            EXPECT_EQ(e.number(), expected) << #statement << ": " << e.what();                     \
        }                                                                                          \
    } while (0)

} // namespace kvtest
