// The main window's menus: what shows, the captions, and what each entry and key does.
#include "shell/services/MainWindowServices.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/SectionModule.h"
#include "shell/window/frmFind.h"
#include "storage/CloseDatabase.h"

#include <QKeySequence>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUrl>
#include <map>
#include <utility>

using namespace kv;
using kvtest::MainWindowFixture;

namespace {

// Loads the real main window through the fixture and checks its menus by object name: their order,
// captions, Alt letters and keys, and what a trigger leads to. Some tests put a recorder into the
// operation slots that the route table names and look at which operation ran; others keep the
// program's operations and look at the section shown, the dialogs and the web addresses. An entry
// has to be enabled before it is triggered, so tests that trigger database entries switch those on
// first, by the database switch or by hand.
TEST_F(MainWindowFixture, MenuBarHoldsTheMenusInOrderWithTheSectionMenusHidden)
{
    Load();
    QStringList bar;
    QStringList shown;
    // The order of the bar's actions is the order of the menus, so one pass gives both lists. Each
    // action is expected to carry a menu; a plain action put on the bar would make menu() null
    // here.
    for (QAction* action : window->menuBar()->actions()) {
        bar << action->menu()->objectName();
        if (action->isVisible())
            shown << action->menu()->objectName();
    }
    EXPECT_EQ(bar, QStringList({"mnuFile", "mnuEdit", "mnuView", "mnuTodo", "mnuMemo", "mnuAddress",
                                "mnuBudget", "mnuCalendar", "mnuTools", "mnuHelp"}));
    // The five section menus stand in the bar from the start and are only invisible, so showing
    // one later does not move the others.
    EXPECT_EQ(shown, QStringList({"mnuFile", "mnuEdit", "mnuView", "mnuTools", "mnuHelp"}));
}

TEST_F(MainWindowFixture, PopUpMenusAreOutsideTheMenuBar)
{
    Load();
    for (const char* name :
         {"mnuCalendarRC", "mnuCalendarAppoRC", "mnuCalendarTodoRC", "mnuBudgetItemlistRClk",
          "mnuAddressBoxRC", "mnuAddressListRC", "mnuTodoRC"}) {
        QMenu* menu = Control<QMenu>(QLatin1String(name));
        // The test stops here when a name finds no menu, as the next lines use the pointer.
        ASSERT_NE(menu, nullptr);
        // A menu is in the bar through its menuAction, so the bar's action list is what tells the
        // two kinds apart.
        EXPECT_FALSE(window->menuBar()->actions().contains(menu->menuAction())) << name;
        EXPECT_FALSE(menu->isVisible());
    }
    // Compares the object, not its content: a second menu with the same entries would fail.
    EXPECT_EQ(MainWindowServices().AddressBoxMenu.data(), Control<QMenu>("mnuAddressBoxRC"));
    // Only Copy shows until the address box prepares the menu for a word.
    EXPECT_TRUE(Control("mnuAddressBoxRCcopy")->isVisible());
    // isVisible on an action reads the action's own flag, so it can be asked while the menu is
    // closed.
    for (const char* name : {"mnuAddressBoxRCStripped", "mnuAddressBoxRCSendMail",
                             "mnuAddressBoxRCDialPhone", "mnuAddressBoxRCwww"})
        EXPECT_FALSE(Control(QLatin1String(name))->isVisible()) << name;
}

TEST_F(MainWindowFixture, TheBudgetsPrivateEntryIsHidden)
{
    Load();
    // The entry is still found by name; hiding it clears its flag and does not take it out of the
    // window.
    EXPECT_FALSE(Control("mnuBudgetShowPrivate")->isVisible());
}

TEST_F(MainWindowFixture, LoadAppliesTheCaptionsAndTheTitle)
{
    Load();
    // The title ends in a space, and the comparison is exact.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvane "));
    QStringList view;
    // A separator is written as "-", so its place among the entries is checked along with the
    // captions.
    for (QAction* action : Control<QMenu>("mnuView")->actions())
        view << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(view,
              QStringList({"Startscr&een", "&Calendar", "&Tasks", "&Addressbook", "&Memo", "&Diary",
                           "Con&fidential", "&Budget", "-", "&Show Private Records"}));
    QStringList help;
    for (QAction* action : Control<QMenu>("mnuHelp")->actions())
        help << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(help, QStringList({"&Online Help", "Show &Tip of the Day", "-", "&Velmora Website",
                                 "-", "A&bout Kelvane"}));
    // A separator shows no text of its own (a "-" drawn beside the line in some styles).
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                EXPECT_TRUE(action->text().isEmpty()) << action->objectName().toStdString();
            }
        }
    }
    EXPECT_EQ(Control<QMenu>("mnuFile")->title(), QStringLiteral("&File"));
    EXPECT_EQ(Control<QMenu>("mnuAddress")->title(), QStringLiteral("&Contacts"));
    EXPECT_EQ(Control<QMenu>("mnuCalendarRC")->title(), QStringLiteral("CalendarRC"));
    EXPECT_EQ(Control<QMenu>("mnuToolsDbUtilities")->title(),
              QStringLiteral("&Other Database Utilities"));
    // The number in the object name counts from 0 and the one in the caption from 1:
    // mnuCalendarView_1 is the second view, "&2.".
    EXPECT_EQ(Control("mnuCalendarView_1")->text(), QStringLiteral("&2. Workdays (5 Days) View"));
    EXPECT_EQ(Control("mnuBudgetItemlistRC_4")->text(), QStringLiteral("Add De&bit"));
    EXPECT_EQ(Control("mnuTodoRCPriorityLevel_2")->text(), QStringLiteral("&Low"));
    EXPECT_EQ(Control("mnuAddressBoxRCStripped")->text(), QStringLiteral("Copy (no spaces)"));
    EXPECT_EQ(Control<QStatusBar>("staBar1")->toolTip(), QStringLiteral("Idle Countdown"));
}

