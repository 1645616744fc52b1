#include "shell/window/QtShellServices.h"

#include "shell/dialogs/frmPW.h"
#include "shell/services/MainWindowServices.h"
#include "shell/services/ShellTestHooks.h"
#include "shell/window/BoxWaysOut.h"
#include "shell/window/StartupFlows.h"
#include "storage/Session.h"
#include "support/ModalBound.h"
#include "support/TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv;
using kvtest::CloseModalsAfter;
using kvtest::ShellTestHooks;

namespace {

// A stand-in main window with the controls the storage core switches.
class FakeMainWindow : public QWidget {
public:
    // The object names are the contract here: the shell is given no pointers to these controls, so
    // a renamed object would no longer be found. The parent owns each child, and the public
    // pointers are only shortcuts for the tests.
    FakeMainWindow()
    {
        setObjectName(QStringLiteral("frmMDI"));
        auto* bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("optSection"));
        menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("mnuEdit"));
        showPrivate = new QAction(this);
        showPrivate->setObjectName(QStringLiteral("mnuViewShowPrivate"));
        lock = new QAction(this);
        lock->setObjectName(QStringLiteral("Lock"));
        auto* splash = new QWidget(this);
        splash->setObjectName(QStringLiteral("frmSplash"));
        // The two text fields are grandchildren of the window, so a lookup limited to its direct
        // children would miss them.
        dbName = new QLineEdit(splash);
        dbName->setObjectName(QStringLiteral("txtDbName"));
        dbPath = new QLineEdit(splash);
        dbPath->setObjectName(QStringLiteral("txtDbPath"));
        timerPW = new QTimer(this);
        timerPW->setObjectName(QStringLiteral("timerPW"));
        timerPW->setInterval(30);
        // A QTimer repeats by default. Stopping itself at its first timeout makes it a single
        // pause of 30 ms, and its inactive state marks the end of that pause.
        connect(timerPW, &QTimer::timeout, timerPW, &QTimer::stop);
        MainWindowServices().MainWindow = this;
        MainWindowServices().StatusComment = [this](const QString& text) { comments << text; };
    }
    QMenu* menu;
    QAction* showPrivate;
    QAction* lock;
    QLineEdit* dbName;
    QLineEdit* dbPath;
    QTimer* timerPW;
    QStringList comments;
};

// Members are built in order and destroyed in reverse, so the window is registered before the
// shell exists and outlives it. CurrentSection goes back to 0 because the status text test leaves
// it at 21.
class QtShell : public testing::Test {
protected:
    QtShell() { Session().ShowPrivate = false; }
    ~QtShell() override { Session().CurrentSection = 0; }
    ShellTestHooks hooks;
    FakeMainWindow main;
    QtShellServices shell{5000};
};

} // namespace

TEST_F(QtShell, TimerPwPauseRunsOnTheMainWindowsTimerAndLetsEventsRun)
{
    // The zero-delay shot can run only when WaitForTimerPW lets events through, so a true value
    // proves two things at once: the loop was running, and the window's own timer was active
    // during the pause.
    bool sawTimerRunning = false;
    QTimer::singleShot(0, [&] { sawTimerRunning = main.timerPW->isActive(); });
    QElapsedTimer clock;
    clock.start();
    shell.WaitForTimerPW();
    EXPECT_TRUE(sawTimerRunning);
    EXPECT_FALSE(main.timerPW->isActive());
    // The bound is a little under the timer's 30 ms, since a coarse timer may fire slightly early.
    EXPECT_GE(clock.elapsed(), 25);

    // The window going away ends the pause: the pause returns before a guard that fires long
    // before the timer would.
    QTimer::singleShot(0, [&] { delete main.timerPW; });
    // Ten minutes, so that only the deletion queued above can end this pause in time. The timer
    // still exists at this point because the queued shot has to wait for the event loop.
    main.timerPW->setInterval(600000);
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { guardFired = true; });
    guard.start(60000);
    shell.WaitForTimerPW();
    EXPECT_FALSE(guardFired);
}

