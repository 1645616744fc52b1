#pragma once
// The state of the import module, one import at a time. It keeps its values after an import
// until the next one overwrites them.
#include "exchange/PalmCategories.h"

#include <cstdint>

namespace kv {

struct ExchangeStateValues {
    // RecordId of the Palm record being stored.
    std::int32_t CurrentPalmRecordId = 0;
    // The categories of the last Palm file: PalmCategoryMap, PalmCategoryIds, and the
    // section's catalogue with the categories the import added (names and ids in pairs).
    PalmCategoryMapping PalmCategories;
};

ExchangeStateValues& ExchangeState();

} // namespace kv
