// The section bar by edition, the switch between section windows, the private-records switch,
// the database menus and the entries that lead to dialogs and the web.
#include "platform/Registry.h"
#include "shell/services/FormHelpers.h"
#include "shell/services/MakerInfo.h"
#include "shell/services/Twips.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/frmSplash.h"
#include "storage/Session.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

using namespace kv;

namespace {

using SectionBarTest = kvtest::MainWindowFixture;
using SectionSwitchTest = kvtest::MainWindowFixture;
using DatabaseMenusTest = kvtest::MainWindowFixture;
using MainWindowEntriesTest = kvtest::MainWindowFixture;

// Checks how the main window turns a choice of section into the window shown, and which controls
// follow an open database and the switch of private records. Tests register the section windows
// they need, load the window, then press its buttons or call its methods. Results are read from
// the shared state (Session, ShellState) and from what the fixture records: windows created,
// dialogs run and addresses opened. Sections are registered before Load, and a pointer to a closed
// window is tested only after DeleteClosedWindows. The four suite names stand for one fixture and
// only group the tests.
struct BarLayout {
    // Section codes separated by spaces, or "0" for all sections.
    const char* edition;
    // The width the window reports: 30 for the collapsed bar, 1005 for one that shows.
    int widthTwips;
    bool barShown;
    // Object names in bar order of the buttons whose own flag is on, even when the bar itself is
    // hidden.
    QStringList visibleButtons;
};

// The buttons keep the bar's order whatever order the edition names them in: "12 13 14" shows
// op12, op14, op13. An edition of several named sections loses the start screen button op00 as
// well. With the single section 17 the bar collapses and its buttons are left as they were.
const BarLayout kLayouts[] = {
    {"17",
     30,
     false,
     {"op12", "op15", "op11", "op14", "op13", "op16", "op17", "op00"}}, // collapsed, unchanged
    {"0", 1005, true, {"op12", "op15", "op11", "op14", "op13", "op16", "op17", "op00"}},
    {"11 17", 1005, true, {"op11", "op17"}},
    {"12 13 14", 1005, true, {"op12", "op14", "op13"}},
};

TEST_F(SectionBarTest, LaidOutByEdition)
{
    for (const BarLayout& layout : kLayouts) {
        SCOPED_TRACE(layout.edition);
        Load(QLatin1String(layout.edition));
        auto* bar = Control<QToolBar>("optSection");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(window->toolBarArea(bar), Qt::LeftToolBarArea);
        EXPECT_EQ(window->SectionBarWidthTwips(), layout.widthTwips);
        // isHidden tells whether the bar itself was hidden; isVisible would be false for each row,
        // as the main window is not shown here.
        EXPECT_EQ(!bar->isHidden(), layout.barShown);
        QStringList visible;
        for (QAction* button : bar->actions()) {
            if (button->isVisible())
                visible << button->objectName();
        }
        EXPECT_EQ(visible, layout.visibleButtons);
        if (layout.barShown) {
            // A lower bound, since the style may make the bar wider. At 96 dots per inch a pixel
            // is 15 twips, so 1005 twips are 67 pixels.
            EXPECT_GE(bar->width(), TwipsToPixelsX(1005, window.get()));
        }
        // The window goes before the next row loads its own, so two never exist side by side.
        window.reset();
    }
}

TEST_F(SectionBarTest, ButtonsCarryTheirCodeAndCaption)
{
    Load(QStringLiteral("0"));
    // Listed in bar order, which the running index below relies on. The start screen's button has
    // no caption, and the Calendar caption begins with two spaces.
    const std::tuple<int, const char*, const char*> buttons[] = {
        {12, "op12", "  Calendar"}, {15, "op15", "Tasks"}, {11, "op11", "Contacts"},
        {14, "op14", "Memo"},       {13, "op13", "Diary"}, {16, "op16", "Confidential"},
        {17, "op17", "Budget"},     {0, "op00", ""},
    };
    auto* bar = Control<QToolBar>("optSection");
    int n = 0;
    for (const auto& [code, key, caption] : buttons) {
        QAction* button = bar->actions().at(n++);
        // The lookup by code must give the very action found at that place in the bar.
        EXPECT_EQ(button, window->SectionButton(code));
        EXPECT_EQ(button->objectName(), QLatin1String(key));
        EXPECT_EQ(button->property("Tag").toString(), QString::number(code));
        EXPECT_EQ(button->text(), QLatin1String(caption)) << key;
        EXPECT_FALSE(button->icon().isNull()) << key;
    }
    // A code without a button gives null, so a caller has to check before using the result.
    EXPECT_EQ(window->SectionButton(18), nullptr);
    EXPECT_EQ(window->SectionButton(1), nullptr);
}

TEST_F(SectionSwitchTest, LoadShowsTheStartScreenWithTheBarDisabled)
{
    Load();
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    EXPECT_NE(window->StartScreen(), nullptr);
    EXPECT_EQ(Session().CurrentSection, 0);
    // Without a database the bar is there but can not be used; SetDatabaseUiEnabled(true) turns it
    // on.
    EXPECT_FALSE(Control<QToolBar>("optSection")->isEnabled());
    EXPECT_FALSE(Control<QMenu>("mnuTools")->menuAction()->isEnabled());
}

TEST_F(SectionSwitchTest, ShowsTheRegisteredWindowMaximizedAndUnloadsThePrevious)
{
    RegisterSection(17, QStringLiteral("frmBudget"));
    Load(QStringLiteral("0"));
    // A QPointer becomes null when the widget is deleted, which is how the test sees that the old
    // window is really gone.
    QPointer<QWidget> splash = window->CurrentSectionWindow();
    // The menu and the status comment are set by hand so that the switch has something to hide and
    // to clear.
    Control<QMenu>("mnuBudget")->menuAction()->setVisible(true);
    SetStatusComment(QStringLiteral("old comment"));

    window->SectionButton(17)->trigger();
    EXPECT_EQ(Session().CurrentSection, 17);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    // The section window sits inside a sub-window of the MDI area, and it is that frame which is
    // maximized.
    auto* sub = qobject_cast<QMdiSubWindow*>(window->CurrentSectionWindow()->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isMaximized());
    EXPECT_EQ(sub->mdiArea(), window->centralWidget());
    EXPECT_TRUE(window->SectionButton(17)->isChecked());
    // The section window shows its own menu; the switch hides them all.
    EXPECT_FALSE(Control<QMenu>("mnuBudget")->menuAction()->isVisible());
    EXPECT_TRUE(Control<QLabel>("kComment")->text().isEmpty());
    // Carries out the deletion of closed windows; until then the start screen's pointer need not
    // be null.
    kvtest::DeleteClosedWindows();
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(window->findChildren<QMdiSubWindow*>().size(), 1);

    // The section already shown is loaded again.
    QPointer<QWidget> first = window->CurrentSectionWindow();
    SelectSection(17);
    kvtest::DeleteClosedWindows();
    EXPECT_TRUE(first.isNull());
    // One window came from the button and one from choosing the shown section again, so a repeated
    // choice builds a new window and does not keep the old one.
    EXPECT_EQ(created[QStringLiteral("frmBudget")], 2);

    SelectSection(0);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    EXPECT_EQ(Session().CurrentSection, 0);
    EXPECT_TRUE(window->SectionButton(0)->isChecked());
}

TEST_F(SectionSwitchTest, ASectionWithoutAWindowChangesNothing)
{
    RegisterSection(17, QStringLiteral("frmBudget"));
    Load(QStringLiteral("0"));
    SelectSection(17);
    // Shown by hand to catch a switch that hides the menus before it knows whether there is a
    // window to show.
    Control<QMenu>("mnuBudget")->menuAction()->setVisible(true);
    // Two ways to have no window: 12 is a section with a button but nothing registered, 99 is no
    // section at all.
    window->optSection_ButtonClick(12);
    SelectSection(99);
    EXPECT_EQ(Session().CurrentSection, 17);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    EXPECT_TRUE(Control<QMenu>("mnuBudget")->menuAction()->isVisible());
}

TEST_F(SectionSwitchTest, TheGateMayRefuseOrRedirectTheChoice)
{
    RegisterSection(15, QStringLiteral("frmTodo"));
    RegisterSection(17, QStringLiteral("frmBudget"));
    Load(QStringLiteral("0"));
    Session().DatabaseOpen = true;
    window->SetDatabaseUiEnabled(true);
    std::vector<int> asked;
    bool pass = false;
    // The gate gets the code by reference, so it can send the choice elsewhere, and refuses it by
    // returning false. The code is noted before it is changed, so the list holds what was chosen.
    MainWindowSlots().SectionGate = [&](int& code) {
        asked.push_back(code);
        if (code == 15)
            code = 0; // a refused PIN shows the start screen
        return pass;
    };
    // The gate refuses and leaves the code at 17; the budget is not opened and the start screen
    // stays.
    SelectSection(17);
    EXPECT_EQ(Session().CurrentSection, 0);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    // A refused unlock leaves Lock and Find off.
    EXPECT_FALSE(window->ToolbarButton(5)->isEnabled());
    EXPECT_FALSE(Control<QMenu>("mnuEdit")->menuAction()->isEnabled());

    pass = true;
    SelectSection(17);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    EXPECT_TRUE(window->ToolbarButton(5)->isEnabled());
    // Here the gate agrees but has turned 15 into 0. The start screen appears, and the task window
    // is not even created.
    SelectSection(15);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    EXPECT_EQ(created.count(QStringLiteral("frmTodo")), 0u);
    // One question for each choice: the code 0 put in by the gate is not asked about again.
    EXPECT_EQ(asked, std::vector<int>({17, 17, 15}));
}

TEST_F(SectionSwitchTest, ViewEntriesSwitchInsideTheEditionAndPromoteOutsideIt)
{
    RegisterSection(12, QStringLiteral("frmCalendar"));
    RegisterSection(17, QStringLiteral("frmBudget"));
    Load(QStringLiteral("17"));
    // The argument is the place in the View menu: 7 is the budget with code 17, 1 the calendar
    // with code 12, 0 the start screen.
    window->mnuViewSection_Click(7);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    // The calendar is registered but not part of edition "17", so a dialog comes up and the budget
    // stays.
    window->mnuViewSection_Click(1);
    EXPECT_EQ(modals, QStringList({"frmGotoDownload"}));
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    EXPECT_EQ(created.count(QStringLiteral("frmCalendar")), 0u);
    window->mnuViewSection_Click(0);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
    window->mnuViewSection_Click(8); // no such entry
    EXPECT_EQ(modals.size(), 1);

    // The same click on a window with all sections opens the calendar, so it is the edition that
    // decides and not the registration.
    window.reset();
    modals.clear();
    Load(QStringLiteral("0"));
    window->mnuViewSection_Click(1);
    EXPECT_EQ(ShownSection(), QStringLiteral("frmCalendar"));
    EXPECT_TRUE(modals.isEmpty());
}

TEST_F(SectionSwitchTest, StartTimerOpensTheEditionsSectionOnce)
{
    RegisterSection(17, QStringLiteral("frmBudget"));
    Load(QStringLiteral("17"));
    // Turned on first, as the bar is disabled after Load without a database and the lock during
    // the wait would not be seen.
    window->OutlookBarEnabled(true);
    auto* timer = Control<QTimer>("timerSplash");
    // With a single-section edition the start option 0 arms the timer. Both bars are disabled
    // while it runs, so the user can not choose a section in the 1.3 seconds before it fires.
    window->ArmStartTimer(0);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1300);
    EXPECT_FALSE(Control<QToolBar>("optSection")->isEnabled());
    EXPECT_FALSE(Control<QToolBar>("Toolbar1")->isEnabled());
    // Called directly, so the test does not wait for the interval. The handler stops the timer
    // itself, which makes it run once.
    window->timerSplash_Timer();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(ShownSection(), QStringLiteral("frmBudget"));
    // The timer hands the code over without pressing the button.
    EXPECT_FALSE(window->SectionButton(17)->isChecked());
    EXPECT_TRUE(Control<QToolBar>("optSection")->isEnabled());
    EXPECT_TRUE(Control<QToolBar>("Toolbar1")->isEnabled());
    // Option 1 does not arm the timer in this edition.
    window->ArmStartTimer(1);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(SectionSwitchTest, AllSectionsEditionUsesTheUsersStartSection)
{
    RegisterSection(15, QStringLiteral("frmTodo"));
    // With edition "0" no single section follows from the edition, so the code comes from this
    // slot.
    MainWindowSlots().UserStartSection = [] { return 15; };
    Load(QStringLiteral("0"));
    auto* timer = Control<QTimer>("timerSplash");
    // The options work the other way round than in the single-section edition: 0 leaves the timer
    // off and 1 arms it.
    window->ArmStartTimer(0); // start option 0: no start timer
    EXPECT_FALSE(timer->isActive());
    window->ArmStartTimer(1);
    EXPECT_TRUE(timer->isActive());
    window->timerSplash_Timer();
    EXPECT_EQ(ShownSection(), QStringLiteral("frmTodo"));
}

TEST_F(SectionSwitchTest, HideShowRefreshesTheSectionAndLeavesTheDiary)
{
    RegisterSection(13, QStringLiteral("frmDiary"));
    RegisterSection(17, QStringLiteral("frmBudget"));
    QStringList refreshed;
    Section(17).Refresh = [&](QWidget* shown) { refreshed << shown->objectName(); };
    int idleAction = 0;
    MainWindowSlots().UserIdleAction = [&] { return idleAction; };
    Load(QStringLiteral("0"));

    SelectSection(17);
    // HideShow does not flip the private-records flag; it brings the window in line with the value
    // it finds, which is why the test sets the flag itself before the calls.
    window->HideShow();
    EXPECT_EQ(refreshed, QStringList({"frmBudget"}));
    EXPECT_TRUE(ShellState().IdleResetFlag); // action 0 with private records hidden
    // With the flag still hidden, another idle action alone is enough to clear IdleResetFlag.
    idleAction = 1;
    window->HideShow();
    EXPECT_FALSE(ShellState().IdleResetFlag);

    // The diary may stay while private records show. Once the flag is off, the next HideShow
    // replaces it with the start screen, where the budget was only refreshed.
    Session().ShowPrivate = true;
    SelectSection(13);
    window->HideShow();
    EXPECT_EQ(ShownSection(), QStringLiteral("frmDiary"));
    Session().ShowPrivate = false;
    window->HideShow();
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
}

TEST_F(SectionSwitchTest, ShowPrivateNeedsThePassphraseOnlyToShow)
{
    Load();
    window->SetDatabaseUiEnabled(true);
    bool verified = false;
    int asked = 0;
    MainWindowSlots().VerifyPassphrase = [&] {
        ++asked;
        return verified;
    };
    auto* entry = Control("mnuViewShowPrivate");
    // The check fails, so the flag, the caption and the Lock button all stay as they were.
    entry->trigger();
    EXPECT_FALSE(Session().ShowPrivate);
    EXPECT_EQ(entry->text(), QStringLiteral("Show Private Records"));
    EXPECT_FALSE(window->ToolbarButton(3)->isEnabled());

    verified = true;
    // The caption names what the next click will do, so it reads "Hide" while the records show,
    // and the Lock button's tip follows it.
    entry->trigger();
    EXPECT_TRUE(Session().ShowPrivate);
    EXPECT_EQ(entry->text(), QStringLiteral("Hide Private Records"));
    EXPECT_TRUE(window->ToolbarButton(3)->isEnabled());
    EXPECT_EQ(window->ToolbarButton(3)->toolTip(), QStringLiteral("Hide Private Records"));

    window->ToolbarButton(3)->trigger(); // Lock hides without asking
    EXPECT_FALSE(Session().ShowPrivate);
    // Two questions, one for each attempt to show; hiding through Lock added none.
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window->ToolbarButton(3)->isEnabled());

