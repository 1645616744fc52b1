#include "shell/guards/IdleMonitor.h"

#include "shell/guards/EditorFrame.h"
#include "shell/services/ShellState.h"
#include "shell/services/UiHooks.h"
#include "storage/SectionHooks.h"
#include "texts/MessageTable.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace kv {
namespace {

constexpr int kMessageTimedOut = 190;
// More nested windows than any screen of the program opens; a guard against a window that keeps
// reopening itself.
constexpr int kMostWindowsClosed = 32;

IdleMonitor* activeMonitor = nullptr;

bool IsActivityEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

int CurrentLoopLevel()
{
    return QThread::currentThread()->loopLevel();
}

} // namespace

qint64 SteadyMilliseconds()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

QString IdleCountdownText(qint64 secondsLeft)
{
    const qint64 left = std::max<qint64>(secondsLeft, 0);
    return QStringLiteral("Idle Countdown:  %1:%2")
        .arg(left / 60, 2, 10, QLatin1Char('0'))
        .arg(left % 60, 2, 10, QLatin1Char('0'));
}

int CloseModalWindows()
{
    int closed = 0;
    QWidget* refused = nullptr;
    while (closed < kMostWindowsClosed) {
        QWidget* window = QApplication::activePopupWidget();
        if (!window)
            window = QApplication::activeModalWidget();
        if (!window || window == refused)
            break;
        refused = window;
        if (auto* editor = dynamic_cast<EditorFrame*>(window)) {
            // What was typed into an editor is never thrown away: one that holds changes stays.
            if (editor->Covered() || editor->HoldsChanges())
                break;
            editor->Discard();
        } else if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialog->reject();
        } else {
            window->close();
        }
        if (window->isVisible())
            break;
        ++closed;
    }
    return closed;
}

IdleMonitor::IdleMonitor(IdleTimeoutHandlers handlers, MonotonicClock clock, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)),
      clock_(clock ? std::move(clock) : MonotonicClock(SteadyMilliseconds))
{
}

IdleMonitor::~IdleMonitor()
{
    StopActivityHooks();
    if (coveredEditors_)
        EditorFrame::Hooks().Uncovered = nullptr;
}

IdleMonitor* IdleMonitor::Active()
{
    return activeMonitor;
}

void IdleMonitor::StartActivityHooks()
{
    if (activeMonitor && activeMonitor != this)
        activeMonitor->StopActivityHooks();
    if (!installed_ && qApp) {
        qApp->installEventFilter(this);
        installed_ = true;
    }
    activeMonitor = this;
    NoteActivity();
}

void IdleMonitor::StopActivityHooks()
{
    if (installed_ && qApp)
        qApp->removeEventFilter(this);
    installed_ = false;
    if (activeMonitor == this)
        activeMonitor = nullptr;
}

void IdleMonitor::NoteActivity()
{
    ShellState().LastActivityTick = clock_();
}

qint64 IdleMonitor::IdleMilliseconds()
{
    const qint64 now = clock_();
    auto& state = ShellState();
    if (state.IdleResetFlag)
        state.LastActivityTick = now;
    return std::max<qint64>(now - state.LastActivityTick, 0);
}

bool IdleMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (IsActivityEvent(event->type()))
        ShellState().LastActivityTick = clock_();
    return QObject::eventFilter(watched, event);
}

void IdleMonitor::timerTimeout_Timer()
{
    const qint64 minutes = handlers_.IdleMinutes ? handlers_.IdleMinutes() : 0;
    if (pending_) {
        // The count is held while the action waits: once the editors are given back it starts
        // again from the full time, and it never stands at zero meanwhile.
        if (minutes > 0 && handlers_.ShowCountdown) {
            handlers_.ShowCountdown(IdleCountdownText(minutes * 60));
            countdownShown_ = true;
        }
        ContinuePendingAction(true);
        return;
    }
    // A negative count (a damaged settings row) means never, like 0. A count still shown from
    // before the time was set to never would stand still there as if it were running: it goes.
    if (minutes <= 0) {
        if (countdownShown_ && handlers_.ShowCountdown)
            handlers_.ShowCountdown(QString());
        countdownShown_ = false;
        return;
    }
    const qint64 idle = IdleMilliseconds();
    if (handlers_.ShowCountdown) {
        handlers_.ShowCountdown(IdleCountdownText(minutes * 60 - idle / 1000));
        countdownShown_ = true;
    }
    if (idle >= minutes * 60000)
        BeginIdleAction(handlers_.IdleAction ? handlers_.IdleAction() : 0);
}

