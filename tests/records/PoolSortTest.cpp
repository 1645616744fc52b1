// The sort that runs on the decrypt workers' pool.
#include "records/PoolSort.h"

#include <gtest/gtest.h>
#include <map>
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
