#include "platform/SecretArena.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace kv;

namespace {

constexpr std::size_t kMapping = std::size_t{4} << 20;

bool Zeros(const char* data, std::size_t size)
{
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

} // namespace

// Pieces come zero-filled, aligned and apart from each other; each is overwritten when given
// back, while its mapping lives on for the others; a large one has a mapping of its own; the
// mappings go back to the system with their last pieces, but for the one the thread fills.
TEST(SecretArena, PiecesAreOverwrittenWhenGivenBackAndTheirMappingsGoWithTheLast)
{
    const std::size_t before = SecretArenaMappedBytes();
    std::mt19937 random(20261226);
    std::vector<SecretPiece> pieces;
    for (int i = 0; i < 2000; ++i)
        pieces.emplace_back(random() % 3000);
    pieces.emplace_back(std::size_t{3} << 20);
    std::vector<std::pair<const char*, std::size_t>> spans;
    for (SecretPiece& piece : pieces) {
        ASSERT_TRUE(Zeros(piece.Data(), piece.Size()));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece.Data()) % 16, 0u);
        std::memset(piece.Data(), 'S', piece.Size());
        spans.emplace_back(piece.Data(), piece.Size());
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        EXPECT_LE(spans[i - 1].first + spans[i - 1].second, spans[i].first);
    EXPECT_GT(SecretArenaMappedBytes(), before + (std::size_t{3} << 20));

    // Every second piece given back; its neighbours keep the mapping, and its bytes are zeros.
    std::vector<std::pair<const char*, std::size_t>> given;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        given.emplace_back(pieces[i].Data(), pieces[i].Size());
        pieces[i].Release();
        EXPECT_TRUE(pieces[i].Empty());
    }
    for (const auto& [data, size] : given)
        EXPECT_TRUE(Zeros(data, size));
    for (std::size_t i = 1; i < pieces.size(); i += 2)
        EXPECT_TRUE(std::all_of(pieces[i].Data(), pieces[i].Data() + pieces[i].Size(),
                                [](char c) { return c == 'S'; }));

    // A moved piece is its new holder's alone.
    SecretPiece moved = std::move(pieces[1]);
    EXPECT_TRUE(pieces[1].Empty());
    EXPECT_EQ(moved.View(), std::string(moved.Size(), 'S'));
    moved.Release();
    pieces.clear();
    // But for the mapping this thread fills, which it fills again from its start.
    EXPECT_LE(SecretArenaMappedBytes(), before + kMapping);
    const SecretPiece again(100);
    EXPECT_TRUE(Zeros(again.View().data(), again.Size()));
    EXPECT_LE(SecretArenaMappedBytes(), before + kMapping);
}

// Several threads take and give back pieces at once, each given back on another thread than the
// one that took it; the mappings of threads that ended go with their last pieces.
TEST(SecretArena, ThreadsTakeAndGiveBackPiecesAtOnce)
{
    const std::size_t before = SecretArenaMappedBytes();
    constexpr int kThreads = 4;
    std::vector<std::vector<SecretPiece>> taken(kThreads);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&taken, t] {
                for (int i = 0; i < 5000; ++i) {
                    SecretPiece piece(static_cast<std::size_t>(1 + (i * 37 + t) % 700));
                    std::memset(piece.Data(), 'a' + t, piece.Size());
                    taken[static_cast<std::size_t>(t)].push_back(std::move(piece));
                }
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_LE(SecretArenaMappedBytes(), before + (kThreads + 2) * kMapping);
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&taken, t] {
                const char expected = static_cast<char>('a' + (t + 1) % kThreads);
                for (SecretPiece& piece : taken[static_cast<std::size_t>((t + 1) % kThreads)]) {
                    EXPECT_EQ(piece.View(), std::string(piece.Size(), expected));
                    piece.Release();
                }
            });
        for (std::thread& thread : threads)
            thread.join();
    }
    EXPECT_EQ(SecretArenaMappedBytes(), before);
}

// The give-back of the lock: the mapping each thread fills goes back to the system, at once when
// its pieces are all back, else with its last piece; a thread that lives on takes a fresh one.
TEST(SecretArena, TheRoomEveryThreadFillsGoesBackWithItsPieces)
{
    std::mutex lock;
    std::condition_variable wake;
    int step = 0; // 1: the worker's pieces taken; 2: take one more; 3: it is taken; 4: end
    std::vector<SecretPiece> pieces;
    std::thread worker([&] {
        std::unique_lock guard(lock);
        for (int i = 0; i < 100; ++i)
            pieces.emplace_back(static_cast<std::size_t>(10 + i));
        step = 1;
        wake.notify_all();
        wake.wait(guard, [&] { return step == 2; });
        pieces.emplace_back(std::size_t{64});
        std::memset(pieces.back().Data(), 'w', 64);
        step = 3;
        wake.notify_all();
        wake.wait(guard, [&] { return step == 4; });
    });
    {
        std::unique_lock guard(lock);
        wake.wait(guard, [&] { return step == 1; });
    }
    for (int i = 0; i < 100; ++i)
        pieces.emplace_back(static_cast<std::size_t>(20 + i));
    SecretPiece kept(std::size_t{50});
    for (SecretPiece& piece : pieces)
        piece.Release();
    pieces.clear();
    // Both threads keep the mapping they fill, this one for the piece still held too.
    EXPECT_GE(SecretArenaMappedBytes(), 2 * kMapping);
    GiveBackSecretRoom();
    EXPECT_EQ(SecretArenaMappedBytes(), kMapping);
    kept.Release();
    EXPECT_EQ(SecretArenaMappedBytes(), 0u);

    // The worker, still alive, takes a piece from a fresh mapping.
    {
        std::unique_lock guard(lock);
        step = 2;
        wake.notify_all();
        wake.wait(guard, [&] { return step == 3; });
    }
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces.front().View(), std::string(64, 'w'));
    EXPECT_EQ(SecretArenaMappedBytes(), kMapping);
    pieces.clear();
    GiveBackSecretRoom();
    EXPECT_EQ(SecretArenaMappedBytes(), 0u);
    {
        std::lock_guard guard(lock);
        step = 4;
    }
    wake.notify_all();
    worker.join();
}