void IdleMonitor::BeginIdleAction(int action)
{
    // Whatever the action, no decrypted record stays in memory past the time-out.
    WipeSectionCaches();
    auto& state = ShellState();
    const bool resetFlag = state.IdleResetFlag;
    switch (action) {
    case 0:
        state.IdleResetFlag = true;
        if (!handlers_.PrivateShown || !handlers_.PrivateShown())
            return;
        break;
    case 1:
        state.IdleResetFlag = true;
        break;
    case 2:
        break;
    default:
        return;
    }
    resetFlagBefore_ = resetFlag;
    pending_ = action;
    pendingLoopLevel_ = CurrentLoopLevel();
    ContinuePendingAction(false);
}

void IdleMonitor::ContinuePendingAction(bool fromTick)
{
    if (!pending_)
        return;
    // Covered editors wait for the passphrase, or for the user to leave them.
    if (EditorFrame::AnyCovered())
        return;
    if (!EditorFrame::OpenEditors().isEmpty())
        editorsLevel_ = std::min(editorsLevel_.value_or(EditorFrame::OutermostLevel()),
                                 EditorFrame::OutermostLevel());
    // Whatever stands above the editors goes first, wherever the tick comes: a question, a
    // message, a nested dialog, a file dialog, a menu or an open list. The editors themselves
    // are still open, and the code above them waits in their loops.
    if (const int closed = CloseModalWindows(); closed > 0) {
        // The closed dialogs' callers are still on the stack; act once their loops have
        // returned.
        pendingLoopLevel_ = std::max(CurrentLoopLevel() - closed, 0);
        QTimer::singleShot(0, this, [this] { ContinuePendingAction(false); });
        return;
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        // An editor that holds changes is the innermost window left: it is covered, and the
        // action waits. Any other window refused to close; the next tick tries again.
        if (auto* editor = dynamic_cast<EditorFrame*>(modal); editor && editor->HoldsChanges())
            CoverEditors();
        return;
    }
    // Editors were left (closed unchanged, or left covered without the passphrase): the code
    // that opened them goes on with its window first, which the action may end.
    if (editorsLevel_ && CurrentLoopLevel() > *editorsLevel_)
        return;
    // Still inside the event loop of a dialog that was just closed: its caller goes on first.
    // A second later, at the next tick, every such loop has returned (a window closed without a
    // loop of its own leaves the level as it was, so the tick does not wait for the level).
    if (!fromTick && CurrentLoopLevel() > pendingLoopLevel_)
        return;
    const int action = *pending_;
    pending_.reset();
    editorsLevel_.reset();
    RunIdleAction(action);
}

void IdleMonitor::CoverEditors()
{
    // Every editor open is covered, those beneath the innermost too: they show their records
    // behind it and cannot be closed before it.
    for (EditorFrame* editor : EditorFrame::OpenEditors())
        editor->Cover();
    EditorFrame::Hooks().Uncovered = [this] { EditorsUncovered(); };
    coveredEditors_ = true;
    if (handlers_.HideSections)
        handlers_.HideSections(true);
    sectionsHidden_ = true;
}

void IdleMonitor::EditorsUncovered()
{
    // The passphrase was given: whoever is at the program may see all it showed.
    pending_.reset();
    editorsLevel_.reset();
    ShellState().IdleResetFlag = resetFlagBefore_;
    NoteActivity();
    ShowSections();
}

void IdleMonitor::ShowSections()
{
    if (sectionsHidden_ && handlers_.HideSections)
        handlers_.HideSections(false);
    sectionsHidden_ = false;
}

void IdleMonitor::RunIdleAction(int action)
{
    auto& state = ShellState();
    switch (action) {
    case 0:
        state.IdleResetFlag = true;
        if (!handlers_.PrivateShown || !handlers_.PrivateShown()) {
            ShowSections();
            return;
        }
        // Covered sections get back what they showed first, so that hiding the private records
        // lets go of what they held as it does anywhere; no event runs in between.
        ShowSections();
        if (handlers_.HidePrivate)
            handlers_.HidePrivate();
        // The windows that showed private records go now, with what they held, not after the
        // message: no caller of theirs is running beneath the time-out's tick.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (UiHooks().ShowMessage)
            UiHooks().ShowMessage(GetMessageText(kMessageTimedOut));
        break;
    case 1:
        state.IdleResetFlag = true;
        // Already locked means already behind the start screen: a second switch would only ask
        // for the passphrase while nobody is there.
        if (!state.AppLocked && handlers_.ShowStartScreen)
            handlers_.ShowStartScreen();
        ShowSections();
        state.IdleResetFlag = true;
        state.AppLocked = true;
        break;
    case 2:
        if (handlers_.EndProgram)
            handlers_.EndProgram();
        break;
    default:
        ShowSections();
        break;
    }
}

void StopActivityHooks()
{
    if (IdleMonitor* monitor = IdleMonitor::Active())
        monitor->StopActivityHooks();
}

void NoteActivity()
{
    if (IdleMonitor* monitor = IdleMonitor::Active())
        monitor->NoteActivity();
}

} // namespace kv
