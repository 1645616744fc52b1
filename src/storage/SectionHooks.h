#pragma once
// What the storage core calls in the sections without depending on them. Each section library
// installs its entries once at start-up (the budget's InitBudgetRecords does); until then the
// storage side finds them empty and does without.
//
// - CreateDefaultBudgetNames: the conversion of older files calls it for the logged-in user;
//   it replaces that user's budget-names row by the default list.
// - Cache wipes: what keeps decrypted records (or other unlocked state) in memory registers a
//   wipe here; the record cache (records/RecordCache.h) registers one for every section's
//   store. CloseDatabase, the lock and the idle time-out call WipeSectionCaches, so that no
//   decrypted record outlives the open, unlocked database.
#include <cstdint>
#include <functional>

namespace kv {

// Returns 0, or the engine's error number when the row could not be written.
using CreateDefaultBudgetNamesHook = std::function<int(std::int32_t userId)>;

void InstallCreateDefaultBudgetNames(CreateDefaultBudgetNamesHook hook);
// Runs the installed hook; -1 when none is installed.
int RunCreateDefaultBudgetNames(std::int32_t userId);

// Registers a wipe under a name; a second registration under the same name replaces the first.
void RegisterSectionCacheWipe(const char* name, std::function<void()> wipe);
// Runs every registered wipe.
void WipeSectionCaches();

} // namespace kv
