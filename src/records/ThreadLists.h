#pragma once
// Items added on several threads at once, each thread into a list of its own: for a look that
// picks rows on the decrypt workers (RecordStore::SyncThen). A lock per item, taken by every
// worker for every row, would cost more than the pick itself; a thread takes the lock once, for
// its first item.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <vector>

namespace kv {

template <class T> class ThreadLists {
public:
    ThreadLists() = default;
    ThreadLists(const ThreadLists&) = delete;
    ThreadLists& operator=(const ThreadLists&) = delete;

    void Add(T item)
    {
        Slot& slot = CurrentSlot();
        if (slot.Owner != id_) {
            std::lock_guard guard(lock_);
            slot.Owner = id_;
            slot.List = &lists_.emplace_back();
        }
        slot.List->push_back(std::move(item));
    }

    // Once every Add has returned: the items of every thread, one thread's after another's.
    std::vector<T> Take()
    {
        std::lock_guard guard(lock_);
        std::size_t count = 0;
        for (const std::vector<T>& list : lists_)
            count += list.size();
        std::vector<T> all;
        all.reserve(count);
        for (std::vector<T>& list : lists_) {
            all.insert(all.end(), std::make_move_iterator(list.begin()),
                       std::make_move_iterator(list.end()));
            list = std::vector<T>();
        }
        return all;
    }

private:
    // Which list a thread adds to; a slot left by an earlier set of lists has another owner.
    struct Slot {
        std::uint64_t Owner = 0;
        std::vector<T>* List = nullptr;
    };
    static Slot& CurrentSlot()
    {
        thread_local Slot slot;
        return slot;
    }
    static std::uint64_t NextId()
    {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }

    const std::uint64_t id_ = NextId();
    std::mutex lock_;
    std::deque<std::vector<T>> lists_; // a deque: a list keeps its place as others are added
};

} // namespace kv
