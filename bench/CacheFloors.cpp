/*
 * Measures the least time a cache fill could take and prints how a real fill compares with it. The
 * rows are read through the scope query, their ciphertexts are kept as decrypt jobs, and the same
 * jobs are then decrypted on one thread and on several at once. The resulting floors go to the
 * print functions, which set a measured time against the larger of the read and the parallel
 * decrypt. Each timed decrypt fills the jobs' plaintexts, which are wiped before the next one
 * starts. The remaining helpers sample the process's processor time, page faults and heap.
 */
#include "CacheFloors.h"

#include "BenchRegistry.h"
#include "platform/Parallel.h"
#include "records/BatchDecrypt.h"
#include "records/FillPipeline.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <span>
#include <sys/resource.h>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kvbench {

// Read, one-core decrypt and decode each keep the fastest of three runs, so a disturbed run does
// not raise the floor. The first decryptedTexts entries of texts must be the encrypted ones,
// because the position alone decides whether a text becomes a decrypt job or is just copied.
CacheFloors
MeasureCacheFloors(kv::Database& db, std::uint8_t section,
                   const std::vector<kv::ClearColumn>& columns, const std::vector<QString>& texts,
                   std::size_t decryptedTexts, const kv::RecordScope& scope,
                   const std::function<void(std::int32_t key, std::string_view payload)>& decode)
{
    const kv::detail::ScopeQuery query =
        kv::detail::BuildScopeQuery(section, columns, scope, texts);
    // Result columns are the key at 0, the integer columns from 1, then the payload, then the
    // texts. With three integer columns the payload is column 4 and the first text column 5.
    const int cipherColumn = static_cast<int>(columns.size()) + 1;
    const int firstText = cipherColumn + 1;
    CacheFloors floors;
    floors.Cores = Cores();
    floors.Read = 1e9;
    // The payloads, then the owned texts the fill decrypts beside them.
    std::vector<kv::DecryptJob> payloads, owned;
    for (int run = 0; run < 3; ++run) {
        std::vector<kv::DecryptJob> read, readTexts;
        std::vector<kv::ByteString> clearTexts;
        floors.Read = std::min(
            floors.Read, Seconds([&] {
                kv::RowStream rs = db.OpenRowStream(query.Sql, query.Params);
                while (rs.Next()) {
                    std::int64_t sum = 0;
                    for (int c = 1; c < cipherColumn; ++c)
                        sum += rs.Integer(c);
                    const auto key = static_cast<std::int32_t>(rs.Integer(0));
                    read.push_back({key, kv::ByteString(rs.Bytes(cipherColumn)), {}});
                    for (std::size_t t = 0; t < texts.size(); ++t) {
                        const int column = firstText + static_cast<int>(t);
                        // A null text yields no job, so the count of owned texts can be lower than
                        // rows times decryptedTexts.
                        if (rs.IsNull(column))
                            continue;
                        if (t < decryptedTexts)
                            readTexts.push_back({key, kv::ByteString(rs.Bytes(column)), {}});
                        else
                            clearTexts.emplace_back(rs.Bytes(column));
                    }
                    (void)sum;
                }
            }));
        // Each run reads the rows afresh, and the jobs of the last run are the ones the decrypt
        // timings use.
        payloads = std::move(read);
        owned = std::move(readTexts);
    }
    floors.Rows = payloads.size();
    floors.Texts = owned.size();
    floors.Decrypt = floors.PayloadDecrypt = floors.Decode = 1e9;
    for (int run = 0; run < 3; ++run) {
        double payloadSeconds = 0, textSeconds = 0;
        payloadSeconds = Seconds([&] { kv::DecryptBatch(payloads); });
        textSeconds = Seconds([&] { kv::DecryptBatch(owned); });
        floors.PayloadDecrypt = std::min(floors.PayloadDecrypt, payloadSeconds);
        // The minimum is taken over the sum of one run, not over the two parts separately. It
        // therefore cannot fall below PayloadDecrypt, and the difference PrintFloors shows for the
        // texts is never negative.
        floors.Decrypt = std::min(floors.Decrypt, payloadSeconds + textSeconds);
        floors.Decode = std::min(floors.Decode, Seconds([&] {
                                     for (const kv::DecryptJob& job : payloads)
                                         if (!job.Plain.empty())
                                             decode(job.Key, job.Plain);
                                 }));
        // Restarted in each run, so the rows are not counted three times. A job whose plaintext is
        // empty counts as not decrypted and is not passed to decode either.
        floors.Decrypted = 0;
        for (kv::DecryptJob& job : payloads) {
            floors.Decrypted += job.Plain.empty() ? 0 : 1;
            kv::WipeString(job.Plain);
        }
        for (kv::DecryptJob& job : owned)
            kv::WipeString(job.Plain);
    }
    // Has to run before the payloads are moved into the joint list below.
    const ParallelTimes payloadTimes = ParallelDecryptTimes(payloads, floors.Cores);
    floors.PayloadParallel = payloadTimes.Best;
    floors.PayloadSpread = payloadTimes;
    std::vector<kv::DecryptJob> every = std::move(payloads);
    every.insert(every.end(), std::make_move_iterator(owned.begin()),
                 std::make_move_iterator(owned.end()));
    // Without owned texts the joint list equals the payloads, so their times are reused instead of
    // measured again.
    floors.Spread = owned.empty() ? payloadTimes : ParallelDecryptTimes(every, floors.Cores);
    floors.Parallel = floors.Spread.Best;
    return floors;
}

