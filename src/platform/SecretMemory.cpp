#include "platform/SecretMemory.h"

#include "platform/PageAdvice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <openssl/crypto.h>

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kv {
namespace {

// Piece sizes go up in powers of two from the smallest; a piece larger than the largest gets
// pages of its own, given back with it.
constexpr std::size_t kSmallest = 16;
constexpr int kSizes = 13;
constexpr std::size_t kLargest = kSmallest << (kSizes - 1);
// Keys, digests and typed passphrases fit many times over; what is larger is a decrypted record,
// kept out of core files but not locked, so that the limit goes to the keys.
constexpr std::size_t kLockedUpTo = 4096;
// Pieces of one size are taken from pages mapped this many at a time (or for sixteen pieces).
constexpr std::size_t kPagesBytes = std::size_t{16} << 10;

struct FreePiece {
    FreePiece* Next = nullptr;
};

struct PieceSize {
    FreePiece* Free = nullptr;
    char* At = nullptr;
    char* End = nullptr;
};

struct Pool {
    std::mutex Lock;
    PieceSize Sizes[kSizes];
    SecretRoomBytes Bytes;
    // Once the limit of locked memory refused, no more is asked: the pages mapped stay, and
    // no later piece would be locked either.
    bool LockRefused = false;
};

Pool& ThePool()
{
    // Never destroyed: secrets are given back by statics that go after it.
    static Pool* const pool = new Pool;
    return *pool;
}

std::size_t PageSize()
{
#if defined(__linux__)
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return page;
#else
    return 4096;
#endif
}

std::size_t RoundToPages(std::size_t size)
{
    const std::size_t page = PageSize();
    return (size + page - 1) / page * page;
}

int SizeIndex(std::size_t size)
{
    int index = 0;
    while ((kSmallest << index) < size)
        ++index;
    return index;
}

// Fresh pages, zero-filled; called with the pool's lock held.
char* MapPages(Pool& pool, std::size_t size, bool lock)
{
#if defined(__linux__)
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
#else
    void* data = ::operator new(size);
    std::memset(data, 0, size);
#endif
    ExcludeFromDumps(data, size);
    if (lock && !pool.LockRefused) {
        if (LockInMemory(data, size))
            pool.Bytes.Locked += size;
        else
            pool.LockRefused = true;
    }
    pool.Bytes.Mapped += size;
    return static_cast<char*>(data);
}

} // namespace

void ExcludeFromDumps(void* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_DONTDUMP)
    AdviseWholePages(data, size, PageSize(), MADV_DONTDUMP);
#else
    (void)data;
    (void)size;
#endif
}

bool LockInMemory(void* data, std::size_t size)
{
#if defined(__linux__)
    // Straight to the system: a sanitized build's runtime answers the library's call itself,
    // with success and no lock.
    return size > 0 && syscall(SYS_mlock, data, size) == 0;
#else
    (void)data;
    (void)size;
    return false;
#endif
}

void* TakeSecretRoom(std::size_t size)
{
    Pool& pool = ThePool();
    if (size > kLargest) {
        const std::lock_guard guard(pool.Lock);
        return MapPages(pool, RoundToPages(size), false);
    }
    const int index = SizeIndex(size);
    const std::size_t pieceSize = kSmallest << index;
    const std::lock_guard guard(pool.Lock);
    PieceSize& sized = pool.Sizes[index];
    if (FreePiece* piece = sized.Free) {
        // Overwritten when it was given back, but for the link to the next.
        sized.Free = piece->Next;
        piece->Next = nullptr;
        return piece;
    }
    if (sized.End - sized.At < static_cast<std::ptrdiff_t>(pieceSize)) {
        const std::size_t pages = std::max(kPagesBytes, 16 * pieceSize);
        sized.At = MapPages(pool, pages, pieceSize <= kLockedUpTo);
        sized.End = sized.At + pages;
    }
    char* piece = sized.At;
    sized.At += pieceSize;
    return piece;
}

void GiveBackSecretRoom(void* data, std::size_t size) noexcept
{
    if (!data)
        return;
    Pool& pool = ThePool();
    if (size > kLargest) {
        const std::size_t mapped = RoundToPages(size);
        OPENSSL_cleanse(data, size);
        {
            const std::lock_guard guard(pool.Lock);
            pool.Bytes.Mapped -= mapped;
        }
#if defined(__linux__)
        munmap(data, mapped);
#else
        ::operator delete(data);
#endif
        return;
    }
    const int index = SizeIndex(size);
    OPENSSL_cleanse(data, kSmallest << index);
    const std::lock_guard guard(pool.Lock);
    auto* piece = static_cast<FreePiece*>(data);
    piece->Next = pool.Sizes[index].Free;
    pool.Sizes[index].Free = piece;
}

SecretRoomBytes SecretRoomInUse()
{
    Pool& pool = ThePool();
    const std::lock_guard guard(pool.Lock);
    return pool.Bytes;
}

} // namespace kv
