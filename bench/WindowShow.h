#pragma once
// A section window's first show as the user waits for it: from its construction (nothing
// decrypted yet) to the window painted, its list's items built and its first record shown; and
// the heap in use with the window open (the cache's rows, the list's items, the window).
#include "platform/Dao.h"

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kvbench {

// Lends an open file to the session, as the program's windows read it, with the bench's user
// (number 1, private records shown); the file goes back to its owner, and the session's user and
// private switch to what they were, at the end of the scope.
class LentToSession {
public:
    explicit LentToSession(kv::Database& db);
    ~LentToSession();
    LentToSession(const LentToSession&) = delete;
    LentToSession& operator=(const LentToSession&) = delete;

private:
    kv::Database& db_;
    std::uint8_t userNumber_;
    bool showPrivate_;
};

struct WindowShowFigures {
    // seconds, best of the runs, each begun on fresh pages (HandBackFreedHeap), as the user's
    // first show in a program just started
    double FirstShow = 0;
    long PageFaults = 0; // the minor page faults of the last of those runs
    // seconds, best of as many runs again on the heap the run before let go of, kept: beside
    // FirstShow it tells what the fresh pages cost
    double FirstShowReused = 0;
    double Paint = 0;       // seconds, the shown window painted again, best of a few
    double HeapBytes = 0;   // heap in use with the window open, above that before it was made
    std::size_t Items = 0;  // of the last run, as items(window) counts them
    bool FirstShown = true; // every run showed a record (shown(window))
};

// Times make() (the window, built and filled as the section opens it) with its resize, show,
// the events its show posts and a paint of the whole window, runs times, each after wipe() (the
// record cache emptied, so nothing is decrypted yet) and with the freed heap handed back; runs
// times more with the freed heap kept; a paint of the window as it stands then; then once more
// with the heap counted.
// items tells how many rows the window lists, shown whether it shows a record.
WindowShowFigures MeasureFirstShow(const std::function<std::unique_ptr<QWidget>()>& make,
                                   const std::function<void()>& wipe,
                                   const std::function<std::size_t(QWidget&)>& items,
                                   const std::function<bool(QWidget&)>& shown, int runs);

} // namespace kvbench
