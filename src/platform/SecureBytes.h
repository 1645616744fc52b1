#pragma once
// Byte buffers for keys, digests of passphrases and plaintext: the memory is overwritten with
// zeros before it goes back to the heap, whether the buffer is destroyed, cleared and shrunk,
// or outgrown by a reallocation.
#include <cstddef>
#include <new>
#include <openssl/crypto.h>
#include <vector>

namespace kv {

template <class T> struct WipingAllocator {
    using value_type = T;

    WipingAllocator() noexcept = default;
    template <class U> WipingAllocator(const WipingAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        OPENSSL_cleanse(pointer, count * sizeof(T));
        std::allocator<T>().deallocate(pointer, count);
    }

    template <class U> bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

// A byte buffer that wipes itself. Copies wipe themselves too; a view or a ByteString taken
// from it does not.
using SecureBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

} // namespace kv
