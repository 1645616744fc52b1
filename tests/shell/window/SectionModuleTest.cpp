// Sections plug into the main window as modules; a name that does not exist stops the start.
#include "shell/window/MainWindowFixture.h"

#include <QAction>
#include <QMenu>

using namespace kv;
using kvtest::MainWindowFixture;

namespace {

// A section that connects the entries it is given, spelt as given.
class NamedEntriesSection : public SectionModule {
public:
    NamedEntriesSection(int code, QStringList entries) : code_(code), entries_(std::move(entries))
    {
    }
    int Code() const override { return code_; }
    QWidget* CreateWindow(frmMDI&) override { return kvtest::MakeSectionWindow("frmNamed"); }
    void RefreshPrivate(QWidget*) override {}
    void ConnectActions(SectionActions& actions) override
    {
        // Action() finds the window's entry by name, which is how a wrong spelling comes to light.
        // The lambda copies entry because the loop variable is gone by the time the action fires,
        // and passing this as context ends the connection along with the module.
        for (const QString& entry : entries_)
            connect(&actions.Action(entry.toLatin1().constData()), &QAction::triggered, this,
                    [this, entry] { ran << entry; });
    }
    QStringList ran;

private:
    int code_;
    QStringList entries_;
};

// Collects the entries that the menu table assigns to one section, in table order. The tests below
// rely on that order when they replace the first entry or drop the last.
QStringList EntriesOf(int section)
{
    QStringList entries;
    for (const SectionMenuEntry& entry : SectionMenuEntries())
        if (entry.section == section)
            entries << QLatin1String(entry.entry);
    return entries;
}

class SectionModuleTest : public MainWindowFixture {};

} // namespace

TEST_F(SectionModuleTest, AModuleRunsItsEntriesThroughItsOwnHandlers)
{
    // The test keeps its own shared pointer beside the registered one, so it can read what ran
    // after the window has used the module.
    auto memo = std::make_shared<NamedEntriesSection>(14, EntriesOf(14));
    RegisterSectionModule(memo);
    Load(QStringLiteral("0"));
    EXPECT_TRUE(window->StartupFaults().isEmpty());
    for (const QString& entry : EntriesOf(14))
        Control(entry)->trigger();
    // Comparing the whole list shows that each entry reached the module exactly once and in the
    // order triggered.
    EXPECT_EQ(memo->ran, EntriesOf(14));
}

TEST_F(SectionModuleTest, AMisspeltOrForgottenEntryStopsTheStart)
{
    struct Case {
        QStringList entries;
        QString fault;
    };
    // Replacing the first name also leaves the real first entry unconnected, so more than one
    // fault may be listed. That is why the check below asks whether the list contains the expected
    // one.
    QStringList misspelt = EntriesOf(14);
    misspelt.replace(0, QStringLiteral("mnuMemoAd"));
    QStringList forgotten = EntriesOf(14);
    // The last table entry of section 14 is mnuMemoImportPalm, the one the expected fault names.
    forgotten.removeLast();
    const Case cases[] = {
        {misspelt, QStringLiteral("section 14: mnuMemoAd does not exist")},
        {forgotten, QStringLiteral("section 14: mnuMemoImportPalm is left unconnected")},
    };
    for (const Case& c : cases) {
        // Both cases register a module for section 14, so the one from the case before is removed
        // first.
        ClearSectionModules();
        RegisterSectionModule(std::make_shared<NamedEntriesSection>(14, c.entries));
        // The window is built here without the fixture's Load, so the faults can be read before
        // MDIForm_Load runs; the load must then return false.
        window = std::make_unique<frmMDI>(QStringLiteral("0"),
                                          folder.file(QStringLiteral("instance.lock")));
        EXPECT_TRUE(window->StartupFaults().contains(c.fault)) << c.fault.toStdString();
        EXPECT_FALSE(window->MDIForm_Load());
        window.reset();
    }
}

