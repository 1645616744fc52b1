#pragma once
// Every kind of key a person can press, sent to a widget that hands keys on, and a count of how
// often each key reaches that widget. A key that a widget hands to a child which leaves it unused
// comes back up to the widget; handed on again, it goes round without end and the program dies
// of the recursion. Each key must arrive at most once.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QString>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace kvtest {

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

inline std::vector<KeyCase> EveryKindOfKey()
{
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    return {
        // Bare modifiers: no text, nothing for a text box to do with them.
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, {}},
        {"Control", Qt::Key_Control, ctrl, {}},
        {"Alt", Qt::Key_Alt, alt, {}},
        {"Meta", Qt::Key_Meta, Qt::MetaModifier, {}},
        {"AltGr", Qt::Key_AltGr, none, {}},
        {"CapsLock", Qt::Key_CapsLock, none, {}},
        // Capitals and characters composed or typed through AltGr.
        {"capital F", Qt::Key_F, Qt::ShiftModifier, QStringLiteral("F")},
        {"digit", Qt::Key_2, none, QStringLiteral("2")},
        {"dead acute", Qt::Key_Dead_Acute, none, {}},
        {"dead circumflex", Qt::Key_Dead_Circumflex, Qt::ShiftModifier, {}},
        {"composed e acute", Qt::Key_Eacute, none, QString(QChar(0x00E9))},
        {"o double acute", Qt::Key_unknown, none, QString(QChar(0x0151))},
        {"sharp s", Qt::Key_ssharp, none, QString(QChar(0x00DF))},
        {"AltGr euro", Qt::Key_unknown, ctrl | alt, QString(QChar(0x20AC))},
        // Chords.
        {"Alt+F", Qt::Key_F, alt, {}},
        {"Alt+F4", Qt::Key_F4, alt, {}},
        {"Ctrl+A", Qt::Key_A, ctrl, QString(QChar(1))},
        {"Ctrl+Z", Qt::Key_Z, ctrl, QString(QChar(26))},
        {"Ctrl+V", Qt::Key_V, ctrl, QString(QChar(22))},
        {"Ctrl+Shift+Enter", Qt::Key_Return, ctrl | Qt::ShiftModifier, {}},
        {"Ctrl+Alt+Delete", Qt::Key_Delete, ctrl | alt, {}},
        // Function and movement keys.
        {"F1", Qt::Key_F1, none, {}},
        {"F12", Qt::Key_F12, none, {}},
        {"Home", Qt::Key_Home, none, {}},
        {"Left", Qt::Key_Left, none, {}},
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier, {}},
        {"Backspace", Qt::Key_Backspace, none, QString(QChar(8))},
        {"Delete", Qt::Key_Delete, none, QString(QChar(127))},
        {"Space", Qt::Key_Space, none, QStringLiteral(" ")},
        {"Up", Qt::Key_Up, none, {}},
        {"PageDown", Qt::Key_PageDown, none, {}},
        {"Insert", Qt::Key_Insert, none, {}},
        // Keys that finish or leave an entry.
        {"Tab", Qt::Key_Tab, none, QStringLiteral("\t")},
        {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier, {}},
        {"Enter", Qt::Key_Return, none, QStringLiteral("\r")},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, QStringLiteral("\r")},
        {"Ctrl+Enter", Qt::Key_Return, ctrl, {}},
        {"Esc", Qt::Key_Escape, none, QString(QChar(27))},
    };
}

// Types a text into a widget key by key, letters beyond ASCII as keys of their own (as a keyboard
// with those letters, or a composed character, sends them).
inline void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(widget, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c),
                                Qt::NoModifier);
        }
    }
}

// Counts the key events that reach one widget. A delivery past the third is eaten, so that a key
// going round in circles fails the test instead of overflowing the stack.
class KeyDeliveryCounter : public QObject {
public:
    explicit KeyDeliveryCounter(QWidget* widget) : widget_(widget)
    {
        widget->installEventFilter(this);
    }
    ~KeyDeliveryCounter() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    int presses = 0;
    int releases = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        int* count = event->type() == QEvent::KeyPress     ? &presses
                     : event->type() == QEvent::KeyRelease ? &releases
                                                           : nullptr;
        if (!count)
            return false;
        if (++*count > 3) {
            event->accept();
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
};

// Sends every key of EveryKindOfKey to the widget, pressed and released, as the system delivers
// it (through the application's filters and up to the parents when unused), and expects each to
// reach the widget at most once. `before` runs ahead of each key with the widget to hit: it puts
// the widget into the state under test (a text being typed, the focus in it) and may give back
// another widget when the first is gone; null ends the run.
inline void ExpectEachKeyArrivesOnce(QWidget* target, const char* where,
                                     const std::function<QWidget*(QWidget*)>& before = {})
{
    QPointer<QWidget> widget(target);
    for (const KeyCase& c : EveryKindOfKey()) {
        QWidget* hit = before ? before(widget) : widget.data();
        if (!hit)
            return;
        widget = hit;
        KeyDeliveryCounter counter(hit);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QApplication::sendEvent(hit, &press);
        if (widget) {
            QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, c.text);
            QApplication::sendEvent(widget, &release);
        }
        EXPECT_LE(counter.presses, 1) << where << ": " << c.name << " pressed";
        EXPECT_LE(counter.releases, 1) << where << ": " << c.name << " released";
    }
}

} // namespace kvtest