    // Without a passphrase check nothing can show private records.
    MainWindowSlots().VerifyPassphrase = nullptr;
    entry->trigger();
    EXPECT_FALSE(Session().ShowPrivate);
}

// The controls the two database switches touch, in one place.
struct DatabaseControls {
    // The tests fill these by position, so a field moved or added here shifts the expected rows
    // and has to be matched in ReadControls.
    bool bar, closeDb, closeForm, edit, view, backup, repair, preferences, showPrivate, lock, find;
};

// Takes the enabled flags of all these controls at one moment, so a test can compare the whole
// set. The names have to exist in the window, as the results of the lookups are used unchecked.
DatabaseControls ReadControls(kv::frmMDI& window)
{
    auto action = [&](const char* name) {
        return window.findChild<QAction*>(QLatin1String(name))->isEnabled();
    };
    // A menu is switched through the action that opens it, so that action's flag is read and not
    // the menu widget's.
    auto menu = [&](const char* name) {
        return window.findChild<QMenu*>(QLatin1String(name))->menuAction()->isEnabled();
    };
    // In the order of the struct's fields. Lock is toolbar button 3 and Find is button 5.
    return {window.findChild<QToolBar*>(QStringLiteral("optSection"))->isEnabled(),
            action("mnuFileCloseDB"),
            action("mnuFileCloseSection"),
            menu("mnuEdit"),
            menu("mnuView"),
            action("mnuToolsBackup"),
            action("mnuToolsDbUtilitiesRepairCompact"),
            action("mnuToolsPreferences"),
            action("mnuViewShowPrivate"),
            window.ToolbarButton(3)->isEnabled(),
            window.ToolbarButton(5)->isEnabled()};
}

