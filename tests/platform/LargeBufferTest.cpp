#include "platform/LargeBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace kv;

namespace {
constexpr std::uint64_t kSpread = 2654435761;
} // namespace

// A container on the mapped allocator keeps what it holds as it grows past the size from which
// its room comes from the system, and as it is moved and let go of.
TEST(LargeBuffer, AMappedContainerKeepsItsElementsAsItGrows)
{
    std::vector<std::uint64_t, MappedAllocator<std::uint64_t>> values;
    for (std::uint64_t i = 0; i < 200000; ++i) {
        values.push_back(i * kSpread);
        // Across the growth from the heap's room to the system's.
        if (i % 4096 == 0) {
            ASSERT_EQ(values.front(), 0u);
        }
    }
    ASSERT_GE(values.capacity() * sizeof(std::uint64_t), kMappedFrom);
    for (std::uint64_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(values[i], i * kSpread);
    auto moved = std::move(values);
    EXPECT_EQ(moved.size(), 200000u);
    moved.resize(10);
    moved.shrink_to_fit();
    EXPECT_EQ(moved.back(), 9 * kSpread);
}

// Room taken from the system is writable end to end, and belongs to one holder at a time.
TEST(LargeBuffer, MappedBytesMoveWithTheirRoom)
{
    MappedBytes room(std::size_t{3} << 20);
    ASSERT_NE(room.Data(), nullptr);
    std::memset(room.Data(), 'x', room.Size());
    MappedBytes other = std::move(room);
    EXPECT_EQ(room.Data(), nullptr);
    EXPECT_EQ(room.Size(), 0u);
    EXPECT_TRUE(
        std::all_of(other.Data(), other.Data() + other.Size(), [](char c) { return c == 'x'; }));
    MappedBytes small(100);
    small = std::move(other);
    EXPECT_EQ(small.Size(), std::size_t{3} << 20);
    EXPECT_EQ(MappedBytes().Data(), nullptr);
}
