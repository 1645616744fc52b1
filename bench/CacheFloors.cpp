#include "CacheFloors.h"

#include "BenchRegistry.h"
#include "platform/Parallel.h"
#include "records/BatchDecrypt.h"
#include "storage/Wipe.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <sys/resource.h>
#include <thread>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kvbench {

CacheFloors
MeasureCacheFloors(kv::Database& db, std::uint8_t section,
                   const std::vector<kv::ClearColumn>& columns, const kv::RecordScope& scope,
                   const std::function<void(std::int32_t key, std::string_view payload)>& decode)
{
    const kv::detail::ScopeQuery query = kv::detail::BuildScopeQuery(section, columns, scope);
    const int cipherColumn = static_cast<int>(columns.size()) + 1;
    CacheFloors floors;
    floors.Read = 1e9;
    floors.Decrypt = 1e9;
    std::vector<kv::DecryptJob> jobs;
    for (int run = 0; run < 3; ++run) {
        std::vector<kv::DecryptJob> read;
        floors.Read = std::min(floors.Read, Seconds([&] {
                                   kv::RowStream rs = db.OpenRowStream(query.Sql, query.Params);
                                   while (rs.Next()) {
                                       std::int64_t sum = 0;
                                       for (int c = 1; c < cipherColumn; ++c)
                                           sum += rs.Integer(c);
                                       read.push_back({static_cast<std::int32_t>(rs.Integer(0)),
                                                       kv::ByteString(rs.Bytes(cipherColumn)),
                                                       {}});
                                       (void)sum;
                                   }
                               }));
        jobs = std::move(read);
    }
    floors.Rows = jobs.size();
    floors.Decode = 1e9;
    for (int run = 0; run < 3; ++run) {
        floors.Decrypt = std::min(floors.Decrypt, Seconds([&] { kv::DecryptBatch(jobs); }));
        floors.Decode = std::min(floors.Decode, Seconds([&] {
                                     for (const kv::DecryptJob& job : jobs)
                                         if (!job.Plain.empty())
                                             decode(job.Key, job.Plain);
                                 }));
        floors.Decrypted = 0;
        for (kv::DecryptJob& job : jobs) {
            floors.Decrypted += job.Plain.empty() ? 0 : 1;
            kv::WipeString(job.Plain);
        }
    }
    return floors;
}

double ParallelDecryptSeconds(std::vector<kv::DecryptJob>& jobs, int threads, int runs)
{
    const auto parts = static_cast<std::size_t>(std::max(threads, 1));
    const std::size_t count = jobs.size();
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        std::atomic<bool> go{false};
        std::atomic<std::size_t> ready{0};
        std::vector<std::thread> workers;
        workers.reserve(parts);
        for (std::size_t p = 0; p < parts; ++p)
            workers.emplace_back([&, p] {
                const std::size_t begin = count * p / parts;
                const std::size_t end = count * (p + 1) / parts;
                ready.fetch_add(1);
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                kv::DecryptBatch(std::span<kv::DecryptJob>(jobs.data() + begin, end - begin));
            });
        while (ready.load() < parts)
            std::this_thread::yield();
        best = std::min(best, Seconds([&] {
                            go.store(true, std::memory_order_release);
                            for (std::thread& worker : workers)
                                worker.join();
                        }));
        for (kv::DecryptJob& job : jobs)
            kv::WipeString(job.Plain);
    }
    return best;
}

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

std::size_t HeapInUse()
{
#if defined(__GLIBC__)
    malloc_trim(0);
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
