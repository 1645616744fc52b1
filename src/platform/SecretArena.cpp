#include "platform/SecretArena.h"

#include "platform/LargeBuffer.h"
#include "platform/SecretMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <openssl/crypto.h>
#include <utility>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#endif

namespace kv {
namespace {

// A mapping's size and alignment: a piece finds its mapping's header by rounding its address
// down to it. A piece larger than a quarter of it gets a mapping of its own (a larger multiple).
constexpr std::size_t kChunk = std::size_t{4} << 20;
constexpr std::size_t kOwnMapping = kChunk / 4;
constexpr std::size_t kAlign = 16;

// A mapping's state: its pieces not given back, and whether the thread that fills it has moved
// on (or it is a mapping of one piece). Of the last piece given back and the move on, the one
// that finds the other done unmaps it: no piece is taken from a mapping that goes, and none
// outlives its mapping.
constexpr std::uint64_t kRetired = std::uint64_t{1} << 63;

// At the start of every mapping.
struct Chunk {
    std::size_t Mapped = 0;             // bytes of the mapping
    std::size_t Used = 0;               // handed out from its start, header included
    std::atomic<std::uint64_t> State{}; // pieces not given back, and kRetired
};

// In front of every piece.
struct PieceHeader {
    std::size_t Size = 0;
    std::size_t Unused = 0; // keeps the piece aligned
};
static_assert(sizeof(PieceHeader) == kAlign && SecretPiece::kHeader == sizeof(PieceHeader));
static_assert(offsetof(PieceHeader, Size) == 0);
constexpr std::size_t kFirstPiece = (sizeof(Chunk) + kAlign - 1) / kAlign * kAlign;

std::size_t RoundUp(std::size_t size, std::size_t to)
{
    return (size + to - 1) / to * to;
}

std::atomic<std::size_t> g_mapped{0};

// A mapping of size bytes (a multiple of kChunk) aligned to kChunk, advised large pages and
// left out of core files.
Chunk* Map(std::size_t size)
{
#if defined(__unix__)
    // Mapped with room to align, then trimmed to the aligned part.
    void* raw =
        mmap(nullptr, size + kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kChunk - 1) & ~(kChunk - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (aligned + size < start + size + kChunk)
        munmap(reinterpret_cast<void*>(aligned + size), start + kChunk - aligned);
    void* memory = reinterpret_cast<void*>(aligned);
#else
    void* memory = ::operator new(size, std::align_val_t(kChunk));
    std::memset(memory, 0, size);
#endif
    AdviseLargePages(memory, size);
    // What the pieces hold is decrypted: never in a core file.
    ExcludeFromDumps(memory, size);
    auto* chunk = new (memory) Chunk;
    chunk->Mapped = size;
    chunk->Used = kFirstPiece;
    g_mapped += size;
    return chunk;
}

void Unmap(Chunk* chunk)
{
    const std::size_t size = chunk->Mapped;
    chunk->~Chunk();
    g_mapped -= size;
#if defined(__unix__)
    munmap(chunk, size);
#else
    ::operator delete(chunk, std::align_val_t(kChunk));
#endif
}

// The thread that filled the mapping takes no more from it.
void Retire(Chunk* chunk)
{
    if (chunk->State.fetch_add(kRetired, std::memory_order_acq_rel) == 0)
        Unmap(chunk);
}

// Each thread fills a mapping of its own: the decrypt workers take the texts of a row each, and
// one mapping shared by all of them had its header go from core to core with every row. A thread
// holds its mapping out of Current while it takes a piece, so that GiveBackSecretRoom, on another
// thread, takes only a mapping no piece is being cut from.
struct ThreadChunk;
struct ThreadChunks {
    std::mutex Lock;
    std::vector<ThreadChunk*> Threads;
};
ThreadChunks& TheThreadChunks()
{
    // Never destroyed: threads may end after the program's statics are gone.
    static auto* chunks = new ThreadChunks;
    return *chunks;
}

struct ThreadChunk {
    std::atomic<Chunk*> Current{nullptr};
    ThreadChunk()
    {
        ThreadChunks& chunks = TheThreadChunks();
        std::lock_guard guard(chunks.Lock);
        chunks.Threads.push_back(this);
    }
    ThreadChunk(const ThreadChunk&) = delete;
    ThreadChunk& operator=(const ThreadChunk&) = delete;
    ~ThreadChunk()
    {
        ThreadChunks& chunks = TheThreadChunks();
        {
            std::lock_guard guard(chunks.Lock);
            std::erase(chunks.Threads, this);
        }
        if (Chunk* current = Current.exchange(nullptr, std::memory_order_acq_rel))
            Retire(current);
    }
};

// A piece of size bytes cut from the chunk, need bytes with its header.
char* Cut(Chunk* chunk, std::size_t need, std::size_t size)
{
    auto* piece = reinterpret_cast<char*>(chunk) + chunk->Used;
    chunk->Used += need;
    chunk->State.fetch_add(1, std::memory_order_acq_rel);
    reinterpret_cast<PieceHeader*>(piece)->Size = size;
    return piece + sizeof(PieceHeader);
}

char* Take(std::size_t size)
{
    const std::size_t need = RoundUp(sizeof(PieceHeader) + size, kAlign);
    if (need > kOwnMapping) {
        Chunk* chunk = Map(RoundUp(kFirstPiece + need, kChunk));
        chunk->State.store(kRetired, std::memory_order_relaxed);
        return Cut(chunk, need, size);
    }
    thread_local ThreadChunk mine;
    Chunk* current = mine.Current.exchange(nullptr, std::memory_order_acq_rel);
    // Every piece of the thread's mapping given back (the rows wiped): filled again from its
    // start, rather than kept and another mapped.
    if (current && current->State.load(std::memory_order_acquire) == 0) {
        // What the pieces held is overwritten already; their headers are not.
        std::memset(reinterpret_cast<char*>(current) + kFirstPiece, 0, current->Used - kFirstPiece);
        current->Used = kFirstPiece;
    }
    if (!current || current->Mapped - current->Used < need) {
        // A full mapping left behind goes once its last piece does.
        if (current)
            Retire(std::exchange(current, nullptr));
        current = Map(kChunk);
    }
    // Cut before the mapping is handed back: the piece keeps it mapped.
    char* piece = Cut(current, need, size);
    mine.Current.store(current, std::memory_order_release);
    return piece;
}

void Give(char* data)
{
    auto* header = reinterpret_cast<PieceHeader*>(data - sizeof(PieceHeader));
    OPENSSL_cleanse(data, header->Size);
    auto* chunk =
        reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(header) & ~(kChunk - 1));
    if (chunk->State.fetch_sub(1, std::memory_order_acq_rel) == (kRetired | 1))
        Unmap(chunk);
}

} // namespace

SecretPiece::SecretPiece(std::size_t size) : data_(Take(size)) {}

SecretPiece& SecretPiece::operator=(SecretPiece&& other) noexcept
{
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

void SecretPiece::Release()
{
    if (data_)
        Give(std::exchange(data_, nullptr));
}

std::size_t SecretArenaMappedBytes()
{
    return g_mapped.load();
}

void GiveBackSecretRoom()
{
    ThreadChunks& chunks = TheThreadChunks();
    std::lock_guard guard(chunks.Lock);
    for (ThreadChunk* thread : chunks.Threads)
        // A thread cutting a piece now holds its mapping: it keeps it.
        if (Chunk* current = thread->Current.exchange(nullptr, std::memory_order_acq_rel))
            Retire(current);
}

} // namespace kv