// The Alt letters: no two entries of one menu share one, and no two menus of the bar that show
// together (the five that always show and the one section menu beside them).
TEST_F(MainWindowFixture, NoTwoEntriesOfAMenuShareAnAltLetter)
{
    Load();
    // Groups the entries by Alt letter and returns the groups of two or more, joined as "first /
    // second"; an empty list means no clash. QKeySequence::mnemonic gives an empty sequence for a
    // text without a letter, and those entries are left out. Visibility is not looked at, so a
    // hidden entry counts as well.
    const auto letters = [](const QList<QAction*>& actions) {
        std::map<QKeySequence, QStringList> taken;
        for (QAction* action : actions) {
            const QKeySequence letter = QKeySequence::mnemonic(action->text());
            if (!action->isSeparator() && !letter.isEmpty())
                taken[letter] << action->text();
        }
        QStringList shared;
        for (const auto& [letter, texts] : taken) {
            if (texts.size() > 1)
                shared << texts.join(QLatin1String(" / "));
        }
        return shared;
    };
    for (QMenu* menu : window->findChildren<QMenu*>())
        EXPECT_EQ(letters(menu->actions()), QStringList()) << menu->objectName().toStdString();
    // The contact export is reached by its letters too: Alt+C, X, T.
    for (const char* name : {"mnuAddressExport", "mnuAddressExportTab"}) {
        // The name of a submenu sits on the QMenu, while its Alt letter is in the text of the
        // action that opens it. Both names are therefore compared, and the action is kept in
        // either case.
        QAction* entry = nullptr;
        for (QAction* action : window->findChildren<QAction*>())
            if (action->objectName() == QLatin1String(name) ||
                (action->menu() && action->menu()->objectName() == QLatin1String(name)))
                entry = action;
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_FALSE(QKeySequence::mnemonic(entry->text()).isEmpty()) << name;
    }

    // No section window has shown its menu yet, so visibility alone splits the bar into the fixed
    // menus and the section menus.
    QList<QAction*> always;
    QList<QAction*> sectionMenus;
    for (QAction* action : window->menuBar()->actions())
        (action->isVisible() ? always : sectionMenus) << action;
    // Guards the loop below, which would pass without checking a thing if no menu were hidden.
    ASSERT_EQ(sectionMenus.size(), 5);
    // A section menu is compared with the fixed ones and not with the other section menus, which
    // may repeat its letter: Contacts and Calendar both take C.
    for (QAction* section : sectionMenus)
        EXPECT_EQ(letters(always + QList<QAction*>{section}), QStringList())
            << section->menu()->objectName().toStdString();
}

