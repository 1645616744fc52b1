#pragma once
// Keys as a keyboard sends them: through the window system's queue, each addressed to the window
// that has the focus when it is typed, and processed when the event loop comes to it. QTest's
// keys go straight to a widget, or through the queue at once, and so never meet a window that a
// modal editor opening meanwhile blocks.
//
// Only where the build reaches Qt's window-system interface (KELVANE_QT_WINDOW_EVENTS).
#ifdef KELVANE_QT_WINDOW_EVENTS
#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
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

// Watches, from whatever event loop runs, for the editor the keys go to: once it is the active
// modal window and holds as many characters as were typed it is left with OK; after the bound
// it is closed as discarded, so that a test whose keys went astray fails instead of hanging.
template <typename Editor> class TypedEditorWatch {
public:
    TypedEditorWatch(qsizetype typed, std::function<QString(Editor&)> holds, int boundMs = 10000)
        : deadline_(boundMs)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, typed, holds] {
            auto* editor = dynamic_cast<Editor*>(QApplication::activeModalWidget());
            if (!editor || !editor->isActiveWindow())
                return;
            shown_ = true;
            seen_ = holds(*editor);
            if (seen_.size() >= typed)
                editor->cmdOK_Click();
            else if (deadline_.hasExpired())
                editor->Discard();
        });
        timer_.start();
    }
    // Whether the editor was shown and has closed, within the time given.
    bool Ended(int milliseconds = 15000)
    {
        return QTest::qWaitFor([this] { return shown_ && !QApplication::activeModalWidget(); },
                               milliseconds);
    }
    // What the editor held when last looked at.
    QString Seen() const { return seen_; }

private:
    QDeadlineTimer deadline_;
    QTimer timer_;
    QString seen_;
    bool shown_ = false;
};

} // namespace kvtest
#endif
