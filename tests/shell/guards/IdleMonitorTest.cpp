/*
 * The tests drive IdleMonitor on a clock they set themselves, so minutes of idling pass in no real
 * time. MakeMonitor gives the monitor handlers that write into the fixture's panel and calls
 * lists, and TickAt sets the clock and then runs the timer slot by hand. ShellState is shared by
 * the monitor, the handlers and the tests, so it is put back around each test. Where a dialog or
 * editor has to be open, the tick is queued with a zero timer before exec() and so runs inside
 * that window's own loop. Those tests then let events or a further tick run, because the idle
 * action may wait until exec() has returned.
 */
#include "shell/guards/IdleMonitor.h"

#include "shell/dialogs/frmInputbox.h"
#include "shell/guards/EditorFrame.h"
#include "shell/services/ShellState.h"
#include "shell/services/ShellTestHooks.h"
#include "storage/ScriptedShell.h"
#include "support/ModalBound.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using namespace kv;
using kvtest::ShellTestHooks;

namespace {

const QString kTimedOut = QStringLiteral("Program has timed out. Private data have been hidden.");

// A main window stand-in: the user's idle settings, the status panel and the three actions,
// each recorded, on a clock the test moves.
class IdleFixture : public ::testing::Test {
protected:
    // A fresh value clears what the tests read and set, such as IdleResetFlag, AppLocked and
    // LastActivityTick, so that a lock left by one test cannot stop the action in the next.
    void SetUp() override { ShellState() = ShellStateValues(); }
    void TearDown() override { ShellState() = ShellStateValues(); }

    // The handlers keep a pointer to the fixture, so the monitor must go before it does; the tests
    // hold it in a local variable. They read minutes, action and privateShown when called, which
    // lets a test change the settings on a running monitor.
    std::unique_ptr<IdleMonitor> MakeMonitor()
    {
        IdleTimeoutHandlers handlers;
        handlers.IdleMinutes = [this] { return minutes; };
        handlers.IdleAction = [this] { return action; };
        handlers.ShowCountdown = [this](const QString& text) { panel.push_back(text); };
        handlers.PrivateShown = [this] { return privateShown; };
        handlers.HidePrivate = [this] {
            calls.push_back("hide");
            privateShown = false;
            // What HideShow does with idle action 0.
            ShellState().IdleResetFlag = true;
        };
        handlers.ShowStartScreen = [this] { calls.push_back("start screen"); };
        handlers.HideSections = [this](bool hidden) {
            calls.push_back(hidden ? "sections hidden" : "sections shown");
        };
        // The text recorded tells when the end came. A plain "end" shows that no modal window was
        // open and that the code which called exec() had already gone on; the other two texts make
        // the comparison fail and name the reason.
        handlers.EndProgram = [this] {
            if (QApplication::activeModalWidget())
                calls.push_back("end under a dialog");
            else if (dialogCallerRunning)
                calls.push_back("end before the dialog's caller went on");
            else
                calls.push_back("end");
        };
        // The second argument is the monitor's clock. Activity hooks are started here as well, so
        // input sent by a test counts from the beginning.
        auto monitor = std::make_unique<IdleMonitor>(handlers, [this] { return now; });
        monitor->StartActivityHooks();
        return monitor;
    }

    // One tick at the given second after the start.
    void TickAt(IdleMonitor& monitor, qint64 ms)
    {
        // The clock is moved first because the slot reads it. Times are in milliseconds: with the
        // default of 5 minutes, time is up at 300000.
        now = ms;
        monitor.timerTimeout_Timer();
    }

