// The section switch's own gate on the real main window: the section PIN, the diary rule and
// the lock, in the budget edition and in the all-sections edition.
#include "shell/services/ShellState.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/ScriptedQtShell.h"
#include "storage/CloseDatabase.h"
#include "storage/SectionHooks.h"

#include <QMenu>
#include <QToolBar>

using namespace kv;

namespace {

const QString kEnterPin = QStringLiteral("Enter PIN:");
const QString kPinWrong = QStringLiteral("PIN not correct!");
const QString kPrivateHidden = QStringLiteral("Private records are hidden.");

// Runs the real window and section switch with scripted PIN entries. The user is an administrator
// with PIN 4711, and codes 11 to 17 open plain windows named section11 to section17, so Shown()
// tells which section was let through and frmSplash means the gate refused.
class SectionGateTest : public kvtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The shell member installed itself when the fixture was constructed, before the base
        // SetUp ran. Installing it again here makes it the one in use whatever the base has set.
        InstallShellServices(&shell);
        Session().UserOptions = UserOptionsValues();
        Session().UserOptions.Pin = QStringLiteral("4711");
        Session().CurrentUser = CurrentUserValues();
        Session().CurrentUser.IsAdministrator = true;
        for (int code = 11; code <= 17; ++code)
            RegisterSection(code, QStringLiteral("section%1").arg(code));
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        Session().UserOptions = UserOptionsValues();
        Session().CurrentUser = CurrentUserValues();
    }

    // Loads the window as an open database leaves it.
    void LoadOpen(const QString& edition)
    {
        // The window has to exist before its controls can be enabled, so the load comes first; the
        // open flag and the enabled controls are then set by hand, as no real file is opened.
        Load(edition);
        Session().DatabaseOpen = true;
        window->SetDatabaseUiEnabled(true);
    }

    QString Shown() const { return ShownSection(); }

    kvtest::ScriptedQtShell shell;
};

TEST_F(SectionGateTest, PinOnceAsksUntilAcceptedThenNotAgain)
{
    LoadOpen(QStringLiteral("0"));
    // PinApp holds one bit per section, at position code - 11. Section 14 is bit 3, so the value
    // is 8.
    Session().UserOptions.PinApp = 1 << (14 - 11);

    shell.entries = {QStringLiteral("0000")}; // wrong
    // One wrong entry is not asked again within the same attempt: the gate shows its message and
    // goes to the start screen, with the current section and the checked button both back at 0.
    SelectSection(14);
    EXPECT_EQ(Shown(), QStringLiteral("frmSplash"));
    EXPECT_EQ(Session().CurrentSection, 0);
    EXPECT_TRUE(window->SectionButton(0)->isChecked());
    EXPECT_EQ(shell.messages, QStringList({kPinWrong}));
    EXPECT_EQ(ShellState().PinVerifiedSections, 0);

    shell.entries = {std::nullopt}; // cancelled: no message
    SelectSection(14);
    EXPECT_EQ(Shown(), QStringLiteral("frmSplash"));
    EXPECT_EQ(shell.messages.size(), 1);

    // Only one right entry is queued, and an empty queue counts as Cancel. Were the PIN asked
    // again on the later visits, section 14 would give way to the start screen and the prompt
    // count would pass three.
    shell.entries = {QStringLiteral("4711")};
    SelectSection(14);
    EXPECT_EQ(Shown(), QStringLiteral("section14"));
    SelectSection(14);
    SelectSection(15); // no PIN for the tasks
    SelectSection(14);
    EXPECT_EQ(Shown(), QStringLiteral("section14"));
    EXPECT_EQ(shell.prompts, QStringList({kEnterPin, kEnterPin, kEnterPin}));
    // The record of accepted PINs uses the same bit layout as PinApp: section 14 gives 1 << 3, and
    // section 15, entered without a PIN, adds nothing.
    EXPECT_EQ(ShellState().PinVerifiedSections, 1 << 3);
}

