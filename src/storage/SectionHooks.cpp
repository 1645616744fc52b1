/*
 * Keeps the callbacks that sections install in one record guarded by a mutex. Installers store
 * under the lock; the runners copy a callback out under it and call the copy after releasing it,
 * so a callback may itself install or run hooks without deadlocking on the non-recursive mutex.
 */
#include "storage/SectionHooks.h"

#include "platform/LargeBuffer.h"
#include "platform/SecretArena.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kv {
namespace {

struct Hooks {
    std::mutex lock;
    CreateDefaultBudgetNamesHook createDefaultBudgetNames;
    RecordCheckHook recordCheck;
    std::map<std::string, std::function<void()>> wipes;
};

// Built at the first call, so a registration made during another file's static initialization
// already finds it constructed.
Hooks& TheHooks()
{
    static Hooks hooks;
    return hooks;
}

} // namespace

void InstallCreateDefaultBudgetNames(CreateDefaultBudgetNamesHook hook)
{
    std::lock_guard guard(TheHooks().lock);
    TheHooks().createDefaultBudgetNames = std::move(hook);
}

int RunCreateDefaultBudgetNames(std::int32_t userId)
{
    CreateDefaultBudgetNamesHook hook;
    {
        std::lock_guard guard(TheHooks().lock);
        hook = TheHooks().createDefaultBudgetNames;
    }
    return hook ? hook(userId) : -1;
}

void InstallRecordCheck(RecordCheckHook hook)
{
    std::lock_guard guard(TheHooks().lock);
    TheHooks().recordCheck = std::move(hook);
}

std::vector<UnreadableRows> RunRecordCheck(Database& db)
{
    RecordCheckHook hook;
    {
        std::lock_guard guard(TheHooks().lock);
        hook = TheHooks().recordCheck;
    }
    return hook ? hook(db) : std::vector<UnreadableRows>();
}

void RegisterSectionCacheWipe(const char* name, std::function<void()> wipe)
{
    std::lock_guard guard(TheHooks().lock);
    TheHooks().wipes[name] = std::move(wipe);
}

void WipeSectionCaches()
{
    // Looping over a copy lets a wipe register another without disturbing the iteration; the
    // newcomer first runs at the next call.
    std::map<std::string, std::function<void()>> wipes;
    {
        std::lock_guard guard(TheHooks().lock);
        wipes = TheHooks().wipes;
    }
    for (auto& [name, wipe] : wipes)
        if (wipe)
            wipe();
    // Comes after the wipes, because room the caches still hold cannot be given back.
    GiveBackSecretRoom();
    GiveBackFreedMemory();
}

} // namespace kv