// The window pointer is global and other tests set it, so this one clears it itself and does not
// depend on the order of the tests. With no window timer to use, the pause has to come from the 40
// given to the shell; 35 leaves room for an early timer.
TEST(QtShellWithoutMainWindow, TimerPwPauseStillPauses)
{
    MainWindowServices().MainWindow = nullptr;
    QtShellServices shell(40);
    QElapsedTimer clock;
    clock.start();
    shell.WaitForTimerPW();
    EXPECT_GE(clock.elapsed(), 35);
}

TEST_F(QtShell, ControlsAreFoundByName)
{
    shell.SetControlEnabled(DatabaseControl::mnuEdit, false);
    shell.SetControlEnabled(DatabaseControl::Lock, false);
    shell.SetControlEnabled(DatabaseControl::optSection, false);
    shell.SetControlEnabled(DatabaseControl::Find, false); // not there: nothing happens
    // A menu is greyed out through the action that stands for it in a menu bar, so that action is
    // what is checked.
    EXPECT_FALSE(main.menu->menuAction()->isEnabled());
    EXPECT_FALSE(main.lock->isEnabled());
    EXPECT_FALSE(main.findChild<QWidget*>(QStringLiteral("optSection"))->isEnabled());
    shell.SetControlEnabled(DatabaseControl::mnuEdit, true);
    EXPECT_TRUE(main.menu->menuAction()->isEnabled());
}

// The flag is set before each call, and the caption names the opposite step: true gives "Hide
// Private Records" with Lock enabled, false gives "Show Private Records" with Lock disabled.
TEST_F(QtShell, ShowPrivateSwitchSetsCaptionAndLock)
{
    Session().ShowPrivate = true;
    shell.mnuViewShowPrivate_Switch();
    EXPECT_EQ(main.showPrivate->text(), QStringLiteral("Hide Private Records"));
    EXPECT_TRUE(main.lock->isEnabled());
    Session().ShowPrivate = false;
    shell.mnuViewShowPrivate_Switch();
    EXPECT_EQ(main.showPrivate->text(), QStringLiteral("Show Private Records"));
    EXPECT_FALSE(main.lock->isEnabled());
}

TEST_F(QtShell, StartScreenAndStatusTexts)
{
    shell.SetStartScreenTexts(QStringLiteral("   No database open"), QString());
    EXPECT_EQ(main.dbName->text(), QStringLiteral("   No database open"));
    EXPECT_EQ(main.dbPath->text(), QString());

    shell.SetStatusComment(QStringLiteral("Stand By"), false);
    shell.SetStatusComment(QStringLiteral("only in 21"), true);
    // A text sent with true counts only while section 21 is current. "only in 21" came before this
    // line and is dropped, so three calls leave two comments.
    Session().CurrentSection = 21;
    shell.SetStatusComment(QStringLiteral("in 21"), true);
    EXPECT_EQ(main.comments, (QStringList{QStringLiteral("Stand By"), QStringLiteral("in 21")}));
}

