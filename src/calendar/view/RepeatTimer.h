#pragma once
// A repeating timer behind one interface, so that a dialog's auto-repeat can be driven by a test
// tick by tick instead of by the clock.
#include <functional>
#include <memory>

class QObject;

namespace kv {

class RepeatTimer {
public:
    virtual ~RepeatTimer() = default;
    // Ticks every `milliseconds` until stopped; starting again restarts the interval.
    virtual void Start(int milliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual int Interval() const = 0;

    // Runs at every tick.
    std::function<void()> Tick;
};

// A QTimer with that object name, owned by `parent`.
std::unique_ptr<RepeatTimer> MakeQtRepeatTimer(QObject* parent, const char* objectName);

} // namespace kv
