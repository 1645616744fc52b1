#pragma once
// The confidential records in the record cache (records/RecordStore.h): every row of section 16
// with its kind (fG1) in the clear and the decoded record. A scope is one kind. The window's list
// and its pane read through it; SaveConfidential and DeleteConfidential keep it current.
#include "notes/records/ConfidentialRecord.h"
#include "records/RecordStore.h"

#include <cstdint>

namespace kv {

// The clear columns a cached confidential record keeps, by their place in ClearValues.
namespace ConfidentialColumn {
inline constexpr std::size_t Kind = 0; // fG1
} // namespace ConfidentialColumn

using ConfidentialStore = RecordStore<ConfidentialRecord>;
using CachedConfidential = CachedRecord<ConfidentialRecord>;
using ConfidentialWriteGuard = RecordWriteGuard<ConfidentialRecord>;

// The program's store of confidential records, registered with the cache at its first use.
ConfidentialStore& ConfidentialCache();

// The rows of one kind.
RecordScope ConfidentialKindScope(int kind);

// The clear columns of a confidential row as its writer stores them.
ClearValues ConfidentialRowColumns(std::int16_t kind);

// Reads the record with that key of the kind from the cache (brought up to date first). Only
// Loaded changes the record (its old texts are wiped); a key of another kind is NotFound.
NoteLoad LoadCachedConfidential(Database& db, int kind, std::int32_t key,
                                ConfidentialRecord& record);

// A copy whose texts have buffers of their own, so that wiping either leaves the other whole.
ConfidentialRecord DetachedConfidentialCopy(const ConfidentialRecord& record);

} // namespace kv
