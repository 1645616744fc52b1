// Items added on many threads at once, each thread into a list of its own.
#include "records/ThreadLists.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

using namespace kv;

// Every item added on any thread comes back once; a second set of lists filled afterwards on
// the same threads gets only its own items, not the first set's lists the threads still point
// at.
TEST(ThreadLists, EveryThreadsItemsComeBackOnceAndStayWithTheirSet)
{
    constexpr int kThreads = 6;
    constexpr int kItems = 2000;
    const auto fill = [&](ThreadLists<int>& lists, int offset) {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&lists, t, offset] {
                for (int i = 0; i < kItems; ++i)
                    lists.Add(offset + t * kItems + i);
            });
    };
    ThreadLists<int> first;
    fill(first, 0);
    ThreadLists<int> second;
    fill(second, 1000000);
    second.Add(-1); // the calling thread too

    const std::vector<int> firstItems = first.Take();
    ASSERT_EQ(firstItems.size(), static_cast<std::size_t>(kThreads * kItems));
    EXPECT_EQ(std::set<int>(firstItems.begin(), firstItems.end()).size(), firstItems.size());
    EXPECT_EQ(*std::min_element(firstItems.begin(), firstItems.end()), 0);
    EXPECT_EQ(*std::max_element(firstItems.begin(), firstItems.end()), kThreads * kItems - 1);

    const std::vector<int> secondItems = second.Take();
    ASSERT_EQ(secondItems.size(), static_cast<std::size_t>(kThreads * kItems + 1));
    EXPECT_EQ(std::set<int>(secondItems.begin(), secondItems.end()).size(), secondItems.size());
    EXPECT_EQ(std::count_if(secondItems.begin(), secondItems.end(),
                            [](int item) { return item >= 0 && item < 1000000; }),
              0);
    EXPECT_TRUE(first.Take().empty());
}