TEST_F(MainWindowFixture, AltAndTheLetterOpenTheShownMenu)
{
    Load();
    window->show();
    window->activateWindow();
    // Shortcuts are matched for the active window, so the test ends here if the platform does not
    // activate it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMenuBar* bar = window->menuBar();
    // Presses Alt and the letter and returns the object name of the menu that became active, or an
    // empty string if none did. The menu is closed again, so presses can follow one another.
    const auto open = [&](Qt::Key letter) {
        // Through the window system, as a keyboard delivers it: shortcuts are tried first.
        QTest::keyClick(window->windowHandle(), letter, Qt::AltModifier);
        QApplication::processEvents();
        QAction* active = bar->activeAction();
        // Read before the menu is closed.
        const QString name = active && active->menu() ? active->menu()->objectName() : QString();
        if (active && active->menu())
            active->menu()->close();
        // Without this the bar could still report the last menu, and a press that opens nothing
        // would return the old name.
        bar->setActiveAction(nullptr);
        QApplication::processEvents();
        return name;
    };
    // The hidden Contacts menu shares C with the Calendar menu; each press goes to the menu
    // that shows, every time.
    Control<QMenu>("mnuCalendar")->menuAction()->setVisible(true);
    // Qt hands an ambiguous shortcut to its owners in turn, so one press could reach the right
    // menu by luck; three in a row can not.
    for (int press = 0; press < 3; ++press)
        EXPECT_EQ(open(Qt::Key_C), "mnuCalendar") << press;
    // Hidden again so that C is left with hidden menus only, which the last check of this test
    // needs.
    Control<QMenu>("mnuCalendar")->menuAction()->setVisible(false);
    Control<QMenu>("mnuTodo")->menuAction()->setVisible(true);
    for (int press = 0; press < 3; ++press)
        EXPECT_EQ(open(Qt::Key_S), "mnuTodo") << press;
    EXPECT_EQ(open(Qt::Key_C), QString()) << "no menu shown takes C";
}

// Fills every operation slot of the routes with a recorder.
std::vector<std::pair<QString, QVariant>>* WatchEveryOperation()
{
    // Static because the recorders stay in the slots after the function returns and write to it
    // without a capture. Cleared on each call, so the calls of an earlier test do not count.
    static std::vector<std::pair<QString, QVariant>> calls;
    calls.clear();
    for (const MenuRoute& route : frmMDI::MenuRoutes()) {
        // The recorder takes the place of what the slot held, so a trigger is noted and its work
        // is not done. It keeps its own copy of the operation's name, as it outlives the loop.
        // Routes that share an operation share one recorder.
        MainWindowSlots().Operations[route.operation] =
            [operation = route.operation](const QVariant& argument) {
                calls.emplace_back(operation, argument);
            };
    }
    return &calls;
}

TEST_F(MainWindowFixture, EveryPlainEntryOfTheWindowHasARoute)
{
    Load(QStringLiteral("0"));
    // A disabled entry runs nothing when triggered and would look like one without a route.
    window->SetDatabaseUiEnabled(true);
    auto* calls = WatchEveryOperation();
    QStringList sectionEntries;
    for (const SectionMenuEntry& entry : SectionMenuEntries())
        sectionEntries << QLatin1String(entry.entry);
    int entries = 0;
    for (QMenu* menu : window->findChildren<QMenu*>()) {
        for (QAction* action : menu->actions()) {
            // Qt's own menus (a sub-window's system menu) have no entry names.
            if (action->isSeparator() || action->menu() ||
                !action->objectName().startsWith(QLatin1String("mnu")))
                continue;
            // Counted before the section entries are skipped, since the sum at the end includes
            // them.
            ++entries;
            // The sections' own entries are their modules' (SectionRoutesTest).
            if (sectionEntries.contains(action->objectName()))
                continue;
            calls->clear();
            action->trigger();
            // Zero calls mean an entry without a route, two mean one that is connected twice.
            EXPECT_EQ(calls->size(), 1u) << action->objectName().toStdString();
        }
    }
    // The check in the other direction: a route or a section entry that no menu holds makes this
    // sum larger than the count.
    EXPECT_EQ(entries, static_cast<int>(frmMDI::MenuRoutes().size() + sectionEntries.size()));
}

