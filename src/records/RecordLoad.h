#pragma once
// The one load by key every section's record goes through: the row of tt with the key, read by
// the section's own reader when the row is the section's.
#include "platform/Dao.h"

#include <cstdint>
#include <functional>

namespace kv {

enum class RecordLoad {
    Loaded,       // the record holds the row
    NotFound,     // no row has the key
    OtherSection, // the row belongs to another section; nothing loaded
    Unreadable,   // the row's payload does not decrypt or yields no field; nothing loaded
};

// `read` takes the row into the record and tells whether it could; it leaves the record as it
// was when it could not. Database errors pass to the caller as DaoError.
RecordLoad LoadRecordByKey(Database& db, std::int32_t key, int section,
                           const std::function<bool(const Recordset& row)>& read);

} // namespace kv
