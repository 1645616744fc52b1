/*
 * Types printable characters straight into the focused text box of one form and swallows their key
 * events while that form is the active window. Two event filters share the work: the guard itself
 * watches the form for activation, show and hide, and a KeyFilter placed on the application passes
 * key events to HandleKey. held_ records whether the application filter is in place, and the
 * timer, the window events and NestedEditorScope change it through InstallHook and RemoveHook.
 */
#include "shell/guards/ProtectedEntry.h"

#include "shell/guards/ClipboardGuard.h"
#include "shell/guards/IdleMonitor.h"
#include "shell/services/TextBoxAccess.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

namespace kv {
namespace {

constexpr int kTimerHookMilliseconds = 200;

} // namespace

bool KeyArmsClipboardWatch(int key, Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ControlModifier) && (key == Qt::Key_X || key == Qt::Key_C);
}

// A separate object from the guard, so that taking the filter off the application leaves the
// guard's own filter on the form working.
class ProtectedEntry::KeyFilter : public QObject {
public:
    explicit KeyFilter(ProtectedEntry* owner) : QObject(owner), owner_(owner) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        return owner_->HandleKey(watched, event);
    }

private:
    ProtectedEntry* owner_;
};

ProtectedEntry* ProtectedEntry::Attach(QWidget* form, ActivateRule rule)
{
    if (!form)
        return nullptr;
    return new ProtectedEntry(form, rule);
}

ProtectedEntry::ProtectedEntry(QWidget* form, ActivateRule rule)
    : QObject(form), form_(form), rule_(rule)
{
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("TimerHook"));
    timer_->setInterval(kTimerHookMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] { TimerHook_Timer(); });
    keys_ = new KeyFilter(this);
    form->installEventFilter(this);
    // A form already on screen sends no Show event now, so the timer is started here and its rule
    // applied at once.
    if (form->isVisible()) {
        timer_->start();
        TimerHook_Timer();
    }
}

ProtectedEntry::~ProtectedEntry()
{
    RemoveHook();
}

void ProtectedEntry::InstallHook()
{
    if (!qApp)
        return;
    // Installing again moves the filter in front of every filter installed since.
    qApp->installEventFilter(keys_);
    held_ = true;
}

// May be called when nothing is held. The flag is cleared even when the application object is
// already gone.
void ProtectedEntry::RemoveHook()
{
    if (held_ && qApp)
        qApp->removeEventFilter(keys_);
    held_ = false;
}

void ProtectedEntry::TimerHook_Timer()
{
    const bool inFront = form_ && QApplication::activeWindow() == form_;
    if (!inFront)
        RemoveHook();
    else if (!held_)
        InstallHook();
}

bool ProtectedEntry::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_) {
        switch (event->type()) {
        case QEvent::WindowActivate:
            // Removing clears held_, so the test below installs again and the filter ends up in
            // front of those added since.
            if (rule_ == ActivateRule::Reinstall)
                RemoveHook();
            if (!held_)
                InstallHook();
            break;
        case QEvent::Show:
            timer_->start();
            break;
        case QEvent::Hide:
            timer_->stop();
            RemoveHook();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// Returns true to swallow the event and false to let it go its usual way.
bool ProtectedEntry::HandleKey(QObject* receiver, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    QWidget* form = form_;
    if (!form || QApplication::activeWindow() != form)
        return false;
    // The event reaches the form first through its native window, then through the widget that
    // has the focus (or whatever a test sends it to); the first of these inside the form acts.
    if (receiver->isWidgetType()) {
        if (static_cast<QWidget*>(receiver)->window() != form)
            return false;
    } else if (!receiver->isWindowType() || receiver != form->windowHandle()) {
        return false;
    }
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != form)
        return false;

    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) {
        const bool cut = key->matches(QKeySequence::Cut);
        if (cut || key->matches(QKeySequence::Copy)) {
            // When the guard does the copy, the event ends here. Otherwise the box handles the key
            // itself and only the wipe timer is armed.
            ClipboardGuard* guard = ClipboardGuard::Instance();
            if (guard && guard->CopySelectionOf(focus, cut)) {
                NoteActivity();
                return true;
            }
            ArmClipboardTimer();
            return false;
        }
        if (key->matches(QKeySequence::Paste)) {
            ArmClipboardTimer();
            return false;
        }
    }
    if (!TypesText(*key))
        return false;
    const TextBoxRef box = TextBoxOf(focus, false);
    if (!box)
        return false;
    // The swallowed event never reaches the activity filter.
    NoteActivity();
    // Releases and keys typed into a read-only box change nothing but are swallowed all the same.
    if (type == QEvent::KeyPress && !IsReadOnly(box))
        ReplaceSelection(box, key->text());
    return true;
}

ProtectedEntry::NestedEditorScope::NestedEditorScope(ProtectedEntry* guard) : guard_(guard)
{
    if (guard_)
        guard_->RemoveHook();
}

// Installs without asking whether the form is active; if it is not, HandleKey ignores the keys and
// the next timer tick removes the hook.
ProtectedEntry::NestedEditorScope::~NestedEditorScope()
{
    // A dialog closed meanwhile (by the idle time-out) takes no hook back.
    if (guard_ && guard_->form_ && guard_->form_->isVisible())
        guard_->InstallHook();
}

} // namespace kv
