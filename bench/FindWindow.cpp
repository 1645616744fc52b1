#include "FindWindow.h"

#include "BenchRegistry.h"
#include "shell/window/frmFind.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace kvbench {
namespace {

// What no hit's item shows: left in the list before a click, it is gone once the click ran a
// search (which empties the list first).
const QString kMark = QStringLiteral("\u2014 no search ran \u2014");

// The offscreen platform says, for every change of a window's size limits (the Find window
// grows with its first search), that it does not pass them on: nothing the figures need.
QtMessageHandler g_earlier = nullptr;
void QuietSizeHints(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    if (g_earlier)
        g_earlier(type, context, text);
}

// How long the window must stay without a paint request before its last paint counts as the
// last: the toolkit paints a window at most every few milliseconds.
constexpr auto kSettled = std::chrono::milliseconds(150);

// The paints of one window after a click: when the last one ended. Every widget of the window
// painted counts, whether the toolkit's update timer or the window itself had it painted; the
// time a paint ended is taken by a call queued as it starts, which runs once the event that
// painted it is done.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget& window) : window_(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PaintWatch() override { QCoreApplication::instance()->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // Runs the events until the window has painted nothing for kSettled; returns when its last
    // paint ended, or nothing when it painted none.
    std::optional<Clock::time_point> Settle()
    {
        QTimer tick; // wakes the loop while nothing else does
        tick.start(5);
        auto quietSince = Clock::now();
        std::uint64_t seen = requests_;
        while (Clock::now() - quietSince < kSettled) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (requests_ != seen) {
                seen = requests_;
                quietSince = Clock::now();
            }
        }
        return lastEnd_;
    }
    std::uint64_t Paints() const { return requests_; }
    // With KELVANE_BENCH_PAINTS set: every paint, the widget, its rectangle and when it started
    // after since, in ms.
    void Log(Clock::time_point since)
    {
        logging_ = qEnvironmentVariableIsSet("KELVANE_BENCH_PAINTS");
        since_ = since;
    }
    const QString& Logged() const { return log_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            ++requests_;
            if (logging_) {
                // A list's viewport and scroll bars go by their list's name.
                const QRect r = static_cast<QPaintEvent*>(event)->rect();
                const QString name = watched->objectName().isEmpty() && watched->parent()
                                         ? watched->parent()->objectName() + QStringLiteral(".*")
                                         : watched->objectName();
                log_ += QStringLiteral(" %1[%2x%3+%4+%5]@%6")
                            .arg(name)
                            .arg(r.width())
                            .arg(r.height())
                            .arg(r.x())
                            .arg(r.y())
                            .arg(std::chrono::duration<double>(Clock::now() - since_).count() * 1e3,
                                 0, 'f', 2);
            }
            QMetaObject::invokeMethod(
                this, [this] { lastEnd_ = Clock::now(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& window_;
    std::uint64_t requests_ = 0;
    std::optional<Clock::time_point> lastEnd_;
    bool logging_ = false;
    Clock::time_point since_;
    QString log_;
};

} // namespace

RegisteredSection::RegisteredSection(std::shared_ptr<kv::SectionModule> module)
    : module_(std::move(module))
{
    kv::ClearSectionModules();
    kv::RegisterSectionModule(module_);
}

RegisteredSection::~RegisteredSection()
{
    kv::ClearSectionModules();
}

FindWindowRun::FindWindowRun(int sectionCode)
    : window_(std::make_unique<kv::frmFind>(nullptr, QString::number(sectionCode)))
{
    g_earlier = qInstallMessageHandler(&QuietSizeHints);
    window_->resize(900, 600);
    window_->show();
    QApplication::processEvents();
    text_ = window_->findChild<QLineEdit*>(QStringLiteral("txtFind"));
    find_ = window_->findChild<QPushButton*>(QStringLiteral("cmdFind"));
    cancel_ = window_->findChild<QPushButton*>(QStringLiteral("cmdCancel"));
    list_ = window_->findChild<QTreeWidget*>(QStringLiteral("LV"));
}

FindWindowRun::~FindWindowRun()
{
    window_.reset();
    qInstallMessageHandler(g_earlier);
}

void FindWindowRun::Type(const QString& text)
{
    // Typed as the user types: the box emptied, then a key for each character, each key's
    // events run, as the window sees them.
    text_->setFocus();
    text_->selectAll();
    QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(text_, &erase);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(text_, &press);
        QApplication::sendEvent(text_, &release);
    }
    QApplication::processEvents();
    ran_ = find_->isEnabled() && text_->text() == text;
}

double FindWindowRun::Search(const QString& text)
{
    Type(text);
    // The mark goes into the first row listed, not into a row of its own: a row more would
    // change the list's scroll range, and the search would pay for changing it back. Its paint
    // is over before the click.
    QTreeWidgetItem* mark =
        list_->topLevelItemCount() > 0 ? list_->topLevelItem(0) : new QTreeWidgetItem(list_);
    mark->setText(1, kMark);
    QApplication::processEvents();
    // The events the click posts lay out and paint the hit list, in several paints (the list,
    // the window grown at the first search, the summary): the user's wait ends with the last.
    PaintWatch paints(*window_);
    const auto start = Clock::now();
    paints.Log(start);
    find_->click();
    const auto clicked = Clock::now();
    const auto lastPaint = paints.Settle().value_or(clicked);
    if (!paints.Logged().isEmpty())
        std::fprintf(stderr,
                     "    the click %.2f ms, its last paint ended %.2f ms later, %llu paints:%s\n",
                     std::chrono::duration<double>(clicked - start).count() * 1e3,
                     std::chrono::duration<double>(lastPaint - clicked).count() * 1e3,
                     static_cast<unsigned long long>(paints.Paints()), qPrintable(paints.Logged()));
    const double seconds =
        std::chrono::duration<double>(std::max(lastPaint, clicked) - start).count();
    const QList<QTreeWidgetItem*> left = list_->findItems(kMark, Qt::MatchExactly, 1);
    ran_ = ran_ && left.isEmpty();
    qDeleteAll(left);
    return seconds;
}

FindWindowRun::Stop FindWindowRun::SearchAndCancel(const QString& text, double after)
{
    Type(text);
    PaintWatch paints(*window_);
    const auto start = Clock::now();
    std::atomic<Clock::time_point::rep> clickedAt{0};
    QPointer<QPushButton> cancel(cancel_);
    std::thread user([&] {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(after)));
        clickedAt = Clock::now().time_since_epoch().count();
        QMetaObject::invokeMethod(
            cancel_,
            [cancel] {
                if (cancel)
                    cancel->click();
            },
            Qt::QueuedConnection);
    });
    find_->click();
    const auto stopped = Clock::now();
    user.join();
    const auto lastPaint = paints.Settle().value_or(stopped);
    Stop stop;
    const Clock::time_point clicked{Clock::duration(clickedAt.load())};
    const auto seconds = [](Clock::duration span) {
        return std::chrono::duration<double>(span).count();
    };
    stop.Clicked = seconds(clicked - start);
    stop.Stopped = seconds(stopped - clicked);
    stop.Painted = seconds(std::max(lastPaint, stopped) - clicked);
    if (auto* summary = window_->findChild<QLabel*>(QStringLiteral("lblSummary")))
        stop.Summary = summary->text();
    stop.Cancelled = stop.Summary.contains(QLatin1String("stopped after"));
    return stop;
}

std::size_t FindWindowRun::Listed() const
{
    return static_cast<std::size_t>(list_->topLevelItemCount());
}

} // namespace kvbench
