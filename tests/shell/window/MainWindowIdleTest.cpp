// The idle time-out on the real main window, on a clock the test moves: the countdown panel and
// the three idle actions, also while a modal dialog is open, and what was typed into the prompt
// and the search kept across it.
#include "shell/dialogs/frmInputbox.h"
#include "shell/guards/ClipboardGuard.h"
#include "shell/guards/EditorFrame.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/frmFind.h"
#include "storage/SectionHooks.h"
#include "support/KeyTable.h"
#include "support/ModalBound.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

using namespace kv;

namespace {

const QString kTimedOut = QStringLiteral("Program has timed out. Private data have been hidden.");

class MainWindowIdleTest : public kvtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        Session().UserSettings = UserSettingsValues();
        RegisterSection(17, QStringLiteral("frmBudget"));
        RegisterSection(14, QStringLiteral("frmNotepad"));
        RegisterSectionCacheWipe("idle test", [this] { ++cacheWipes; });
        auto& table = MainWindowSlots();
        table.CloseDatabase = [this] {
            steps << "close database";
            Session().DatabaseOpen = false;
        };
        table.EndProgram = [this] { steps << "end"; };
    }
    void TearDown() override
    {
        RegisterSectionCacheWipe("idle test", [] {});
        MainWindowFixture::TearDown();
        Session().UserSettings = UserSettingsValues();
    }

    // The window on the test's clock with a database open and the budget shown.
    void LoadWithClock(const QString& edition = QStringLiteral("17"))
    {
        window = std::make_unique<frmMDI>(edition, folder.file(QStringLiteral("instance.lock")),
                                          [this] { return now; });
        ASSERT_TRUE(window->MDIForm_Load());
        Session().DatabaseOpen = true;
        window->SetDatabaseUiEnabled(true);
        SelectSection(17);
    }

    // The idle timer's tick at the given millisecond.
    void TickAt(qint64 ms)
    {
        now = ms;
        auto* timer = window->findChild<QTimer*>(QStringLiteral("timerTimeout"));
        ASSERT_TRUE(timer->isActive());
        QTimerEvent tick(timer->timerId());
        QCoreApplication::sendEvent(timer, &tick);
    }

    QString Panel() { return Control<QLabel>("autoshutoff")->text(); }

    qint64 now = 0;
    int cacheWipes = 0;
    QStringList steps;
};

TEST_F(MainWindowIdleTest, ThePanelCountsDownAndInputRestartsIt)
{
    Session().UserSettings.IdleMinutes = 5;
    Session().UserSettings.IdleAction = 1;
    LoadWithClock();
    TickAt(0);
    EXPECT_EQ(Panel(), QStringLiteral("Idle Countdown:  05:00"));
    TickAt(61500);
    EXPECT_EQ(Panel(), QStringLiteral("Idle Countdown:  03:59"));
    // A key pressed in the program starts the count again.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(window.get(), &key);
    TickAt(62000);
    EXPECT_EQ(Panel(), QStringLiteral("Idle Countdown:  05:00"));
    // The count runs from the key press at 61.5 s.
    TickAt(61500 + 299999);
    EXPECT_EQ(Panel(), QStringLiteral("Idle Countdown:  00:01"));
    EXPECT_FALSE(ShellState().AppLocked);
    TickAt(61500 + 300000);
    EXPECT_EQ(Panel(), QStringLiteral("Idle Countdown:  00:00"));
    EXPECT_TRUE(ShellState().AppLocked);
}

