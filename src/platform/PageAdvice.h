#pragma once
// Advice on a range of memory, given only for the whole pages inside it: a page the range covers
// in part may hold what another allocation keeps, which the advice must not reach.
#include <cstddef>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kv {

// page: the size of the pages the advice counts in, a power of two. A refusal leaves the pages
// as they were.
inline void AdviseWholePages(void* data, std::size_t size, std::uintptr_t page, int advice)
{
#if defined(__linux__)
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + size) & ~(page - 1);
    if (size == 0 || last <= first)
        return;
    (void)madvise(reinterpret_cast<void*>(first), last - first, advice);
#else
    (void)data;
    (void)size;
    (void)page;
    (void)advice;
#endif
}

} // namespace kv