// Compares field by field; a new field left out here could differ without failing a test.
bool operator==(const DatabaseControls& a, const DatabaseControls& b)
{
    return a.bar == b.bar && a.closeDb == b.closeDb && a.closeForm == b.closeForm &&
           a.edit == b.edit && a.view == b.view && a.backup == b.backup && a.repair == b.repair &&
           a.preferences == b.preferences && a.showPrivate == b.showPrivate && a.lock == b.lock &&
           a.find == b.find;
}

// GoogleTest finds this by the type's namespace and prints names with values when a comparison
// fails, where it would otherwise print raw bytes.
void PrintTo(const DatabaseControls& c, std::ostream* os)
{
    *os << "bar " << c.bar << " closeDb " << c.closeDb << " closeForm " << c.closeForm << " edit "
        << c.edit << " view " << c.view << " backup " << c.backup << " repair " << c.repair
        << " preferences " << c.preferences << " showPrivate " << c.showPrivate << " lock "
        << c.lock << " find " << c.find;
}

TEST_F(DatabaseMenusTest, DatabaseUiSwitchesItsControls)
{
    Load();
    //                                bar   closeDb form  edit  view  backup repair prefs showP lock
    //                                find
    EXPECT_EQ(ReadControls(*window), (DatabaseControls{false, false, false, false, false, false,
                                                       false, false, true, false, false}));
    window->SetDatabaseUiEnabled(true);
    // Lock alone stays off, because no private records are shown that it could hide.
    EXPECT_EQ(ReadControls(*window), (DatabaseControls{true, true, true, true, true, true, true,
                                                       true, true, false, true}));
    // Lock needs both conditions: it comes on now that private records show, and goes off below
    // with the database although the flag is still set.
    Session().ShowPrivate = true;
    window->SetDatabaseUiEnabled(true);
    EXPECT_TRUE(ReadControls(*window).lock);
    window->SetDatabaseUiEnabled(false);
    EXPECT_FALSE(ReadControls(*window).lock);
    // File > New and Open stay available without a database.
    EXPECT_TRUE(Control("mnuFileNew")->isEnabled());
    EXPECT_TRUE(Control("mnuFileOpen")->isEnabled());
}

