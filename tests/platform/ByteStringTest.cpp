#include "platform/ByteString.h"

#include "platform/StoredText.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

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

// What a pasted name reads back as after it was stored, and which of its characters are lost.
TEST(ByteString, CharactersWithoutAStoredForm)
{
    struct Case {
        QString text;
        QString stored;
        QStringList lost;
    } cases[] = {
        {QStringLiteral("Dvořák"), QStringLiteral("Dvo?ák"), {QStringLiteral("ř")}},
        {QStringLiteral("Łódź Café SA"),
         QStringLiteral("?ód? Café SA"),
         {QStringLiteral("Ł"), QStringLiteral("ź")}},
        // Kept: the Windows-1252 letters above Latin-1, and a question mark typed as such.
        {QStringLiteral("Œuvre € – Š?"), QStringLiteral("Œuvre € – Š?"), {}},
        // Each lost character is named once, in the order it first occurs.
        {QStringLiteral("ΨaΨbω"),
         QStringLiteral("?a?b?"),
         {QStringLiteral("Ψ"), QStringLiteral("ω")}},
        // A character beyond the Basic Multilingual Plane is one character of two code units.
        {QStringLiteral("a\U0001D11Eb"), QStringLiteral("a??b"), {QStringLiteral("\U0001D11E")}},
        {QString(), QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StoredText(c.text), c.stored) << c.text.toStdString();
        EXPECT_EQ(BytesToText(TextToBytes(c.text)), c.stored) << c.text.toStdString();
        EXPECT_EQ(UnstorableCharacters(c.text), c.lost) << c.text.toStdString();
    }
}

// Long texts are converted a block at a time: a byte of 0x80-0x9F anywhere in a block, at its
// edges and in a short last block, still reads as its character, and the Latin-1 bytes around it
// as themselves.
TEST(ByteString, BytesOfTheWindowsRangeInLongTexts)
{
    struct Case {
        std::size_t length;
        std::vector<std::pair<std::size_t, unsigned char>> placed;
        std::vector<std::pair<std::size_t, char16_t>> expected;
    } cases[] = {
        {200, {}, {{0, u'x'}, {199, u'x'}}},
        {200,
         {{0, 0x80}, {63, 0x9F}, {64, 0x99}},
         {{0, 0x20AC}, {63, 0x0178}, {64, 0x2122}, {65, u'x'}}},
        {130,
         {{128, 0x8D}, {129, 0xE9}, {127, 0x7F}},
         {{128, 0x008D}, {129, 0x00E9}, {127, 0x007F}}},
        {70, {{69, 0x96}, {5, 0xA0}, {6, 0xFF}}, {{69, 0x2013}, {5, 0x00A0}, {6, 0x00FF}}},
        {1, {{0, 0x85}}, {{0, 0x2026}}},
    };
    for (const Case& c : cases) {
        ByteString bytes(c.length, 'x');
        for (const auto& [at, byte] : c.placed)
            bytes[at] = static_cast<char>(byte);
        const QString text = BytesToText(bytes);
        ASSERT_EQ(text.size(), static_cast<qsizetype>(c.length));
        for (const auto& [at, ch] : c.expected)
            EXPECT_EQ(text[static_cast<qsizetype>(at)].unicode(), ch) << c.length << " at " << at;
        EXPECT_EQ(TextToBytes(text), bytes) << c.length;
    }
    EXPECT_FALSE(BytesToText(std::string_view()).isNull());
    EXPECT_TRUE(BytesToText(std::string_view()).isEmpty());
}
