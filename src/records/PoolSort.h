#pragma once
// A sort of many items on the decrypt workers' pool, for the lists a first fill has just
// decrypted: sorted on the caller's thread alone, a hundred thousand names kept every other core
// idle for longer than their rows took to build. Parts of the items are sorted side by side,
// then merged two by two, the pairs of a round side by side, so that only the last merge is one
// thread's, and a merge is a single walk where the sort was many.
#include "records/RecordCache.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace kv {

// Sorts items by less, a strict weak order, as std::sort does (items that compare equal may end
// in any order between them). T must be default-constructible and movable; less is called on
// several threads at once.
template <class T, class Less> void SortOnDecryptPool(std::vector<T>& items, Less less)
{
    // Below this a sort on one thread is over before the workers would be awake.
    constexpr std::size_t kAlone = 4096;
    const std::size_t count = items.size();
    const auto threads = static_cast<std::size_t>(UsableCpuCount());
    const std::size_t parts = std::min(threads, count / (kAlone / 2));
    if (count < kAlone || parts < 2) {
        std::sort(items.begin(), items.end(), less);
        return;
    }
    std::vector<std::size_t> bounds(parts + 1);
    for (std::size_t p = 0; p <= parts; ++p)
        bounds[p] = count * p / parts;
    ForEachOnDecryptPool(
        parts,
        [&](std::size_t p) {
            std::sort(items.begin() + static_cast<std::ptrdiff_t>(bounds[p]),
                      items.begin() + static_cast<std::ptrdiff_t>(bounds[p + 1]), less);
        },
        1);

    std::vector<T> other(count);
    std::vector<T>* from = &items;
    std::vector<T>* to = &other;
    while (bounds.size() > 2) {
        // Part 2k and part 2k+1 become part k; an odd last part moves across as it is.
        const std::size_t pairs = bounds.size() / 2; // of bounds.size() - 1 parts
        ForEachOnDecryptPool(
            pairs,
            [&](std::size_t k) {
                const auto at = [](std::vector<T>& v, std::size_t i) {
                    return v.begin() + static_cast<std::ptrdiff_t>(i);
                };
                const std::size_t low = bounds[2 * k];
                const std::size_t middle = bounds[std::min(2 * k + 1, bounds.size() - 1)];
                const std::size_t high = bounds[std::min(2 * k + 2, bounds.size() - 1)];
                std::merge(std::make_move_iterator(at(*from, low)),
                           std::make_move_iterator(at(*from, middle)),
                           std::make_move_iterator(at(*from, middle)),
                           std::make_move_iterator(at(*from, high)), at(*to, low), less);
            },
            1);
        std::vector<std::size_t> merged;
        for (std::size_t i = 0; i < bounds.size(); i += 2)
            merged.push_back(bounds[i]);
        if (merged.back() != count)
            merged.push_back(count);
        bounds = std::move(merged);
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(other);
}

} // namespace kv
