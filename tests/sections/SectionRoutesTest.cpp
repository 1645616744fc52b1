// Every section the program registers connects its menu entries by names the main window has,
// and leaves none of its entries unconnected.
#include "sections/ProgramSections.h"
#include "shell/services/MainWindowSlots.h"
#include "shell/window/SectionModule.h"
#include "shell/window/frmMDI.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
constexpr int ConfidentialSection = 16;
} // namespace

TEST(SectionRoutes, EverySectionOfTheProgramConnectsExistingEntries)
{
    ClearSectionModules();
    RegisterProgramSections();
    ASSERT_FALSE(SectionModules().empty());
    EXPECT_NE(FindSectionModule(ConfidentialSection), nullptr);
    kvtest::TempFolder folder;
    {
        frmMDI window(QStringLiteral("0"), folder.file(QStringLiteral("instance.lock")));
        EXPECT_EQ(window.StartupFaults(), QStringList());
        for (const auto& module : SectionModules()) {
            // The diary and the confidential records have no menu of the main window: their
            // commands are their own buttons and keys.
            if (module->Code() == 13 || module->Code() == ConfidentialSection)
                continue;
            int entries = 0;
            for (const SectionMenuEntry& entry : SectionMenuEntries())
                entries += entry.section == module->Code() ? 1 : 0;
            EXPECT_GT(entries, 0) << module->Code();
        }
    }
    ClearSectionModules();
    MainWindowSlots() = MainWindowSlotTable();
}