TEST_F(MainWindowIdleTest, NoIdleMinutesNoCountdownAndNoAction)
{
    Session().UserSettings.IdleMinutes = 0;
    Session().UserSettings.IdleAction = 2;
    LoadWithClock();
    TickAt(24 * 3600 * 1000LL);
    EXPECT_TRUE(Panel().isEmpty());
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(MainWindowIdleTest, HidingPrivateRecordsOnTheWindow)
{
    Session().UserSettings.IdleMinutes = 1;
    Session().UserSettings.IdleAction = 0;
    Session().ShowPrivate = true;
    ShellState().PinVerifiedSections = 1 << 3;
    LoadWithClock();
    window->mnuViewShowPrivate_Switch();
    QStringList refreshed;
    Section(17).Refresh = [&](QWidget* shown) { refreshed << shown->objectName(); };
    TickAt(60000);
    EXPECT_FALSE(Session().ShowPrivate);
    EXPECT_EQ(hooks.messages, QStringList({kTimedOut}));
    EXPECT_EQ(refreshed, QStringList({"frmBudget"}));
    EXPECT_EQ(Control("mnuViewShowPrivate")->text(), QStringLiteral("Show Private Records"));
    EXPECT_FALSE(window->ToolbarButton(3)->isEnabled());
    EXPECT_GE(cacheWipes, 1);
    EXPECT_EQ(ShellState().PinVerifiedSections, 1 << 3); // hiding is no lock
    // Held at the full time while nothing private shows; no second message.
    TickAt(600000);
    EXPECT_EQ(Panel(), QStringLiteral("Idle Countdown:  01:00"));
    EXPECT_EQ(hooks.messages.size(), 1);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
}

TEST_F(MainWindowIdleTest, TheLockLeavesNothingInSightAndForgetsThePins)
{
    Session().UserSettings.IdleMinutes = 2;
    Session().UserSettings.IdleAction = 1;
    ShellState().PinVerifiedSections = 1 << 3;
    LoadWithClock();
    QPointer<QWidget> budget = window->CurrentSectionWindow();
    auto* about = new QWidget(nullptr, Qt::Window);
    about->setObjectName(QStringLiteral("frmSomething"));
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
    QPointer<QWidget> other = about;

    TickAt(120000);
    kvtest::DeleteClosedWindows();
    EXPECT_TRUE(ShellState().AppLocked);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    EXPECT_TRUE(budget.isNull());
    EXPECT_TRUE(other.isNull());
    EXPECT_EQ(ShellState().PinVerifiedSections, 0);
    EXPECT_GE(cacheWipes, 1);
    // Held while locked: the panel shows the full time.
    TickAt(500000);
    EXPECT_EQ(Panel(), QStringLiteral("Idle Countdown:  02:00"));

    // The next choice asks for the passphrase.
    int asked = 0;
    MainWindowSlots().VerifyPassphrase = [&] {
        ++asked;
        return true;
    };
    SelectSection(17);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    EXPECT_FALSE(ShellState().AppLocked);
}

TEST_F(MainWindowIdleTest, AnOpenDialogIsClosedAsCancelBeforeTheLock)
{
    Session().UserSettings.IdleMinutes = 1;
    Session().UserSettings.IdleAction = 1;
    LoadWithClock();
    QPointer<QWidget> budget = window->CurrentSectionWindow();
    bool budgetAliveAfterDialog = false;
    QString entry = QStringLiteral("unchanged");
    QTimer::singleShot(0, [&] { TickAt(60000); });
    const kvtest::CloseModalsAfter bound(10000);
    // The dialog's caller runs on inside the budget window's code.
    entry = InputBoxSecure(QStringLiteral("Subject"), QStringLiteral("New"), QStringLiteral("x"));
    budgetAliveAfterDialog = !budget.isNull();
    EXPECT_TRUE(entry.isEmpty()); // cancelled
    EXPECT_TRUE(budgetAliveAfterDialog);
    EXPECT_FALSE(ShellState().AppLocked);
    // Once the caller has gone on, the action runs.
    TickAt(61000);
    kvtest::DeleteClosedWindows();
    EXPECT_TRUE(ShellState().AppLocked);
    EXPECT_TRUE(budget.isNull());
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
}

// Typed into the prompt or the search, the text outlasts the time-out: the window is covered
// with its box emptied, the lock waits, and the passphrase gives the text back and drops the lock.
TEST_F(MainWindowIdleTest, TypedTextInThePromptOrTheSearchOutlastsTheLock)
{
    const QString typed = QStringLiteral("Gy\u0151ri \u041f\u0420\u0418\u0412\u0415\u0422");
    struct Case {
        const char* form;
        const char* box;
        const char* leave; // the button that ends the walk
        std::function<QString()> open;
    };
    const Case cases[] = {
        {"frmInputbox", "txtInput", "cmdOK",
         [] {
             return InputBoxSecure(QStringLiteral("Subject"), QStringLiteral("New Memo"),
                                   QString());
         }},
        {"frmFind", "txtFind", "cmdCancel",
         [] {
             ShowFind();
             return QString();
         }},
    };
    Session().UserSettings.IdleMinutes = 1;
    Session().UserSettings.IdleAction = 1;
    LoadWithClock();
    int asked = 0;
    MainWindowSlots().VerifyPassphrase = [&] {
        ++asked;
        return true;
    };
    MainWindowSlots().ShowModal = [](QDialog& dialog) { return dialog.exec(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        const qint64 start = now;
        bool walked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<EditorFrame*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            ASSERT_EQ(dialog->objectName(), QLatin1String(c.form));
            auto* box = dialog->findChild<QLineEdit*>(QLatin1String(c.box));
            box->setFocus();
            kvtest::TypeText(box, typed);
            TickAt(start + 60000);
            EXPECT_TRUE(dialog->Covered());
            EXPECT_TRUE(box->text().isEmpty());
            TickAt(start + 180000);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_FALSE(ShellState().AppLocked) << "the lock waits for the passphrase";
            dialog->findChild<QPushButton*>(QStringLiteral("cmdResume"))->click();
            EXPECT_FALSE(dialog->Covered());
            EXPECT_EQ(box->text(), typed);
            dialog->findChild<QPushButton*>(QLatin1String(c.leave))->click();
            walked = true;
        });
        const kvtest::CloseModalsAfter bound(10000);
        const QString answer = c.open();
        EXPECT_TRUE(walked);
        if (QLatin1String(c.form) == QLatin1String("frmInputbox")) {
            EXPECT_EQ(answer, typed);
        }
        // Whoever gave the passphrase is back: the count starts again, and no lock follows.
        TickAt(start + 181000);
        EXPECT_FALSE(ShellState().AppLocked);
        EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
        EXPECT_EQ(Panel(), QStringLiteral("Idle Countdown:  00:59"));
    }
    EXPECT_EQ(asked, 2);
}

TEST_F(MainWindowIdleTest, EndingTheProgramClosesTheDatabaseAndWipesTheClipboard)
{
    Session().UserSettings.IdleMinutes = 3;
    Session().UserSettings.IdleAction = 2;
    LoadWithClock();
    window->show();
    window->Clipboard()->CopyText(QStringLiteral("account 12345"));
    ASSERT_EQ(QApplication::clipboard()->text(), QStringLiteral("account 12345"));
    TickAt(180000);
    EXPECT_EQ(steps, QStringList({"close database", "end"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
    EXPECT_FALSE(window->Idle()->HooksInstalled());
}

} // namespace
