/*
 * Looks a row up by its key alone, so the section is compared afterwards, before the caller's
 * reader sees the row.
 */
#include "records/RecordLoad.h"

namespace kv {

RecordLoad LoadRecordByKey(Database& db, std::int32_t key, int section,
                           const std::function<bool(const Recordset& row)>& read)
{
    Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT * FROM tt WHERE fPK=? WITH OWNERACCESS OPTION;"),
                         dbOpenSnapshot, {DbValue(key)});
    // Tested before fSec is taken, since an empty result has no current row.
    if (rs.Eof())
        return RecordLoad::NotFound;
    if (rs.Value(QStringLiteral("fSec")).AsInteger() != section)
        return RecordLoad::OtherSection;
    return read(rs) ? RecordLoad::Loaded : RecordLoad::Unreadable;
}

} // namespace kv
