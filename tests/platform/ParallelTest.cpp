/*
 * Checks that a parallel loop calls its body once per index, and that the CPU count follows the
 * affinity mask.
 */
#include "platform/Parallel.h"

#include "support/TestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sched.h>
#include <vector>

using namespace kv;

TEST(ParallelFor, VisitsEveryIndexOnce)
{
    for (const std::size_t count : {0u, 1u, 47u, 48u, 1000u}) {
        // The counters are atomic because several threads may run the body; with a count of 0 the
        // vector is empty and has no element to touch.
        std::vector<std::atomic<int>> visits(count);
        ParallelFor(count, 8, [&](std::size_t i) { ++visits[i]; });
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(visits[i].load(), 1) << count << " " << i;
    }
}

// The count follows the CPUs the process may run on, as `taskset` limits them, not the machine's.
TEST(UsableCpuCount, FollowsTheAffinityMask)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    // Pid 0 asks for the calling thread's own mask.
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(UsableCpuCount(), CPU_COUNT(&all));

    int limited = 0;
    {
        const kvtest::ScopedOneCpu one;
        ASSERT_TRUE(one.ok());
        limited = UsableCpuCount();
    }
    EXPECT_EQ(limited, 1);
}
