/*
 * Reads a value expected to be missing, then writes a recent-file path and expects the same text
 * back.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(Registry, MissingValueReadsEmptyAndWrittenValueReadsBack)
{
    EXPECT_EQ(RegReadString(QStringLiteral("Startup\\NoSuchValue")), QString());
    RegWriteString(QStringLiteral("MostRecentFiles\\1"), QStringLiteral("/tmp/x.kvn"));
    EXPECT_EQ(RegReadString(QStringLiteral("MostRecentFiles\\1")), QStringLiteral("/tmp/x.kvn"));
}
