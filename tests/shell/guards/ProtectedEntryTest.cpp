/*
 * Drives a dialog with simulated key events and checks where each key ends up: in the guard's hook
 * or in the text box's own key handler. The fixture attaches the guard to a dialog whose box
 * counts the presses it handles, so text that grows while the count stands still came by the hook.
 * The tests then switch windows, open nested editors and use the clipboard keys to see when the
 * hook is held. The last tests run the modal secure prompt and answer it from a timer callback,
 * because the call blocks until the prompt ends.
 */
#include "shell/guards/ProtectedEntry.h"

#include "shell/dialogs/frmInputbox.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/guards/IdleMonitor.h"
#include "shell/services/ShellState.h"
#include "shell/services/ShellTestHooks.h"
#include "support/ModalBound.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using namespace kv;

namespace {

// A text box that counts the key presses its own handler receives (bare modifier keys aside).
class CountingBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    int presses = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // QTest sends a separate press for the modifier before the key itself, so without these
        // cases one Ctrl+V would count as two presses.
        switch (event->key()) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
            break;
        default:
            ++presses;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// A filter installed before the protected dialog's: it records the key texts it is shown.
class KeyRecorder : public QObject {
public:
    // Qt runs application filters newest first, so a recorder made after the fixture's guard
    // stands ahead of the hook until the hook is installed again.
    KeyRecorder() { qApp->installEventFilter(this); }
    ~KeyRecorder() override { qApp->removeEventFilter(this); }
    KeyRecorder(const KeyRecorder&) = delete;
    KeyRecorder& operator=(const KeyRecorder&) = delete;
    QStringList keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << QKeySequence(static_cast<QKeyEvent*>(event)->key()).toString();
        // False passes the event on, so recording changes nothing about what the box receives.
        return false;
    }
};

bool Activate(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

class ProtectedDialog : public ::testing::Test {
protected:
    ProtectedDialog()
    {
        dialog.setObjectName(QStringLiteral("frmEditTest"));
        auto* layout = new QVBoxLayout(&dialog);
        box = new CountingBox(&dialog);
        other = new QLineEdit(&dialog);
        layout->addWidget(box);
        layout->addWidget(other);
        layout->addWidget(new QPushButton(QStringLiteral("OK"), &dialog));
        guard = ProtectedEntry::Attach(&dialog);
    }
    // The checks stand here and not in the constructor because ASSERT macros return from a void
    // function; a failure here also skips the test body. The box needs the focus, as typed
    // characters are expected in the focused box.
    void SetUp() override
    {
        ASSERT_TRUE(Activate(dialog));
        box->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), box);
    }

    // Owns box and other as its children, so they go with it and must not be deleted separately.
    QDialog dialog;
    CountingBox* box = nullptr;
    QLineEdit* other = nullptr;
    ProtectedEntry* guard = nullptr;
};

TEST_F(ProtectedDialog, TypedCharactersReachTheFocusedBoxThroughTheHookOnly)
{
    EXPECT_EQ(guard->TimerHook()->objectName(), QStringLiteral("TimerHook"));
    EXPECT_EQ(guard->TimerHook()->interval(), 200);
    EXPECT_TRUE(guard->TimerHook()->isActive());
    EXPECT_TRUE(guard->HookHeld());

    // The keys go to the dialog, which would not hand them down to a child by itself; the text in
    // the box shows that the hook found the focused box.
    QTest::keyClicks(&dialog, QStringLiteral("Tr0ub4dor &3"));
    EXPECT_EQ(box->text(), QStringLiteral("Tr0ub4dor &3"));
    QTest::keyClicks(box, QStringLiteral("xy"));
    EXPECT_EQ(box->text(), QStringLiteral("Tr0ub4dor &3xy"));
    EXPECT_EQ(box->presses, 0);
    EXPECT_TRUE(other->text().isEmpty());

    // Editing keys go their usual way.
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->text(), QStringLiteral("Tr0ub4dor &3x"));
    EXPECT_EQ(box->presses, 1);
}

TEST_F(ProtectedDialog, FiltersInstalledEarlierSeeNoTypedKey)
{
    KeyRecorder earlier;
    // Installed again so that the hook is newer than the recorder and sees each key first.
    guard->InstallHook();
    QTest::keyClicks(box, QStringLiteral("ab"));
    // Left types no character, so the hook lets it through. It also proves that the recorder
    // works: of three keys it notes just this one.
    QTest::keyClick(box, Qt::Key_Left);
    EXPECT_EQ(box->text(), QStringLiteral("ab"));
    EXPECT_EQ(earlier.keys, QStringList{QStringLiteral("Left")});
}

