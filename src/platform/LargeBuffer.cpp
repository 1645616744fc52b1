#include "platform/LargeBuffer.h"

#include "platform/PageAdvice.h"
#include "platform/SecretMemory.h"

#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kv {

void AdviseLargePages(void* data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The size of a large page on the machines the program runs on; the advice needs whole,
    // aligned ones.
    constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
    // A refusal only leaves the small pages.
    AdviseWholePages(data, size, kLargePage, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void GiveBackFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void* TakeMapped(std::size_t size)
{
#if defined(__linux__)
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        throw std::bad_alloc();
    AdviseLargePages(data, size);
    // A working set holds records' rows: never in a core file.
    ExcludeFromDumps(data, size);
    return data;
#else
    return ::operator new(size);
#endif
}

void GiveBackMapped(void* data, std::size_t size)
{
    if (!data)
        return;
#if defined(__linux__)
    munmap(data, size);
#else
    (void)size;
    ::operator delete(data);
#endif
}

MappedBytes::MappedBytes(std::size_t size)
    : data_(size > 0 ? static_cast<char*>(TakeMapped(size)) : nullptr), size_(size)
{
}

MappedBytes::~MappedBytes()
{
    GiveBackMapped(data_, size_);
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept
{
    if (this != &other) {
        GiveBackMapped(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

} // namespace kv
