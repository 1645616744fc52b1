// The sort that runs on the decrypt workers' pool.
#include "records/PoolSort.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace kv;

namespace {

// A value with many repeats and a label that must travel with it: a sort that merged parts
// wrongly, lost an item to a move, or left a part unsorted shows in one or the other.
struct Tagged {
    int Value = 0;
    std::string Label; // long enough to live outside the string, so a lost move leaves it empty
};

std::vector<Tagged> Items(std::size_t count)
{
    std::vector<Tagged> items(count);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u; // a fixed sequence, the same on every run
        items[i].Value = static_cast<int>((state >> 8) % 997);
        items[i].Label = "item number " + std::to_string(i) + " of the list";
    }
    return items;
}

} // namespace

// Sizes below the pool's threshold, at it, and of two, three, five and many parts (odd part
// counts leave a part without a partner in a merge round): every item comes back once, with
// its own label, in order.
TEST(SortOnDecryptPool, EverySizeComesBackWholeAndInOrder)
{
    const std::size_t sizes[] = {0, 1, 2, 4095, 4096, 4097, 6200, 10300, 12289, 100003};
    for (const std::size_t size : sizes) {
        std::vector<Tagged> items = Items(size);
        std::map<std::string, int> before;
        for (const Tagged& item : items)
            before[item.Label] = item.Value;

        SortOnDecryptPool(items,
                          [](const Tagged& a, const Tagged& b) { return a.Value < b.Value; });

        ASSERT_EQ(items.size(), size);
        std::map<std::string, int> after;
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0) {
                ASSERT_LE(items[i - 1].Value, items[i].Value) << "at " << i << " of " << size;
            }
            after[items[i].Label] = items[i].Value;
        }
        EXPECT_EQ(after, before) << size;
    }
}

// A hand-made order: descending, with ties broken by the second member.
TEST(SortOnDecryptPool, FollowsTheCallersOrder)
{
    std::vector<std::pair<int, int>> items;
    for (int i = 0; i < 20000; ++i)
        items.emplace_back(i % 4, 20000 - i);
    SortOnDecryptPool(items, [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    ASSERT_EQ(items.size(), 20000u);
    // 3 first: i = 3, 7, ..., 19999 give seconds 19997 down to 1, so the smallest is 1.
    EXPECT_EQ(items.front(), std::make_pair(3, 1));
    EXPECT_EQ(items[4999], std::make_pair(3, 19997));
    EXPECT_EQ(items[5000], std::make_pair(2, 2));
    EXPECT_EQ(items.back(), std::make_pair(0, 20000));
}

// Short cases, most of them sorted on the pool (too few items to a run): every item comes back
// once, in order, whatever shape the runs have.
TEST(SortShuffledRuns, PutsShuffledRunsInOrderAndSortsAnythingElse)
{
    struct Case {
        const char* Name;
        std::vector<int> Items;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one item", {7}},
        {"one run", {1, 2, 3, 5, 8}},
        {"shuffled runs", {20, 21, 22, 1, 2, 3, 10, 11, 30, 4, 5}},
        {"runs with ties inside and at their ends", {5, 5, 6, 1, 5, 5, 9, 9, 6, 7}},
        {"a run within another's span", {1, 5, 9, 3, 4, 10}},
        {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"runs overlapping by one", {1, 2, 3, 3, 4, 0, 2}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, std::string>> items;
        std::multiset<std::pair<int, std::string>> before;
        for (std::size_t i = 0; i < c.Items.size(); ++i) {
            items.emplace_back(c.Items[i], "item number " + std::to_string(i) + " of the case");
            before.insert(items.back());
        }
        SortShuffledRuns(items, [](const auto& a, const auto& b) { return a.first < b.first; });
        ASSERT_EQ(items.size(), c.Items.size()) << c.Name;
        for (std::size_t i = 1; i < items.size(); ++i)
            EXPECT_LE(items[i - 1].first, items[i].first) << c.Name << " at " << i;
        const std::multiset<std::pair<int, std::string>> after(items.begin(), items.end());
        EXPECT_EQ(after, before) << c.Name;
    }
}

// The shape of a read handed back batch by batch: 16 keys in a row per batch, batches finished a
// little out of their order, some keys missing; and the same with one key out of place.
TEST(SortShuffledRuns, BatchesOfAReadComeBackInTheOrderOfTheirKeys)
{
    std::vector<int> keys;
    std::vector<std::vector<int>> batches;
    for (int batch = 0; batch < 700; ++batch) {
        batches.emplace_back();
        for (int row = 0; row < 16; ++row)
            if ((batch * 16 + row) % 11 != 3)
                batches.back().push_back(batch * 16 + row);
    }
    for (std::size_t b = 0; b < batches.size(); b += 4) {
        // Every four batches finish as 2, 0, 3, 1.
        for (const std::size_t at : {2u, 0u, 3u, 1u})
            if (b + at < batches.size())
                keys.insert(keys.end(), batches[b + at].begin(), batches[b + at].end());
    }
    std::vector<int> expected;
    for (const std::vector<int>& batch : batches)
        expected.insert(expected.end(), batch.begin(), batch.end());

    std::vector<int> items = keys;
    SortShuffledRuns(items, std::less<int>());
    EXPECT_EQ(items, expected);

    std::vector<int> moved = keys;
    std::swap(moved[100], moved[5000]);
    SortShuffledRuns(moved, std::less<int>());
    EXPECT_EQ(moved, expected);
}

// Long runs that interleave item by item, and runs that share equal items: merged as a sort
// would order them.
TEST(SortShuffledRuns, MergesRunsThatInterleaveOrShareItems)
{
    std::vector<int> interleaved;
    for (int i = 0; i < 400; i += 2)
        interleaved.push_back(i);
    for (int i = 1; i < 400; i += 2)
        interleaved.push_back(i);
    std::vector<int> expected(400);
    for (int i = 0; i < 400; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    SortShuffledRuns(interleaved, std::less<int>());
    EXPECT_EQ(interleaved, expected);

    // Three runs of twenty: 0 to 9 twice each, 5 to 14 twice each, and 7 twenty times.
    std::vector<int> shared;
    for (int i = 0; i < 20; ++i)
        shared.push_back(i / 2);
    for (int i = 0; i < 20; ++i)
        shared.push_back(5 + i / 2);
    shared.insert(shared.end(), 20, 7);
    std::vector<int> sorted = shared;
    std::sort(sorted.begin(), sorted.end());
    SortShuffledRuns(shared, std::less<int>());
    EXPECT_EQ(shared, sorted);
}