// Lock and the View menu's show/hide entry are the program's switch of private records, the
// same in the budget as in every other section: the budget's own switch is its menu's.
TEST_F(DatabaseMenusTest, LockAndFindMeanTheSameInTheBudget)
{
    RegisterSection(17, QStringLiteral("frmBudget"));
    Load();
    // All is turned on first, so what the narrower switch turns off stands out from what it leaves
    // alone.
    window->SetDatabaseUiEnabled(true);
    Session().ShowPrivate = true;
    window->SetLockAndFindEnabled(false);
    auto controls = ReadControls(*window);
    // One flag still on is enough to fail this check.
    EXPECT_FALSE(controls.edit || controls.backup || controls.repair || controls.preferences ||
                 controls.find || controls.lock);
    EXPECT_TRUE(controls.showPrivate);                              // always enabled
    EXPECT_TRUE(controls.bar && controls.view && controls.closeDb); // not this switch's

    SelectSection(17);
    // Both are turned off by hand, so finding them on afterwards shows that the switch set them
    // itself, also with the budget on screen.
    Control("mnuViewShowPrivate")->setEnabled(false);
    window->ToolbarButton(3)->setEnabled(false);
    window->SetLockAndFindEnabled(true);
    controls = ReadControls(*window);
    EXPECT_TRUE(controls.edit && controls.backup && controls.repair && controls.preferences &&
                controls.find);
    EXPECT_TRUE(controls.showPrivate);
    EXPECT_TRUE(controls.lock);
    // The same call with true now leaves Lock off, so its state follows the private-records flag
    // and not the argument alone.
    Session().ShowPrivate = false;
    window->SetLockAndFindEnabled(true);
    EXPECT_FALSE(ReadControls(*window).lock) << "nothing private shown to hide";
}

