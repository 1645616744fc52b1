/*
 * Exercises callbacks that stay installed after the call that set them: one budget names hook, and
 * cache wipes held by name. The lambdas capture locals by reference, so each test removes its own
 * with nullptr before it returns.
 */
#include "storage/SectionHooks.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(SectionHooks, DefaultBudgetNamesRunTheInstalledHook)
{
    InstallCreateDefaultBudgetNames(nullptr);
    EXPECT_EQ(RunCreateDefaultBudgetNames(7), -1);
    std::int32_t seen = 0;
    InstallCreateDefaultBudgetNames([&](std::int32_t userId) {
        seen = userId;
        return 3049;
    });
    EXPECT_EQ(RunCreateDefaultBudgetNames(123456), 3049);
    EXPECT_EQ(seen, 123456);
    InstallCreateDefaultBudgetNames(nullptr);
}

TEST(SectionHooks, EveryRegisteredCacheWipeRunsOnce)
{
    int first = 0, second = 0;
    RegisterSectionCacheWipe("test-a", [&] { ++first; });
    RegisterSectionCacheWipe("test-b", [&] { ++second; });
    RegisterSectionCacheWipe("test-b", [&] { second += 10; }); // replaces the one before
    WipeSectionCaches();
    EXPECT_EQ(first, 1);
    // Ten means the replacement ran alone; the old wipe alone would give 1, both together 11.
    EXPECT_EQ(second, 10);
    RegisterSectionCacheWipe("test-a", nullptr);
    RegisterSectionCacheWipe("test-b", nullptr);
    WipeSectionCaches();
    EXPECT_EQ(first, 1);
}
