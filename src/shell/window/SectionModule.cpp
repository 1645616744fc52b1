/*
 * Keeps the program-wide lists of section modules and section add-ons, and looks up the main
 * window's actions and menus by object name for a section. Modules are registered first and then
 * found by their code; the lists share ownership of what they hold until it is replaced or
 * cleared. The menu entry table is fixed and does not depend on what is registered.
 */
#include "shell/window/SectionModule.h"

#include "shell/window/frmMDI.h"

#include <QAction>
#include <QMenu>
#include <algorithm>
#include <typeinfo>

namespace kv {
namespace {

std::vector<std::shared_ptr<SectionModule>>& Modules()
{
    // Built on first use, so a registration made during static initialisation elsewhere still
    // finds a constructed list.
    static std::vector<std::shared_ptr<SectionModule>> modules;
    return modules;
}

std::vector<std::shared_ptr<SectionAddOn>>& AddOns()
{
    static std::vector<std::shared_ptr<SectionAddOn>> addOns;
    return addOns;
}

} // namespace

SectionActions::SectionActions(frmMDI& window, int section) : window_(window), section_(section) {}

SectionActions::~SectionActions() = default;

QAction& SectionActions::Action(const char* name)
{
    const QString key = QLatin1String(name);
    asked_ << key;
    if (auto* action = window_.findChild<QAction*>(key))
        return *action;
    missing_ << key;
    // Owned by the window, so that connections made on it stay harmless for its lifetime.
    auto* standIn = new QAction(&window_);
    standIn->setVisible(false);
    return *standIn;
}

QMenu& SectionActions::Menu(const char* name)
{
    const QString key = QLatin1String(name);
    asked_ << key;
    if (auto* menu = window_.findChild<QMenu*>(key))
        return *menu;
    missing_ << key;
    // Owned by the window and attached to no menu bar, so entries added to it stay out of sight
    // unless a caller pops it up.
    auto* standIn = new QMenu(&window_);
    return *standIn;
}

void RegisterSectionModule(std::shared_ptr<SectionModule> module)
{
    if (!module)
        return;
    auto& modules = Modules();
    // One module per code: a later registration replaces the earlier one and goes to the end of
    // the list, so the order is that of the latest registrations.
    std::erase_if(modules, [&](const auto& known) { return known->Code() == module->Code(); });
    // Runs before the module joins the list, so during this call FindSectionModule does not yet
    // find it, nor the one it replaces.
    module->RegisterRecords();
    modules.push_back(std::move(module));
}

const std::vector<std::shared_ptr<SectionModule>>& SectionModules()
{
    return Modules();
}

// The pointer does not own the module; it may dangle once the module is replaced or the lists are
// cleared, so it should not be kept across either.
SectionModule* FindSectionModule(int code)
{
    for (const auto& module : Modules())
        if (module->Code() == code)
            return module.get();
    return nullptr;
}

void ClearSectionModules()
{
    Modules().clear();
    AddOns().clear();
}

void RegisterSectionAddOn(std::shared_ptr<SectionAddOn> addOn)
{
    if (!addOn)
        return;
    auto& addOns = AddOns();
    // Refers to the object itself, which addOn keeps alive through the erase; the pointer is moved
    // into the list only afterwards.
    const SectionAddOn& added = *addOn;
    std::erase_if(addOns, [&](const std::shared_ptr<SectionAddOn>& known) {
        const SectionAddOn& same = *known;
        // Add-ons are told apart by class, not by section: a second object of the same class
        // replaces the first, while different classes stand side by side.
        return typeid(same) == typeid(added);
    });
    addOns.push_back(std::move(addOn));
}

// This is the live list, not a copy: registering or clearing while looping over it invalidates the
// iterators.
const std::vector<std::shared_ptr<SectionAddOn>>& SectionAddOns()
{
    return AddOns();
}

// Each entry pairs a section code with the object name of a menu item, grouped by section but not
// sorted by code, so a search has to go through the whole table.
const std::vector<SectionMenuEntry>& SectionMenuEntries()
{
    static const std::vector<SectionMenuEntry> entries = {
        {15, "mnuTodoNew"},
        {15, "mnuTodoEdit"},
        {15, "mnuTodoDeleteSelected"},
        {15, "mnuTodoDeleteCompleted"},
        {15, "mnuTodoDeleteAll"},
        {15, "mnuTodoImportPalm"},
        {15, "mnuTodoRCEdit"},
        {15, "mnuTodoRCCompleted"},
        {15, "mnuTodoRCPriorityLevel_0"},
        {15, "mnuTodoRCPriorityLevel_1"},
        {15, "mnuTodoRCPriorityLevel_2"},
        {15, "mnuTodoRCDeleteItem"},

        {14, "mnuMemoAdd"},
        {14, "mnuMemoEdit"},
        {14, "mnuMemoDeleteSelected"},
        {14, "mnuMemoDeleteCategory"},
        {14, "mnuMemoDeleteAll"},
        {14, "mnuMemoImportPalm"},

        {11, "mnuAddressAdd"},
        {11, "mnuAddressEdit"},
        {11, "mnuAddressDeleteSelected"},
        {11, "mnuAddressDeleteCategory"},
        {11, "mnuAddressDeleteAll"},
        {11, "mnuAddressImportPalm"},
        {11, "mnuAddressImportOutlook"},
        {11, "mnuAddressExportTab"},
        {11, "mnuAddressRCEdit"},
        {11, "mnuAddressRCDelete"},

        {17, "mnuBudgetEdit"},
        {17, "mnuBudgetAdd_0"},
        {17, "mnuBudgetAdd_1"},
        {17, "mnuBudgetAdd_2"},
        {17, "mnuBudgetDelete"},
        {17, "mnuBudgetPayment"},
        {17, "mnuBudgetBudgets"},
        {17, "mnuBudgetShowPrivate"},
        {17, "mnuBudgetItemlistRC_0"},
        {17, "mnuBudgetItemlistRC_2"},
        {17, "mnuBudgetItemlistRC_3"},
        {17, "mnuBudgetItemlistRC_4"},
        {17, "mnuBudgetItemlistRC_6"},

        {12, "mnuCalendarNewApp"},
        {12, "mnuCalendarNewAllday"},
        {12, "mnuCalendarGotoToday"},
        {12, "mnuCalendarGotoDate"},
        {12, "mnuCalendarImportPalm"},
        {12, "mnuCalendarImportOutlook"},
        {12, "mnuCalendarArchive"},
        {12, "mnuCalendarRCNewAppo"},
        {12, "mnuCalendarRCNewAllday"},
        {12, "mnuCalendarAppoRCOpen"},
        {12, "mnuCalendarAppoRCDelete"},
    };
    return entries;
}

} // namespace kv
