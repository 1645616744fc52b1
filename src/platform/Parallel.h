#pragma once
// How much work the program may spread over threads, and the one helper that spreads it. The
// CPUs counted are those the process may run on (its affinity mask, as `taskset` or a container
// limits it), not every CPU of the machine: starting more busy threads than that only makes
// them wait for each other.
#include <cstddef>
#include <functional>

namespace kv {

// The CPUs this process may run on; at least 1.
int UsableCpuCount();

// Runs body(i) for every i below count, on up to `threads` threads when there are many (0: one
// per usable CPU). Returns when all are done.
void ParallelFor(std::size_t count, int threads, const std::function<void(std::size_t)>& body);

} // namespace kv
