// The start-up's open, offer and chooser, the chooser's commands and File > New, Open and Close
// Database, with the storage core's opening steps played by stand-ins that record each call.
#include "shell/window/StartupFlows.h"

#include "platform/Registry.h"
#include "shell/dialogs/frmMenuDB.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/ScriptedQtShell.h"
#include "texts/MessageTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <deque>

using namespace kv;

namespace {

QString Offer()
{
    return DefaultDatabaseOffer();
}
const QString kUnsuccessful = QStringLiteral("Opening database unsuccessful.");

class StartupFlowsTest : public kvtest::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        InstallShellServices(&shell);
        InstallStartupFlows();
        RegisterSection(17, QStringLiteral("frmBudget"));
        Session().UserSettings = UserSettingsValues();
        Session().CreateAtDefaultPath = false;
        // A first start: no default folder yet.
        QDir(DefaultDatabaseFolder()).removeRecursively();

        DatabaseOpeningSteps& steps = OpeningSteps();
        steps.ReadRecentSettings = [this] {
            calls << "recent";
            Session().DbPath = remembered;
        };
        steps.TryOpenDatabaseFile = [this] {
            calls << "try " + Session().DbPath;
            if (Session().DbPath.isEmpty())
                return -1;
            if (!QFileInfo::exists(Session().DbPath)) {
                Session().DbPath.clear();
                return 3044;
            }
            return 0;
        };
        steps.OpenDatabaseChecked = [this] {
            calls << "open " + Session().DbPath;
            return Result(openResults);
        };
        steps.NewDatabase = [this] {
            calls << QStringLiteral("new %1 default %2 open %3 section %4")
                         .arg(Session().DbPath)
                         .arg(Session().CreateAtDefaultPath)
                         .arg(Session().DatabaseOpen)
                         .arg(Session().CurrentSection);
            Session().CreateAtDefaultPath = false;
            return Result(newResults);
        };
        steps.OpenDatabaseDialog = [this] {
            calls << "dialog";
            Session().DbPath.clear();
            if (dialogResults.empty())
                return OpenDialogCancelled;
            const int result = dialogResults.front();
            dialogResults.pop_front();
            if (result == 0)
                Session().DbPath = existing;
            return result;
        };
        // File > Open's two steps draw on the same script: a cancelled dialog chooses nothing.
        steps.ChooseDatabaseFile = [this]() -> std::optional<QString> {
            calls << "choose";
            if (dialogResults.empty() || dialogResults.front() == OpenDialogCancelled) {
                if (!dialogResults.empty())
                    dialogResults.pop_front();
                return std::nullopt;
            }
            return existing;
        };
        steps.OpenChosenDatabaseFile = [this](const QString& path) {
            calls << "test-open " + path + (Session().DatabaseOpen ? " while open" : "");
            const int result = dialogResults.empty() ? OpenDialogCancelled : dialogResults.front();
            if (!dialogResults.empty())
                dialogResults.pop_front();
            Session().DbPath = result == 0 ? path : QString();
            return result;
        };
        steps.RefusalBeforeClosing = [this](const QString& path) {
            calls << "check " + path + (Session().DatabaseOpen ? " while open" : "");
            return refusal;
        };
        // The chooser is driven by its buttons, one choice per showing ("Esc" presses Esc).
        MainWindowSlots().ShowModal = [this](QDialog& dialog) {
            modals << dialog.objectName();
            if (dialog.objectName() == QLatin1String("frmMenuDB") && !choices.empty()) {
                const QString button = choices.front();
                choices.pop_front();
                if (button == QLatin1String("Esc"))
                    dialog.reject();
                else
                    dialog.findChild<QPushButton*>(button)->click();
            }
            return dialog.result();
        };
        existing = folder.file(QStringLiteral("existing.kvn"));
        QFile file(existing);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        MainWindowFixture::TearDown();
        OpeningSteps() = DefaultOpeningSteps();
        Session().UserSettings = UserSettingsValues();
        Session().CreateAtDefaultPath = false;
    }

    // A step's next result: 0 opens the database.
    int Result(std::deque<int>& results)
    {
        int result = -98;
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        }
        if (result == 0) {
            Session().DatabaseOpen = true;
            // What the opening's post-open steps do to the window.
            window->SetDatabaseUiEnabled(true);
        }
        return result;
    }

    bool ToolsEnabled() { return Control<QMenu>("mnuTools")->menuAction()->isEnabled(); }
    bool BarEnabled() { return Control<QToolBar>("optSection")->isEnabled(); }

    kvtest::ScriptedQtShell shell;
    QString remembered;
    QString existing;
    QStringList calls;
    std::deque<int> openResults;
    std::deque<int> newResults;
    std::deque<int> dialogResults;
    std::deque<QString> choices;
    // What the check of a file chosen in File > Open finds against it.
    std::optional<QString> refusal;
};