TEST_F(ProtectedDialog, TypingStampsTheIdleClock)
{
    qint64 now = 1000;
    IdleMonitor monitor(IdleTimeoutHandlers(), [&] { return now; });
    monitor.StartActivityHooks();
    guard->InstallHook();
    // The clock moves from 1000 to 42000 before the key, so a stamp of 42000 can come only from
    // the typing and not from the monitor's start.
    now = 42000;
    QTest::keyClicks(box, QStringLiteral("z"));
    EXPECT_EQ(ShellState().LastActivityTick, 42000);
}

TEST_F(ProtectedDialog, TheHookIsOffWhileAnotherWindowIsInFront)
{
    QWidget elsewhere;
    ASSERT_TRUE(Activate(elsewhere));
    // Calls the timer's handler directly, so the test need not wait out the 200 ms interval.
    guard->TimerHook_Timer();
    EXPECT_FALSE(guard->HookHeld());

    // Keys sent to the dialog's box now take the box's own way.
    QTest::keyClicks(box, QStringLiteral("ab"));
    EXPECT_EQ(box->text(), QStringLiteral("ab"));
    EXPECT_EQ(box->presses, 2);

    // Back in front: activation installs the hook at once, and the timer would too.
    ASSERT_TRUE(Activate(dialog));
    EXPECT_TRUE(guard->HookHeld());
    // Taken off while the dialog is in front, so that only the timer's handler can bring it back.
    guard->RemoveHook();
    guard->TimerHook_Timer();
    EXPECT_TRUE(guard->HookHeld());
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("c"));
    EXPECT_EQ(box->text(), QStringLiteral("abc"));
    // Still 2 although the text grew from two characters to three: the c came through the hook.
    EXPECT_EQ(box->presses, 2);
}

TEST_F(ProtectedDialog, NestedEditorsAndClosingTakeTheHookAway)
{
    {
        // The scope takes the hook off when it is made and puts it back when it ends, provided the
        // dialog is still visible.
        ProtectedEntry::NestedEditorScope nested(guard);
        EXPECT_FALSE(guard->HookHeld());
    }
    EXPECT_TRUE(guard->HookHeld());
    dialog.hide();
    EXPECT_FALSE(guard->HookHeld());
    EXPECT_FALSE(guard->TimerHook()->isActive());

    // Closed while its nested editor ran: no hook comes back for a hidden dialog.
    ASSERT_TRUE(Activate(dialog));
    {
        ProtectedEntry::NestedEditorScope nested(guard);
        dialog.hide();
    }
    EXPECT_FALSE(guard->HookHeld());
}

