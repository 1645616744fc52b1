#pragma once
// Byte buffers for keys, digests of passphrases and plaintext: the memory is overwritten with
// zeros before it is given back, whether the buffer is destroyed, cleared and shrunk, or
// outgrown by a reallocation. It is taken from the secrets' own pages (platform/SecretMemory.h),
// kept out of core files and, while the limit allows, locked in memory.
#include "platform/SecretMemory.h"

#include <cstddef>
#include <memory>
#include <openssl/crypto.h>
#include <vector>

namespace kv {

template <class T, class Base = SecretRoomAllocator<T>> struct WipingAllocator {
    using value_type = T;
    template <class U> struct rebind {
        using other =
            WipingAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
    };

    WipingAllocator() noexcept = default;
    template <class U, class OtherBase>
    WipingAllocator(const WipingAllocator<U, OtherBase>&) noexcept
    {
    }

    T* allocate(std::size_t count) { return Base().allocate(count); }
    void deallocate(T* pointer, std::size_t count) noexcept
    {
        OPENSSL_cleanse(pointer, count * sizeof(T));
        Base().deallocate(pointer, count);
    }

    template <class U, class OtherBase>
    bool operator==(const WipingAllocator<U, OtherBase>&) const noexcept
    {
        return true;
    }
};

// A byte buffer that wipes itself. Copies wipe themselves too; a view or a ByteString taken
// from it does not.
using SecureBytes = std::vector<unsigned char, WipingAllocator<unsigned char>>;

} // namespace kv
