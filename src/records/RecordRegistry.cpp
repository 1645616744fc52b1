#include "records/RecordRegistry.h"

#include "storage/FieldCodec.h"
#include "storage/SectionHooks.h"

#include <QtGlobal>
#include <algorithm>
#include <mutex>

namespace kv {

namespace detail {
namespace {

struct Registry {
    std::mutex lock;
    std::vector<std::unique_ptr<RecordStoreBase>> stores;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

RecordStoreBase& AddRecordStore(std::unique_ptr<RecordStoreBase> store)
{
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    for (const auto& known : registry.stores)
        if (known->Section() == store->Section())
            qFatal("record cache: a second store for section %d", store->Section());
    if (registry.stores.empty()) {
        RegisterSectionCacheWipe("record cache", &WipeRecordCache);
        InstallRecordCheck(&CheckRecordPayloads);
    }
    registry.stores.push_back(std::move(store));
    return *registry.stores.back();
}

} // namespace detail

void WipeRecordCache()
{
    detail::Registry& registry = detail::TheRegistry();
    std::lock_guard guard(registry.lock);
    for (const auto& store : registry.stores)
        store->Wipe();
}

std::vector<UnreadableRows> CheckRecordPayloads(Database& db)
{
    std::vector<UnreadableRows> found;
    if (!MasterKeyLoaded())
        return found;
    std::vector<const detail::RecordStoreBase*> stores;
    {
        detail::Registry& registry = detail::TheRegistry();
        std::lock_guard guard(registry.lock);
        for (const auto& store : registry.stores)
            stores.push_back(store.get());
    }
    std::sort(stores.begin(), stores.end(),
              [](const auto* a, const auto* b) { return a->Section() < b->Section(); });
    for (const detail::RecordStoreBase* store : stores)
        if (const std::size_t count = store->CountUnreadable(db))
            found.push_back({store->Section(), count});
    return found;
}

} // namespace kv