// Filters with several patterns offer the files of each: the dialog separates patterns by
// blanks, the program's filters by ";".
TEST_F(QtShell, FileDialogFiltersWithSeveralPatternsListTheirFiles)
{
    kvtest::TempFolder folder;
    for (const char* name : {"memo.dat", "memo.mpa", "other.txt", "other.kvn"}) {
        QFile file(folder.file(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A filter is a label, a bar, then the patterns. The second label holds patterns in
    // parentheses of its own, which is where a Qt filter keeps them, so the conversion must cope
    // with both. The expected names are in sorted order.
    const struct {
        const char* filter;
        QStringList files;
    } cases[] = {
        {"Palm Memopad |*.mpa;*.dat", {"memo.dat", "memo.mpa"}},
        {"Palm addressbook (*.aba;*.tab;*.txt)|*.aba;*.tab;*.txt", {"other.txt"}},
        {"Database|*.kvn", {"other.kvn"}},
    };
    for (const auto& c : cases) {
        QStringList listed;
        // Counted anew for each dialog. The poll timer is also local to the round, so it cannot
        // reach into the next case.
        int polls = 0;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // The folder is read in the background: wait for its files, for a second at most.
            const auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            // Rows are counted under the view's root index, which is the folder shown; without it
            // the model would count its top level instead.
            const int rows = view ? view->model()->rowCount(view->rootIndex()) : 0;
            // The first 99 empty polls return and the hundredth goes on, 100 times 10 ms. A dialog
            // that stays empty is then rejected with nothing listed, so the case fails on the
            // comparison and does not hang.
            if (rows == 0 && ++polls < 100)
                return;
            for (int i = 0; i < rows; ++i)
                listed << view->model()->index(i, 0, view->rootIndex()).data().toString();
            dialog->reject();
        });
        poll.start();
        FileDialogRequest request;
        request.Title = QStringLiteral("Open");
        request.Filter = QLatin1String(c.filter);
        // This name brings the dialog to the temporary folder; no file of that name is created
        // there.
        request.FileName = folder.file(QStringLiteral("none"));
        request.FileMustExist = true;
        EXPECT_EQ(shell.ShowFileDialog(request), std::nullopt);
        listed.sort();
        EXPECT_EQ(listed, c.files) << c.filter;
    }
}

TEST_F(QtShell, FileDialogsStartInTheKelvaneDocumentsFolder)
{
    const QString databases = DefaultDatabaseFolder();
    // True only when the folder was absent and this test created it. The removal at the end
    // depends on it, so a folder that was already there, with its databases, is left alone.
    const bool made = !QFileInfo::exists(databases) && QDir().mkpath(databases);
    QString shown;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            shown = dialog->directory().absolutePath();
            dialog->reject();
        }
    });
    const CloseModalsAfter bound(10000);
    // FileName stays unset, unlike in the filter test, so the start folder is the shell's own
    // choice.
    FileDialogRequest request;
    request.Title = QStringLiteral("Open");
    request.Filter = QStringLiteral("Database|*.kvn");
    EXPECT_EQ(shell.ShowFileDialog(request), std::nullopt);
    EXPECT_EQ(shown, QDir(databases).absolutePath());
    if (made)
        QDir(databases).removeRecursively();
}

TEST_F(QtShell, TheDeleteQuestionCanDefaultToCancel)
{
    // Stays NoButton if no box with a default button appears, so the last check cannot pass by
    // accident.
    QMessageBox::StandardButton preferred = QMessageBox::NoButton;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (box->defaultButton())
                preferred = box->standardButton(box->defaultButton());
            box->defaultButton()->click();
        }
    });
    const CloseModalsAfter bound(10000);
    // Enter presses the default button: Cancel keeps what the question would delete.
    EXPECT_EQ(shell.ShowMessageWithDefault(QStringLiteral("Delete?"), MessageButtons::OkCancel,
                                           MessageIcon::Exclamation, MessageAnswer::Cancel),
              MessageAnswer::Cancel);
    EXPECT_EQ(preferred, QMessageBox::Cancel);
}

// A question whose Yes keeps what the user has: Enter, Esc, the close button (and Alt+F4) and a
// box the time-out closes all give Yes; only a click on No gives No. An OK/Cancel one keeps with
// Cancel the same way.
TEST_F(QtShell, EveryWayOutOfAKeepingQuestionGivesTheAnswerThatKeeps)
{
    // The expected answer equals keep in each row but the two that press the other button, "No"
    // and "OK".
    const struct {
        const char* way;
        MessageButtons buttons;
        MessageAnswer keep;
        MessageAnswer expected;
    } cases[] = {
        {"Enter", MessageButtons::YesNo, MessageAnswer::Yes, MessageAnswer::Yes},
        {"Esc", MessageButtons::YesNo, MessageAnswer::Yes, MessageAnswer::Yes},
        {"close", MessageButtons::YesNo, MessageAnswer::Yes, MessageAnswer::Yes},
        {"time-out", MessageButtons::YesNo, MessageAnswer::Yes, MessageAnswer::Yes},
        {"No", MessageButtons::YesNo, MessageAnswer::Yes, MessageAnswer::No},
        {"Esc", MessageButtons::OkCancel, MessageAnswer::Cancel, MessageAnswer::Cancel},
        {"time-out", MessageButtons::OkCancel, MessageAnswer::Cancel, MessageAnswer::Cancel},
        {"OK", MessageButtons::OkCancel, MessageAnswer::Cancel, MessageAnswer::Ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const QString way = QString::fromLatin1(c.way);
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda; the test itself goes on after AskKeeping
            // returns.
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(kvtest::LeaveBox(box, way));
        });
        const CloseModalsAfter bound(10000);
        EXPECT_EQ(shell.AskKeeping(QStringLiteral("Cancel the restore?"), c.buttons,
                                   MessageIcon::None, c.keep),
                  c.expected);
    }
}