TEST_F(SectionGateTest, PinAtEveryAccessAsksEachTime)
{
    LoadOpen(QStringLiteral("0"));
    // Bits 5 and 0 are set, 32 | 1 = 33, which guards sections 16 and 11.
    Session().UserOptions.PinApp = (1 << (16 - 11)) | (1 << (11 - 11));
    Session().UserOptions.PINeveryaccess = true;
    // One entry for each of the four selections below: three right ones, then a wrong one for the
    // last visit to 16.
    shell.entries = {QStringLiteral("4711"), QStringLiteral("4711"), QStringLiteral("4711"),
                     QStringLiteral("1")};
    SelectSection(16);
    // Selecting the section that is already shown counts as an access too and uses up the second
    // entry.
    SelectSection(16);
    SelectSection(11);
    EXPECT_EQ(Shown(), QStringLiteral("section11"));
    SelectSection(16);
    EXPECT_EQ(Shown(), QStringLiteral("frmSplash"));
    EXPECT_EQ(shell.prompts.size(), 4);
}

TEST_F(SectionGateTest, ASectionEnteredWithoutItsPinIsNotVerified)
{
    LoadOpen(QStringLiteral("0"));
    // PinApp guards nothing yet, so the section opens unasked. Its verified bit must stay clear;
    // if entry alone set it, a PIN switched on later would be skipped for the rest of the run.
    SelectSection(12);
    EXPECT_EQ(Shown(), QStringLiteral("section12"));
    EXPECT_EQ(ShellState().PinVerifiedSections, 0);
    // Its PIN switched on later in the same run is asked at the next entry.
    Session().UserOptions.PinApp = 1 << (12 - 11);
    shell.entries = {std::nullopt};
    // Section 12 is still on show here. Choosing it again runs the gate, and the cancelled PIN
    // takes the section away in favour of the start screen.
    SelectSection(12);
    EXPECT_EQ(shell.prompts, QStringList({kEnterPin}));
    EXPECT_EQ(Shown(), QStringLiteral("frmSplash"));
}

TEST_F(SectionGateTest, TheBudgetAndTheStartScreenHaveNoSectionPin)
{
    LoadOpen(QStringLiteral("17"));
    Session().UserOptions.PinApp = 0x1FF; // bits 6 to 8 are kept but guard nothing here
    // By the code - 11 rule the budget would fall on bit 6, which 0x1FF sets, yet no prompt may
    // appear.
    SelectSection(17);
    SelectSection(0);
    EXPECT_TRUE(shell.prompts.isEmpty());
}

TEST_F(SectionGateTest, TheDiaryOpensOnlyWhilePrivateRecordsAreShown)
{
    LoadOpen(QStringLiteral("0"));
    struct Case {
        bool administrator;
        bool showPrivate;
        const char* shown;
        QStringList messages;
    };
    // ShowPrivate alone decides whether section 13 opens. The administrator flag only decides
    // whether a refusal is explained: an administrator gets the message, another user is sent to
    // the start screen silently.
    const Case cases[] = {
        {true, false, "frmSplash", {kPrivateHidden}},
        {false, false, "frmSplash", {}},
        {true, true, "section13", {}},
        {false, true, "section13", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.administrator << c.showPrivate);
        // Each case starts from section 15, so the result must come from the choice of 13 and not
        // from a screen left by the case before. Messages are cleared after this step for the same
        // reason.
        SelectSection(15);
        shell.messages.clear();
        Session().CurrentUser.IsAdministrator = c.administrator;
        Session().ShowPrivate = c.showPrivate;
        SelectSection(13);
        EXPECT_EQ(Shown(), QLatin1String(c.shown));
        EXPECT_EQ(shell.messages, c.messages);
    }
}