TEST_F(StartupFlowsTest, FirstStartCreatesTheDefaultDatabaseOnYes)
{
    const QString defaultFolder = DefaultDatabaseFolder();
    ASSERT_FALSE(QFileInfo::exists(defaultFolder));
    EXPECT_EQ(defaultFolder, QDir(QDir::homePath()).filePath(QStringLiteral("Documents/Kelvane")));
    shell.answers = {MessageAnswer::Yes};
    newResults = {0};
    Load();
    const QString file = QDir(defaultFolder).filePath(QStringLiteral("mydata.kvn"));
    EXPECT_EQ(shell.messages, QStringList({Offer()}));
    // The offer names the file a Yes creates, as this system spells it.
    EXPECT_TRUE(
        Offer().contains(QLatin1Char('"') + QDir::toNativeSeparators(file) + QLatin1Char('"')));
    EXPECT_FALSE(Offer().contains(QStringLiteral("My Documents")));
    EXPECT_TRUE(QFileInfo(defaultFolder).isDir());
    EXPECT_EQ(calls,
              QStringList({"recent", "try ", "new " + file + " default 1 open 0 section 0"}));
    EXPECT_FALSE(Session().CreateAtDefaultPath);
    EXPECT_FALSE(modals.contains(QStringLiteral("frmMenuDB")));
    EXPECT_TRUE(ToolsEnabled());
    // The budget edition opens its section from the start timer.
    EXPECT_TRUE(Control<QTimer>("timerSplash")->isActive());
    EXPECT_FALSE(modals.contains(QStringLiteral("frmTip")));
    EXPECT_EQ(endCalls, 0);
}

TEST_F(StartupFlowsTest, FirstStartAnsweredNoShowsTheChooser)
{
    shell.answers = {MessageAnswer::No};
    choices = {QStringLiteral("cmdCancel")};
    Load();
    EXPECT_EQ(shell.messages, QStringList({Offer()}));
    EXPECT_FALSE(QFileInfo::exists(DefaultDatabaseFolder()));
    EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
    // Exit with no database ends the program, without message 97.
    EXPECT_EQ(endCalls, 1);
    EXPECT_TRUE(StartState().ShutdownStarted);
}

TEST_F(StartupFlowsTest, AnExistingDefaultFolderOrARememberedPathGoesToTheChooser)
{
    // The folder is there, no path is remembered.
    ASSERT_TRUE(QDir().mkpath(DefaultDatabaseFolder()));
    choices = {QStringLiteral("cmdOldDB")};
    dialogResults = {0};
    openResults = {0};
    Load(QStringLiteral("0"));
    EXPECT_TRUE(shell.messages.isEmpty());
    EXPECT_EQ(calls, QStringList({"recent", "try ", "dialog", "open " + existing}));
    EXPECT_EQ(modals, QStringList({"frmMenuDB", "frmTip"}));
    EXPECT_TRUE(BarEnabled());
    EXPECT_TRUE(ToolsEnabled());
    // The all-sections edition with start option 0 has no start timer.
    EXPECT_FALSE(Control<QTimer>("timerSplash")->isActive());
}

TEST_F(StartupFlowsTest, ARememberedFileThatIsGoneLeadsToTheChooser)
{
    ASSERT_TRUE(QDir().mkpath(DefaultDatabaseFolder()));
    remembered = folder.file(QStringLiteral("gone.kvn"));
    choices = {QStringLiteral("cmdCancel")};
    Load();
    EXPECT_EQ(calls, QStringList({"recent", "try " + remembered}));
    EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
    EXPECT_EQ(shell.messages,
              QStringList({QStringLiteral("The database file Kelvane opened last,\n") +
                           QDir::toNativeSeparators(remembered) +
                           QStringLiteral("\nis not there any more. Choose the "
                                          "file to open, or create a new one.")}));
    EXPECT_EQ(endCalls, 1);
}