    // Messages the monitor shows end up in its messages list, where tests compare their text and
    // count.
    ShellTestHooks hooks;
    qint64 now = 0;
    int minutes = 5;
    // 0 hides private data, 1 shows the start screen and locks, 2 ends the program.
    int action = 2;
    bool privateShown = false;
    // Set by a test around exec(), and read by the EndProgram handler to catch an action that runs
    // before exec() has returned to its caller.
    bool dialogCallerRunning = false;
    // Texts in the order they were shown. With one tick a second from 0, the index is the second
    // of the tick.
    std::vector<QString> panel;
    std::vector<std::string> calls;
};

TEST_F(IdleFixture, CountsDownFromTheFullTimeAndActsOnTheTickThatReachesIt)
{
    auto monitor = MakeMonitor();
    // Ticks 0 to 299 each add one text, so entry s shows 300 - s seconds: entry 240 has 60 left
    // and reads 01:00, and the last one, entry 299, reads 00:01.
    for (qint64 s = 0; s < 300; ++s) {
        TickAt(*monitor, s * 1000);
        ASSERT_TRUE(calls.empty()) << "acted at second " << s;
    }
    EXPECT_EQ(panel.front(), QStringLiteral("Idle Countdown:  05:00"));
    EXPECT_EQ(panel[1], QStringLiteral("Idle Countdown:  04:59"));
    EXPECT_EQ(panel[240], QStringLiteral("Idle Countdown:  01:00"));
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  00:01"));

    // One millisecond before the end a part of a second is left. It still shows as 00:01 and must
    // not set off the action.
    TickAt(*monitor, 299999);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  00:01"));
    EXPECT_TRUE(calls.empty());
    TickAt(*monitor, 300000);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  00:00"));
    EXPECT_EQ(calls, std::vector<std::string>{"end"});
}

TEST_F(IdleFixture, ALateTickShowsZeroNotANegativeCount)
{
    auto monitor = MakeMonitor();
    // This tick comes 1.5 seconds late, as after a busy spell. The time left would be below zero,
    // yet the text stops at 00:00 and the action still runs once.
    TickAt(*monitor, 301500);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  00:00"));
    EXPECT_EQ(calls, std::vector<std::string>{"end"});
    // The function takes seconds: 900 gives 15:00.
    EXPECT_EQ(IdleCountdownText(15 * 60), QStringLiteral("Idle Countdown:  15:00"));
}

TEST_F(IdleFixture, NoMinutesMeansNoCountdownAndNoAction)
{
    // Zero and a negative number both stand for never. Ten hours without input then leave even the
    // panel untouched.
    for (const int never : {0, -3}) {
        minutes = never;
        auto monitor = MakeMonitor();
        TickAt(*monitor, 10LL * 3600 * 1000);
        EXPECT_TRUE(panel.empty()) << never;
        EXPECT_TRUE(calls.empty()) << never;
    }
}

// Idle time set to never while a count is shown: the count goes from the panel instead of
// standing still at the value it last had, and nothing runs.
TEST_F(IdleFixture, ACountShownGoesWhenTheIdleTimeBecomesNever)
{
    auto monitor = MakeMonitor();
    TickAt(*monitor, 0);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  05:00"));
    // Changed on the running monitor, which has to notice it on its next tick.
    minutes = 0;
    TickAt(*monitor, 1000);
    EXPECT_EQ(panel.back(), QString());
    // The empty text is sent once to clear the panel. An unchanged size after ten more hours shows
    // that later ticks do not send it again.
    const std::size_t shown = panel.size();
    TickAt(*monitor, 10LL * 3600 * 1000);
    EXPECT_EQ(panel.size(), shown);
    EXPECT_TRUE(calls.empty());
    minutes = 5;
    // Just the start of the text is compared, so the test does not settle from which moment the
    // new count runs.
    TickAt(*monitor, 10LL * 3600 * 1000 + 1000);
    EXPECT_TRUE(panel.back().startsWith(QStringLiteral("Idle Countdown:  "))) << "counts again";
}

TEST_F(IdleFixture, TheResetFlagHoldsTheCountAtTheFullTime)
{
    auto monitor = MakeMonitor();
    ShellState().IdleResetFlag = true;
    // Twenty minutes is four times the idle time, so without the flag the action would run here.
    TickAt(*monitor, 20 * 60000);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  05:00"));
    EXPECT_TRUE(calls.empty());
    ShellState().IdleResetFlag = false;
    // A tick under the flag also moves the start of the count. One minute after the held tick at
    // 20 minutes, 300 - 60 = 240 seconds are left, not a count that ran out long ago.
    TickAt(*monitor, 21 * 60000);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  04:00"));
}

TEST_F(IdleFixture, KeyboardMouseAndWheelInputRestartTheCount)
{
    auto monitor = MakeMonitor();
    QLineEdit box;
    const QPointF at(2, 2);
    // The lambdas refer to box and at, which therefore have to be declared before this list and
    // outlive it. sendEvent delivers at once, so the activity time can be read straight after the
    // call.
    std::vector<std::pair<const char*, std::function<void()>>> inputs = {
        {"key press",
         [&] {
             QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QApplication::sendEvent(&box, &e);
         }},
        {"key release",
         [&] {
             QKeyEvent e(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QApplication::sendEvent(&box, &e);
         }},
        {"mouse press",
         [&] {
             QMouseEvent e(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton,
                           Qt::NoModifier);
             QApplication::sendEvent(&box, &e);
         }},
        {"mouse move",
         [&] {
             QMouseEvent e(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(&box, &e);
         }},
        {"wheel",
         [&] {
             QWheelEvent e(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                           Qt::NoScrollPhase, false);
             QApplication::sendEvent(&box, &e);
         }},
    };
    qint64 at_ms = 0;
    for (auto& [name, send] : inputs) {
        // Inputs come 100 seconds apart, each followed by a tick one second later. For the first,
        // the tick at 101000 reads 04:59; had the key press not restarted the count, it would read
        // 03:19.
        at_ms += 100000;
        now = at_ms;
        send();
        EXPECT_EQ(ShellState().LastActivityTick, at_ms) << name;
        TickAt(*monitor, at_ms + 1000);
        EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  04:59")) << name;
    }

    // Other events are no activity, and after the hooks are gone nothing counts.
    now = at_ms + 5000;
    QEvent paint(QEvent::UpdateRequest);
    QApplication::sendEvent(&box, &paint);
    EXPECT_EQ(ShellState().LastActivityTick, at_ms);
    kv::StopActivityHooks();
    // Stopping a second time has to be harmless.
    kv::StopActivityHooks();
    EXPECT_FALSE(monitor->HooksInstalled());
    // The key press that counted earlier is sent again with the clock at 505000; with the hooks
    // gone, the stored time stays at 500000.
    inputs.front().second();
    EXPECT_EQ(ShellState().LastActivityTick, at_ms);
}

TEST_F(IdleFixture, HidePrivateActionHidesOnceAndHoldsTheCount)
{
    action = 0;
    privateShown = true;
    auto monitor = MakeMonitor();
    TickAt(*monitor, 300000);
    EXPECT_EQ(calls, std::vector<std::string>{"hide"});
    EXPECT_EQ(hooks.messages, QStringList{kTimedOut});
    // Another ten minutes, twice the idle time. The handler set IdleResetFlag while hiding, so
    // this tick shows the full time and brings neither a second hide nor a second message.
    TickAt(*monitor, 900000);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  05:00"));
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(hooks.messages.size(), 1);
}

TEST_F(IdleFixture, HidePrivateActionWithNothingShownChangesNothing)
{
    action = 0;
    auto monitor = MakeMonitor();
    TickAt(*monitor, 300000);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(hooks.messages.isEmpty());
    // The hide handler was not called, so it is the monitor itself that set the flag here. That
    // holds the count at the full time instead of letting each later tick find the time already
    // up.
    EXPECT_TRUE(ShellState().IdleResetFlag);
    TickAt(*monitor, 400000);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  05:00"));
}

TEST_F(IdleFixture, LockActionShowsTheStartScreenAndLocks)
{
    action = 1;
    auto monitor = MakeMonitor();
    TickAt(*monitor, 300000);
    EXPECT_EQ(calls, std::vector<std::string>{"start screen"});
    // The handler merely records its call, so the lock and the reset flag must come from the
    // monitor.
    EXPECT_TRUE(ShellState().AppLocked);
    EXPECT_TRUE(ShellState().IdleResetFlag);
    TickAt(*monitor, 3600000);
    EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  05:00"));
    EXPECT_EQ(calls.size(), 1u);

    // Counting again while still locked (the flag cleared by someone) does not switch sections
    // again: that would only ask for the passphrase with nobody there.
    ShellState().IdleResetFlag = false;
    // The held tick at 3600000 moved the start of the count there, so the time is up again exactly
    // 300000 later. AppLocked is then what keeps the start screen from being called a second time.
    TickAt(*monitor, 3600000 + 300000);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(ShellState().AppLocked);
}

TEST_F(IdleFixture, UnknownActionDoesNothing)
{
    // A value outside the three known actions must neither call a handler nor lock, even when the
    // time is up.
    action = 7;
    auto monitor = MakeMonitor();
    TickAt(*monitor, 300000);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(ShellState().AppLocked);
}

// The action fires while dialogs are open, one inside the other: both are closed as Cancel, and
// the action runs only after both exec() calls have returned.
TEST_F(IdleFixture, ClosesOpenDialogsFirstAndActsAfterTheyReturned)
{
    auto monitor = MakeMonitor();
    QDialog outer;
    QDialog inner(&outer);
    // A value that exec() does not return for Cancel, so a Rejected result proves that the inner
    // call came back.
    int innerResult = -1;
    // Both timers are queued before the loop they are meant for starts: the first fires inside
    // outer.exec(), the second inside inner.exec(). The tick therefore runs two loops deep.
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(0, &inner, [&] { TickAt(*monitor, 300000); });
        // This returns once the tick has closed the inner dialog. The events processed next give a
        // queued action its chance to run too early, while outer.exec() has still not returned.
        innerResult = inner.exec();
        // The caller of a closed dialog goes on as after Cancel, with its windows intact.
        QCoreApplication::processEvents();
        EXPECT_TRUE(calls.empty());
    });
    dialogCallerRunning = true;
    // Should the action leave a dialog open, the bound closes it and the test fails.
    const kvtest::CloseModalsAfter bound(10000);
    const int outerResult = outer.exec();
    dialogCallerRunning = false;
    // The action may run from a queued event or on the next tick; both are allowed. The extra tick
    // is made just when the action still waits, so it runs once either way.
    QCoreApplication::processEvents();
    if (monitor->ActionPending())
        TickAt(*monitor, 301000);

    EXPECT_EQ(innerResult, QDialog::Rejected);
    EXPECT_EQ(outerResult, QDialog::Rejected);
    EXPECT_EQ(calls, std::vector<std::string>{"end"});
    EXPECT_FALSE(monitor->ActionPending());
}

// Nothing typed into it: only what it was opened with.
TEST_F(IdleFixture, TheProtectedPromptHoldingNothingTypedIsClosedAsCancel)
{
    action = 1;
    auto monitor = MakeMonitor();
    QString answer = QStringLiteral("unset");
    // The prompt is created inside InputBoxSecure, so the test cannot hold it and looks it up as
    // the active modal window. A failed ASSERT leaves this lambda alone; the bound below then ends
    // the prompt.
    QTimer::singleShot(0, [&] {
        auto* prompt = dynamic_cast<frmInputbox*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        TickAt(*monitor, 300000);
    });
    const kvtest::CloseModalsAfter bound(10000);
    // Opened with "x" already in it. That text counts as nothing typed, and the answer after the
    // time-out is empty rather than "x".
    answer = InputBoxSecure(QStringLiteral("Enter subject:"), QStringLiteral("Memo"),
                            QStringLiteral("x"));
    QCoreApplication::processEvents();
    if (monitor->ActionPending())
        TickAt(*monitor, 301000);
    EXPECT_EQ(answer, QString());
    // An empty answer could also come from OK on an empty box; this flag is what tells the two
    // apart.
    EXPECT_TRUE(DialogState().DialogCancelled);
    EXPECT_EQ(calls, std::vector<std::string>{"start screen"});
    EXPECT_TRUE(ShellState().AppLocked);
}

// An editor of one box, as every record editor stands on the frame.
class OneBoxEditor : public EditorFrame {
public:
    // The text set here is the unchanged state. A test makes a change by setting another text once
    // the editor's loop runs. The window title returns in the discard question.
    OneBoxEditor()
    {
        setObjectName(QStringLiteral("frmOneBox"));
        setWindowTitle(QStringLiteral("Memo"));
        box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("ctlSubject"));
        box->setText(QStringLiteral("Dentist"));
    }
    void cmdOK_Click() override { Accept(); }
    QLineEdit* box;
};

