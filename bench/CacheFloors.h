#pragma once
// The floors the record cache's first fill is judged against, measured on the same rows in the
// same run: R, the plain read of the rows (the cache's own statement, every column it reads,
// stepped, the ciphertexts and texts copied out); D, their decrypt on one core (the cache's
// decrypt step over the same payloads and owned texts); and P, the same decrypt on every core the
// process may use at once, as warm as the fill it judges: on threads that persist from run to
// run, after runs that bring the cores up to speed. A ratio's floor is max(R, P): D / cores,
// printed beside it, takes every core to decrypt as fast beside the others as alone, which a
// shared or throttled machine does not give. And the memory the cache holds per row.
#include "platform/Dao.h"
#include "records/RecordStore.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kvbench {

// The wall times of the parallel decrypt's timed runs, seconds: the best is P; the median and the
// worst tell how steady the machine was while it ran.
struct ParallelTimes {
    double Best = 0;
    double Median = 0;
    double Worst = 0;
    int Runs = 0;
};

struct CacheFloors {
    double Read = 0;             // R, seconds
    double Decrypt = 0;          // D, seconds on one core: the payloads and the owned texts
    double PayloadDecrypt = 0;   // of D, the payloads alone
    double Parallel = 0;         // P, seconds: D's values decrypted on Cores threads at once
    double PayloadParallel = 0;  // P of the payloads alone
    ParallelTimes Spread;        // P's runs
    ParallelTimes PayloadSpread; // the runs of P of the payloads alone
    int Cores = 1;               // the CPUs the process may use
    double Decode = 0;           // the section's decode of the decrypted payloads, on one core
    std::size_t Rows = 0;        // rows of the scope
    std::size_t Decrypted = 0;   // of them, payloads that decrypted
    std::size_t Texts = 0;       // owned texts decrypted beside the payloads

    // The floor every first fill is judged against: max(R, P).
    double Bound() const { return std::max(Read, Parallel); }
    // The same for work that needs the payloads alone.
    double PayloadBound() const { return std::max(Read, PayloadParallel); }
};

// Best of three runs of R, of D, of P and of the decode (as the first fill decodes) over the rows
// of a section's store's scope, R reading every column the store's fill reads and D decrypting the
// owned texts it decrypts beside the payloads.
template <class Record>
CacheFloors MeasureCacheFloors(kv::Database& db, const kv::RecordStore<Record>& store,
                               const kv::RecordScope& scope)
{
    const auto& spec = store.Spec();
    return MeasureCacheFloors(
        db, spec.Section, spec.Columns, spec.TextColumns, spec.DecryptedTexts, scope,
        [&spec](std::int32_t key, std::string_view payload) {
            // What the first fill decodes: what the lists show, where the
            // section decodes no more for them.
            auto record = spec.DecodeListed ? spec.DecodeListed(key, kv::ClearValues{}, payload)
                          : spec.Decode     ? spec.Decode(key, kv::ClearValues{}, payload)
                                            : spec.DecodeRow(key, kv::ClearValues{}, payload,
                                                             kv::RowTexts(spec.TextColumns.size()));
            if (record && spec.Wipe)
                spec.Wipe(*record);
        });
}
CacheFloors
MeasureCacheFloors(kv::Database& db, std::uint8_t section,
                   const std::vector<kv::ClearColumn>& columns, const std::vector<QString>& texts,
                   std::size_t decryptedTexts, const kv::RecordScope& scope,
                   const std::function<void(std::int32_t key, std::string_view payload)>& decode);

// Prints R, D with D / cores beside it, and P, each on a line of its own; what names the rows
// ("the month's rows").
void PrintFloors(const CacheFloors& floors, const char* what);

// Prints P with its runs' spread and its ratio to D / cores, on a line of its own.
void PrintParallel(const ParallelTimes& p, double decrypt, int cores);

// A ratio against max(R, P) with P's spread beside it: "1.12 (0.95 with P's median, 0.60 with
// its worst)". P is the best of its warm runs, and how far its median and worst lie from it tells
// how steady the machine was. P's threads sleep while they wait and share the rows out in the
// fill's batches, so its best lies within a few percent of D / cores on a quiet machine: a ratio
// below 1.0 is a result, and the text says which floor it beat (the plain read, or the decrypt
// on every core).
std::string FloorRatioText(double seconds, double read, const ParallelTimes& p);
// Whether a ratio meets its target, in words.
const char* Verdict(double ratio, double target);
// The closing lines of a benchmark whose headline is judged against max(R, P): what both sides
// did, then the ratio with P's spread beside it and its verdict.
void PrintFloorVerdict(const char* oursDid, const char* floorDid, double ours, double read,
                       const ParallelTimes& p, double target);

// The wall time of DecryptBatch over jobs on threads threads, each taking the next batch of the
// fill's size while any is left: the most a fill that decrypts the same values on that many
// threads could reach on this machine, where D / cores assumes that every core decrypts as fast
// alone as beside the others. The threads are made once and sleep between runs, as the cache's
// workers do, and the caller sleeps while they decrypt; the
// warmups untimed runs first bring the cores to the speed a fill meets, since the cores of a
// machine at rest take several runs to get there. Then runs timed runs (at least 10), each
// from the moment the waiting threads are let go to the last one done; every Plain is wiped
// after each run.
ParallelTimes ParallelDecryptTimes(std::vector<kv::DecryptJob>& jobs, int threads, int runs = 10,
                                   int warmups = 6);

// The processor time of the whole process (every thread, user and system) while f runs, in
// seconds: beside the wall time it tells work from waiting for a core on a loaded machine.
double CpuSeconds(const std::function<void()>& f);

// Bytes of heap in use now; 0 where the C library does not tell. Hands the freed heap back to
// the system first (HandBackFreedHeap).
std::size_t HeapInUse();

// Hands the heap's freed pages back to the system, so that what is allocated next starts on
// fresh pages, as in a program just started: a first fill of many rows then pays for the
// kernel's page faults the way the user's first show does, and not only a reuse of memory the
// run before let go of.
void HandBackFreedHeap();

// The minor page faults of the whole process so far: the fresh pages the kernel handed over.
long MinorPageFaults();

// The CPUs the process may use, as the cache's first fill counts them.
int Cores();

} // namespace kvbench