TEST_F(SectionModuleTest, AnUnknownOperationSlotStopsTheStart)
{
    MainWindowSlots().Operations[QStringLiteral("frmOptoins")] = [](const QVariant&) {};
    window = std::make_unique<frmMDI>(QStringLiteral("17"),
                                      folder.file(QStringLiteral("instance.lock")));
    EXPECT_TRUE(
        window->StartupFaults().contains(QStringLiteral("no operation frmOptoins to fill")));
    EXPECT_FALSE(window->MDIForm_Load());
    // The same window reports no fault once the unknown name is gone, so operation names are
    // checked when StartupFaults is called and not fixed at construction.
    MainWindowSlots().Operations.erase(QStringLiteral("frmOptoins"));
    EXPECT_TRUE(window->StartupFaults().isEmpty());
}

namespace {

// Adds entries to one section's menus from outside it, as the imports do.
class NamedEntriesAddOn : public SectionAddOn {
public:
    NamedEntriesAddOn(int section, QStringList entries)
        : section_(section), entries_(std::move(entries))
    {
    }
    void ConnectActions(SectionActions& actions) override
    {
        // Without this check the add-on would look up its names among the actions of a section it
        // does not belong to.
        if (actions.Section() != section_)
            return;
        for (const QString& entry : entries_)
            connect(&actions.Action(entry.toLatin1().constData()), &QAction::triggered, this,
                    [this, entry] { ran << entry; });
    }
    QStringList ran;

private:
    int section_;
    QStringList entries_;
};

} // namespace

TEST_F(SectionModuleTest, AnAddOnsEntriesCountAsItsSectionsAndRunOnce)
{
    // The module leaves the import entry out, which on its own would be the "left unconnected"
    // fault. The empty fault list below shows that the add-on's connection counts for the section.
    QStringList own = EntriesOf(14);
    own.removeAll(QStringLiteral("mnuMemoImportPalm"));
    auto memo = std::make_shared<NamedEntriesSection>(14, own);
    RegisterSectionModule(memo);
    // The same add-on registered twice (the program's list run again) connects once.
    RegisterSectionAddOn(
        std::make_shared<NamedEntriesAddOn>(14, QStringList{QStringLiteral("mnuMemoImportPalm")}));
    auto imports =
        std::make_shared<NamedEntriesAddOn>(14, QStringList{QStringLiteral("mnuMemoImportPalm")});
    // The later registration takes the earlier one's place: one add-on remains, and it is this
    // instance that records the trigger.
    RegisterSectionAddOn(imports);
    ASSERT_EQ(SectionAddOns().size(), 1u);
    Load(QStringLiteral("0"));
    EXPECT_EQ(window->StartupFaults(), QStringList());
    Control(QStringLiteral("mnuMemoImportPalm"))->trigger();
    EXPECT_EQ(imports->ran, QStringList{QStringLiteral("mnuMemoImportPalm")});
    // The module never connected the import entry, so the trigger must not reach it.
    EXPECT_EQ(memo->ran, QStringList());
}

TEST_F(SectionModuleTest, AnAddOnsMisspeltEntryOrAbsentSectionStopsOrSkips)
{
    // A name the window lacks stops the start, as a section's own would.
    RegisterSectionModule(std::make_shared<NamedEntriesSection>(14, EntriesOf(14)));
    RegisterSectionAddOn(
        std::make_shared<NamedEntriesAddOn>(14, QStringList{QStringLiteral("mnuMemoImportPlam")}));
    window =
        std::make_unique<frmMDI>(QStringLiteral("0"), folder.file(QStringLiteral("instance.lock")));
    EXPECT_TRUE(window->StartupFaults().contains(
        QStringLiteral("section 14: mnuMemoImportPlam does not exist")));
    // The window goes before the modules it was built with are cleared and registered anew.
    window.reset();

    // An add-on for a section the program lacks connects nothing and stops nothing.
    ClearSectionModules();
    RegisterSectionModule(std::make_shared<NamedEntriesSection>(14, EntriesOf(14)));
    auto tasks =
        std::make_shared<NamedEntriesAddOn>(15, QStringList{QStringLiteral("mnuTodoImportPalm")});
    RegisterSectionAddOn(tasks);
    Load(QStringLiteral("0"));
    EXPECT_EQ(window->StartupFaults(), QStringList());
    // The menu entry exists although no module for section 15 is registered. Triggering it does
    // nothing, because the add-on was never connected.
    Control(QStringLiteral("mnuTodoImportPalm"))->trigger();
    EXPECT_EQ(tasks->ran, QStringList());
}
