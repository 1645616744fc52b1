/*
 * Times a window from its making to its first paint, and measures the heap it holds while open.
 * MeasureFirstShow drives one SectionArea through repeated rounds: close, empty the store, make,
 * show, run the posted events. A PaintCounter attached to each new window tells whether those
 * events painted it. LentToSession stands apart: a caller keeps one alive around code that reads
 * its file through the session.
 */
#include "WindowShow.h"

#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "storage/Session.h"

#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <algorithm>

namespace kvbench {

LentToSession::LentToSession(kv::Database& db)
    : db_(db), userNumber_(kv::Session().CurrentUser.Number),
      showPrivate_(kv::Session().ShowPrivate)
{
    kv::StorageSession& session = kv::Session();
    // Until the destructor moves the file back, the caller's db is moved from and must not be
    // used.
    session.CurrentDatabase = std::move(db);
    session.DatabaseOpen = true;
    session.CurrentUser.Number = 1;
    session.ShowPrivate = true;
}

LentToSession::~LentToSession()
{
    kv::StorageSession& session = kv::Session();
    session.DatabaseOpen = false;
    session.CurrentUser.Number = userNumber_;
    session.ShowPrivate = showPrivate_;
    db_ = std::move(session.CurrentDatabase);
}

SectionArea::SectionArea()
{
    area_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area_.resize(1200, 800);
    area_.show();
    QApplication::processEvents();
}

SectionArea::~SectionArea()
{
    Close();
}

QWidget* SectionArea::Show(std::unique_ptr<QWidget> window)
{
    // The old window goes first, so the area holds one sub-window at most.
    Close();
    QWidget* shown = window.get();
    sub_ = area_.addSubWindow(window.release(), Qt::FramelessWindowHint);
    sub_->setSystemMenu(nullptr);
    sub_->showMaximized();
    area_.setActiveSubWindow(sub_);
    return shown;
}

void SectionArea::Close()
{
    // The sub-window owns the widget put in it, so this frees both; pointers from Show() dangle
    // afterwards.
    delete sub_;
    sub_ = nullptr;
}

QWidget* SectionArea::Window() const
{
    return sub_ ? sub_->widget() : nullptr;
}

PaintCounter::PaintCounter(QWidget& widget)
{
    widget.installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint)
        ++count_;
    // The base class returns false, so the counted event still reaches the widget.
    return QObject::eventFilter(watched, event);
}

WindowShowFigures MeasureFirstShow(const std::function<std::unique_ptr<QWidget>()>& make,
                                   const std::function<void()>& wipe,
                                   const std::function<std::size_t(QWidget&)>& items,
                                   const std::function<bool(QWidget&)>& shown, int runs)
{
    WindowShowFigures figures;
    figures.FirstShow = 1e9;
    SectionArea area;
    QWidget* window = nullptr;
    // The events the show posts paint the window once, as the user sees it: nothing is painted
    // again after them.
    std::unique_ptr<PaintCounter> paints;
    const auto show = [&] {
        std::unique_ptr<QWidget> made = make();
        // Attached before the show, so that the first paint is counted.
        paints = std::make_unique<PaintCounter>(*made);
        window = area.Show(std::move(made));
        QApplication::processEvents();
    };
    const auto close = [&] {
        paints.reset();
        area.Close();
        window = nullptr;
    };
    figures.FirstShowReused = 1e9;
    // With runs at 5 this makes ten timed shows, five on fresh pages and then five on kept heap.
    // The repaint below needs the last window, so runs must be at least 1.
    for (const bool fresh : {true, false}) {
        for (int run = 0; run < runs; ++run) {
            close();
            wipe();
            // Events left over from closing are run here, outside the timed part.
            QApplication::processEvents();
            if (fresh)
                HandBackFreedHeap();
            const long faults = MinorPageFaults();
            double& best = fresh ? figures.FirstShow : figures.FirstShowReused;
            best = std::min(best, Seconds(show));
            if (fresh)
                figures.PageFaults = MinorPageFaults() - faults;
            figures.Painted = figures.Painted && paints->Count() > 0;
            figures.Items = items(*window);
            figures.FirstShown = figures.FirstShown && shown(*window);
        }
    }
    figures.Paint = 1e9;
    // repaint() paints at once, without waiting for the event loop.
    for (int run = 0; run < 3; ++run)
        figures.Paint = std::min(figures.Paint, Seconds([&] { window->repaint(); }));
    close();
    wipe();
    QApplication::processEvents();
    const std::size_t before = HeapInUse();
    show();
    const std::size_t open = HeapInUse();
    close();
    // The sizes are unsigned: 900 open against 1000 before would wrap to a huge number, so it
    // gives 0.
    figures.HeapBytes = open > before ? static_cast<double>(open - before) : 0;
    return figures;
}

} // namespace kvbench