// A bound that leaves an editor left open without its question.
class DiscardEditorsAfter {
public:
    explicit DiscardEditorsAfter(int milliseconds)
    {
        // The timer repeats, so an editor still open after the first round is dealt with in the
        // next. It needs a running event loop and stops when the object goes out of scope.
        timer_.setInterval(milliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            for (EditorFrame* editor : EditorFrame::OpenEditors()) {
                // This marks the test as failed without stopping it; discarding then ends exec(),
                // so a failure does not become a hang.
                ADD_FAILURE() << "an editor was left open";
                editor->Discard();
            }
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// EditorFrame's hooks are shared by all editors, so a passphrase check set by one test is cleared
// before the next.
class IdleEditorFixture : public IdleFixture {
protected:
    void SetUp() override
    {
        IdleFixture::SetUp();
        EditorFrame::Hooks() = {};
    }
    void TearDown() override
    {
        EditorFrame::Hooks() = {};
        IdleFixture::TearDown();
    }
    // Stands in for the user at message boxes: answers holds the replies to give, and the messages
    // asked are kept for comparison.
    kvtest::ScriptedShell shell;
};

// The time-out never throws away what was typed: the editor is covered, the sections go out of
// sight, and the action waits. The passphrase brings it all back and the action is dropped.
TEST_F(IdleEditorFixture, AnEditorHoldingChangesIsCoveredUntilThePassphraseAndNothingIsLost)
{
    action = 1;
    auto monitor = MakeMonitor();
    // Accepts without asking, so clicking cmdResume uncovers the editor at once.
    EditorFrame::Hooks().VerifyPassphrase = [] { return true; };
    OneBoxEditor editor;
    bool coveredWhileWaiting = false;
    QTimer::singleShot(0, &editor, [&] {
        editor.box->setText(QStringLiteral("Dentist at nine"));
        TickAt(*monitor, 300000);
        // Covering also empties the box, so the typed text is not left in the widget behind the
        // cover. The result is kept and checked after exec().
        coveredWhileWaiting = editor.Covered() && editor.box->text().isEmpty();
        EXPECT_TRUE(monitor->ActionPending());
        // Later ticks go on waiting.
        TickAt(*monitor, 400000);
        // One entry after two ticks: the sections are hidden when the wait begins, not again on
        // each tick.
        EXPECT_EQ(calls, std::vector<std::string>{"sections hidden"});
        editor.findChild<QPushButton*>(QStringLiteral("cmdResume"))->click();
        EXPECT_FALSE(editor.Covered());
        EXPECT_EQ(editor.box->text(), QStringLiteral("Dentist at nine"));
        EXPECT_FALSE(monitor->ActionPending());
        editor.cmdOK_Click();
    });
    const DiscardEditorsAfter bound(10000);
    EXPECT_EQ(editor.exec(), QDialog::Accepted);
    EXPECT_TRUE(coveredWhileWaiting);
    // A tick after the editor closed would run an action that still waited. No "start screen"
    // among the calls shows that the passphrase dropped it.
    TickAt(*monitor, 401000);
    EXPECT_EQ(calls, (std::vector<std::string>{"sections hidden", "sections shown"}));
    EXPECT_FALSE(ShellState().AppLocked);
    EXPECT_FALSE(ShellState().IdleResetFlag);
}

// Whoever leaves the covered editor without the passphrase leaves the action to go on.
TEST_F(IdleEditorFixture, LeavingTheCoveredEditorLetsTheActionRunOnceItsCallerWentOn)
{
    action = 2;
    auto monitor = MakeMonitor();
    OneBoxEditor editor;
    QTimer::singleShot(0, &editor, [&] {
        editor.box->setText(QStringLiteral("Dentist at nine"));
        TickAt(*monitor, 300000);
        ASSERT_TRUE(editor.Covered());
        // The reply has to be in place before Escape, which raises the discard question and gets
        // its answer within the key click.
        shell.answers = {MessageAnswer::Yes};
        QTest::keyClick(&editor, Qt::Key_Escape);
        // The editor has been told to close, but its exec() has not returned yet, so the action
        // has to wait through this tick too.
        TickAt(*monitor, 301000);
        EXPECT_EQ(calls, std::vector<std::string>{"sections hidden"}) << "not beneath the editor";
    });
    const DiscardEditorsAfter bound(10000);
    dialogCallerRunning = true;
    EXPECT_EQ(editor.exec(), QDialog::Rejected);
    dialogCallerRunning = false;
    EXPECT_EQ(shell.messageTexts(), QStringList{QStringLiteral("Discard changes?\r\n\r\n   Memo")});
    // With exec() returned, the next tick runs the waiting action. The sections are not shown
    // again, as no passphrase was given.
    TickAt(*monitor, 302000);
    EXPECT_EQ(calls, (std::vector<std::string>{"sections hidden", "end"}));
}

TEST_F(IdleEditorFixture, AnEditorHoldingNoChangesIsClosedAndTheActionRuns)
{
    action = 1;
    auto monitor = MakeMonitor();
    OneBoxEditor editor;
    QTimer::singleShot(0, &editor, [&] { TickAt(*monitor, 300000); });
    const DiscardEditorsAfter bound(10000);
    EXPECT_EQ(editor.exec(), QDialog::Rejected);
    QCoreApplication::processEvents();
    if (monitor->ActionPending())
        TickAt(*monitor, 301000);
    // With nothing changed there is nothing to ask: the editor closes without a question and no
    // sections are hidden first.
    EXPECT_TRUE(shell.messages.empty());
    EXPECT_EQ(calls, std::vector<std::string>{"start screen"});
    EXPECT_TRUE(ShellState().AppLocked);
}

// What was typed into the prompt outlasts the time-out as an editor's changes do.
TEST_F(IdleEditorFixture, APromptHoldingTypedTextIsCoveredAndThePassphraseGivesItBack)
{
    // Letters from outside Latin-1, so a narrowing conversion while the text is covered and given
    // back would show as a difference.
    const QString typed = QStringLiteral("Gy\u0151ri \u041f\u0420\u0418\u0412\u0415\u0422");
    action = 1;
    auto monitor = MakeMonitor();
    EditorFrame::Hooks().VerifyPassphrase = [] { return true; };
    bool coveredWhileWaiting = false;
    QTimer::singleShot(0, [&] {
        auto* prompt = dynamic_cast<frmInputbox*>(QApplication::activeModalWidget());
        ASSERT_NE(prompt, nullptr);
        auto* box = prompt->findChild<QLineEdit*>(QStringLiteral("txtInput"));
        box->setText(typed);
        TickAt(*monitor, 300000);
        TickAt(*monitor, 400000);
        // Taken after a second tick: the prompt is still covered, its box empty, the action
        // waiting and the program not locked.
        coveredWhileWaiting = prompt->Covered() && box->text().isEmpty() &&
                              monitor->ActionPending() && !ShellState().AppLocked;
        prompt->findChild<QPushButton*>(QStringLiteral("cmdResume"))->click();
        EXPECT_EQ(box->text(), typed);
        EXPECT_FALSE(monitor->ActionPending());
        prompt->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    const DiscardEditorsAfter bound(10000);
    // Opened empty, so whatever the box holds later counts as typed.
    const QString answer =
        InputBoxSecure(QStringLiteral("Enter subject:"), QStringLiteral("Memo"), QString());
    EXPECT_TRUE(coveredWhileWaiting);
    EXPECT_EQ(answer, typed);
    EXPECT_FALSE(DialogState().DialogCancelled);
    TickAt(*monitor, 401000);
    EXPECT_EQ(calls, (std::vector<std::string>{"sections hidden", "sections shown"}));
    EXPECT_FALSE(ShellState().AppLocked);
}

// Whatever stands above a changed editor when the time is up (a question, a message, a nested
// dialog or editor, a file dialog, a menu, an open list) goes with its keeping answer, and the
// tick does not stop there: the editor is covered, the count is held at the full time, and the
// passphrase gives back what was typed and starts the count again.
TEST_F(IdleEditorFixture, WhateverStandsAboveAChangedEditorGoesAndTheEditorIsCovered)
{
    // One case of the table below. The open function must not return until its window is gone,
    // since its result is what the opening code would have acted on.
    struct Above {
        const char* name;
        // Opens the window over the editor, runs the tick inside it, and returns what the code
        // that opened it was answered.
        std::function<QString(QWidget* editor, const std::function<void()>& tick)> open;
        QString keeping;
    };
    // Queued before the window's exec() starts, so the tick fires inside that inner loop, as a
    // real timer would.
    const auto inLoop = [](const std::function<void()>& tick) { QTimer::singleShot(0, tick); };
    const std::vector<Above> cases = {
        {"the discard question",
         [&](QWidget* editor, const std::function<void()>& tick) {
             QMessageBox box(QMessageBox::Question, QStringLiteral("Kelvane"),
                             QStringLiteral("Discard changes?"), QMessageBox::Yes | QMessageBox::No,
                             editor);
             box.setDefaultButton(QMessageBox::No);
             inLoop(tick);
             box.exec();
             // Comparing with Yes alone lets both No and a box closed without a click count as
             // kept.
             return box.clickedButton() == box.button(QMessageBox::Yes) ? QStringLiteral("Yes")
                                                                        : QStringLiteral("kept");
         },
         QStringLiteral("kept")},
        {"a message",
         [&](QWidget* editor, const std::function<void()>& tick) {
             QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kelvane"),
                             QStringLiteral("Date in the past!"), QMessageBox::Ok, editor);
             inLoop(tick);
             box.exec();
             return QStringLiteral("closed");
         },
         QStringLiteral("closed")},
        {"a nested dialog",
         [&](QWidget* editor, const std::function<void()>& tick) {
             QDialog nested(editor);
             inLoop(tick);
             return nested.exec() == QDialog::Rejected ? QStringLiteral("cancelled")
                                                       : QStringLiteral("accepted");
         },
         QStringLiteral("cancelled")},
        {"a nested editor holding nothing typed",
         [&](QWidget*, const std::function<void()>& tick) {
             // It has its opening text alone, so it is closed as cancelled, while the changed
             // editor beneath it is covered.
             OneBoxEditor nested;
             inLoop(tick);
             return nested.exec() == QDialog::Rejected ? QStringLiteral("cancelled")
                                                       : QStringLiteral("accepted");
         },
         QStringLiteral("cancelled")},
        {"a file dialog",
         [&](QWidget* editor, const std::function<void()>& tick) {
             QFileDialog files(editor, QStringLiteral("Import"));
             // Qt's own dialog is used, as it is a widget that the application can find and close
             // like the others.
             files.setOption(QFileDialog::DontUseNativeDialog);
             inLoop(tick);
             return files.exec() == QDialog::Rejected ? QStringLiteral("cancelled")
                                                      : QStringLiteral("chosen");
         },
         QStringLiteral("cancelled")},
        {"a pop-up menu",
         [&](QWidget* editor, const std::function<void()>& tick) {
             QMenu menu(editor);
             QAction* cut = menu.addAction(QStringLiteral("Cut"));
             inLoop(tick);
             // exec() returns null when the menu goes away without a choice, which gives "none".
             return menu.exec(editor->mapToGlobal(QPoint(4, 4))) == cut ? QStringLiteral("Cut")
                                                                        : QStringLiteral("none");
         },
         QStringLiteral("none")},
        {"an open drop-down list",
         [&](QWidget* editor, const std::function<void()>& tick) {
             auto* combo = new QComboBox(editor);
             combo->addItems({QStringLiteral("Unfiled"), QStringLiteral("Business")});
             combo->show();
             combo->showPopup();
             // An open list has no exec() to wait in, so the tick is called directly and the
             // pop-up is looked for straight afterwards.
             tick();
             const bool open = QApplication::activePopupWidget() != nullptr;
             delete combo;
             return open ? QStringLiteral("open") : QStringLiteral("closed");
         },
         QStringLiteral("closed")},
    };
    for (const Above& above : cases) {
        SCOPED_TRACE(above.name);
        // All cases run in one fixture, so what SetUp gives a new test is put back by hand here,
        // before the monitor of this case is made.
        calls.clear();
        panel.clear();
        now = 0;
        ShellState() = ShellStateValues();
        action = 1;
        auto monitor = MakeMonitor();
        EditorFrame::Hooks().VerifyPassphrase = [] { return true; };
        OneBoxEditor editor;
        QString answered;
        bool coveredAfter = false;
        bool emptiedAfter = false;
        QTimer::singleShot(0, &editor, [&] {
            editor.box->setText(QStringLiteral("Dentist at nine"));
            answered = above.open(&editor, [&] { TickAt(*monitor, 300000); });
            // The code that opened the window has gone on; the editor's own loop goes on next.
            QCoreApplication::processEvents();
            // The tick at 300000 had to clear the window above first. By this one, a second later,
            // the editor must be covered, whichever of the two did it.
            TickAt(*monitor, 301000);
            coveredAfter = editor.Covered();
            emptiedAfter = editor.box->text().isEmpty();
            EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  05:00"))
                << "held at the full time while covered";
            // An editor that was not covered may have no such button. Skipping the click lets the
            // expectations report that instead of ending in a null pointer.
            if (auto* resume = editor.findChild<QPushButton*>(QStringLiteral("cmdResume")))
                resume->click();
            EXPECT_EQ(editor.box->text(), QStringLiteral("Dentist at nine"));
            EXPECT_FALSE(monitor->ActionPending());
            editor.cmdOK_Click();
        });
        // Two bounds, because either an editor or an ordinary modal window could be left open and
        // keep the loop from ending.
        const DiscardEditorsAfter bound(10000);
        const kvtest::CloseModalsAfter modalBound(10000);
        EXPECT_EQ(editor.exec(), QDialog::Accepted);
        EXPECT_EQ(answered, above.keeping);
        EXPECT_TRUE(coveredAfter);
        EXPECT_TRUE(emptiedAfter);
        EXPECT_EQ(calls, (std::vector<std::string>{"sections hidden", "sections shown"}));
        // The passphrase was given at 301000: the count starts there from the full time.
        TickAt(*monitor, 301000);
        EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  05:00")) << "counts again";
        // One second after the restart at 301000 gives 04:59, so the count runs again and is no
        // longer held.
        TickAt(*monitor, 302000);
        EXPECT_EQ(panel.back(), QStringLiteral("Idle Countdown:  04:59"));
        EXPECT_FALSE(ShellState().AppLocked);
    }
}

} // namespace
