// Start-up and exit of the main window: the edition title, one running instance, the stored
// window geometry and the one exit routine.
#include "platform/Registry.h"
#include "platform/SystemLock.h"
#include "shell/services/InstanceLock.h"
#include "shell/services/MainWindowServices.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/MainWindowGeometry.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSysInfo>
#include <QToolBar>
#include <cerrno>

using namespace kv;

namespace {

using StartupTest = kvtest::MainWindowFixture;
using ShutdownTest = kvtest::MainWindowFixture;
using GeometryTest = kvtest::MainWindowFixture;

// The input is a blank-separated list of section numbers, and each number from 11 to 17 adds its
// word with a leading space, so "11 17" gives " Address Budget". Numbers outside that range and
// text that is not a number add nothing: "20 21 5 x" ends as an empty title, the same as an empty
// list.
TEST(EditionTitleTest, NamesTheEditionsSections)
{
    const std::pair<const char*, const char*> cases[] = {
        {"17", " Budget"},
        {"0", ""},
        {"11 17", " Address Budget"},
        {"12 13 14 15 16 17", " Calendar Diary Memos Tasks Confidential Budget"},
        {"20 21 5 x", ""},
        {"", ""},
    };
    for (const auto& [sections, title] : cases)
        EXPECT_EQ(BuildEditionTitle(QLatin1String(sections)), QLatin1String(title)) << sections;
}

TEST_F(StartupTest, ASecondInstanceIsRefusedAndTheFirstGoesOn)
{
    RegisterSection(17, QStringLiteral("frmBudget"));
    Load();
    // The width is planted after the first window has loaded. If closing the refused window stored
    // its own geometry, 900 would be overwritten and the check below would fail.
    RegWriteString(QStringLiteral("Startup\\MDI_Width"), QStringLiteral("900"));
    {
        // This window is given the lock file that the window from Load() already holds, so its
        // load must return false. The inner block also destroys it before the checks, so that its
        // destructor is covered as well.
        frmMDI second(QStringLiteral("17"), folder.file(QStringLiteral("instance.lock")));
        EXPECT_FALSE(second.MDIForm_Load());
        second.close();
    }
    EXPECT_EQ(hooks.messages, QStringList({"Program already running on this machine."}));
    EXPECT_EQ(endCalls, 0);
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Width")), QStringLiteral("900"));
    // Constructing and destroying the refused window must leave both ways of reaching the main
    // window pointing at the first one. A second window that registered itself early would show up
    // here, or as a null pointer after its destruction.
    EXPECT_EQ(MainWindow(), window.get());
    EXPECT_EQ(MainWindowServices().MainWindow.data(), window.get());
    SelectSection(17);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));

    // Once the first is gone, the next start goes through.
    window.reset();
    // The refusal message is still in the list and has to go, or the check for an empty list would
    // fail for the wrong reason.
    hooks.messages.clear();
    Load();
    EXPECT_TRUE(hooks.messages.isEmpty());
}

