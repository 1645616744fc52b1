#include "shell/guards/OpeningKeys.h"

#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#ifdef KELVANE_QT_WINDOW_EVENTS
#include <qpa/qwindowsysteminterface_p.h>
#endif

namespace kv {
namespace {

// The editors opening now, the outermost first.
QList<QPointer<QWidget>>& Opening()
{
    static QList<QPointer<QWidget>> opening;
    return opening;
}

#ifdef KELVANE_QT_WINDOW_EVENTS

// The first field of the editor in its tab order: the activation would give it the focus.
QWidget* FirstField(QWidget* editor)
{
    for (QWidget* w = editor->nextInFocusChain(); w && w != editor; w = w->nextInFocusChain()) {
        if (w->window() == editor && w->isVisibleTo(editor) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            return w;
    }
    return nullptr;
}

// A window the editor opened or holds (a list dropped down, a nested dialog, a tip): not
// blocked by it.
bool StandsAbove(const QWindow* window, const QWindow* editor)
{
    if (window->type() == Qt::Popup || window->type() == Qt::ToolTip)
        return true;
    for (const QWindow* w = window; w;
         w = w->transientParent() ? w->transientParent() : w->parent())
        if (w == editor)
            return true;
    return false;
}

// The innermost editor opening now, when it is the modal window; nullptr else.
QWidget* TakingEditor()
{
    for (auto it = Opening().crbegin(); it != Opening().crend(); ++it) {
        QWidget* editor = *it;
        if (!editor || !editor->isVisible())
            continue;
        const QWindow* window = editor->windowHandle();
        return window && QGuiApplication::modalWindow() == window ? editor : nullptr;
    }
    return nullptr;
}

class OpeningKeyHandler final : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Key && !Opening().isEmpty())
            Redirect(static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(event));
        return QWindowSystemEventHandler::sendEvent(event);
    }

private:
    static void Redirect(QWindowSystemInterfacePrivate::KeyEvent* key)
    {
        QWidget* editor = TakingEditor();
        if (!editor)
            return;
        QWindow* window = editor->windowHandle();
        QWindow* addressed = key->window ? key->window.data() : QGuiApplication::focusWindow();
        // The first key the window system addresses to the editor itself comes after every key
        // it addressed elsewhere: the opening is over.
        if (addressed == window) {
            EndOpening(editor);
            return;
        }
        if (!addressed || StandsAbove(addressed, window))
            return;
        // The keys go to the field the activation will give the focus to, as it gives it: a
        // box's text is not selected, as a Tab into it would select it.
        if (!editor->focusWidget())
            if (QWidget* first = FirstField(editor))
                first->setFocus(Qt::ActiveWindowFocusReason);
        key->window = window;
        key->flags &= ~QWindowSystemInterfacePrivate::WindowSystemEvent::NullWindow;
    }
};

// Installed with the first editor that opens, for the program's life. Another handler already
// in place (none in this program) keeps its place, and keys go their usual way.
bool InstallHandler()
{
    static OpeningKeyHandler handler;
    static bool installed = [] {
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&handler);
        return QWindowSystemInterfacePrivate::eventHandler == &handler;
    }();
    return installed;
}

#else

bool InstallHandler()
{
    return false;
}

#endif

} // namespace

void BeginOpening(QWidget* editor)
{
    if (!editor || !InstallHandler())
        return;
    Opening().removeAll(nullptr);
    if (!Opening().contains(editor))
        Opening() << editor;
}

void EndOpening(QWidget* editor)
{
    Opening().removeAll(editor);
    Opening().removeAll(nullptr);
}

bool OpeningKeysTaken()
{
    return InstallHandler();
}

} // namespace kv