// A remembered file the test-open did not open (damage not repaired, a file not to be opened
// without a lock) is named, and the chooser follows: no new empty database is offered in its
// place, even where the default folder does not exist.
TEST_F(StartupFlowsTest, ARememberedFileNotOpenedIsNamedAndNoNewOneIsOffered)
{
    remembered = existing;
    OpeningSteps().TryOpenDatabaseFile = [this] {
        calls << "try " + Session().DbPath;
        Session().DbPath.clear();
        return 3049;
    };
    choices = {QStringLiteral("cmdCancel")};
    Load();
    ASSERT_FALSE(QFileInfo::exists(DefaultDatabaseFolder()));
    EXPECT_EQ(calls, QStringList({"recent", "try " + existing}));
    EXPECT_EQ(shell.messages,
              QStringList({QStringLiteral("The database file Kelvane opened last,\n") +
                           QDir::toNativeSeparators(existing) +
                           QStringLiteral("\nwas not opened; it stays as it is. "
                                          "Choose the file to open, or create a "
                                          "new one.")}));
    EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
    EXPECT_EQ(endCalls, 1);
}

// While no database is open the restore stays within reach: the chooser offers it, a cancelled
// restore brings the chooser back, and after message 97 the Tools menu is on for it.
TEST_F(StartupFlowsTest, TheRestoreIsWithinReachWhileNoDatabaseIsOpen)
{
    RegWriteString(QStringLiteral("BackupPath"), folder.path());
    remembered = existing;
    openResults = {-98};
    choices = {QStringLiteral("cmdRestore"), QStringLiteral("cmdCancel")};
    Load();
    EXPECT_EQ(modals, QStringList({"frmMenuDB", "frmRestore", "frmMenuDB"}));
    EXPECT_EQ(endCalls, 1);
    RegWriteString(QStringLiteral("BackupPath"), QString());
}

TEST_F(StartupFlowsTest, TheRememberedFileOpensWithItsPassphrase)
{
    remembered = existing;
    openResults = {0};
    Load();
    EXPECT_EQ(calls, QStringList({"recent", "try " + existing, "open " + existing}));
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_TRUE(shell.messages.isEmpty());
    EXPECT_TRUE(ToolsEnabled());
}

TEST_F(StartupFlowsTest, ARefusedOpeningFallsBackToTheChooserThenCreateNew)
{
    remembered = existing;
    openResults = {-98};     // the passphrase dialog was cancelled
    newResults = {32755, 0}; // the save dialog cancelled once
    choices = {QStringLiteral("cmdNewDB"), QStringLiteral("cmdNewDB")};
    Load();
    EXPECT_EQ(modals, QStringList({"frmMenuDB", "frmMenuDB"}));
    ASSERT_EQ(calls.size(), 5);
    EXPECT_TRUE(calls[3].startsWith(QLatin1String("new ")));
    EXPECT_TRUE(calls[4].startsWith(QLatin1String("new ")));
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(endCalls, 0);
    EXPECT_TRUE(ToolsEnabled());
}

TEST_F(StartupFlowsTest, OpenExistingCancelledShowsTheChooserAgain)
{
    remembered = existing;
    openResults = {-98, 0};
    choices = {QStringLiteral("cmdOldDB"), QStringLiteral("cmdOldDB")};
    dialogResults = {OpenDialogCancelled, 0};
    Load();
    EXPECT_EQ(modals, QStringList({"frmMenuDB", "frmMenuDB"}));
    // The inner chooser opened the file; the outer one does not open it a second time.
    EXPECT_EQ(calls, QStringList({"recent", "try " + existing, "open " + existing, "dialog",
                                  "dialog", "open " + existing}));
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_TRUE(BarEnabled());
}

TEST_F(StartupFlowsTest, AFailedSecondOpeningLeadsToTheChooserAgain)
{
    remembered = existing;
    openResults = {-98, -98};
    choices = {QStringLiteral("cmdOldDB")};
    dialogResults = {0};
    // The chooser shown after the second failure is closed by its close box: Exit.
    Load();
    EXPECT_EQ(modals, QStringList({"frmMenuDB", "frmMenuDB"}));
    EXPECT_TRUE(shell.messages.isEmpty());
    EXPECT_EQ(endCalls, 1);
}

