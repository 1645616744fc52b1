/*
 * Counts the calls of a registered wipe hook: one CloseDatabase must run it exactly once.
 */
#include "storage/CloseDatabase.h"
#include "storage/SectionHooks.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(CloseDatabaseWipe, ClosingWipesTheSectionCaches)
{
    int wiped = 0;
    RegisterSectionCacheWipe("test", [&] { ++wiped; });
    CloseDatabase();
    EXPECT_EQ(wiped, 1);
    RegisterSectionCacheWipe("test", nullptr);
}
