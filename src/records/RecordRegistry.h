#pragma once
// Every section's record store, kept for the rest of the program: the part of a store the
// registry sees (RecordStoreBase), the one wipe of them all (WipeRecordCache) and the deep check
// that reads every row of every section (CheckRecordPayloads). A section registers with
// RegisterRecordStore (records/RecordStore.h).
//
// Wipes: one call, WipeRecordCache, overwrites and drops the rows of every registered store; it
// runs at close, at the lock and at the idle time-out (through WipeSectionCaches, which the
// first registration joins). No section registers its own wipe.
//
// Threads: any thread may register, wipe or check; a mutex guards the list of stores, and each
// store its own rows. The check decrypts on the decrypt workers (records/FillPipeline.h).
#include "records/RecordScope.h"
#include "storage/SectionHooks.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace kv {

namespace detail {

// The part of every store the registry and the wipes see.
class RecordStoreBase {
public:
    virtual ~RecordStoreBase() = default;
    virtual std::uint8_t Section() const = 0;
    virtual void Wipe() = 0;
    // The deep check's steps (CheckRecordPayloads); none touches the cached rows.
    // The clear columns a row of the section is decoded with, in the order the section lists
    // them.
    virtual const std::vector<ClearColumn>& ClearColumns() const = 0;
    // Whether a decrypted payload decodes as a record of the section; its text columns are
    // neither read nor decrypted for the check, and the decoder gets them as Null.
    virtual bool PayloadDecodes(std::int32_t key, const ClearValues& columns,
                                std::string_view plain) const = 0;
    // Of the rows whose payload did not decrypt or decode, how many are damaged.
    virtual std::size_t CountDamaged(Database& db, std::span<const std::int32_t> unread) const = 0;
};

// Keeps a store for the rest of the program and lets WipeRecordCache reach it. A second store
// of one section code is refused (the program stops: two sections would share rows).
RecordStoreBase& AddRecordStore(std::unique_ptr<RecordStoreBase> store);

} // namespace detail

// Overwrites and drops the rows of every registered store.
void WipeRecordCache();

// The deep check of a file: every row of every registered section is read, decrypted and
// decoded by its section, and dropped again at once; the decrypt and decode run on the decrypt
// workers, the rows of one key together; the cached rows are left alone, so it may run on any
// connection, inside a transaction too. The sections with rows that do not read, by section
// code; empty when every row reads, or when no key material is loaded (nothing can be checked
// then). DaoError passes. The record cache installs it as the storage's record check
// (RunRecordCheck, storage/SectionHooks.h) with its first store.
std::vector<UnreadableRows> CheckRecordPayloads(Database& db);

namespace detail {
// CheckRecordPayloads holding about windowBytes of rows at most before it checks them (for
// tests: many windows, one checked while the next is read).
std::vector<UnreadableRows> CheckRecordPayloadsInWindows(Database& db, std::size_t windowBytes);
} // namespace detail

} // namespace kv