TEST_F(MainWindowEntriesTest, HelpEntries)
{
    RegisterSection(17, QStringLiteral("frmBudget"));
    Load();
    Control<QMenu>("mnuHelp");
    Control("mnuHelpAbout")->trigger();
    QWidget* about = window->findChild<QWidget*>(QStringLiteral("frmAbout"));
    ASSERT_NE(about, nullptr);
    // The About window belongs to the main window but is a window of its own, and it does not
    // block: the test goes on while it is open.
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(about->isWindow());
    // A second trigger uses the open window again and does not add another.
    Control("mnuHelpAbout")->trigger();
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("frmAbout")).size(), 1);

    // Starts from "0" so that the change shows: asking for the tip by hand turns the tips at
    // startup on again.
    RegWriteString(QStringLiteral("Startup\\ShowTipsAtStartup"), QStringLiteral("0"));
    Control("mnuHelpTipOfDay")->trigger();
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\ShowTipsAtStartup")), QStringLiteral("1"));
    EXPECT_EQ(modals, QStringList({"frmTip"}));

    // Leaves the start screen first, so the return to it by the website entry can be seen.
    SelectSection(17);
    Control("mnuHelpWebsite")->trigger();
    ASSERT_EQ(hooks.urls.size(), 1u);
    EXPECT_EQ(hooks.urls.front(), QUrl(MakerWebPage()));
    EXPECT_EQ(ShownSection(), QStringLiteral("frmSplash"));
}

