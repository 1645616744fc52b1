#pragma once
// A section window's first show as the user waits for it: from its construction (nothing
// decrypted yet) to the window painted once, its list's items built and its first record shown;
// and the heap in use with the window open (the cache's rows, the list's items, the window).
// Section windows are shown as the program shows them: maximized in its main window's area,
// which is there, painted, before any section opens.
#include "platform/Dao.h"

#include <QMdiArea>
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

// The main window's area, 1200 by 800, shown and painted as it is made, that section windows
// are shown in.
class SectionArea {
public:
    SectionArea();
    SectionArea(const SectionArea&) = delete;
    SectionArea& operator=(const SectionArea&) = delete;
    ~SectionArea();

    // Shows window in the area as the program shows a section's window (a frameless sub-window,
    // maximized, made active), in place of the one shown before; returns it. The events its
    // show posts are left to the caller.
    QWidget* Show(std::unique_ptr<QWidget> window);
    // Closes and frees the window shown, if any.
    void Close();
    QWidget* Window() const;
    QMdiArea& Area() { return area_; }

private:
    QMdiArea area_;
    class QMdiSubWindow* sub_ = nullptr;
};

// Counts the paint events a widget gets: a timed show that ends before its window was painted
// would time less than the user waits for.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget);
    int Count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int count_ = 0;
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
    bool Painted = true;    // every timed show painted the window
};

// Times make() (the window, built and filled as the section opens it) with its show in a
// SectionArea and the events its show posts, the paint among them, runs times, each after
// wipe() (the record cache emptied, so nothing is decrypted yet) and with the freed heap handed
// back; runs times more with the freed heap kept; a repaint of the window as it stands then;
// then once more with the heap counted.
// items tells how many rows the window lists, shown whether it shows a record.
WindowShowFigures MeasureFirstShow(const std::function<std::unique_ptr<QWidget>()>& make,
                                   const std::function<void()>& wipe,
                                   const std::function<std::size_t(QWidget&)>& items,
                                   const std::function<bool(QWidget&)>& shown, int runs);

} // namespace kvbench