TEST_F(StartupFlowsTest, AFailedFileWhileAPathWasRememberedEndsTheLoadAtMessage97)
{
    remembered = existing;
    openResults = {-98};
    choices = {QStringLiteral("cmdOldDB")};
    dialogResults = {51}; // the chosen file is no database
    Load();
    EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
    EXPECT_EQ(shell.messages, QStringList({kUnsuccessful}));
    EXPECT_FALSE(BarEnabled());
    // Restore is the way back while no database is open; what needs one stays off.
    EXPECT_TRUE(ToolsEnabled());
    EXPECT_TRUE(Control("mnuToolsDbUtilitiesRestore")->isEnabled());
    EXPECT_FALSE(Control("mnuToolsBackup")->isEnabled());
    EXPECT_FALSE(Control("mnuToolsDbUtilitiesRepairCompact")->isEnabled());
    EXPECT_EQ(endCalls, 0);
}

TEST_F(StartupFlowsTest, FileNewClosesTheShownDatabaseFirst)
{
    remembered = existing;
    openResults = {0};
    Load(QStringLiteral("0"));
    SelectSection(17);
    ASSERT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    newResults = {0};
    calls.clear();
    Control("mnuFileNew")->trigger();
    EXPECT_EQ(calls, QStringList({"new " + existing + " default 0 open 0 section 0"}));
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    EXPECT_TRUE(BarEnabled());

    // A cancelled creation leaves the chooser, with the old database closed.
    newResults = {32755};
    choices = {QStringLiteral("cmdCancel")};
    Control("mnuFileNew")->trigger();
    EXPECT_EQ(modals.count(QStringLiteral("frmMenuDB")), 1);
    EXPECT_EQ(endCalls, 1);
}

// File > Open keeps the open database until a file is chosen: Cancel in its dialog leaves it
// open, with no database menu; a chosen file closes it, and only then is the new one test-opened.
TEST_F(StartupFlowsTest, FileOpenKeepsTheDatabaseOpenUntilAFileIsChosen)
{
    remembered = existing;
    openResults = {0};
    Load();
    ASSERT_TRUE(Session().DatabaseOpen);
    calls.clear();
    modals.clear();
    dialogResults = {OpenDialogCancelled};
    Control("mnuFileOpen")->trigger();
    EXPECT_EQ(calls, QStringList({"choose"}));
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_TRUE(BarEnabled());
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_EQ(endCalls, 0);

    // The chosen file opens once the shown one is closed.
    dialogResults = {0};
    openResults = {0};
    Control("mnuFileOpen")->trigger();
    EXPECT_EQ(calls, QStringList({"choose", "choose", "check " + existing + " while open",
                                  "test-open " + existing, "open " + existing}));
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_TRUE(modals.isEmpty());
}

// A chosen file that cannot take the open database's place is named while that one is still
// open: nothing is closed or test-opened, the section shown stays, and no database menu follows.
TEST_F(StartupFlowsTest, FileOpenNamesARefusedFileAndKeepsTheDatabaseAndItsSection)
{
    remembered = existing;
    openResults = {0};
    Load(QStringLiteral("0"));
    SelectSection(17);
    ASSERT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    calls.clear();
    modals.clear();
    shell.messages.clear();
    refusal = QStringLiteral("not a database of ours");
    dialogResults = {0};
    Control("mnuFileOpen")->trigger();
    EXPECT_EQ(calls, QStringList({"choose", "check " + existing + " while open"}));
    EXPECT_EQ(shell.messages, QStringList{*refusal});
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(Session().DbPath, existing);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    EXPECT_TRUE(BarEnabled());
    EXPECT_TRUE(modals.isEmpty());
    EXPECT_EQ(endCalls, 0);
}

