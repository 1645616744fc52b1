#pragma once
// The search across sections as the user waits for it, shared by the benchmarks that time it:
// after a section's list, the Find window's first search (what the list did not decrypt or keep
// is read then) and its second, the text typed again (the texts kept: nothing is decrypted),
// each beside the section's search pass alone (no window, no hit list).
#include "CacheFloors.h"
#include "shell/window/SectionModule.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kvbench {

struct SearchFigures {
    // Medians of the runs, seconds; each run's figures beside them for their spread.
    double FirstWindow = 0, SecondWindow = 0, FirstPass = 0, SecondPass = 0;
    std::vector<double> FirstWindows, SecondWindows;
    long FirstFaults = 0;   // page faults of the first search (median)
    std::size_t Hits = 0;   // the section's pass
    std::size_t Listed = 0; // the window's hit list
    int Runs = 0;
    bool SecondDecrypted = false; // a second search decrypted rows again
    // The first search after the list decrypted rows: false where the list kept all the search
    // needs (it read every row whole, or kept the search texts), which makes that search a
    // second one in effect.
    bool FirstDecrypted = false;
    bool Clicked = true; // every click found Find enabled and ran a search
    bool Ok() const { return !SecondDecrypted && Clicked && Hits > 0 && Listed == Hits; }
};

// Runs times: list() (the cache emptied, then the section's list as its window reads it); the
// Find window over the section (module, registered): needle typed, Find clicked (the first
// search), typed again, clicked (the second); then list() again and the section's search pass
// alone, first and second. decrypts() counts the rows the section's store decrypted so far.
SearchFigures TimeSearchAfterList(kv::SectionModule& module, const QString& needle,
                                  const std::function<void()>& list,
                                  const std::function<std::uint64_t()>& decrypts, int runs);

// The same on the open file db, lent to the session for it, with the module made by makeModule
// registered for the Find window: list() reads the section's list from its emptied store, and
// wipe() empties the store at the end.
SearchFigures TimeSearchAfterList(
    kv::Database& db, const std::function<std::shared_ptr<kv::SectionModule>()>& makeModule,
    const QString& needle, const std::function<void()>& list,
    const std::function<std::uint64_t()>& decrypts, const std::function<void()>& wipe, int runs);

// Prints the figures of TimeSearchAfterList against the section's floors: the first search
// against what it must decrypt, the payloads of the rows the list read (max(R, P) of the
// payloads alone: a row the list holds has only its payload decrypted again, never its owned
// texts; target 1.2), or, where it decrypted nothing, as the second search it is in effect;
// the second against D (target 0.05); each with its verdict; noun names the records ("memo").
void PrintSearchAfterList(const SearchFigures& figures, const CacheFloors& floors,
                          const char* noun);

} // namespace kvbench