void PrintFloors(const CacheFloors& floors, const char* what)
{
    std::printf("  R  plain read of %-28s %9.2f ms  (every column the cache reads)\n", what,
                floors.Read * 1e3);
    std::printf("  D  their decrypt on one core                %9.2f ms  (D / %d cores %.2f ms",
                floors.Decrypt * 1e3, floors.Cores, floors.Decrypt / floors.Cores * 1e3);
    if (floors.Texts > 0)
        std::printf("; of D the payloads %.2f ms, %zu owned texts %.2f ms",
                    floors.PayloadDecrypt * 1e3, floors.Texts,
                    (floors.Decrypt - floors.PayloadDecrypt) * 1e3);
    std::printf(")\n");
    PrintParallel(floors.Spread, floors.Decrypt, floors.Cores);
    if (floors.Texts > 0)
        std::printf("     P of the payloads alone                  %9.2f ms  (median %.2f, worst "
                    "%.2f ms; best %.2f x their D / cores)\n",
                    floors.PayloadSpread.Best * 1e3, floors.PayloadSpread.Median * 1e3,
                    floors.PayloadSpread.Worst * 1e3,
                    floors.PayloadDecrypt > 0
                        ? floors.PayloadSpread.Best / (floors.PayloadDecrypt / floors.Cores)
                        : 0.0);
    std::printf("     floor max(R, P)                          %9.2f ms\n", floors.Bound() * 1e3);
}

void PrintParallel(const ParallelTimes& p, double decrypt, int cores)
{
    // The last figure compares the best run with perfect scaling: a D of 80 ms on 8 cores gives 10
    // ms, so a best run of 12 ms prints as 1.20.
    std::printf("  P  the same decrypt on %d threads at once   %9.2f ms  (best of %d warm runs; "
                "median %.2f, worst %.2f ms; best %.2f x D / cores)\n",
                cores, p.Best * 1e3, p.Runs, p.Median * 1e3, p.Worst * 1e3,
                decrypt > 0 ? p.Best / (decrypt / cores) : 0.0);
}

// Gives the ratio against P's best, median and worst run. For 30 ms with R at 10 ms and P at 20,
// 25 and 40 ms it reads 1.50, 1.20 and 0.75. Only the ratio to the best run decides whether the
// note about beating the floor is added.
std::string FloorRatioText(double seconds, double read, const ParallelTimes& p)
{
    const auto ratio = [&](double parallel) {
        const double floor = std::max(read, parallel);
        return floor > 0 ? seconds / floor : 0.0;
    };
    const char* beaten = "";
    if (ratio(p.Best) < 1.0)
        beaten = read >= p.Best ? "; under 1.0: faster than R, the plain read of the rows"
                                : "; under 1.0: faster than P, the rows' decrypt on every core";
    char text[240];
    std::snprintf(text, sizeof text, "%.2f (%.2f with P's median, %.2f with its worst)%s",
                  ratio(p.Best), ratio(p.Median), ratio(p.Worst), beaten);
    return text;
}

const char* Verdict(double ratio, double target)
{
    return ratio <= target ? "met" : "NOT MET";
}

void PrintFloorVerdict(const char* oursDid, const char* floorDid, double ours, double read,
                       const ParallelTimes& p, double target)
{
    // The same floor as the first figure of FloorRatioText, so the verdict and the printed ratio
    // agree. When both parts are zero the ratio is 0 instead of a division by zero.
    const double floor = std::max(read, p.Best);
    const double ratio = floor > 0 ? ours / floor : 0.0;
    std::printf("  compared: %s | against: %s\n", oursDid, floorDid);
    std::printf("  ratio %s  (%.2f ms / %.2f ms; P best %.2f, median %.2f, worst %.2f ms; "
                "target <= %.2f: %s)\n",
                FloorRatioText(ours, read, p).c_str(), ours * 1e3, floor * 1e3, p.Best * 1e3,
                p.Median * 1e3, p.Worst * 1e3, target, Verdict(ratio, target));
}

