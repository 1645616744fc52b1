#pragma once
// A sort of many items on the decrypt workers' pool, for the lists a first fill has just
// decrypted: sorted on the caller's thread alone, a hundred thousand names kept every other core
// idle for longer than their rows took to build. Parts of the items are sorted side by side,
// then merged two by two, the pairs of a round side by side, so that only the last merge is one
// thread's, and a merge is a single walk where the sort was many.
#include "platform/Parallel.h"
#include "records/FillPipeline.h"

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

// Sorts items by less as SortOnDecryptPool does, in one pass when they come as a few long runs
// each in order: the rows of a read that walks them in order, handed back batch by batch as each
// batch's decrypt ends, which is about the order they were read in. The runs are merged at
// once, a stretch of a run at a time, taking from the run whose next item comes first for as
// long as it does; items in short runs are sorted on the pool.
template <class T, class Less> void SortShuffledRuns(std::vector<T>& items, Less less)
{
    // Below this many items to a run on the average, a merge of them all is no better than the
    // sort on every core.
    constexpr std::size_t kRunItems = 8;
    struct Run {
        std::size_t Next;
        std::size_t End;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (i == 0 || less(items[i], items[i - 1]))
            runs.push_back({i, i + 1});
        else
            runs.back().End = i + 1;
    if (runs.size() < 2)
        return;
    if (runs.size() > items.size() / kRunItems) {
        SortOnDecryptPool(items, less);
        return;
    }
    // A heap of the runs with the one whose next item comes first on top.
    const auto after = [&](const Run& a, const Run& b) {
        return less(items[b.Next], items[a.Next]);
    };
    std::make_heap(runs.begin(), runs.end(), after);
    std::vector<T> ordered;
    ordered.reserve(items.size());
    while (runs.size() > 1) {
        std::pop_heap(runs.begin(), runs.end(), after);
        Run& run = runs.back();
        // Every item of the run up to the next item of any other run comes before all of theirs.
        const T& others = items[runs.front().Next];
        do
            ordered.push_back(std::move(items[run.Next++]));
        while (run.Next < run.End && !less(others, items[run.Next]));
        if (run.Next == run.End)
            runs.pop_back();
        else
            std::push_heap(runs.begin(), runs.end(), after);
    }
    for (std::size_t i = runs.front().Next; i < runs.front().End; ++i)
        ordered.push_back(std::move(items[i]));
    items.swap(ordered);
}

} // namespace kv
