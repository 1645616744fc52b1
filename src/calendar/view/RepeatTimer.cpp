/*
 * Wraps a QTimer that belongs to its parent, not to the wrapper. Either may go first, so once the
 * timer is gone the calls do nothing or answer false or 0. Tick is looked up at each timeout and
 * may be set after Start.
 */
#include "calendar/view/RepeatTimer.h"

#include <QPointer>
#include <QTimer>

namespace kv {
namespace {

class QtRepeatTimer final : public RepeatTimer {
public:
    QtRepeatTimer(QObject* parent, const char* objectName) : timer_(new QTimer(parent))
    {
        timer_->setObjectName(QLatin1String(objectName));
        connection_ = QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
            if (Tick)
                Tick();
        });
    }
    ~QtRepeatTimer() override
    {
        // The timer can outlive this object and its slot captures this, so a later timeout must
        // not reach it.
        QObject::disconnect(connection_);
        if (timer_)
            timer_->stop();
    }
    void Start(int milliseconds) override
    {
        if (timer_)
            timer_->start(milliseconds);
    }
    void Stop() override
    {
        if (timer_)
            timer_->stop();
    }
    bool IsActive() const override { return timer_ && timer_->isActive(); }
    int Interval() const override { return timer_ ? timer_->interval() : 0; }

private:
    // The parent may delete the timer before this object goes.
    QPointer<QTimer> timer_;
    QMetaObject::Connection connection_;
};

} // namespace

std::unique_ptr<RepeatTimer> MakeQtRepeatTimer(QObject* parent, const char* objectName)
{
    return std::make_unique<QtRepeatTimer>(parent, objectName);
}

} // namespace kv