// Times the decrypt of all jobs on a fixed set of threads that live through every run, so starting
// threads is not part of the times. The warm-up runs do the same work but are not recorded. The
// jobs return with their plaintexts wiped and can be used again.
ParallelTimes ParallelDecryptTimes(std::vector<kv::DecryptJob>& jobs, int threads, int runs,
                                   int warmups)
{
    runs = std::max(runs, 10);
    const auto parts = static_cast<std::size_t>(std::max(threads, 1));
    const std::size_t count = jobs.size();
    // The rows go in batches of the fill's size, each taken by whichever thread is free: a
    // thread held up by something else on its core leaves its share to the others, as the
    // fill's workers do, rather than keeping the run waiting for a fixed part.
    constexpr std::size_t kBatch = kv::detail::kFillBatchRows;
    // Each run is a generation: the main thread raises it to let the workers go, and each
    // worker counts itself done when no batch is left. A generation of -1 ends them. Every
    // thread sleeps while it waits, the main thread too: a waiter that spins takes a core from
    // the decrypt it waits for.
    std::mutex lock;
    std::condition_variable wake, finished;
    long generation = 0;
    std::size_t done = 0;
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    workers.reserve(parts);
    for (std::size_t p = 0; p < parts; ++p)
        workers.emplace_back([&] {
            long seen = 0;
            for (;;) {
                {
                    std::unique_lock guard(lock);
                    // A worker that reaches this late still sees the raised generation and does
                    // not miss the run. It cannot skip one either, since the next generation waits
                    // until every worker has counted itself done.
                    wake.wait(guard, [&] { return generation != seen; });
                    if (generation < 0)
                        return;
                    seen = generation;
                }
                for (;;) {
                    // Relaxed order is enough, as the counter only has to hand out distinct
                    // ranges; the mutex orders the data between runs. With batches of 100 and 250
                    // jobs the takers get 0, 100 and 200, the last one cut to 50, and a begin of
                    // 300 ends the loop.
                    const std::size_t begin = next.fetch_add(kBatch, std::memory_order_relaxed);
                    if (begin >= count)
                        break;
                    const std::size_t end = std::min(begin + kBatch, count);
                    kv::DecryptBatch(std::span<kv::DecryptJob>(jobs.data() + begin, end - begin));
                }
                std::lock_guard guard(lock);
                if (++done == parts)
                    finished.notify_one();
            }
        });
    std::vector<double> timed;
    for (int run = 0; run < warmups + runs; ++run) {
        // No worker touches the counter here: each has left its batch loop or not yet seen a new
        // generation. The reset must come before the generation is raised, or workers would find
        // no batches left.
        next.store(0);
        const double seconds = Seconds([&] {
            // The lock is held until the wait releases it, so no worker can add to done before it
            // is reset. The time includes waking the threads and waiting for the last one.
            std::unique_lock guard(lock);
            done = 0;
            ++generation;
            wake.notify_all();
            finished.wait(guard, [&] { return done == parts; });
        });
        if (run >= warmups)
            timed.push_back(seconds);
        // Done outside the timing, and it leaves the next run the same empty plaintexts to fill.
        for (kv::DecryptJob& job : jobs)
            kv::WipeString(job.Plain);
    }
    {
        std::lock_guard guard(lock);
        generation = -1;
    }
    // The workers use this function's locals by reference, so they must be woken and joined before
    // it returns.
    wake.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    std::sort(timed.begin(), timed.end());
    ParallelTimes times;
    times.Best = timed.front();
    times.Median = Median(timed);
    times.Worst = timed.back();
    times.Runs = static_cast<int>(timed.size());
    return times;
}

// Adds user and system time over all threads of the process, so it can exceed the elapsed time:
// four threads busy for 10 ms count as about 40 ms.
double CpuSeconds(const std::function<void()>& f)
{
    const auto now = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) {
            return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
        };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    };
    const double before = now();
    f();
    return now() - before;
}

void HandBackFreedHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// The count runs from the start of the process, so the faults of one step are the difference of
// two calls.
long MinorPageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Returns free heap memory to the system first, then reads the bytes still allocated. Without
// glibc the result is 0, which means not measured.
std::size_t HeapInUse()
{
#if defined(__GLIBC__)
    HandBackFreedHeap();
    return mallinfo2().uordblks;
#else
    return 0;
#endif
}

int Cores()
{
    return kv::UsableCpuCount();
}

} // namespace kvbench
