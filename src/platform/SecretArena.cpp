#include "platform/SecretArena.h"

#include "platform/LargeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <openssl/crypto.h>
#include <utility>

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

// At the start of every mapping.
struct Chunk {
    std::size_t Mapped = 0; // bytes of the mapping
    std::size_t Used = 0;   // bytes handed out from its start, header included
    std::size_t Live = 0;   // pieces not given back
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

class Arena {
public:
    char* Take(std::size_t size)
    {
        const std::size_t need = RoundUp(sizeof(PieceHeader) + size, kAlign);
        std::lock_guard guard(lock_);
        Chunk* chunk = nullptr;
        if (need > kOwnMapping) {
            chunk = Map(RoundUp(kFirstPiece + need, kChunk));
        } else {
            // A full mapping left behind goes once its last piece does.
            if (!current_ || current_->Mapped - current_->Used < need)
                current_ = Map(kChunk);
            chunk = current_;
        }
        auto* piece = reinterpret_cast<char*>(chunk) + chunk->Used;
        chunk->Used += need;
        ++chunk->Live;
        reinterpret_cast<PieceHeader*>(piece)->Size = size;
        return piece + sizeof(PieceHeader);
    }

    void Give(char* data)
    {
        auto* header = reinterpret_cast<PieceHeader*>(data - sizeof(PieceHeader));
        OPENSSL_cleanse(data, header->Size);
        auto* chunk =
            reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(header) & ~(kChunk - 1));
        std::lock_guard guard(lock_);
        if (--chunk->Live > 0)
            return;
        if (chunk == current_)
            current_ = nullptr;
        Unmap(chunk);
    }

    std::size_t MappedBytes()
    {
        std::lock_guard guard(lock_);
        return mapped_;
    }

private:
    // A mapping of size bytes (a multiple of kChunk) aligned to kChunk, advised large pages.
    Chunk* Map(std::size_t size)
    {
#if defined(__unix__)
        // Mapped with room to align, then trimmed to the aligned part.
        void* raw = mmap(nullptr, size + kChunk, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kChunk - 1) & ~(kChunk - 1);
        if (aligned > start)
            munmap(raw, aligned - start);
        if (aligned + size < start + size + kChunk)
            munmap(reinterpret_cast<void*>(aligned + size), start + size + kChunk - aligned - size);
        auto* memory = reinterpret_cast<void*>(aligned);
#else
        void* memory = ::operator new(size, std::align_val_t(kChunk));
        std::memset(memory, 0, size);
#endif
        AdviseLargePages(memory, size);
        auto* chunk = new (memory) Chunk;
        chunk->Mapped = size;
        chunk->Used = kFirstPiece;
        mapped_ += size;
        return chunk;
    }

    void Unmap(Chunk* chunk)
    {
        const std::size_t size = chunk->Mapped;
        mapped_ -= size;
#if defined(__unix__)
        munmap(chunk, size);
#else
        ::operator delete(chunk, std::align_val_t(kChunk));
#endif
    }

    std::mutex lock_;
    Chunk* current_ = nullptr; // where the next small piece goes
    std::size_t mapped_ = 0;
};

Arena& TheArena()
{
    // Never destroyed: pieces may be given back by holders that outlive it.
    static Arena* arena = new Arena;
    return *arena;
}

} // namespace

SecretPiece::SecretPiece(std::size_t size) : data_(TheArena().Take(size)) {}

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
        TheArena().Give(std::exchange(data_, nullptr));
}

std::size_t SecretArenaMappedBytes()
{
    return TheArena().MappedBytes();
}

} // namespace kv