// Without a database open, a cancelled dialog falls back to the chooser, which opens the file.
TEST_F(StartupFlowsTest, FileOpenWithoutADatabaseFallsBackToTheChooser)
{
    remembered = existing;
    openResults = {0};
    Load();
    Control("mnuFileCloseDB")->trigger();
    ASSERT_FALSE(Session().DatabaseOpen);
    calls.clear();
    modals.clear();
    choices = {QStringLiteral("cmdOldDB")};
    dialogResults = {OpenDialogCancelled, 0};
    openResults = {0};
    Control("mnuFileOpen")->trigger();
    EXPECT_EQ(calls, QStringList({"choose", "dialog", "open " + existing}));
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_TRUE(BarEnabled());
    EXPECT_EQ(modals, QStringList({"frmMenuDB"}));
}

// Esc on the database menu while no database is open asks before the program ends; No, the
// default, shows the menu again, and its Exit button ends the program as it says.
TEST_F(StartupFlowsTest, EscOnTheDatabaseMenuAsksBeforeTheProgramEnds)
{
    remembered = existing;
    openResults = {0};
    Load();
    Control("mnuFileCloseDB")->trigger();
    ASSERT_FALSE(Session().DatabaseOpen);
    modals.clear();
    shell.answers = {MessageAnswer::No};
    choices = {QStringLiteral("Esc"), QStringLiteral("cmdOldDB")};
    dialogResults = {0};
    openResults = {0};
    ShowDatabaseChooser();
    EXPECT_EQ(endCalls, 0);
    EXPECT_TRUE(Session().DatabaseOpen);
    EXPECT_EQ(modals, QStringList({"frmMenuDB", "frmMenuDB"}));
    ASSERT_FALSE(shell.messages.empty());
    EXPECT_TRUE(shell.messages.back().contains(QStringLiteral("End Kelvane now?")));

    Control("mnuFileCloseDB")->trigger();
    shell.answers = {MessageAnswer::Yes};
    choices = {QStringLiteral("Esc")};
    ShowDatabaseChooser();
    EXPECT_EQ(endCalls, 1);
}

TEST_F(StartupFlowsTest, FileCloseDatabaseNeedsTheFileStillThere)
{
    remembered = existing;
    openResults = {0};
    Load();
    ASSERT_TRUE(Session().DatabaseOpen);
    ASSERT_TRUE(QFile::remove(existing));
    Control("mnuFileCloseDB")->trigger();
    EXPECT_TRUE(Session().DatabaseOpen);

    QFile again(existing);
    ASSERT_TRUE(again.open(QIODevice::WriteOnly));
    again.close();
    Control("mnuFileCloseDB")->trigger();
    EXPECT_FALSE(Session().DatabaseOpen);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    EXPECT_FALSE(BarEnabled());
    EXPECT_TRUE(Control("mnuFileNew")->isEnabled());
    EXPECT_TRUE(Control("mnuFileOpen")->isEnabled());
    EXPECT_FALSE(Control("mnuFileCloseDB")->isEnabled());
}

TEST_F(StartupFlowsTest, TheChoosersExitOnlyClosesItWhileADatabaseIsOpen)
{
    remembered = existing;
    openResults = {0};
    Load();
    choices = {QStringLiteral("cmdCancel")};
    ShowDatabaseChooser();
    EXPECT_EQ(endCalls, 0);
    Session().DatabaseOpen = false;
    choices = {QStringLiteral("cmdCancel")};
    ShowDatabaseChooser();
    EXPECT_EQ(endCalls, 1);
}

TEST(DatabaseChooserTest, ButtonsCaptionsAndTheCloseBoxChoosingNothing)
{
    kvtest::ShellTestHooks hooks;
    frmMenuDB chooser;
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("DB menu"));
    const std::pair<const char*, const char*> buttons[] = {{"cmdNewDB", "Create &New DB"},
                                                           {"cmdOldDB", "&Open Existing DB"},
                                                           {"cmdRestore", "&Restore Earlier DB"},
                                                           {"cmdCancel", "E&xit"}};
    for (const auto& [name, caption] : buttons) {
        auto* button = chooser.findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QLatin1String(caption));
    }
    EXPECT_NE(chooser.findChild<QWidget*>(QStringLiteral("Picture1")), nullptr);
    // The close box chooses nothing, as Esc does: the program asks before it ends over it.
    QTimer::singleShot(0, &chooser, [&] { chooser.close(); });
    chooser.exec();
    EXPECT_EQ(chooser.Chosen(), frmMenuDB::Choice::Dismissed);
}

} // namespace
