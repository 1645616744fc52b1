/*
 * Indices are handed out one at a time from a shared atomic counter, so slow items don't hold up a
 * fixed share of the work. The caller works alongside the threads it starts, and a short run stays
 * entirely on the caller.
 */
#include "platform/Parallel.h"

#include <algorithm>
#include <atomic>
#include <sched.h>
#include <thread>
#include <vector>

namespace kv {
namespace {

// Fewer items than this are not worth starting threads for.
constexpr std::size_t kParallelThreshold = 48;

} // namespace

int UsableCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void ParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body)
{
    if (threads <= 0)
        threads = UsableCpuCount();
    // One worker for every 24 items and one more, capped by threads: 48 items get at most 3.
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads),
                                                      count / (kParallelThreshold / 2) + 1);
    if (workers <= 1 || count < kParallelThreshold) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            body(i);
    };
    // Declared after next and work, which the threads use by reference: its destructor joins them
    // before those go.
    std::vector<std::jthread> pool;
    pool.reserve(workers - 1);
    for (std::size_t t = 1; t < workers; ++t)
        pool.emplace_back(work);
    work();
}

} // namespace kv