TEST_F(MainWindowEntriesTest, OnlineHelpOpensTheHelpFileOnlyWhenItExists)
{
    Load();
    // The path is set but no file is there yet, and the entry then opens nothing.
    StartState().HelpFile = folder.file(QStringLiteral("KvnHelp.chm"));
    Control("mnuHelpOnline")->trigger();
    EXPECT_TRUE(hooks.urls.empty());
    QFile help(StartState().HelpFile);
    // Opening for writing creates an empty file, which is enough: the entry looks at whether the
    // file exists and not at what it holds.
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
    help.close();
    window->show();
    window->activateWindow();
    // F1 is a shortcut and is matched only for the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    // Exactly one address, which comes from the key; the trigger before the file existed added
    // none.
    ASSERT_EQ(hooks.urls.size(), 1u);
    EXPECT_EQ(hooks.urls.front(), QUrl::fromLocalFile(StartState().HelpFile));
}

TEST_F(MainWindowEntriesTest, AddressBoxEntriesActOnTheWordUnderThePointer)
{
    RegisterSection(11, QStringLiteral("frmAddress"));
    Load(QStringLiteral("0"));
    // The word under the pointer is handed over in DialogResult, so it is set before each trigger.
    DialogState().DialogResult = QStringLiteral("someone@example.org");
    Control("mnuAddressBoxRCSendMail")->trigger();
    DialogState().DialogResult = QStringLiteral("www.example.org");
    Control("mnuAddressBoxRCwww")->trigger();
    ASSERT_EQ(hooks.urls.size(), 2u);
    EXPECT_EQ(hooks.urls[0].scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(hooks.urls[1], QUrl(QStringLiteral("http://www.example.org")));

    SelectSection(11);
    // The text box is made a child of the section window just opened and holds a name with a
    // number, as the setting for the dial entry.
    auto* showName = new QTextEdit(window->CurrentSectionWindow());
    showName->setObjectName(QStringLiteral("showName"));
    showName->setPlainText(QStringLiteral("Ann Smith 555 1234"));
    DialogState().DialogResult = QStringLiteral("555 1234");
    // Plays a user who takes the space out of the number: the box offers "555 1234" as it was
    // read, and the answer is "5551234".
    hooks.inputAnswer = QStringLiteral("5551234");
    Control("mnuAddressBoxRCDialPhone")->trigger();
    ASSERT_EQ(hooks.inputs.size(), 1u);
    EXPECT_EQ(hooks.inputs.front().defaultText, QStringLiteral("555 1234"));
    // The list still holds the mail and web addresses from above, so the phone call is the third.
    ASSERT_EQ(hooks.urls.size(), 3u);
    EXPECT_EQ(hooks.urls[2].scheme(), QStringLiteral("tel"));
}

} // namespace
