#include "support/FreedTexts.h"
#include "support/Sanitizers.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <malloc.h>

#if KELVANE_ASAN
// AddressSanitizer owns malloc and free, but calls hooks of ours on each: the free hook before the
// block goes to its quarantine, while it may still be read.
#define KELVANE_FREED_TEXTS 1
#define KELVANE_FREED_TEXTS_HOOKS 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#else
#define KELVANE_FREED_TEXTS 1
#define KELVANE_FREED_TEXTS_HOOKS 0
#endif

namespace kvtest {
namespace {

constexpr std::size_t kPrefixMax = 8;
constexpr std::size_t kTail = 8;
constexpr std::size_t kHitRoom = 256;

// Nothing here allocates: it runs inside free, on whatever thread gives memory back.
struct Watch {
    std::atomic<bool> on{false};
    char narrow[kPrefixMax] = {};
    char wide[2 * kPrefixMax] = {};
    std::size_t length = 0;
    std::atomic<std::size_t> hits{0};
    char found[kHitRoom][kPrefixMax + kTail + 1] = {};
};

Watch g_watch;

// The hook looks at a block as the allocator gives it back, array cookies and the allocator's own
// poisoned bytes included: clang's AddressSanitizer would report those reads (and the C library's
// intercepted search routines with them), so this search is a plain loop outside its checks.
#if KELVANE_ASAN
#define KELVANE_UNCHECKED_READS __attribute__((no_sanitize("address")))
#else
#define KELVANE_UNCHECKED_READS
#endif

KELVANE_UNCHECKED_READS void Record(const char* at, std::size_t available, std::size_t step)
{
    const std::size_t slot = g_watch.hits.fetch_add(1);
    if (slot >= kHitRoom)
        return;
    char* out = g_watch.found[slot];
    std::size_t n = 0;
    for (std::size_t i = 0; i < g_watch.length + kTail && i * step < available; ++i) {
        const char c = at[i * step];
        if (c < 0x20 || c > 0x7e || (step == 2 && at[i * step + 1] != 0))
            break;
        out[n++] = c;
    }
    out[n] = 0;
}

KELVANE_UNCHECKED_READS void Search(const char* data, std::size_t size, const char* pattern,
                                    std::size_t length, std::size_t step)
{
    if (length == 0 || size < length)
        return;
    for (std::size_t at = 0; at + length <= size; ++at) {
        if (data[at] != pattern[0])
            continue;
        std::size_t same = 1;
        while (same < length && data[at + same] == pattern[same])
            ++same;
        if (same == length)
            Record(data + at, size - at, step);
    }
}

[[maybe_unused]] void Inspect(void* block)
{
    if (!block || !g_watch.on.load(std::memory_order_acquire))
        return;
    const auto* data = static_cast<const char*>(block);
#if KELVANE_FREED_TEXTS_HOOKS
    const std::size_t size = __sanitizer_get_allocated_size(block);
#else
    const std::size_t size = malloc_usable_size(block);
#endif
    Search(data, size, g_watch.narrow, g_watch.length, 1);
    Search(data, size, g_watch.wide, 2 * g_watch.length, 2);
}

#if KELVANE_FREED_TEXTS_HOOKS
void ZeroNewBlock(const volatile void* block, std::size_t size)
{
    if (block)
        std::memset(const_cast<void*>(block), 0, size);
}

void InspectFreed(const volatile void* block)
{
    Inspect(const_cast<void*>(block));
}

// From the program's start: a block taken before the first watch and given back during it must
// hold nothing an earlier holder left in it either.
const bool g_hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(ZeroNewBlock, InspectFreed) != 0;
#endif

} // namespace

FreedTextWatch::FreedTextWatch(const char* prefix)
{
#if KELVANE_FREED_TEXTS_HOOKS
    (void)g_hooksInstalled;
#endif
    g_watch.on.store(false);
    g_watch.length = std::min(std::strlen(prefix), kPrefixMax);
    for (std::size_t i = 0; i < g_watch.length; ++i) {
        g_watch.narrow[i] = prefix[i];
        g_watch.wide[2 * i] = prefix[i];
        g_watch.wide[2 * i + 1] = 0;
    }
    g_watch.hits.store(0);
    g_watch.on.store(KELVANE_FREED_TEXTS != 0, std::memory_order_release);
}

FreedTextWatch::~FreedTextWatch()
{
    g_watch.on.store(false);
}

bool FreedTextWatch::Available()
{
    return KELVANE_FREED_TEXTS != 0;
}

std::vector<std::string> FreedTextWatch::Stop()
{
    g_watch.on.store(false, std::memory_order_release);
    std::vector<std::string> texts;
    const std::size_t hits = std::min(g_watch.hits.load(), kHitRoom);
    for (std::size_t i = 0; i < hits; ++i)
        texts.emplace_back(g_watch.found[i]);
    return texts;
}

} // namespace kvtest

#if KELVANE_FREED_TEXTS && !KELVANE_FREED_TEXTS_HOOKS
// Every library of the test program gives its memory back through these, the program's own:
// they look at the block, then hand it to the C library's allocator.
extern "C" {
void __libc_free(void*);
void* __libc_malloc(std::size_t);
void* __libc_realloc(void*, std::size_t);

// Every block handed out starts empty, watching or not: what an earlier holder left in it
// unwiped is not this block's holder's text, should it be given back while a watch runs.
void* malloc(std::size_t size) noexcept
{
    void* block = __libc_malloc(size);
    if (block)
        std::memset(block, 0, malloc_usable_size(block));
    return block;
}

void free(void* block) noexcept
{
    kvtest::Inspect(block);
    __libc_free(block);
}

void* realloc(void* block, std::size_t size) noexcept
{
    if (!block || !kvtest::g_watch.on.load(std::memory_order_acquire)) {
        // What the block grows by comes empty, as a new block does.
        const std::size_t before = block ? malloc_usable_size(block) : 0;
        void* grown = __libc_realloc(block, size);
        if (grown) {
            const std::size_t after = malloc_usable_size(grown);
            if (after > before)
                std::memset(static_cast<char*>(grown) + before, 0, after - before);
        }
        return grown;
    }
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // Moved by hand, so that the old block is looked at as it goes.
    void* moved = malloc(size);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, std::min(size, malloc_usable_size(block)));
    free(block);
    return moved;
}
}
#endif
