// The main window's menu tree, its pop-up menus and the operation each entry of the window's own
// runs; the sections' entries are their modules' (shell/window/SectionModule.h).
#include "shell/controls/AddressBox.h"
#include "shell/services/MainWindowServices.h"
#include "shell/window/frmMDI.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <map>

namespace kv {
namespace {

// Decides what BuildMenus makes of a table row: a Menu row becomes a QMenu that later rows can
// name as their parent, while Entry and Separator rows become a QAction inside such a menu. The
// object names set there are the link to the second table, in BuildRoutes: ConnectRoutes looks up
// each routed entry by that name and ties its click to RunOperation. The menus must therefore be
// built before the routes are connected.
enum class Kind { Menu, Entry, Separator };

// Parent markers: a menu of the menu bar, or a pop-up menu of its own.
constexpr const char* kBar = "";
// Null and the empty string are different cases in BuildMenus: null makes a free-standing QMenu
// owned by the window, the empty string adds a menu to the menu bar. Both leave the parent pointer
// null there, so only Menu rows may use these two markers; an Entry or Separator needs a real menu
// to be added to.
constexpr const char* kPopup = nullptr;

// One row of the menu tree. Rows are filled by position, so a shortcut or the hidden flag can be
// given only after the kind is spelled out, as in the row of mnuEditCut.
struct MenuItemSpec {
    // Becomes the object name of the menu or action and must match the entry name in BuildRoutes
    // exactly, upper and lower case included.
    const char* name;
    // The name of a Menu row further up in the table, or one of the two markers above.
    const char* parent;
    Kind kind = Kind::Entry;
    // Key text parsed by QKeySequence; null for none. It is read for actions only, so on a Menu
    // row it has no effect.
    const char* shortcut = nullptr;
    // The menu or entry is still built and can be found by name, it just starts out invisible. The
    // menus of the sections in the menu bar start this way.
    bool hidden = false;
};

// Short forms that keep each table row on one line.
constexpr Kind M = Kind::Menu;
constexpr Kind S = Kind::Separator;
constexpr Kind E = Kind::Entry;

// In menu order. Captions come from the form texts at load.
const MenuItemSpec kMenuItems[] = {
    {"mnuFile", kBar, M},
    {"mnuFileNew", "mnuFile"},
    {"mnuFileOpen", "mnuFile"},
    {"mnuFileCloseSection", "mnuFile"},
    {"mnuFileCloseDB", "mnuFile"},
    {"zz0", "mnuFile", S},
    {"mnuFileQuit", "mnuFile"},

    {"mnuEdit", kBar, M},
    {"mnuEditCut", "mnuEdit", E, "Ctrl+X"},
    {"mnuEditCopy", "mnuEdit", E, "Ctrl+C"},
    {"mnuEditPaste", "mnuEdit", E, "Ctrl+V"},
    {"zz5", "mnuEdit", S},
    {"mnuEditFind", "mnuEdit", E, "Ctrl+F"},

    {"mnuView", kBar, M},
    {"mnuViewSection_0", "mnuView"},
    {"mnuViewSection_1", "mnuView"},
    {"mnuViewSection_2", "mnuView"},
    {"mnuViewSection_3", "mnuView"},
    {"mnuViewSection_4", "mnuView"},
    {"mnuViewSection_5", "mnuView"},
    {"mnuViewSection_6", "mnuView"},
    {"mnuViewSection_7", "mnuView"},
    {"zz4", "mnuView", S},
    {"mnuViewShowPrivate", "mnuView"},

    {"mnuTodo", kBar, M, nullptr, true},
    {"mnuTodoNew", "mnuTodo"},
    {"mnuTodoEdit", "mnuTodo"},
    {"mnuTodoDelete", "mnuTodo", M},
    {"mnuTodoDeleteSelected", "mnuTodoDelete"},
    {"mnuTodoDeleteCompleted", "mnuTodoDelete"},
    {"mnuTodoDeleteAll", "mnuTodoDelete"},
    {"zz1", "mnuTodo", S},
    {"mnuTodoImport", "mnuTodo", M},
    {"mnuTodoImportPalm", "mnuTodoImport"},

    {"mnuMemo", kBar, M, nullptr, true},
    {"mnuMemoAdd", "mnuMemo"},
    {"mnuMemoEdit", "mnuMemo"},
    {"mnuMemoDelete", "mnuMemo", M},
    {"mnuMemoDeleteSelected", "mnuMemoDelete"},
    {"mnuMemoDeleteCategory", "mnuMemoDelete"},
    {"mnuMemoDeleteAll", "mnuMemoDelete"},
    {"z20", "mnuMemo", S},
    {"mnuMemoImport", "mnuMemo", M},
    {"mnuMemoImportPalm", "mnuMemoImport"},

    {"mnuAddress", kBar, M, nullptr, true},
    {"mnuAddressAdd", "mnuAddress"},
    {"mnuAddressEdit", "mnuAddress"},
    {"mnuAddressDelete", "mnuAddress", M},
    {"mnuAddressDeleteSelected", "mnuAddressDelete"},
    {"mnuAddressDeleteCategory", "mnuAddressDelete"},
    {"mnuAddressDeleteAll", "mnuAddressDelete"},
    {"zz7", "mnuAddress", S},
    {"mnuAddressImport", "mnuAddress", M},
    {"mnuAddressImportPalm", "mnuAddressImport"},
    {"mnuAddressImportOutlook", "mnuAddressImport"},
    {"mnuAddressExport", "mnuAddress", M},
    {"mnuAddressExportTab", "mnuAddressExport"},

    {"mnuBudget", kBar, M, nullptr, true},
    {"mnuBudgetEdit", "mnuBudget"},
    {"zz13", "mnuBudget", S},
    {"mnuBudgetAdd_0", "mnuBudget"},
    {"mnuBudgetAdd_1", "mnuBudget"},
    {"mnuBudgetAdd_2", "mnuBudget"},
    {"zz14", "mnuBudget", S},
    {"mnuBudgetDelete", "mnuBudget"},
    {"zz15", "mnuBudget", S},
    {"mnuBudgetPayment", "mnuBudget"},
    {"mnuBudgetBudgets", "mnuBudget"},
    {"mnuBudgetShowPrivate", "mnuBudget", E, nullptr, true},

    {"mnuCalendar", kBar, M, nullptr, true},
    {"mnuCalendarNewApp", "mnuCalendar"},
    {"mnuCalendarNewAllday", "mnuCalendar"},
    {"zz2", "mnuCalendar", S},
    {"mnuCalendarGotoToday", "mnuCalendar"},
    {"mnuCalendarGotoDate", "mnuCalendar"},
    {"zz20", "mnuCalendar", S},
    {"mnuCalendarView_0", "mnuCalendar", E, "Ctrl+F1"},
    {"mnuCalendarView_1", "mnuCalendar", E, "Ctrl+F2"},
    {"mnuCalendarView_2", "mnuCalendar", E, "Ctrl+F3"},
    {"mnuCalendarView_3", "mnuCalendar", E, "Ctrl+F4"},
    {"zz3", "mnuCalendar", S},
    {"mnuCalendarImport", "mnuCalendar", M},
    {"mnuCalendarImportPalm", "mnuCalendarImport"},
    {"mnuCalendarImportOutlook", "mnuCalendarImport"},
    {"mnuCalendarArchive", "mnuCalendar"},

    {"mnuTools", kBar, M},
    {"mnuToolsBackup", "mnuTools"},
    {"mnuToolsDbUtilities", "mnuTools", M},
    {"mnuToolsDbUtilitiesRepairCompact", "mnuToolsDbUtilities"},
    {"mnuToolsDbUtilitiesRestore", "mnuToolsDbUtilities"},
    {"zz30", "mnuTools", S},
    {"mnuToolsPreferences", "mnuTools"},

    {"mnuHelp", kBar, M},
    {"mnuHelpOnline", "mnuHelp"},
    {"mnuHelpTipOfDay", "mnuHelp"},
    {"zz8", "mnuHelp", S},
    {"mnuHelpWebsite", "mnuHelp"},
    {"zz9", "mnuHelp", S},
    {"mnuHelpAbout", "mnuHelp"},

    // Pop-up menus the section windows open under the pointer.
    {"mnuCalendarRC", kPopup, M},
    {"mnuCalendarRCNewAppo", "mnuCalendarRC"},
    {"mnuCalendarRCNewAllday", "mnuCalendarRC"},

    {"mnuCalendarAppoRC", kPopup, M},
    {"mnuCalendarAppoRCOpen", "mnuCalendarAppoRC"},
    {"mnuCalendarAppoRCDelete", "mnuCalendarAppoRC"},

    {"mnuCalendarTodoRC", kPopup, M},
    {"mnuCalendarTodoRCEdit", "mnuCalendarTodoRC"},

    {"mnuBudgetItemlistRClk", kPopup, M},
    {"mnuBudgetItemlistRC_0", "mnuBudgetItemlistRClk"},
    {"mnuBudgetItemlistRC_1", "mnuBudgetItemlistRClk", S},
    {"mnuBudgetItemlistRC_2", "mnuBudgetItemlistRClk"},
    {"mnuBudgetItemlistRC_3", "mnuBudgetItemlistRClk"},
    {"mnuBudgetItemlistRC_4", "mnuBudgetItemlistRClk"},
    {"mnuBudgetItemlistRC_5", "mnuBudgetItemlistRClk", S},
    {"mnuBudgetItemlistRC_6", "mnuBudgetItemlistRClk"},

    {"mnuAddressListRC", kPopup, M},
    {"mnuAddressRCEdit", "mnuAddressListRC"},
    {"mnuAddressRCDelete", "mnuAddressListRC"},

    {"mnuTodoRC", kPopup, M},
    {"mnuTodoRCEdit", "mnuTodoRC"},
    {"mnuTodoRCCompleted", "mnuTodoRC"},
    {"mnuTodoRCPriority", "mnuTodoRC", M},
    {"mnuTodoRCPriorityLevel_0", "mnuTodoRCPriority"},
    {"mnuTodoRCPriorityLevel_1", "mnuTodoRCPriority"},
    {"mnuTodoRCPriorityLevel_2", "mnuTodoRCPriority"},
    {"zz10", "mnuTodoRC", S},
    {"mnuTodoRCDeleteItem", "mnuTodoRC"},
};

// Lists the entries the window itself connects, and so leaves out section entries such as
// mnuTodoNew. Several entries may share an operation: mnuEditCopy and mnuAddressBoxRCcopy both run
// frmMDI.mnuEditCopy_Click.
std::vector<MenuRoute> BuildRoutes()
{
    struct Row {
        const char* entry;
        const char* operation;
        QVariant argument;
    };
    // An empty pair of braces gives an invalid QVariant, meaning no argument, which is not the
    // same as 0. mnuFileCloseSection passes a valid 0, the code of the start screen, so closing a
    // form is a switch to section 0.
    const Row rows[] = {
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
        {"mnuViewSection_1", "frmMDI.mnuViewSection_Click", 1},
        {"mnuViewSection_2", "frmMDI.mnuViewSection_Click", 2},
        {"mnuViewSection_3", "frmMDI.mnuViewSection_Click", 3},
        {"mnuViewSection_4", "frmMDI.mnuViewSection_Click", 4},
        {"mnuViewSection_5", "frmMDI.mnuViewSection_Click", 5},
        {"mnuViewSection_6", "frmMDI.mnuViewSection_Click", 6},
        {"mnuViewSection_7", "frmMDI.mnuViewSection_Click", 7},
        {"mnuViewShowPrivate", "frmMDI.mnuViewShowPrivate_Click", {}},

        {"mnuAddressBoxRCcopy", "frmMDI.mnuEditCopy_Click", {}},
        {"mnuAddressBoxRCStripped", "CopyStripped", {}},
        {"mnuAddressBoxRCSendMail", "SendMailTo", {}},
        {"mnuAddressBoxRCDialPhone", "PromptAndDial", {}},
        {"mnuAddressBoxRCwww", "OpenWebAddress", {}},

        {"mnuCalendarView_0", "frmMDI.mnuCalendarView_Click", 0},
        {"mnuCalendarView_1", "frmMDI.mnuCalendarView_Click", 1},
        {"mnuCalendarView_2", "frmMDI.mnuCalendarView_Click", 2},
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
    std::vector<MenuRoute> routes;
    for (const Row& row : rows)
        routes.push_back({QLatin1String(row.entry), QLatin1String(row.operation), row.argument});
    return routes;
}

} // namespace

const std::vector<MenuRoute>& frmMDI::MenuRoutes()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<MenuRoute> routes = BuildRoutes();
    return routes;
}

void frmMDI::BuildMenus()
{
    // Holds the menus made so far by name; entries and separators are not put in it.
    std::map<QString, QMenu*> menus;
    for (const MenuItemSpec& item : kMenuItems) {
        const QString name = QLatin1String(item.name);
        QMenu* parent = nullptr;
        // The at() call throws std::out_of_range for an unknown name, so a parent's row must stand
        // above its children's rows. mnuTodoDelete, for example, is entered in the map as a
        // submenu of mnuTodo just before mnuTodoDeleteSelected looks it up.
        if (item.parent && *item.parent)
            parent = menus.at(QLatin1String(item.parent));
        if (item.kind == Kind::Menu) {
            QMenu* menu = nullptr;
            // The order of the tests matters: a pop-up also has no parent menu, so it must be told
            // apart here before the next test sends everything else without one to the menu bar.
            if (!item.parent)
                menu = new QMenu(this);
            else if (!parent)
                menu = menuBar()->addMenu(QString());
            else
                menu = parent->addMenu(QString());
            // The name goes on the QMenu and not on its menuAction, so a search for a QAction by a
            // menu's name does not find it.
            menu->setObjectName(name);
            // A menu's place in the bar or in its parent menu is shown through its menuAction, so
            // that is what has to be hidden.
            menu->menuAction()->setVisible(!item.hidden);
            menus[name] = menu;
            continue;
        }
        // The menu is given as the QObject parent because addAction below does not take ownership.
        // It also puts the action in the window's object tree, where findChild in ConnectRoutes
        // reaches it.
        auto* action = new QAction(parent);
        action->setObjectName(name);
        // Separators keep their names and count in numbered series: mnuBudgetItemlistRC_1 and _5
        // are separators, so the entries around them are numbers 0, 2, 3, 4 and 6.
        action->setSeparator(item.kind == Kind::Separator);
        if (item.shortcut)
            action->setShortcut(QKeySequence(QLatin1String(item.shortcut)));
        action->setVisible(!item.hidden);
        parent->addAction(action);
    }

    // The mnuAddressBoxRC entries routed in BuildRoutes have no rows in kMenuItems; this menu is
    // built apart from the table.
    BuildAddressBoxMenu(this);
    // From here on the menu bar's events pass through frmMDI::eventFilter before the bar handles
    // them.
    menuBar()->installEventFilter(this);
}

// Run this once, after BuildMenus. The lookup sees only actions that already exist, and a second
// run would connect each entry again, so that one click ran its operation twice.
void frmMDI::ConnectRoutes()
{
    for (const MenuRoute& route : MenuRoutes()) {
        auto* action = findChild<QAction*>(route.entry);
        // An entry that is not found is passed over without a message, and its route still stands
        // in MenuRoutes().
        if (!action)
            continue;
        // The lambda keeps its own copies of the name and argument, and with the window as context
        // the connection ends when the window is destroyed. The checked flag of triggered is
        // dropped.
        connect(action, &QAction::triggered, this,
                [this, operation = route.operation, argument = route.argument] {
                    // The name is resolved at each click, not when connecting. A click on
                    // mnuViewSection_3 calls RunOperation with "frmMDI.mnuViewSection_Click" and
                    // 3. The result is ignored, so a click whose operation has no handler does
                    // nothing.
                    RunOperation(operation, argument);
                });
    }
}

} // namespace kv