// The lock in both editions: the section choice asks for the passphrase first, and only a
// given one switches; the budget's own PIN (its window's) would come after.
TEST_F(SectionGateTest, ALockedProgramAsksThePassphraseBeforeAnySection)
{
    for (const char* edition : {"17", "0"}) {
        SCOPED_TRACE(edition);
        LoadOpen(QLatin1String(edition));
        // The first check is refused and the second accepted. at() throws on a third call, so a
        // surplus question cannot pass unnoticed.
        std::vector<bool> answers = {false, true};
        int asked = 0;
        MainWindowSlots().VerifyPassphrase = [&] { return answers.at(asked++); };
        ShellState().AppLocked = true;
        // Set so that the test can see the unlock clear it; the refused attempt must leave the
        // program locked.
        ShellState().IdleResetFlag = true;

        window->mnuViewSection_Click(7); // View > Budget
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Shown(), QStringLiteral("frmSplash"));
        EXPECT_TRUE(ShellState().AppLocked);
        EXPECT_FALSE(window->ToolbarButton(5)->isEnabled()); // Find stays off
        EXPECT_FALSE(Control<QMenu>("mnuEdit")->menuAction()->isEnabled());
        // The refusal comes before the section's window is even created, not merely before it is
        // shown.
        EXPECT_EQ(created[QStringLiteral("section17")], 0);

        // The section button goes through the same check as the View menu. This time the
        // passphrase is accepted, so the lock and the idle flag are cleared, Find comes back on
        // and the section opens.
        window->SectionButton(17)->trigger();
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(Shown(), QStringLiteral("section17"));
        EXPECT_FALSE(ShellState().AppLocked);
        EXPECT_FALSE(ShellState().IdleResetFlag);
        EXPECT_TRUE(window->ToolbarButton(5)->isEnabled());

        // With the lock gone, leaving and entering the section asks nothing more; the count stays
        // at two.
        SelectSection(0);
        SelectSection(17);
        EXPECT_EQ(asked, 2);
        // The next edition needs a fresh window, and the creation counts must start at zero again
        // or the check that section17 was not created would fail on the second pass.
        window.reset();
        created.clear();
    }
}

TEST_F(SectionGateTest, AClosedDatabaseShowsTheStartScreenWithoutUnlocking)
{
    LoadOpen(QStringLiteral("17"));
    SelectSection(17);
    int asked = 0;
    MainWindowSlots().VerifyPassphrase = [&] {
        ++asked;
        return false;
    };
    // Going to the start screen as part of a close is not a user's section choice: it must work
    // while locked, ask nothing, and leave the lock on. The check would refuse if it were called.
    ShellState().AppLocked = true;
    Session().DatabaseOpen = false; // nothing to save
    CloseDatabase();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(Shown(), QStringLiteral("frmSplash"));
    EXPECT_TRUE(window->SectionButton(0)->isChecked());
    EXPECT_TRUE(ShellState().AppLocked);
}

TEST_F(SectionGateTest, AcceptedPinsAreForgottenAtCloseAndAtTheLock)
{
    LoadOpen(QStringLiteral("0"));
    Session().UserOptions.PinApp = 1 << (14 - 11);
    int wipes = 0;
    // Counts how often the cached records are wiped, to show that the close and the lock each do
    // it once, together with dropping the accepted PINs.
    RegisterSectionCacheWipe("test section", [&] { ++wipes; });

    shell.entries = {QStringLiteral("4711")};
    SelectSection(14);
    ASSERT_EQ(ShellState().PinVerifiedSections, 1 << 3);
    // With the flag already off, CloseDatabase has nothing to save, but it still clears the
    // verified bits and wipes the caches.
    Session().DatabaseOpen = false;
    CloseDatabase();
    EXPECT_EQ(ShellState().PinVerifiedSections, 0);
    EXPECT_EQ(wipes, 1);

    Session().DatabaseOpen = true;
    shell.entries = {QStringLiteral("4711")};
    SelectSection(14);
    // The second prompt shows that the PIN accepted before the close no longer counts; without it
    // the queued entry would lie unused.
    ASSERT_EQ(shell.prompts.size(), 2);
    // Called directly, this does the lock's share of the work: the verified bits go to 0 and the
    // wipe count rises from 1 to 2.
    ForgetUnlockedState();
    EXPECT_EQ(ShellState().PinVerifiedSections, 0);
    EXPECT_EQ(wipes, 2);
    // The earlier handler refers to the local variable wipes, so an empty one takes its place
    // before the test returns.
    RegisterSectionCacheWipe("test section", [] {});
}

