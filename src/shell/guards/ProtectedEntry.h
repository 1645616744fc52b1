#pragma once
// Protected keyboard entry for the dialogs that take secrets (the passphrase dialog, the text
// prompt, the record editors). While such a dialog is the active window it holds the keyboard
// hook: an application-wide event filter, installed last so that it sees key events before any
// filter installed earlier. It puts each typed printable character into the dialog's focused text
// box itself and swallows the key event, so no other filter or widget handler sees it; other keys
// (Backspace, arrows, Tab, Enter, Esc, accelerators) go their usual way. Ctrl+C and Ctrl+X copy
// and cut through the clipboard guard, Ctrl+V pastes as usual; all three arm the clipboard wipe.
//
// The hook is kept by the TimerHook rule: a 200 ms timer removes it while the dialog is not the
// active window and installs it again once it is; activating the dialog installs it at once,
// hiding or closing it removes it.
//
// A dialog attaches the guard with one call in its constructor:
//     ProtectedEntry::Attach(this);                                  // frmInputbox, editors
//     ProtectedEntry::Attach(this, ProtectedEntry::ActivateRule::Reinstall);   // frmPW
// and around a nested modal editor of its own:
//     { ProtectedEntry::NestedEditorScope nested(guard); editor.exec(); }
#include <QObject>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace kv {

// The test of the address-book window's clipboard watch: Ctrl held with X or C, on key press or
// release. Such keys pass on unchanged and arm the clipboard wipe; V does not.
bool KeyArmsClipboardWatch(int key, Qt::KeyboardModifiers modifiers);

class ProtectedEntry : public QObject {
public:
    enum class ActivateRule {
        InstallWhenNone, // activation installs the hook when none is held
        Reinstall,       // activation removes a held hook and installs a new one
    };

    // Attaches the guard to form (it becomes the form's child) with the form's timer "TimerHook".
    static ProtectedEntry* Attach(QWidget* form, ActivateRule rule = ActivateRule::InstallWhenNone);
    ~ProtectedEntry() override;
    ProtectedEntry(const ProtectedEntry&) = delete;
    ProtectedEntry& operator=(const ProtectedEntry&) = delete;

    // KeyboardHookHandle <> 0.
    bool HookHeld() const { return held_; }
    // Installs the hook (in front of every filter installed before); a held hook is moved there.
    void InstallHook();
    void RemoveHook();
    // The 200 ms rule.
    void TimerHook_Timer();
    QTimer* TimerHook() const { return timer_; }

    // Keeps the hook off while the dialog's own nested editor runs, and installs it again after.
    class NestedEditorScope {
    public:
        explicit NestedEditorScope(ProtectedEntry* guard);
        ~NestedEditorScope();
        NestedEditorScope(const NestedEditorScope&) = delete;
        NestedEditorScope& operator=(const NestedEditorScope&) = delete;

    private:
        QPointer<ProtectedEntry> guard_;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class KeyFilter;
    ProtectedEntry(QWidget* form, ActivateRule rule);
    bool HandleKey(QObject* receiver, QEvent* event);

    QPointer<QWidget> form_;
    ActivateRule rule_;
    QTimer* timer_ = nullptr;
    KeyFilter* keys_ = nullptr;
    bool held_ = false;
};

} // namespace kv
