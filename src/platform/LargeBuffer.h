#pragma once
// Large buffers and the system: advice about one that is about to be written from end to end (a
// whole export's text), where the first write to each small page of fresh memory stops for a
// fault, and a text of many megabytes took longer to fault in than to copy (large pages take one
// fault for hundreds of small ones); and room taken from the system and given back to it whole.
#include <cstddef>
#include <new>

namespace kv {

// Asks for large pages over the whole large pages inside the buffer; a buffer smaller than one,
// a system without them, or a refusal leave it as it is. Changes nothing of what the buffer
// holds. Only memory not written yet gains.
void AdviseLargePages(void* data, std::size_t size);

// Room for a working set of many megabytes held for a while (the rows a check reads before it
// decrypts them), taken straight from the system and given back to it whole when it goes: the
// heap would keep such room for the rest of the program once it was let go of, and hand it out
// again only to what fits into its pieces. It is advised large pages and left out of core files.
class MappedBytes {
public:
    MappedBytes() = default;
    explicit MappedBytes(std::size_t size);
    ~MappedBytes();
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes& operator=(MappedBytes&& other) noexcept;
    MappedBytes(const MappedBytes&) = delete;
    MappedBytes& operator=(const MappedBytes&) = delete;

    char* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// Hands the memory the heap holds freed but unused back to the system, on every thread's heap:
// after work that held much for a while in many small pieces (the checks of a changed file), the
// heap would keep it for the rest of the program. What is in use is left alone. Nothing where
// the C library cannot.
void GiveBackFreedMemory();

// An allocator for containers that hold such a working set: what it hands out of at least
// kMappedFrom bytes is MappedBytes' room, the rest the heap's.
inline constexpr std::size_t kMappedFrom = std::size_t{256} << 10;
void* TakeMapped(std::size_t size);
void GiveBackMapped(void* data, std::size_t size);
template <class T> struct MappedAllocator {
    using value_type = T;
    MappedAllocator() noexcept = default;
    template <class U> MappedAllocator(const MappedAllocator<U>&) noexcept {}
    T* allocate(std::size_t count)
    {
        const std::size_t size = count * sizeof(T);
        return static_cast<T*>(size >= kMappedFrom
                                   ? TakeMapped(size)
                                   : ::operator new(size, std::align_val_t(alignof(T))));
    }
    void deallocate(T* data, std::size_t count) noexcept
    {
        const std::size_t size = count * sizeof(T);
        if (size >= kMappedFrom)
            GiveBackMapped(data, size);
        else
            ::operator delete(data, std::align_val_t(alignof(T)));
    }
    template <class U> bool operator==(const MappedAllocator<U>&) const noexcept { return true; }
};

} // namespace kv
