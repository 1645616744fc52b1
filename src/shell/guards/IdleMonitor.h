#pragma once
// The idle time-out. Every keyboard, mouse and wheel event that reaches this program stamps
// ShellState().LastActivityTick from a monotonic clock; the main window's one-second timer asks
// the monitor for the countdown and, when the user's idle minutes have passed, the monitor runs
// the user's idle action through callbacks the main window provides.
//
// Main window wiring:
//   load:         idle = new IdleMonitor(handlers, {}, this);
//                 ShellState().IdleResetFlag = false; idle->StartActivityHooks();
//                 timerTimeout (QTimer, 1000 ms, started at load) -> idle->timerTimeout_Timer()
//   query-unload, ShutdownProgram:  kv::StopActivityHooks()  (safe to call any number of times)
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kv {

// Milliseconds from a clock that never goes back and ignores changes of the wall clock.
using MonotonicClock = std::function<qint64()>;
qint64 SteadyMilliseconds();

// What the idle time-out needs of the main window and of the user's settings. Every slot may be
// left empty: a missing setting reads as 0, a missing action does nothing.
struct IdleTimeoutHandlers {
    std::function<int()> IdleMinutes; // UserSettings.IdleMinutes: 0 never, at most 15
    std::function<int()> IdleAction;  // UserSettings.IdleAction: 0 hide private, 1 lock, 2 end
    // The status bar panel "autoshutoff".
    std::function<void(const QString& text)> ShowCountdown;
    std::function<bool()> PrivateShown; // ShowPrivate
    // Action 0: ShowPrivate off, then frmMDI.HideShow().
    std::function<void()> HidePrivate;
    // Action 1: SelectSection(0). Everything that shows records must be hidden by it: the
    // program is locked behind the start screen afterwards.
    std::function<void()> ShowStartScreen;
    // Action 2: close the main window, whose unload runs ShutdownProgram (or ShutdownProgram
    // directly when it cannot be closed).
    std::function<void()> EndProgram;
    // While an editor waits covered for the passphrase, the section windows behind it are out of
    // sight and hold no record (true), and get back what they showed once the wait is over
    // (false).
    std::function<void(bool hidden)> HideSections;
};

// "Idle Countdown:  mm:ss" for the whole seconds left; a negative count shows as 00:00.
QString IdleCountdownText(qint64 secondsLeft);

// Closes the program's open pop-up menus and modal windows, the innermost first, as Cancel would
// (a dialog's reject(), any other window's close(), an editor that holds no changes discarded).
// Stops at a window that refuses to close and at an editor that holds changes, which is never
// closed here. Returns how many were closed.
int CloseModalWindows();

class IdleMonitor : public QObject {
public:
    explicit IdleMonitor(IdleTimeoutHandlers handlers, MonotonicClock clock = {},
                         QObject* parent = nullptr);
    ~IdleMonitor() override;
    IdleMonitor(const IdleMonitor&) = delete;
    IdleMonitor& operator=(const IdleMonitor&) = delete;

    // The monitor whose hooks are installed, if any.
    static IdleMonitor* Active();

    // Starts stamping input events and stamps the clock once. A monitor started while another one
    // is active takes its place.
    void StartActivityHooks();
    // Stops stamping; harmless when not started.
    void StopActivityHooks();
    bool HooksInstalled() const { return installed_; }

    // Restamps the activity tick from this monitor's clock.
    void NoteActivity();

    // The idle time in milliseconds. While IdleResetFlag is set every reading restamps the tick,
    // so no idle time accumulates.
    qint64 IdleMilliseconds();

    // The one-second tick: shows the countdown and runs the idle action when the time is up.
    // When a modal dialog or pop-up menu is open at that moment it is closed as Cancel first, and
    // the action runs only once the code that opened it has gone on (right after, or at a later
    // tick), so no window is destroyed beneath a running dialog. An editor is closed so only
    // while it holds no changes: one that holds changes is covered with every other open editor
    // (shell/guards/EditorFrame.h), the section windows are hidden, and the action waits. The
    // passphrase given to the cover brings the editors back and the action is dropped: whoever gave
    // it is back at the program. Leaving the covered editors any other way lets the action go on.
    void timerTimeout_Timer();

    // An idle action is waiting for closed dialogs to return, or for covered editors.
    bool ActionPending() const { return pending_.has_value(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BeginIdleAction(int action);
    void ContinuePendingAction(bool fromTick);
    void RunIdleAction(int action);
    void CoverEditors();
    void EditorsUncovered();
    void ShowSections();

    IdleTimeoutHandlers handlers_;
    MonotonicClock clock_;
    bool installed_ = false;
    std::optional<int> pending_;
    // The panel shows a count, which a change of the idle time to "never" must take away.
    bool countdownShown_ = false;
    // The event loop level at which every closed dialog's loop has returned.
    int pendingLoopLevel_ = 0;
    // The section windows are hidden behind covered editors.
    bool sectionsHidden_ = false;
    // IdleResetFlag as it was before the action began: what the passphrase puts back.
    bool resetFlagBefore_ = false;
    // This monitor is the one the editors' cover reports to.
    bool coveredEditors_ = false;
    // The loop level the covered editors were opened from: the action waits for their callers
    // to go on, whatever the tick.
    std::optional<int> editorsLevel_;
};

// Program-wide forms of the monitor's calls, for code that does not hold the main window's
// monitor (ShutdownProgram, the protected dialogs). They do nothing while no monitor is active.
void StopActivityHooks();
void NoteActivity();

} // namespace kv
