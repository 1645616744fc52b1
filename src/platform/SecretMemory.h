#pragma once
// Memory that holds secrets, and the system: kept out of core files, and, for the small ones
// (keys, digests of the passphrase, a decrypted value), locked in memory so that it never goes
// to swap, as far as the user's limit of locked memory allows; past it the program goes on with
// the memory unlocked. The large texts the search looks in are kept out of core files only
// (platform/SecretArena.h): locking hundreds of megabytes is more than any limit allows.
#include <cstddef>
#include <new>

namespace kv {

// Asks that the whole pages inside the range be left out of a core file. Changes nothing of
// what they hold; a system without the advice leaves them as they are.
void ExcludeFromDumps(void* data, std::size_t size);
// Locks the whole pages inside the range in memory; false where the system refuses (the limit
// of locked memory is reached), and the pages stay as they were.
bool LockInMemory(void* data, std::size_t size);

// Room for a secret of size bytes (zero-filled), from pages of their own that are left out of
// core files; pages of small pieces are locked in memory while the limit allows. Pieces of one
// size share pages, and a piece given back is overwritten and used again: taking and giving
// back asks the system for nothing once the pages are there.
void* TakeSecretRoom(std::size_t size);
void GiveBackSecretRoom(void* data, std::size_t size) noexcept;

// For tests and the measurements: the bytes of the pages the pieces lie in, and of those locked.
struct SecretRoomBytes {
    std::size_t Mapped = 0;
    std::size_t Locked = 0;
};
SecretRoomBytes SecretRoomInUse();

// An allocator for containers of secrets (SecureBytes, the secret holders' strings).
template <class T> struct SecretRoomAllocator {
    using value_type = T;
    SecretRoomAllocator() noexcept = default;
    template <class U> SecretRoomAllocator(const SecretRoomAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) { return static_cast<T*>(TakeSecretRoom(count * sizeof(T))); }
    void deallocate(T* data, std::size_t count) noexcept
    {
        GiveBackSecretRoom(data, count * sizeof(T));
    }
    template <class U> bool operator==(const SecretRoomAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace kv