TEST_F(ProtectedDialog, ClipboardKeysGoThroughTheGuardAndArmIt)
{
    QClipboard* board = QGuiApplication::clipboard();
    ClipboardGuard clipboard;
    box->setText(QStringLiteral("4111 1111"));
    box->selectAll();

    // Stopped before each key, so that an armed timer afterwards is the work of that key alone.
    clipboard.timerClipboard()->stop();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(board->text(), QStringLiteral("4111 1111"));
    EXPECT_EQ(board->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    EXPECT_TRUE(clipboard.TimerArmed());

    clipboard.timerClipboard()->stop();
    // Selects the first five characters, "4111 " with its space, which leaves "1111" in the box
    // after the cut.
    box->setSelection(0, 5);
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(board->text(), QStringLiteral("4111 "));
    EXPECT_EQ(box->text(), QStringLiteral("1111"));
    EXPECT_TRUE(clipboard.TimerArmed());
    EXPECT_EQ(box->presses, 0);

    // Paste is the box's own, and arms the wipe as well.
    clipboard.timerClipboard()->stop();
    // Pasting at the front puts "4111 " before "1111" and gives the first text again.
    box->setCursorPosition(0);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("4111 1111"));
    EXPECT_EQ(box->presses, 1);
    EXPECT_TRUE(clipboard.TimerArmed());

    // A masked box is copied through the guard as well: marked secret, the wipe armed.
    box->setEchoMode(QLineEdit::Password);
    box->selectAll();
    // Replaces the cut text and its secret mark, so neither can pass for the result of the next
    // copy. A line edit's own copy does nothing in password mode, so the text must come from the
    // guard.
    board->setText(QStringLiteral("unrelated"));
    clipboard.timerClipboard()->stop();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(board->text(), QStringLiteral("4111 1111"));
    EXPECT_EQ(board->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");
    EXPECT_TRUE(clipboard.TimerArmed());
    board->clear();
}

TEST(ClipboardWatch, CtrlXAndCArmButVDoesNot)
{
    EXPECT_TRUE(KeyArmsClipboardWatch(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(KeyArmsClipboardWatch(Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier));
    // Ctrl+V armed the timer in the test above, so that arming does not rest on this function.
    EXPECT_FALSE(KeyArmsClipboardWatch(Qt::Key_V, Qt::ControlModifier));
    EXPECT_FALSE(KeyArmsClipboardWatch(Qt::Key_C, Qt::NoModifier));
}

// Runs answer on the protected prompt once it is in front, then returns what InputBoxSecure gave.
QString AskSecurely(const std::function<void(frmInputbox&)>& answer,
                    const QString& defaultText = QString())
{
    // Queued before the blocking call below; it fires once the prompt's own event loop runs.
    QTimer::singleShot(0, [answer] {
        auto* prompt = dynamic_cast<frmInputbox*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this callback and the prompt stays open, which is what the
        // bound below is there for.
        ASSERT_NE(prompt, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(prompt));
        answer(*prompt);
    });
    const kvtest::CloseModalsAfter bound(10000);
    return InputBoxSecure(QStringLiteral("Enter subject:"), QStringLiteral("Memo"), defaultText);
}

// The button must name a push button of the prompt, as the lookup's result is used unchecked.
void Click(frmInputbox& prompt, const char* button)
{
    prompt.findChild<QPushButton*>(QLatin1String(button))->click();
}

TEST(SecurePrompt, ShowsItsTextsAndReturnsWhatWasTyped)
{
    kvtest::ShellTestHooks hooks;
    const QString answer = AskSecurely(
        [](frmInputbox& prompt) {
            EXPECT_EQ(prompt.windowTitle(), QStringLiteral("Memo"));
            EXPECT_EQ(prompt.findChild<QLabel*>(QStringLiteral("lblPrompt"))->text(),
                      QStringLiteral("Enter subject:"));
            EXPECT_EQ(prompt.findChild<QPushButton*>(QStringLiteral("cmdOK"))->text(),
                      QStringLiteral("OK"));
            EXPECT_EQ(prompt.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->text(),
                      QStringLiteral("Cancel"));
            ASSERT_NE(prompt.KeyboardGuard(), nullptr);
            EXPECT_TRUE(prompt.KeyboardGuard()->HookHeld());
            auto* input = prompt.findChild<QLineEdit*>(QStringLiteral("txtInput"));
            EXPECT_EQ(input->text(), QStringLiteral("Draft"));
            input->setFocus();
            // Moves the cursor to the end and drops any selection, so " 7" is added to "Draft" and
            // does not replace it.
            input->end(false);
            QTest::keyClicks(&prompt, QStringLiteral(" 7"));
            Click(prompt, "cmdOK");
        },
        QStringLiteral("Draft"));
    EXPECT_EQ(answer, QStringLiteral("Draft 7"));
    EXPECT_FALSE(DialogState().DialogCancelled);
}

TEST(SecurePrompt, CancelEmptyEntryAndTheCloseBoxAllGiveTheEmptyText)
{
    kvtest::ShellTestHooks hooks;
    const std::pair<const char*, std::function<void(frmInputbox&)>> ways[] = {
        {"Cancel", [](frmInputbox& p) { Click(p, "cmdCancel"); }},
        {"OK with an empty box",
         [](frmInputbox& p) {
             p.findChild<QLineEdit*>(QStringLiteral("txtInput"))->clear();
             Click(p, "cmdOK");
         }},
        {"close box", [](frmInputbox& p) { p.close(); }},
        {"Esc", [](frmInputbox& p) { QTest::keyClick(&p, Qt::Key_Escape); }},
    };
    for (const auto& [name, way] : ways) {
        // A value left over from an earlier dialog must not come back.
        DialogState().DialogResult = QStringLiteral("stale");
        DialogState().DialogCancelled = false;
        // The box starts with "Draft", so an empty answer cannot simply be an untouched empty box.
        // QString() equals an empty text as well as a null one.
        EXPECT_EQ(AskSecurely(way, QStringLiteral("Draft")), QString()) << name;
    }
    // The flag is reset on each pass, so this reads what the last way, Esc, left.
    EXPECT_TRUE(DialogState().DialogCancelled);
}

} // namespace
