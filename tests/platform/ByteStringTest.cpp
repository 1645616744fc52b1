#include "platform/ByteString.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(ByteString, EveryByteSurvivesTextRoundTrip)
{
    ByteString all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString text = BytesToText(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(TextToBytes(text), all);
}

TEST(ByteString, Windows1252Characters)
{
    struct Case {
        char16_t ch;
        unsigned char byte;
    } cases[] = {{u'A', 0x41},   {0x20AC, 0x80}, {0x0081, 0x81}, {0x2122, 0x99},
                 {0x0178, 0x9F}, {0x00E9, 0xE9}, {0x00FF, 0xFF}, {0x4E2D, '?'}};
    for (const auto& c : cases)
        EXPECT_EQ(CharToByte(c.ch), c.byte) << int(c.ch);
}