// No timer answers a box here: the text lands in hooks.messages and the call returns Ok without a
// click.
TEST_F(QtShell, PlainMessagesGoThroughTheShellsMessageHook)
{
    EXPECT_EQ(shell.ShowMessage(QStringLiteral("Fatal Error #105"), MessageButtons::Ok,
                                MessageIcon::None),
              MessageAnswer::Ok);
    EXPECT_EQ(hooks.messages, QStringList{QStringLiteral("Fatal Error #105")});
}

TEST_F(QtShell, PassphraseDialogRunsModallyAndHandsBackTheEntry)
{
    // Wiped first so that an entry left by an earlier test cannot satisfy the check below, and
    // again afterwards so that none is passed on.
    Session().PassphraseText.Wipe();
    const CloseModalsAfter bound(10000);
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<frmPW*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* input = dialog->findChild<QLineEdit*>(QStringLiteral("txtInput"));
        QTest::keyClicks(input, QStringLiteral("Modal entry 7"));
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    PassphraseDialogRequest request;
    request.Prompt = QStringLiteral("Enter Passphrase");
    EXPECT_TRUE(shell.ShowPassphraseDialog(request));
    EXPECT_EQ(Session().PassphraseText.Text(), QStringLiteral("Modal entry 7"));
    Session().PassphraseText.Wipe();

    // The same request again, now closed without an entry: the call must report false.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    EXPECT_FALSE(shell.ShowPassphraseDialog(request));
}

// The passphrase dialog often comes before work that keeps the event loop from painting (the
// opening of a large file): the window it stood over is painted before the call returns, and a
// status text the storage core sets is painted as it is set, without waiting for the loop.
TEST_F(QtShell, WindowsArePaintedBeforeTheWorkAfterThePassphrase)
{
    // Counts paint events of the one object it is installed on, and returns false so that each
    // event still reaches the window.
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } count;
    main.resize(400, 300);
    main.show();
    // Lets the first paints of the newly shown window happen before the counter is installed.
    QCoreApplication::processEvents();
    main.installEventFilter(&count);

    const CloseModalsAfter bound(10000);
    QTimer::singleShot(0, [&count] {
        auto* dialog = dynamic_cast<frmPW*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("txtInput")),
                         QStringLiteral("Modal entry 7"));
        // Reset just before the click, so paints caused by the dialog opening or by typing do not
        // count. Nothing runs the loop between the call's return and the check, so a paint counted
        // there happened inside the call.
        count.paints = 0;
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    });
    PassphraseDialogRequest request;
    request.Prompt = QStringLiteral("Enter Passphrase");
    EXPECT_TRUE(shell.ShowPassphraseDialog(request));
    EXPECT_GT(count.paints, 0) << "the window under the closed dialog";
    Session().PassphraseText.Wipe();

    // The window's StatusComment only appends to a list, so a paint counted after this must come
    // from SetStatusComment itself.
    count.paints = 0;
    shell.SetStatusComment(QStringLiteral("Checking Database..."), false);
    EXPECT_GT(count.paints, 0) << "the status text";
    main.removeEventFilter(&count);
}

// With a database open, a window closed while the passphrase dialog was up (a section window
// the idle lock replaced) is let go of only once the code that asked for the passphrase has
// returned to the loop, never under its feet.
TEST_F(QtShell, AWindowClosedDuringThePassphraseOutlivesTheCallThatAsked)
{
    main.show();
    Session().DatabaseOpen = true;
    QPointer<QWidget> closed = new QWidget;
    const CloseModalsAfter bound(10000);
    // deleteLater is called inside the dialog's nested loop, where a further round of event
    // handling could already carry out the deletion. The QPointer turns null at that moment, which
    // is how the test sees whether the window outlived the call.
    QTimer::singleShot(0, [&closed] {
        closed->deleteLater();
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    PassphraseDialogRequest request;
    request.Prompt = QStringLiteral("Enter Passphrase");
    EXPECT_FALSE(shell.ShowPassphraseDialog(request));
    EXPECT_FALSE(closed.isNull());
    Session().DatabaseOpen = false;
    // Delivers the pending deletions by hand, in place of the return to the main loop, to show
    // that the window was kept back and not leaked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
}