TEST(InstanceLockTest, ALockLeftByADeadInstanceIsTakenOver)
{
    kvtest::TempFolder folder;
    const QString path = folder.file(QStringLiteral("instance.lock"));
    // A child process that has run and been waited for supplies a process number that was real but
    // no longer belongs to a running program.
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // The file holds process number, application name and host name, one to a line. The host is
    // this machine's own, because a process number can only be checked on the machine it came
    // from.
    stale.write(QByteArray::number(pid) + '\n' + QCoreApplication::applicationName().toUtf8() +
                '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    stale.close();

    InstanceLock lock(path);
    EXPECT_EQ(lock.TryAcquire(), InstanceLock::Result::Held);
    EXPECT_TRUE(lock.Held());
    // The refusal also holds between two lock objects of the same process. After Release() the
    // same object may try again and succeed, so an earlier refusal is not remembered.
    InstanceLock other(path);
    EXPECT_EQ(other.TryAcquire(), InstanceLock::Result::HeldByAnother);
    EXPECT_FALSE(other.Held());
    lock.Release();
    EXPECT_EQ(other.TryAcquire(), InstanceLock::Result::Held);
}

namespace {

// Stands in for the system's lock call and fails the way that call does where locks are not
// supported: -1 with errno set to ENOLCK. Both arguments are ignored.
int NoLocks(int, int)
{
    errno = ENOLCK;
    return -1;
}

} // namespace

// A place where no lock can be held is never taken for a running instance: the lock says why,
// and the main window says so and starts.
TEST_F(StartupTest, APlaceThatCannotHoldTheLockIsNamedAndTheProgramStarts)
{
    // The two cases fail at different steps. Nothing can create a folder under /proc, so the first
    // fails before any locking, while the second lies in the temporary folder and fails only
    // through NoLocks.
    const struct {
        const char* name;
        QString path;
        bool noLocks;
    } cases[] = {
        {"a folder that cannot be made",
         QStringLiteral("/proc/kelvane-no-such-folder/instance.lock"), false},
        {"a file system without locks", folder.file(QStringLiteral("share/instance.lock")), true},
    };
    RegisterSection(17, QStringLiteral("frmBudget"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLockCallForTests(c.noLocks ? &NoLocks : nullptr);
        // This lock is tried under the same conditions as the window below. Its Problem() text is
        // what the window's message is later compared with, and as it never holds the file it
        // cannot block the window.
        InstanceLock lock(c.path);
        EXPECT_EQ(lock.TryAcquire(), InstanceLock::Result::Unlockable);
        EXPECT_FALSE(lock.Held());
        EXPECT_FALSE(lock.Problem().isEmpty());

        hooks.messages.clear();
        {
            frmMDI started(QStringLiteral("17"), c.path);
            EXPECT_TRUE(started.MDIForm_Load());
            started.close();
        }
        // The lock call is put back before the first ASSERT, which leaves the function when it
        // fails and would otherwise pass the stub on to later tests.
        SetLockCallForTests(nullptr);
        ASSERT_EQ(hooks.messages.size(), 1);
        const QString& text = hooks.messages[0];
        EXPECT_FALSE(text.contains(QStringLiteral("already running on this machine.")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QFileInfo(c.path).absolutePath())) << text.toStdString();
        EXPECT_TRUE(text.contains(lock.Problem())) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Kelvane starts all the same")))
            << text.toStdString();
    }
}

TEST_F(StartupTest, LoadRunsTheStartUpSlotsInOrder)
{
    QStringList steps;
    auto& table = MainWindowSlots();
    // The slot raises the idle flag on purpose. As the hooks slot then reports 0, the load must
    // clear the flag between opening the start screen and starting the activity hooks.
    table.OpenAtStartup = [&](frmMDI& opened) {
        steps << "open";
        EXPECT_NE(opened.StartScreen(), nullptr);
        ShellState().IdleResetFlag = true;
    };
    table.StartActivityHooks = [&] {
        steps << QStringLiteral("hooks, idle flag %1").arg(ShellState().IdleResetFlag);
    };
    table.FinishStartup = [&](frmMDI&) { steps << "finish"; };
    Load();
    EXPECT_EQ(steps, QStringList({"open", "hooks, idle flag 0", "finish"}));
}

TEST_F(ShutdownTest, ExitClosesTheDatabaseWipesTheClipboardAndEnds)
{
    QStringList steps;
    auto& table = MainWindowSlots();
    // The stub clears DatabaseOpen itself.
    table.CloseDatabase = [&] {
        steps << "close database";
        Session().DatabaseOpen = false;
    };
    table.StopActivityHooks = [&] { steps << "stop hooks"; };
    table.WipeClipboard = [&] { steps << "wipe"; };
    table.EndProgram = [&] { steps << "end"; };
    Load();
    window->show();
    Session().DatabaseOpen = true;
    Control("mnuFileQuit")->trigger();
    // The database is closed first and the program ends last. The hooks are stopped twice on this
    // path, before and after the wipe, so whatever fills that slot must bear a repeated call.
    EXPECT_EQ(steps, QStringList({"close database", "stop hooks", "wipe", "stop hooks", "end"}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(StartState().ShutdownStarted);
    EXPECT_FALSE(RegReadString(QStringLiteral("Startup\\MDI_Width")).isEmpty());

    steps.clear();
    // ShutdownStarted is already set, and a second call must run none of the slots again.
    ShutdownProgram(); // the program is ending already
    EXPECT_TRUE(steps.isEmpty());
}

TEST_F(ShutdownTest, ClosingTheWindowAndTheExitButtonEndTheSameWay)
{
    QStringList steps;
    auto& table = MainWindowSlots();
    table.CloseDatabase = [&] { steps << "close database"; };
    table.StopActivityHooks = [&] { steps << "stop hooks"; };
    table.WipeClipboard = [&] { steps << "wipe"; };
    table.EndProgram = [&] { steps << "end"; };
    Load();
    window->show();
    window->close();
    // No database open: nothing to close.
    EXPECT_EQ(steps, QStringList({"stop hooks", "stop hooks", "wipe", "end"}));

    window.reset();
    // The first exit has marked the shutdown as started, so without this reset the second window
    // could not go through the exit. The reset empties the slots too; the wipe slot is not filled
    // again, which is why "wipe" is absent from the second list.
    kvtest::ResetMainWindowState();
    table.StopActivityHooks = [&] { steps << "stop hooks"; };
    table.EndProgram = [&] { steps << "end"; };
    steps.clear();
    Load();
    window->show();
    window->ToolbarButton(1)->trigger();
    EXPECT_EQ(steps, QStringList({"stop hooks", "stop hooks", "end"}));
    EXPECT_FALSE(window->isVisible());
}

// The test screen's available area; the frame the window reckons with before any window of the
// program was framed.
QRect Available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// The window of the fallback: the width and height asked for where the screen has room for
// them with the frame, else what room it has; its frame centred, the title bar on the screen.
QRect Centred(int width, int height)
{
    const QRect screen = Available();
    // The frame is reckoned as 5 pixels at the left, right and bottom and 35 at the top, hence 10
    // off the width and 40 off the height.
    const int w = std::min(width, screen.width() - 10);
    const int h = std::min(height, screen.height() - 40);
    // Centring uses the size asked for, not the reduced one, so the result can be negative and
    // max() lifts it to the frame's edge. For 820 on an 800 pixel wide screen, w is 790 and (800 -
    // 830) / 2 + 5 = -10 becomes 5.
    const int left = std::max(5, (screen.width() - (width + 10)) / 2 + 5);
    const int top = std::max(35, (screen.height() - (height + 40)) / 2 + 35);
    return QRect(screen.x() + std::min(left, screen.width() - 5 - w),
                 screen.y() + std::min(top, screen.height() - 5 - h), w, h);
}

// The values are strings so that a test can store something that is not a number. Mind the order:
// "40", "30", "650", "750" stands for QRect(30, 40, 750, 650).
void StoreGeometry(const QString& top, const QString& left, const QString& height,
                   const QString& width)
{
    RegWriteString(QStringLiteral("Startup\\MDI_Top"), top);
    RegWriteString(QStringLiteral("Startup\\MDI_Left"), left);
    RegWriteString(QStringLiteral("Startup\\MDI_Height"), height);
    RegWriteString(QStringLiteral("Startup\\MDI_Width"), width);
}

TEST_F(GeometryTest, RoundTripThroughTheRegistry)
{
    // The single-section edition's smaller minimum fits the test screen (800 pixels wide).
    StoreGeometry("40", "30", "650", "750");
    Load(QStringLiteral("17"));
    EXPECT_EQ(window->geometry(), QRect(30, 40, 750, 650));
    window->setGeometry(10, 60, 780, 700);
    window->close();
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Top")), QStringLiteral("60"));
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Left")), QStringLiteral("10"));
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Height")), QStringLiteral("700"));
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Width")), QStringLiteral("780"));

    window.reset();
    // Only the program's state is reset; the registry values written by the close stay, and the
    // next load must find them.
    kvtest::ResetMainWindowState();
    MainWindowSlots().EndProgram = [] {};
    Load(QStringLiteral("17"));
    EXPECT_EQ(window->geometry(), QRect(10, 60, 780, 700));
}

TEST_F(GeometryTest, ClosingWhileMaximizedKeepsTheStoredValues)
{
    StoreGeometry("40", "30", "650", "900");
    Load(QStringLiteral("0"));
    // The stored width of 900 is more than the 800 pixel test screen can show, so a close that
    // wrote any geometry of this window would replace it.
    window->showMaximized();
    window->close();
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Width")), QStringLiteral("900"));
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Top")), QStringLiteral("40"));
}

TEST_F(GeometryTest, NothingStoredOrNotANumberGivesTheCentredFallback)
{
    // Edition "0" asks for a width of 820 and the single-section edition for 745, both with a
    // height of 588.
    Load(QStringLiteral("0"));
    EXPECT_EQ(window->geometry(), Centred(820, 588));
    window.reset();

    // One unreadable value discards all four, although the other three would be usable.
    StoreGeometry("40", "30", "650", "9x0");
    Load(QStringLiteral("17"));
    EXPECT_EQ(window->geometry(), Centred(745, 588));
}

TEST(WindowGeometryTest, AcceptsOnlyAWholeUsableWindowAndKeepsItOnItsScreen)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect small(0, 0, 800, 600);
    const QRect second(1280, 0, 1920, 1080);
    const QMargins frame(4, 30, 4, 4);
    // Centred with its frame: (1280 - 828) / 2 + 4 and (1024 - 622) / 2 + 30.
    const QRect fallback820(230, 231, 820, 588);
    // The frame adds 8 to the width, so the left edge is (1280 - 753) / 2 + 4 = 267, with the half
    // pixel dropped.
    const QRect fallback745(267, 231, 745, 588);
    // On a screen smaller than the window: as large as the screen leaves room for.
    const QRect fillsSmall(4, 30, 792, 566);
    // The stored values run top, left, height, width, while the expected QRect runs left, top,
    // width, height.
    struct Case {
        const char* what;
        std::optional<StoredWindowGeometry> stored; // top, left, height, width
        int minimumWidth;
        QList<QRect> screens;
        QRect expected;
    };
    // A window too small, too large or hardly visible is replaced by the fallback; one merely
    // shifted is moved. With left 500 and width 900 the frame would end at 1404, so left becomes
    // 1280 - 4 - 900 = 376. With left 1000, 280 pixels lie on the first screen and 620 on the
    // second, so it moves to the second at 1280 + 4 = 1284.
    const Case cases[] = {
        {"nothing stored", std::nullopt, 820, {screen}, fallback820},
        {"accepted",
         StoredWindowGeometry{40, 20, 600, 900},
         820,
         {screen},
         QRect(20, 40, 900, 600)},
        {"width 800 with the bar",
         StoredWindowGeometry{40, 20, 600, 800},
         820,
         {screen},
         fallback820},
        {"width 800 collapsed",
         StoredWindowGeometry{40, 20, 600, 800},
         745,
         {screen},
         QRect(20, 40, 800, 600)},
        {"height 587", StoredWindowGeometry{40, 20, 587, 900}, 820, {screen}, fallback820},
        {"height 588",
         StoredWindowGeometry{40, 20, 588, 900},
         820,
         {screen},
         QRect(20, 40, 900, 588)},
        {"title bar above the screen",
         StoredWindowGeometry{-20, 20, 600, 900},
         820,
         {screen},
         QRect(20, 30, 900, 600)},
        {"right edge past the screen",
         StoredWindowGeometry{40, 500, 600, 900},
         820,
         {screen},
         QRect(376, 40, 900, 600)},
        {"zero width", StoredWindowGeometry{40, 20, 600, 0}, 745, {screen}, fallback745},
        {"negative height", StoredWindowGeometry{40, 20, -600, 900}, 820, {screen}, fallback820},
        {"off to the right", StoredWindowGeometry{40, 5000, 600, 900}, 820, {screen}, fallback820},
        {"above the screen", StoredWindowGeometry{-2000, 20, 600, 900}, 820, {screen}, fallback820},
        {"only a sliver shows",
         StoredWindowGeometry{40, 1250, 600, 900},
         820,
         {screen},
         fallback820},
        {"on the second screen",
         StoredWindowGeometry{40, 1500, 600, 900},
         820,
         {screen, second},
         QRect(1500, 40, 900, 600)},
        {"mostly on the second screen",
         StoredWindowGeometry{40, 1000, 600, 900},
         820,
         {screen, second},
         QRect(1284, 40, 900, 600)},
        {"absurd width", StoredWindowGeometry{0, 0, 600, 32767}, 820, {screen}, fallback820},
        {"absurd height", StoredWindowGeometry{0, 0, 30000, 900}, 820, {screen}, fallback820},
        {"nothing stored, small screen", std::nullopt, 820, {small}, fillsSmall},
        {"stored larger than the small screen",
         StoredWindowGeometry{0, 0, 700, 1000},
         820,
         {small},
         fillsSmall},
        {"the small screen's own size",
         StoredWindowGeometry{0, 0, 600, 820},
         820,
         {small},
         fillsSmall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseWindowGeometry(c.stored, c.minimumWidth, c.screens, frame), c.expected)
            << c.what;
}

TEST(WindowGeometryTest, WritesAndReadsTheFourValues)
{
    // A negative left edge is legal, as on a screen to the left of the main one, and must survive
    // the way through text and back.
    WriteStoredWindowGeometry(QRect(-20, 15, 900, 640));
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Top")), QStringLiteral("15"));
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Left")), QStringLiteral("-20"));
    const auto stored = ReadStoredWindowGeometry();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->top, 15);
    EXPECT_EQ(stored->left, -20);
    EXPECT_EQ(stored->height, 640);
    EXPECT_EQ(stored->width, 900);
    // Beyond the registry value's range the value is cut, never wrapped to a small one.
    WriteStoredWindowGeometry(QRect(0, 0, 70000, 600));
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\MDI_Width")), QStringLiteral("32767"));
    // An empty value among the four makes the whole read return nothing, never a partly filled
    // geometry.
    RegWriteString(QStringLiteral("Startup\\MDI_Left"), QString());
    EXPECT_FALSE(ReadStoredWindowGeometry().has_value());
}

} // namespace
