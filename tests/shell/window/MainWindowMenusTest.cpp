// The main window's menu tree, its captions and where every entry leads.
#include "shell/services/MainWindowServices.h"
#include "shell/window/MainWindowFixture.h"
#include "shell/window/SectionModule.h"

#include <QKeySequence>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <map>

using namespace kv;
using kvtest::MainWindowFixture;

namespace {

// The entries of a menu by name, in order; a submenu by its menu's name.
QStringList EntryNames(QMenu* menu)
{
    QStringList names;
    for (QAction* action : menu->actions())
        names << (action->menu() ? action->menu()->objectName() : action->objectName());
    return names;
}

struct MenuContents {
    const char* menu;
    QStringList entries;
};

const MenuContents kMenus[] = {
    {"mnuFile",
     {"mnuFileNew", "mnuFileOpen", "mnuFileCloseSection", "mnuFileCloseDB", "zz0", "mnuFileQuit"}},
    {"mnuEdit", {"mnuEditCut", "mnuEditCopy", "mnuEditPaste", "zz5", "mnuEditFind"}},
    {"mnuView",
     {"mnuViewSection_0", "mnuViewSection_1", "mnuViewSection_2", "mnuViewSection_3",
      "mnuViewSection_4", "mnuViewSection_5", "mnuViewSection_6", "mnuViewSection_7", "zz4",
      "mnuViewShowPrivate"}},
    {"mnuTodo", {"mnuTodoNew", "mnuTodoEdit", "mnuTodoDelete", "zz1", "mnuTodoImport"}},
    {"mnuTodoDelete", {"mnuTodoDeleteSelected", "mnuTodoDeleteCompleted", "mnuTodoDeleteAll"}},
    {"mnuTodoImport", {"mnuTodoImportPalm"}},
    {"mnuMemo", {"mnuMemoAdd", "mnuMemoEdit", "mnuMemoDelete", "z20", "mnuMemoImport"}},
    {"mnuMemoDelete", {"mnuMemoDeleteSelected", "mnuMemoDeleteCategory", "mnuMemoDeleteAll"}},
    {"mnuMemoImport", {"mnuMemoImportPalm"}},
    {"mnuAddress",
     {"mnuAddressAdd", "mnuAddressEdit", "mnuAddressDelete", "zz7", "mnuAddressImport",
      "mnuAddressExport"}},
    {"mnuAddressDelete",
     {"mnuAddressDeleteSelected", "mnuAddressDeleteCategory", "mnuAddressDeleteAll"}},
    {"mnuAddressImport", {"mnuAddressImportPalm", "mnuAddressImportOutlook"}},
    {"mnuAddressExport", {"mnuAddressExportTab"}},
    {"mnuBudget",
     {"mnuBudgetEdit", "zz13", "mnuBudgetAdd_0", "mnuBudgetAdd_1", "mnuBudgetAdd_2", "zz14",
      "mnuBudgetDelete", "zz15", "mnuBudgetPayment", "mnuBudgetBudgets", "mnuBudgetShowPrivate"}},
    {"mnuCalendar",
     {"mnuCalendarNewApp", "mnuCalendarNewAllday", "zz2", "mnuCalendarGotoToday",
      "mnuCalendarGotoDate", "zz20", "mnuCalendarView_0", "mnuCalendarView_1", "mnuCalendarView_2",
      "mnuCalendarView_3", "zz3", "mnuCalendarImport", "mnuCalendarArchive"}},
    {"mnuCalendarImport", {"mnuCalendarImportPalm", "mnuCalendarImportOutlook"}},
    {"mnuTools", {"mnuToolsBackup", "mnuToolsDbUtilities", "zz30", "mnuToolsPreferences"}},
    {"mnuToolsDbUtilities", {"mnuToolsDbUtilitiesRepairCompact", "mnuToolsDbUtilitiesRestore"}},
    {"mnuHelp",
     {"mnuHelpOnline", "mnuHelpTipOfDay", "zz8", "mnuHelpWebsite", "zz9", "mnuHelpAbout"}},
    {"mnuCalendarRC", {"mnuCalendarRCNewAppo", "mnuCalendarRCNewAllday"}},
    {"mnuCalendarAppoRC", {"mnuCalendarAppoRCOpen", "mnuCalendarAppoRCDelete"}},
    {"mnuCalendarTodoRC", {"mnuCalendarTodoRCEdit"}},
    {"mnuBudgetItemlistRClk",
     {"mnuBudgetItemlistRC_0", "mnuBudgetItemlistRC_1", "mnuBudgetItemlistRC_2",
      "mnuBudgetItemlistRC_3", "mnuBudgetItemlistRC_4", "mnuBudgetItemlistRC_5",
      "mnuBudgetItemlistRC_6"}},
    {"mnuAddressBoxRC",
     {"mnuAddressBoxRCcopy", "mnuAddressBoxRCStripped", "mnuAddressBoxRCSendMail",
      "mnuAddressBoxRCDialPhone", "mnuAddressBoxRCwww"}},
    {"mnuAddressListRC", {"mnuAddressRCEdit", "mnuAddressRCDelete"}},
    {"mnuTodoRC",
     {"mnuTodoRCEdit", "mnuTodoRCCompleted", "mnuTodoRCPriority", "zz10", "mnuTodoRCDeleteItem"}},
    {"mnuTodoRCPriority",
     {"mnuTodoRCPriorityLevel_0", "mnuTodoRCPriorityLevel_1", "mnuTodoRCPriorityLevel_2"}},
};

TEST_F(MainWindowFixture, MenuBarHoldsTheMenusInOrderWithTheSectionMenusHidden)
{
    Load();
    QStringList bar;
    QStringList shown;
    for (QAction* action : window->menuBar()->actions()) {
        bar << action->menu()->objectName();
        if (action->isVisible())
            shown << action->menu()->objectName();
    }
    EXPECT_EQ(bar, QStringList({"mnuFile", "mnuEdit", "mnuView", "mnuTodo", "mnuMemo", "mnuAddress",
                                "mnuBudget", "mnuCalendar", "mnuTools", "mnuHelp"}));
    EXPECT_EQ(shown, QStringList({"mnuFile", "mnuEdit", "mnuView", "mnuTools", "mnuHelp"}));
}

TEST_F(MainWindowFixture, EveryMenuHoldsItsEntriesInOrder)
{
    Load();
    for (const MenuContents& contents : kMenus) {
        QMenu* menu = Control<QMenu>(QLatin1String(contents.menu));
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(EntryNames(menu), contents.entries) << contents.menu;
        for (QAction* action : menu->actions()) {
            const bool separator = action->objectName().startsWith(QLatin1String("zz")) ||
                                   action->objectName() == QLatin1String("z20") ||
                                   action->objectName() == QLatin1String("mnuBudgetItemlistRC_1") ||
                                   action->objectName() == QLatin1String("mnuBudgetItemlistRC_5");
            EXPECT_EQ(action->isSeparator(), separator) << action->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowFixture, PopUpMenusAreOutsideTheMenuBar)
{
    Load();
    for (const char* name :
         {"mnuCalendarRC", "mnuCalendarAppoRC", "mnuCalendarTodoRC", "mnuBudgetItemlistRClk",
          "mnuAddressBoxRC", "mnuAddressListRC", "mnuTodoRC"}) {
        QMenu* menu = Control<QMenu>(QLatin1String(name));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(window->menuBar()->actions().contains(menu->menuAction())) << name;
        EXPECT_FALSE(menu->isVisible());
    }
    EXPECT_EQ(MainWindowServices().AddressBoxMenu.data(), Control<QMenu>("mnuAddressBoxRC"));
    // Only Copy shows until the address box prepares the menu for a word.
    EXPECT_TRUE(Control("mnuAddressBoxRCcopy")->isVisible());
    for (const char* name : {"mnuAddressBoxRCStripped", "mnuAddressBoxRCSendMail",
                             "mnuAddressBoxRCDialPhone", "mnuAddressBoxRCwww"})
        EXPECT_FALSE(Control(QLatin1String(name))->isVisible()) << name;
}

TEST_F(MainWindowFixture, HiddenEntriesAndShortcuts)
{
    Load();
    EXPECT_FALSE(Control("mnuBudgetShowPrivate")->isVisible());
    const std::pair<const char*, const char*> shortcuts[] = {
        {"mnuEditCut", "Ctrl+X"},         {"mnuEditCopy", "Ctrl+C"},
        {"mnuEditPaste", "Ctrl+V"},       {"mnuEditFind", "Ctrl+F"},
        {"mnuCalendarView_0", "Ctrl+F1"}, {"mnuCalendarView_1", "Ctrl+F2"},
        {"mnuCalendarView_2", "Ctrl+F3"}, {"mnuCalendarView_3", "Ctrl+F4"},
    };
    for (const auto& [name, keys] : shortcuts)
        EXPECT_EQ(Control(QLatin1String(name))->shortcut(), QKeySequence(QLatin1String(keys)))
            << name;
    int withShortcut = 0;
    // No other key of the window (a sub-window's own Ctrl+F4 close) competes with them.
    for (QAction* action : window->findChildren<QAction*>())
        withShortcut += action->shortcut().isEmpty() ? 0 : 1;
    EXPECT_EQ(withShortcut, 8);
}

TEST_F(MainWindowFixture, LoadAppliesTheCaptionsAndTheTitle)
{
    Load();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kelvane "));
    QStringList view;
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

    QList<QAction*> always;
    QList<QAction*> sectionMenus;
    for (QAction* action : window->menuBar()->actions())
        (action->isVisible() ? always : sectionMenus) << action;
    ASSERT_EQ(sectionMenus.size(), 5);
    for (QAction* section : sectionMenus)
        EXPECT_EQ(letters(always + QList<QAction*>{section}), QStringList())
            << section->menu()->objectName().toStdString();
}

TEST_F(MainWindowFixture, AltAndTheLetterOpenTheShownMenu)
{
    Load();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QMenuBar* bar = window->menuBar();
    const auto open = [&](Qt::Key letter) {
        // Through the window system, as a keyboard delivers it: shortcuts are tried first.
        QTest::keyClick(window->windowHandle(), letter, Qt::AltModifier);
        QApplication::processEvents();
        QAction* active = bar->activeAction();
        const QString name = active && active->menu() ? active->menu()->objectName() : QString();
        if (active && active->menu())
            active->menu()->close();
        bar->setActiveAction(nullptr);
        QApplication::processEvents();
        return name;
    };
    // The hidden Contacts menu shares C with the Calendar menu; each press goes to the menu
    // that shows, every time.
    Control<QMenu>("mnuCalendar")->menuAction()->setVisible(true);
    for (int press = 0; press < 3; ++press)
        EXPECT_EQ(open(Qt::Key_C), "mnuCalendar") << press;
    Control<QMenu>("mnuCalendar")->menuAction()->setVisible(false);
    Control<QMenu>("mnuTodo")->menuAction()->setVisible(true);
    for (int press = 0; press < 3; ++press)
        EXPECT_EQ(open(Qt::Key_S), "mnuTodo") << press;
    EXPECT_EQ(open(Qt::Key_C), QString()) << "no menu shown takes C";
}

// Every entry with the operation and argument it hands on.
struct Forward {
    const char* entry;
    const char* operation;
    QVariant argument;
};

const Forward kForwards[] = {
    {"mnuFileNew", "frmMDI.mnuFileNew_Click", {}},
    {"mnuFileOpen", "frmMDI.mnuFileOpen_Click", {}},
    {"mnuFileCloseSection", "SelectSection", 0},
    {"mnuFileCloseDB", "frmMDI.mnuFileCloseDB_Click", {}},
    {"mnuFileQuit", "ShutdownProgram", {}},
    {"mnuEditCut", "frmMDI.mnuEditCut_Click", {}},
    {"mnuEditCopy", "frmMDI.mnuEditCopy_Click", {}},
    {"mnuEditPaste", "frmMDI.mnuEditPaste_Click", {}},
    {"mnuEditFind", "frmFind", {}},
    {"mnuViewSection_0", "frmMDI.mnuViewSection_Click", 0},
    {"mnuViewSection_3", "frmMDI.mnuViewSection_Click", 3},
    {"mnuViewSection_7", "frmMDI.mnuViewSection_Click", 7},
    {"mnuViewShowPrivate", "frmMDI.mnuViewShowPrivate_Click", {}},
    {"mnuAddressBoxRCcopy", "frmMDI.mnuEditCopy_Click", {}},
    {"mnuAddressBoxRCStripped", "CopyStripped", {}},
    {"mnuAddressBoxRCSendMail", "SendMailTo", {}},
    {"mnuAddressBoxRCwww", "OpenWebAddress", {}},
    {"mnuAddressBoxRCDialPhone", "PromptAndDial", {}},
    {"mnuCalendarView_0", "frmMDI.mnuCalendarView_Click", 0},
    {"mnuCalendarView_3", "frmMDI.mnuCalendarView_Click", 3},
    {"mnuCalendarTodoRCEdit", "frmMDI.mnuCalendarTodoRCEdit_Click", {}},
    {"mnuToolsBackup", "DbBackup", {}},
    {"mnuToolsDbUtilitiesRepairCompact", "frmMDI.mnuDbRepair", {}},
    {"mnuToolsDbUtilitiesRestore", "DbRestore", {}},
    {"mnuToolsPreferences", "frmOptions", {}},
    {"mnuHelpOnline", "Help", {}},
    {"mnuHelpTipOfDay", "frmMDI.mnuHelpTipOfDay_Click", {}},
    {"mnuHelpWebsite", "frmMDI.mnuHelpWebsite_Click", {}},
    {"mnuHelpAbout", "frmMDI.mnuHelpAbout_Click", {}},
};

// Fills every operation slot of the routes with a recorder.
std::vector<std::pair<QString, QVariant>>* WatchEveryOperation()
{
    static std::vector<std::pair<QString, QVariant>> calls;
    calls.clear();
    for (const MenuRoute& route : frmMDI::MenuRoutes()) {
        MainWindowSlots().Operations[route.operation] =
            [operation = route.operation](const QVariant& argument) {
                calls.emplace_back(operation, argument);
            };
    }
    return &calls;
}

TEST_F(MainWindowFixture, EveryMenuEntryReachesItsOperation)
{
    Load(QStringLiteral("0"));
    window->SetDatabaseUiEnabled(true);
    auto* calls = WatchEveryOperation();
    for (const Forward& forward : kForwards) {
        calls->clear();
        QAction* entry = Control(QLatin1String(forward.entry));
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        ASSERT_EQ(calls->size(), 1u) << forward.entry;
        EXPECT_EQ(calls->front().first, QLatin1String(forward.operation)) << forward.entry;
        EXPECT_EQ(calls->front().second, forward.argument) << forward.entry;
    }
}

TEST_F(MainWindowFixture, EveryPlainEntryOfTheWindowHasARoute)
{
    Load(QStringLiteral("0"));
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
            ++entries;
            // The sections' own entries are their modules' (SectionRoutesTest).
            if (sectionEntries.contains(action->objectName()))
                continue;
            calls->clear();
            action->trigger();
            EXPECT_EQ(calls->size(), 1u) << action->objectName().toStdString();
        }
    }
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
    QObject::connect(window.get(), &frmMDI::todoListEditRequested, [&] { calls << "todo"; });
    Session().DbPath = QStringLiteral("/data/mydata.kvn");
    window->DbBackup();
    window->DbRestore();
    Control("mnuToolsDbUtilitiesRepairCompact")->setEnabled(true);
    Control("mnuToolsDbUtilitiesRepairCompact")->trigger();
    Control("mnuCalendarTodoRCEdit")->trigger();
    EXPECT_EQ(calls, QStringList({"backup", "restore", "repair /data/mydata.kvn", "todo"}));
    // An operation no part has filled yet does nothing.
    EXPECT_FALSE(window->RunOperation(QStringLiteral("frmOptions")));
}

} // namespace
