#pragma once
// Keys as a keyboard sends them: through the window system's queue, each addressed to the window
// that has the focus when it is typed, and processed when the event loop comes to it. QTest's
// keys go straight to a widget, or through the queue at once, and so never meet a window that a
// modal editor opening meanwhile blocks.
//
// Only where the build reaches Qt's window-system interface (KELVANE_QT_WINDOW_EVENTS).
#ifdef KELVANE_QT_WINDOW_EVENTS
#include <QGuiApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace kvtest {

// One character pressed and released: a letter by its key, with Shift for a capital; any other
// character by its text.
inline void QueueCharacter(QChar c)
{
    int key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) {
        key = Qt::Key_A + (c.unicode() - 'a');
    } else if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
        key = Qt::Key_A + (c.unicode() - 'A');
        modifiers = Qt::ShiftModifier;
    }
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            QGuiApplication::focusWindow(), type, key, modifiers, QString(c));
}

// A key with modifiers (Ctrl+N), pressed and released.
inline void QueueKey(int key, Qt::KeyboardModifiers modifiers, const QString& text = QString())
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            QGuiApplication::focusWindow(), type, key, modifiers, text);
}

// Types a text one character every pace milliseconds from the event loop that runs, whichever
// it is (a modal editor's too).
class PacedTyping : public QObject {
public:
    PacedTyping(QString text, int pace) : text_(std::move(text))
    {
        timer_.setInterval(pace);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            if (next_ >= text_.size()) {
                timer_.stop();
                return;
            }
            QueueCharacter(text_.at(next_++));
        });
        timer_.start();
    }
    bool Done() const { return next_ >= text_.size(); }

private:
    QString text_;
    QTimer timer_;
    qsizetype next_ = 0;
};

} // namespace kvtest
#endif
