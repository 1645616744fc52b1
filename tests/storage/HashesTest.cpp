/*
 * Pins the exact output of the passphrase hashes and the byte sum. Text is first turned into
 * Windows-1252 bytes, then digested repeatedly: SHA-256 over the whole previous digest, SHA-1 over
 * its first 19 bytes only. The results are compared both with fixed hex values and with the same
 * chains rebuilt here directly on OpenSSL, so a change in encoding, repeat count or cut shows up.
 */
#include "storage/Hashes.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// One plain digest of the input. The buffer has room for the longest digest OpenSSL makes, and
// length cuts the result to the real size. EXPECT is used because ASSERT cannot return from a
// function that yields a value.
std::string Digest(const EVP_MD* method, const std::string& input)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(input.data(), input.size(), out, &length, method, nullptr), 1);
    return std::string(reinterpret_cast<char*>(out), length);
}

// The repeats written out independently of the code under test.
std::string Reference256(const std::string& bytes)
{
    std::string digest = Digest(EVP_sha256(), bytes);
    // With the digest above this makes 80 rounds in all.
    for (int i = 0; i < 79; ++i)
        digest = Digest(EVP_sha256(), digest);
    return digest;
}

std::string Reference160(const std::string& bytes)
{
    std::string digest = Digest(EVP_sha1(), bytes);
    // 47 rounds in all. The cut to 19 bytes applies to the input of each further round, so the
    // returned digest still has its full 20 bytes.
    for (int i = 0; i < 46; ++i)
        digest = Digest(EVP_sha1(), digest.substr(0, 19));
    return digest;
}

} // namespace

TEST(Hashes, EmptyTextHashes256ToEmpty)
{
    // Empty input skips the digest rounds and gives an empty result, for null text, empty text and
    // empty bytes alike.
    EXPECT_EQ(HashString256(QString()), "");
    EXPECT_EQ(HashString256(QStringLiteral("")), "");
    EXPECT_EQ(HashString256(std::string_view()), "");
}

// Fixed values pin what stored verifiers, sealed user payloads and PINs depend on.
TEST(Hashes, RepeatedDigestsMatchStoredForm)
{
    struct Case {
        QString text;
        const char* hash256;
        const char* hash160;
    } cases[] = {
        {QStringLiteral("Secret Passphrase"),
         "4b56835907957ef48af6ccf0b7b182ee9e41df33b81460d4bf15c0aec9b49835",
         "a2cdfdf48d15adb3ae57838ab84a28434f57ddfe"},
        {QString::fromUtf16(u"caf\u00e9 \u20ac"),
         "402b9eeaad4f1968c8d74e2d20601ff066bca44c964dfec843aec0919bdd70b5",
         "4267c59219cbb06634f694b57da027a4b27d2dc3"},
    };
    for (const Case& c : cases) {
        // The second text becomes the six bytes 63 61 66 E9 20 80; in UTF-8 it would be nine and
        // hash differently.
        const ByteString bytes = TextToBytes(c.text);
        EXPECT_EQ(ToHex(HashString256(c.text)), ToHex(Hex(c.hash256)));
        EXPECT_EQ(ToHex(HashString160(c.text)), ToHex(Hex(c.hash160)));
        EXPECT_EQ(HashString256(c.text), Reference256(bytes));
        EXPECT_EQ(HashString160(c.text), Reference160(bytes));
    }
    // The verifier hashes a digest: a byte string with every byte value.
    const ByteString digest = HashString256(QStringLiteral("Secret Passphrase"));
    EXPECT_EQ(ToHex(HashString160(digest)), ToHex(Hex("8cd055d09e26631018ac1e6b9613c7ad7e1740e3")));
    // Taking the digest through text and back must not lose or change a byte.
    EXPECT_EQ(HashString160(BytesToText(digest)), HashString160(digest));
}

TEST(Hashes, StableAndOnlyNineteenBytesRehashed)
{
    const QString text = QStringLiteral("x");
    EXPECT_EQ(HashString160(text), HashString160(text));
    EXPECT_EQ(HashString160(text).size(), 20u);
    EXPECT_EQ(HashString256(text).size(), 32u);

    // Re-hashing all 20 bytes would give another value.
    std::string all20 = Digest(EVP_sha1(), "x");
    // The same 47 rounds as Reference160 but without the cut, so the inequality below can only
    // come from the dropped 20th byte.
    for (int i = 0; i < 46; ++i)
        all20 = Digest(EVP_sha1(), all20);
    EXPECT_NE(HashString160(text), all20);
}

TEST(Hashes, TextHashesAsItsWindows1252Bytes)
{
    // A character without a Windows-1252 form counts as '?'.
    const QString foreign = QString::fromUtf16(u"pass\u4E2Dword");
    EXPECT_EQ(HashString256(foreign), HashString256(QStringLiteral("pass?word")));
    EXPECT_EQ(HashString160(foreign), HashString160(QStringLiteral("pass?word")));
    // The euro sign is byte 0x80 of the page.
    EXPECT_EQ(HashString256(QString(QChar(0x20AC))), HashString256(std::string_view("\x80")));

    // All 256 values, zero included, must survive the trip through text, even those to which
    // Windows-1252 assigns no character.
    ByteString all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(HashString256(BytesToText(all)), HashString256(all));
    EXPECT_EQ(HashString160(BytesToText(all)), HashString160(all));
}

TEST(Hashes, ByteSumMod256)
{
    // The sum wraps at 256: FF + 01 gives 0, FF + FF = 510 gives FE, and 300 times 255 = 76500
    // gives 212.
    struct Case {
        std::string bytes;
        unsigned char sum;
    } cases[] = {{"", 0},
                 {"\x01", 1},
                 {"\xFF\x01", 0},
                 {"\xFF\xFF", 0xFE},
                 {std::string(300, '\xFF'), static_cast<unsigned char>(300 * 255 % 256)},
                 {"abc", static_cast<unsigned char>((97 + 98 + 99) % 256)}};
    for (const Case& c : cases) {
        EXPECT_EQ(ByteSumMod256(c.bytes), c.sum) << ToHex(c.bytes);
        const std::vector<unsigned char> array(c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(ByteSumMod256(std::span<const unsigned char>(array)), c.sum);
    }
}
