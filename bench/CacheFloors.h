#pragma once
// The floors the record cache's first fill is judged against, measured on the same rows in the
// same run: R, the plain read of the rows (the cache's own statement, stepped, the ciphertexts
// copied out), and D, their decrypt on one core (the cache's decrypt step over the same
// ciphertexts); and the memory the cache holds per row.
#include "platform/Dao.h"
#include "records/RecordCache.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvbench {

struct CacheFloors {
    double Read = 0;           // R, seconds
    double Decrypt = 0;        // D, seconds on one core
    std::size_t Rows = 0;      // rows of the scope
    std::size_t Decrypted = 0; // of them, payloads that decrypted
};

// Best of three runs of R and of D over the rows of a section's scope.
CacheFloors MeasureCacheFloors(kv::Database& db, std::uint8_t section,
                               const std::vector<kv::ClearColumn>& columns,
                               const kv::RecordScope& scope);

// Bytes of heap in use now; 0 where the C library does not tell.
std::size_t HeapInUse();

// The CPUs the process may use, as the cache's first fill counts them.
int Cores();

} // namespace kvbench