// The public operations that are seams run their slots.
TEST_F(MainWindowFixture, PublicDatabaseOperationsRunTheirSlots)
{
    Load();
    QStringList calls;
    auto& operations = MainWindowSlots().Operations;
    operations["DbBackup"] = [&](const QVariant&) { calls << "backup"; };
    operations["DbRestore"] = [&](const QVariant&) { calls << "restore"; };
    operations["mnuDbRepair"] = [&](const QVariant& path) { calls << "repair " + path.toString(); };
    // Editing the task list is announced by a signal and not run through a slot, so it is recorded
    // by a connection.
    QObject::connect(window.get(), &frmMDI::todoListEditRequested, [&] { calls << "todo"; });
    // The repair entry hands over the path of the current database as its argument, which the
    // recorder adds to its line.
    Session().DbPath = QStringLiteral("/data/mydata.kvn");
    window->DbBackup();
    window->DbRestore();
    // Enabled by hand, as no database switch was thrown in this test and the trigger would
    // otherwise do nothing.
    Control("mnuToolsDbUtilitiesRepairCompact")->setEnabled(true);
    Control("mnuToolsDbUtilitiesRepairCompact")->trigger();
    Control("mnuCalendarTodoRCEdit")->trigger();
    EXPECT_EQ(calls, QStringList({"backup", "restore", "repair /data/mydata.kvn", "todo"}));
    // An operation no part has filled yet does nothing.
    EXPECT_FALSE(window->RunOperation(QStringLiteral("frmOptions")));
}

