#pragma once
// Clipboard protection. Text this program puts on the clipboard is overwritten with random text
// of the same length and then cleared 30 seconds after the last copy, and at exit. Only text this
// program put there is touched: once another program has replaced it, the clipboard is left
// alone. Every text we set carries the "x-kde-passwordManagerHint" = "secret" mark, so clipboard
// managers do not keep it.
//
// Main window wiring:
//   load:            new ClipboardGuard(this)   (its timer "timerClipboard" starts at once)
//   Edit > Copy:     guard->mnuEditCopy_Click(QApplication::focusWidget())
//   Edit > Cut:      guard->mnuEditCut_Click(QApplication::focusWidget())
//   Edit > Paste:    guard->mnuEditPaste_Click(QApplication::focusWidget())
//   pop-up "Copy (no spaces)":  kv::CopyStripped(DialogState().DialogResult)
//   ShutdownProgram: kv::WipeClipboard()
#include <QClipboard>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <array>
#include <functional>

class QMimeData;
class QTimer;
class QWidget;

namespace kv {

inline constexpr int ClipboardWipeMilliseconds = 30000;

// Whether the platform says this process owns the clipboard (or the selection) now. On a desktop
// that is so right after any widget of the program has copied.
using ClipboardOwnership = std::function<bool(QClipboard::Mode mode)>;

class ClipboardGuard : public QObject {
public:
    // Becomes the program's guard (Instance) and starts its timer. owns defaults to the
    // platform's answer.
    explicit ClipboardGuard(QObject* parent = nullptr, ClipboardOwnership owns = {});
    // Wipes once more: the program's last chance before a clipboard manager takes the text over.
    ~ClipboardGuard() override;
    ClipboardGuard(const ClipboardGuard&) = delete;
    ClipboardGuard& operator=(const ClipboardGuard&) = delete;

    // The guard created last and still alive, or null.
    static ClipboardGuard* Instance();

    // The timer, interval 30000 ms.
    QTimer* timerClipboard() const { return timer_; }
    bool TimerArmed() const;

    // Overwrites and empties the clipboard (and the X11 selection) while it holds text this
    // program put there; stops the timer in every case.
    void WipeClipboard();
    // Starts a fresh 30-second count.
    void ArmClipboardTimer();
    // The timer's tick: the wipe.
    void timerClipboard_Timer();

    // A copy made by the program: timer stopped, clipboard emptied, fresh 30-second count, then
    // the text, marked secret.
    void CopyText(const QString& text);
    // The blanks-free copy of the pop-up menu; nothing for an empty text.
    void CopyStripped(const QVariant& text);

    // The Edit menu's commands on the screen's active control (a line edit, text edit, plain
    // text edit, editable combo box or spin box). Copy and Cut run CopyText with the selected
    // text; a masked box (a password box) gives its selection or, with nothing selected, its
    // whole text, marked secret like every copy and never put on the selection. Cut then
    // removes the selection unless the control is read-only. With nothing to copy (no text box,
    // nothing selected) the clipboard is left as it is and the result is false. Paste replaces
    // the selection by the clipboard's text and leaves the timer alone; a control of another
    // kind, or null, gets nothing pasted.
    bool mnuEditCopy_Click(QWidget* control);
    bool mnuEditCut_Click(QWidget* control);
    void mnuEditPaste_Click(QWidget* control);

    // The copy and cut of a text box's own keys (Ctrl+C, Ctrl+X) in a protected dialog: what
    // the Edit menu's Copy and Cut take, through the guard; the timer is armed either way, and
    // a box with nothing to copy says so in the status bar. False when the control is no text
    // box.
    bool CopySelectionOf(QWidget* control, bool cut);

    // Whether the clipboard (or selection) holds data this program put there.
    bool HoldsOurData(QClipboard::Mode mode) const;

private:
    void SetOurText(const QString& text, QClipboard::Mode mode);
    void ClipboardChanged(QClipboard::Mode mode);
    void WipeMode(QClipboard::Mode mode);

    QTimer* timer_ = nullptr;
    ClipboardOwnership owns_;
    std::array<QPointer<const QMimeData>, 2> ours_; // Clipboard, Selection
    bool settingOurs_ = false;
};

// Program-wide forms for code without the main window's guard; no-ops when there is none.
void WipeClipboard();
void ArmClipboardTimer();
// The status comment for a copy or cut that finds no text.
QString NothingToCopyComment();
void CopyStripped(const QVariant& text);

} // namespace kv