// While locked, the commands that reach every section or the whole file ask first.
TEST_F(SectionGateTest, LockedCommandsNeedThePassphraseFirst)
{
    LoadOpen(QStringLiteral("17"));
    Control<QMenu>("mnuTools")->menuAction()->setEnabled(true);
    QStringList ran;
    for (const char* operation : {"frmFind", "DbBackup", "DbRestore", "mnuDbRepair", "frmOptions"})
        MainWindowSlots().Operations[QLatin1String(operation)] =
            [&ran, operation](const QVariant&) { ran << QLatin1String(operation); };
    bool verified = false;
    int asked = 0;
    MainWindowSlots().VerifyPassphrase = [&] {
        ++asked;
        return verified;
    };
    // Each pair is a menu or toolbar entry and the operation it must reach. Find has two entries,
    // and both lead to the same operation.
    const std::pair<const char*, const char*> entries[] = {
        {"mnuEditFind", "frmFind"},
        {"Find", "frmFind"},
        {"mnuToolsBackup", "DbBackup"},
        {"mnuToolsDbUtilitiesRestore", "DbRestore"},
        {"mnuToolsDbUtilitiesRepairCompact", "mnuDbRepair"},
        {"mnuToolsPreferences", "frmOptions"},
    };
    for (const auto& [entry, operation] : entries) {
        SCOPED_TRACE(entry);
        ran.clear();
        ShellState().AppLocked = true;
        verified = false;
        // The count runs on across all entries, so each pass compares with its own start: one
        // question refused, one accepted, and none at the third trigger, which makes before + 2.
        const int before = asked;
        Control(QLatin1String(entry))->trigger();
        EXPECT_EQ(asked, before + 1);
        EXPECT_TRUE(ran.isEmpty());
        EXPECT_TRUE(ShellState().AppLocked);

        verified = true;
        Control(QLatin1String(entry))->trigger();
        EXPECT_EQ(ran, QStringList({QLatin1String(operation)}));
        EXPECT_FALSE(ShellState().AppLocked);
        // Unlocked, nothing is asked.
        Control(QLatin1String(entry))->trigger();
        EXPECT_EQ(asked, before + 2);
    }
    // A handler put in place of the repair entry's own route is guarded all the same.
    MainWindowSlots().Operations[QStringLiteral("frmMDI.mnuDbRepair")] = [&ran](const QVariant&) {
        ran << QStringLiteral("frmMDI.mnuDbRepair");
    };
    ShellState().AppLocked = true;
    verified = false;
    ran.clear();
    const int before = asked;
    Control("mnuToolsDbUtilitiesRepairCompact")->trigger();
    EXPECT_EQ(asked, before + 1);
    EXPECT_TRUE(ran.isEmpty());
    verified = true;
    Control("mnuToolsDbUtilitiesRepairCompact")->trigger();
    EXPECT_EQ(ran, QStringList({QStringLiteral("frmMDI.mnuDbRepair")}));
    EXPECT_EQ(asked, before + 2);

    // Without a passphrase check a locked program runs none of them.
    MainWindowSlots().VerifyPassphrase = nullptr;
    ShellState().AppLocked = true;
    ran.clear();
    // The method is called directly, past the menu entry, so the guard holds for callers in code
    // as well. With no check installed there is no way to unlock, and the answer is a refusal.
    window->DbBackup();
    EXPECT_TRUE(ran.isEmpty());
}

} // namespace
