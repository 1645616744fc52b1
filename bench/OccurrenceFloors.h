#pragma once
// What the calendar benches share: a file's endless daily series, and the floors of the
// occurrence query over a window's rows, measured as every list's floors are.
#include "CacheFloors.h"
#include "calendar/records/OccurrenceQuery.h"
#include "platform/Dao.h"

#include <QDate>
#include <cstddef>
#include <cstdint>
#include <random>

namespace kvbench {

struct OccurrenceFloors {
    double Read = 0;      // R: the query's plain read of the scope's rows, seconds
    double Decrypt = 0;   // D: their decrypt on one core through the cache's batched decrypt
    double Parallel = 0;  // P: the same decrypt on every core the process may use, at once
    ParallelTimes Spread; // P's runs (ParallelDecryptTimes)
    int Cores = 1;        // the threads P ran on
    std::size_t Rows = 0; // rows the read returned

    // The floor a first load is judged against: max(R, P).
    double Bound() const { return Read > Parallel ? Read : Parallel; }
};

// Minutes since the calendar's base date at `minute` past midnight of `day`, as appointments
// store their times.
std::int32_t MinutesOf(const QDate& day, int minute);

// Best of `runs` runs of R and of D over the rows of the scope, and P as ParallelDecryptTimes
// gives it.
OccurrenceFloors MeasureOccurrenceFloors(kv::Database& db, const kv::OccurrenceScope& scope,
                                         int runs);

// Stores `count` endless daily series, each begun on a day of 2014-2015 at a five-minute step and
// repeating every 10 to 40 days, inside the caller's transaction.
void StoreDailySeries(kv::Database& db, std::mt19937& random, long count);

} // namespace kvbench