// What the user sees an entry of the window's own menus do, each from a window that shows the
// address book with a database open, the operations being the program's own.
TEST_F(MainWindowFixture, EachEntryDoesWhatItNames)
{
    // The traces are collected in a fixed order: signals sent while the entry runs, then the
    // section if it changed, then dialogs, then web addresses. An entry without effect leaves the
    // list empty.
    struct Case {
        const char* entry;
        QStringList seen;
    };
    // The number of a mnuViewSection entry is its place in the View menu and not the section's
    // code: _2 shows frmTodo, registered as 15, and _4 shows frmNotepad, registered as 14.
    const Case cases[] = {
        {"mnuFileCloseSection", {"shows frmSplash"}},
        {"mnuEditFind", {"dialog frmFind"}},
        {"mnuViewSection_0", {"shows frmSplash"}},
        {"mnuViewSection_2", {"shows frmTodo"}},
        {"mnuViewSection_4", {"shows frmNotepad"}},
        {"mnuCalendarView_0", {"calendar view 0"}},
        {"mnuCalendarView_3", {"calendar view 3"}},
        {"mnuCalendarTodoRCEdit", {"task list edit"}},
        {"mnuHelpTipOfDay", {"dialog frmTip"}},
        {"mnuHelpWebsite", {"shows frmSplash", "opens https://www.velmora.example/kelvane"}},
    };
    // A choice of a section without a registered window changes nothing, so the sections the rows
    // lead to are registered, and the address book to start from.
    RegisterSection(11, QStringLiteral("frmAddress"));
    RegisterSection(14, QStringLiteral("frmNotepad"));
    RegisterSection(15, QStringLiteral("frmTodo"));
    Load(QStringLiteral("0"));
    InstallFind();
    Session().DatabaseOpen = true;
    window->SetDatabaseUiEnabled(true);
    QStringList seen;
    QObject::connect(window.get(), &frmMDI::calendarViewChosen,
                     [&](int view) { seen << QStringLiteral("calendar view %1").arg(view); });
    QObject::connect(window.get(), &frmMDI::todoListEditRequested,
                     [&] { seen << QStringLiteral("task list edit"); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Puts the address book back, as the row before may have left another section. The lists
        // are cleared after this switch, so it leaves no trace in the result.
        SelectSection(11);
        ASSERT_EQ(ShownSection(), QStringLiteral("frmAddress"));
        seen.clear();
        modals.clear();
        hooks.urls.clear();
        Control(QLatin1String(c.entry))->trigger();
        // Only a change away from the address book is noted. For the website row this gives "shows
        // frmSplash" first and the address after it.
        if (ShownSection() != QLatin1String("frmAddress"))
            seen << QStringLiteral("shows ") + ShownSection();
        for (const QString& dialog : modals)
            seen << QStringLiteral("dialog ") + dialog;
        for (const QUrl& url : hooks.urls)
            seen << QStringLiteral("opens ") + url.toString();
        EXPECT_EQ(seen, c.seen);
    }
}

// An entry that needs a database does nothing while none is open: the storage's switch, which
// opening and closing a file throw, turns it off and on again.
TEST_F(MainWindowFixture, EntriesThatNeedADatabaseFollowWhetherOneIsOpen)
{
    const char* const needDatabase[] = {"mnuFileCloseSection", "mnuFileCloseDB", "mnuToolsBackup",
                                        "mnuToolsDbUtilitiesRepairCompact", "mnuToolsPreferences"};
    // The action of a menu runs no operation, so these are judged by their enabled flag and not by
    // a trigger.
    const char* const needDatabaseMenus[] = {"mnuEdit", "mnuView"};
    const char* const always[] = {"mnuFileNew",      "mnuFileOpen",
                                  "mnuFileQuit",     "mnuToolsDbUtilitiesRestore",
                                  "mnuHelpTipOfDay", "mnuHelpAbout"};
    Load(QStringLiteral("0"));
    auto* calls = WatchEveryOperation();
    // Triggers the entry and tells whether an operation was recorded, which covers both the
    // enabled flag and the route behind it.
    const auto runs = [&](const char* entry) {
        calls->clear();
        Control(QLatin1String(entry))->trigger();
        return !calls->empty();
    };
    // The last pass shows that closing takes the entries away again, which the first, run on a
    // fresh window, can not show.
    for (const bool open : {false, true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        EnableDatabaseUi(open);
        for (const char* entry : needDatabase)
            EXPECT_EQ(runs(entry), open) << entry;
        for (const char* menu : needDatabaseMenus)
            EXPECT_EQ(Control<QMenu>(QLatin1String(menu))->menuAction()->isEnabled(), open) << menu;
        for (const char* entry : always)
            EXPECT_TRUE(runs(entry)) << entry;
    }
}

// The keys reach their entries, each its own and no other: a section window's own Ctrl+F4
// (close) included. The calendar's keys work while its menu shows.
TEST_F(MainWindowFixture, ShortcutsReachTheirEntries)
{
    const std::pair<QKeySequence, const char*> keys[] = {
        {QKeySequence(QStringLiteral("Ctrl+X")), "mnuEditCut"},
        {QKeySequence(QStringLiteral("Ctrl+C")), "mnuEditCopy"},
        {QKeySequence(QStringLiteral("Ctrl+V")), "mnuEditPaste"},
        {QKeySequence(QStringLiteral("Ctrl+F")), "mnuEditFind"},
        {QKeySequence(QStringLiteral("Ctrl+F1")), "mnuCalendarView_0"},
        {QKeySequence(QStringLiteral("Ctrl+F2")), "mnuCalendarView_1"},
        {QKeySequence(QStringLiteral("Ctrl+F3")), "mnuCalendarView_2"},
        {QKeySequence(QStringLiteral("Ctrl+F4")), "mnuCalendarView_3"},
    };
    RegisterSection(12, QStringLiteral("frmCalendar"));
    Load(QStringLiteral("0"));
    // With recorders in the slots a key such as Ctrl+F is noted and opens no dialog that would
    // hold up the test.
    WatchEveryOperation();
    Session().DatabaseOpen = true;
    window->SetDatabaseUiEnabled(true);
    SelectSection(12);
    ASSERT_EQ(ShownSection(), QStringLiteral("frmCalendar"));
    // Has to follow the choice of the section, because the switch hides all section menus.
    Control<QMenu>("mnuCalendar")->menuAction()->setVisible(true);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QStringList triggered;
    // Listens to all actions of the window, so a key that fires a second entry shows up as a
    // second name.
    for (QAction* action : window->findChildren<QAction*>())
        QObject::connect(action, &QAction::triggered,
                         [&triggered, action] { triggered << action->objectName(); });
    for (const auto& [key, entry] : keys) {
        SCOPED_TRACE(entry);
        triggered.clear();
        // A focused text box takes its own editing keys.
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        // Sent to the native window, so the shortcuts are tried before a widget gets the key.
        QTest::keySequence(window->windowHandle(), key);
        QApplication::processEvents();
        EXPECT_EQ(triggered, QStringList({QLatin1String(entry)}));
        // The calendar is still there after Ctrl+F4 too, so the key went to the view entry and did
        // not close the section window.
        EXPECT_EQ(ShownSection(), QStringLiteral("frmCalendar"));
    }
}

} // namespace
