#pragma once
// What the storage core calls in the sections without depending on them. Each section library
// installs its entries once at start-up (the budget's InitBudgetRecords does); until then the
// storage side finds them empty and does without.
//
// - CreateDefaultBudgetNames: the conversion of older files calls it for the logged-in user;
//   it replaces that user's budget-names row by the default list.
// - Cache wipes: what keeps decrypted records (or other unlocked state) in memory registers a
//   wipe here; the record cache (records/RecordRegistry.h) registers one for every section's
//   store. CloseDatabase, the lock and the idle time-out call WipeSectionCaches, so that no
//   decrypted record outlives the open, unlocked database; the room the wiped records held
//   goes back to the system with them.
// - Record check: the deep check of an opening, which decrypts and decodes every row of every
//   section the way the section itself reads it; the record cache installs it with its first
//   store. Without it nothing is checked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// Returns 0, or the engine's error number when the row could not be written.
using CreateDefaultBudgetNamesHook = std::function<int(std::int32_t userId)>;

void InstallCreateDefaultBudgetNames(CreateDefaultBudgetNamesHook hook);
// Runs the installed hook; -1 when none is installed.
int RunCreateDefaultBudgetNames(std::int32_t userId);

class Database;

// The rows of one section whose payload does not decrypt or decode.
struct UnreadableRows {
    std::uint8_t Section = 0; // fSec
    std::size_t Count = 0;
    friend bool operator==(const UnreadableRows&, const UnreadableRows&) = default;
};
// The sections with unreadable rows, in the order of their codes; empty when every row reads.
// Reads only; DaoError passes.
using RecordCheckHook = std::function<std::vector<UnreadableRows>(Database& db)>;

void InstallRecordCheck(RecordCheckHook hook);
// Runs the installed check on db with the key material loaded now; empty when none is
// installed.
std::vector<UnreadableRows> RunRecordCheck(Database& db);

// Registers a wipe under a name; a second registration under the same name replaces the first.
void RegisterSectionCacheWipe(const char* name, std::function<void()> wipe);
// Runs every registered wipe, then gives what the wiped records held back to the system: the
// search texts' room (platform/SecretArena.h) and the heap's freed pages. A program locked after
// a few searches kept hundreds of megabytes it held for nothing until the next.
void WipeSectionCaches();

} // namespace kv
