#include "WindowShow.h"

#include "BenchRegistry.h"
#include "CacheFloors.h"
#include "storage/Session.h"

#include <QApplication>
#include <algorithm>

namespace kvbench {

LentToSession::LentToSession(kv::Database& db)
    : db_(db), userNumber_(kv::Session().CurrentUser.Number),
      showPrivate_(kv::Session().ShowPrivate)
{
    kv::StorageSession& session = kv::Session();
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

WindowShowFigures MeasureFirstShow(const std::function<std::unique_ptr<QWidget>()>& make,
                                   const std::function<void()>& wipe,
                                   const std::function<std::size_t(QWidget&)>& items,
                                   const std::function<bool(QWidget&)>& shown, int runs)
{
    WindowShowFigures figures;
    figures.FirstShow = 1e9;
    std::unique_ptr<QWidget> window;
    const auto show = [&] {
        window = make();
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
        (void)window->grab();
    };
    figures.FirstShowReused = 1e9;
    for (const bool fresh : {true, false}) {
        for (int run = 0; run < runs; ++run) {
            window.reset();
            wipe();
            QApplication::processEvents();
            if (fresh)
                HandBackFreedHeap();
            const long faults = MinorPageFaults();
            double& best = fresh ? figures.FirstShow : figures.FirstShowReused;
            best = std::min(best, Seconds(show));
            if (fresh)
                figures.PageFaults = MinorPageFaults() - faults;
            figures.Items = items(*window);
            figures.FirstShown = figures.FirstShown && shown(*window);
        }
    }
    figures.Paint = 1e9;
    for (int run = 0; run < 3; ++run)
        figures.Paint = std::min(figures.Paint, Seconds([&] { (void)window->grab(); }));
    window.reset();
    wipe();
    QApplication::processEvents();
    const std::size_t before = HeapInUse();
    show();
    const std::size_t open = HeapInUse();
    window.reset();
    figures.HeapBytes = open > before ? static_cast<double>(open - before) : 0;
    return figures;
}

} // namespace kvbench
