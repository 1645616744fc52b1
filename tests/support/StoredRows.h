#pragma once
// The rows of table tt as the file holds them, read past the code under test: what the record
// tests compare their saves with.
#include "platform/Dao.h"
#include "storage/FieldCodec.h"

#include <QLatin1String>
#include <QString>
#include <cstdint>

namespace kvtest {

// One column of the row with that key; Null when there is no such row.
inline kv::DbValue StoredColumn(kv::Database& db, std::int32_t key, const char* column)
{
    kv::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=?"),
                                        kv::dbOpenSnapshot, {kv::DbValue(key)});
    if (rs.Eof())
        return kv::DbValue();
    return rs.Value(QLatin1String(column));
}

// The payload of the row with that key, decrypted as bound to the key.
inline kv::ByteString StoredPayload(kv::Database& db, std::int32_t key)
{
    return kv::FieldCodec(key, kv::FieldMode::DecryptBound,
                          StoredColumn(db, key, "fEtx").AsBytes());
}

// The rows matching where (with its parameters).
inline std::int64_t CountStoredRows(kv::Database& db, const QString& where,
                                    const kv::DbParams& params = {})
{
    kv::Recordset rs = db.OpenRecordset(QStringLiteral("SELECT Count(*) FROM tt WHERE ") + where,
                                        kv::dbOpenSnapshot, params);
    return rs.Value(0).AsInteger();
}

} // namespace kvtest
