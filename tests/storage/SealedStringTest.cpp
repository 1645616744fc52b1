/*
 * Checks the sealed string format against a second reading of it made with OpenSSL alone. A sealed
 * value is a 16-byte salt followed by AES-256-CBC blocks; the salt is also the IV, and PBKDF2
 * turns password and salt into the key. The helpers work both ways: they open what
 * EncryptStringAes made so that the plain block can be compared byte by byte, and they seal
 * crafted blocks for DecryptStringAes to judge.
 */
#include "storage/SealedString.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <random>

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

struct SealedCipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// Round count, hash and key length must equal those used by the code under test, or OpenBlock
// yields noise and the layout comparison fails.
std::string Pbkdf2(const std::string& password, const std::string& salt)
{
    std::string key(32, '\0');
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()),
                                static_cast<int>(salt.size()), 2048, EVP_sha1(), 32,
                                reinterpret_cast<unsigned char*>(key.data())),
              1);
    return key;
}

// AES-256-CBC without padding straight through OpenSSL, apart from the code under test.
std::string Aes(const std::string& key, const std::string& iv, const std::string& in, bool encrypt)
{
    std::unique_ptr<EVP_CIPHER_CTX, SealedCipherContextFree> c(EVP_CIPHER_CTX_new());
    std::string out(in.size(), '\0');
    int n = 0;
    EXPECT_EQ(EVP_CipherInit_ex2(
                  c.get(), EVP_aes_256_cbc(), reinterpret_cast<const unsigned char*>(key.data()),
                  reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0, nullptr),
              1);
    // Set after the init and before the update: with padding on, decryption would hold back the
    // last block and leave zeros in its place. With it off, the update alone yields the whole
    // output, provided the input is a multiple of 16 bytes.
    EVP_CIPHER_CTX_set_padding(c.get(), 0);
    EXPECT_EQ(EVP_CipherUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                               reinterpret_cast<const unsigned char*>(in.data()),
                               static_cast<int>(in.size())),
              1);
    return out;
}

// The plain block of a sealed value, opened apart from the code under test.
std::string OpenBlock(const std::string& sealed, const std::string& password)
{
    const std::string salt = sealed.substr(0, 16);
    return Aes(Pbkdf2(password, salt), salt, sealed.substr(16), false);
}

// A sealed value whose plain block is exactly `block`.
std::string SealBlock(const std::string& block, const std::string& password)
{
    const std::string salt = Hex("00112233445566778899AABBCCDDEEFF");
    return salt + Aes(Pbkdf2(password, salt), salt, block, true);
}

// The second byte is zero, so code treating the password as a C string would use just one of its
// 32 bytes.
const std::string kPassword = Hex("8F 00 41 FF 03 9D 10 20 30 40 50 60 70 80 90 A0 B0 C0 D0 E0 "
                                  "F0 01 02 03 04 05 06 07 08 09 0A 0B");

} // namespace

TEST(SealedString, DeriveKeyPbkdf2MatchesRfc6070)
{
    EXPECT_EQ(
        ToHex(std::string(
            reinterpret_cast<const char*>(DeriveKeyPbkdf2("password", 20, "salt", 2).data()), 20)),
        ToHex(Hex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957")));
    EXPECT_TRUE(DeriveKeyPbkdf2("password", 20, "salt", 0).empty());
}

TEST(SealedString, LayoutLengthsAndFill)
{
    // The plain block is text, marker 0x03, checksum, then 1 to 16 fill bytes that each hold the
    // fill count. With 13 characters, 13 + 2 + 1 = 16, plus the salt 32. With 14, 14 + 2 already
    // fills a block, so 16 more are added: 32 plus the salt is 48.
    struct {
        std::size_t length;
        std::size_t fill;
        std::size_t sealed;
    } const cases[] = {
        {0, 14, 32}, {13, 1, 32}, {14, 16, 48}, {15, 15, 48}, {30, 16, 64}, {100, 10, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, '\0');
        for (std::size_t i = 0; i < c.length; ++i)
            text[i] = static_cast<char>(i * 29 + 200);
        const std::string sealed = EncryptStringAes(text, kPassword);
        ASSERT_EQ(sealed.size(), c.sealed);
        const std::string block = OpenBlock(sealed, kPassword);
        unsigned sum = 0;
        for (char ch : text)
            sum += static_cast<unsigned char>(ch);
        EXPECT_EQ(block, text + '\x03' + static_cast<char>(sum & 0xFF) +
                             std::string(c.fill, static_cast<char>(c.fill)));
        EXPECT_EQ(DecryptStringAes(sealed, kPassword), text);
    }
}

TEST(SealedString, FreshSaltEachTimeAndBothOpen)
{
    // The text holds a zero byte and the marker value 0x03, and neither may end it: its end
    // follows from the fill count. The explicit 13 keeps the literal from stopping at its zero
    // byte.
    const std::string text = std::string("key\0material\x03", 13) + std::string(300, '\xEE');
    const std::string a = EncryptStringAes(text, kPassword);
    const std::string b = EncryptStringAes(text, kPassword);
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
    EXPECT_NE(a, b);
    EXPECT_EQ(DecryptStringAes(a, kPassword), text);
    EXPECT_EQ(DecryptStringAes(b, kPassword), text);
    // The sealed empty text opens to the empty text, like every failure.
    EXPECT_EQ(DecryptStringAes(EncryptStringAes("", kPassword), kPassword), "");
}

TEST(SealedString, RefusedValuesGiveTheEmptyString)
{
    const std::string sealed = EncryptStringAes("the database key", kPassword);
    ASSERT_EQ(sealed.size(), 48u);
    std::string offByOne = kPassword;
    offByOne[31] ^= 1;
    const std::string payload = "abc";
    // For abc the checksum is 0x61 + 0x62 + 0x63 = 0x126, kept as 0x26, and 3 + 2 + 11 fill bytes
    // make 16. A fill of 15 leaves one byte where marker and checksum need two. The value cut to
    // one block ends in the letter y, 121, which is no possible fill.
    struct {
        const char* what;
        std::string sealed;
        std::string password;
    } const cases[] = {
        {"one password byte differs", sealed, offByOne},
        {"empty password", sealed, ""},
        {"empty value", "", kPassword},
        {"salt only", sealed.substr(0, 16), kPassword},
        {"fewer than 16 bytes", sealed.substr(0, 15), kPassword},
        {"not whole blocks", sealed.substr(0, 47), kPassword},
        {"a byte too many", sealed + "x", kPassword},
        {"cut to one block", sealed.substr(0, 32), kPassword},
        {"fill above 16", SealBlock(Hex("61 62 63 03 26") + std::string(11, '\x11'), kPassword),
         kPassword},
        {"fill leaves no room", SealBlock(std::string(16, '\x0F'), kPassword), kPassword},
        {"wrong marker", SealBlock(Hex("61 62 63 04 26") + std::string(11, '\x0B'), kPassword),
         kPassword},
        {"wrong checksum", SealBlock(Hex("61 62 63 03 27") + std::string(11, '\x0B'), kPassword),
         kPassword},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecryptStringAes(c.sealed, c.password), "") << c.what;
    // The same crafted block with everything right opens.
    EXPECT_EQ(DecryptStringAes(
                  SealBlock(Hex("61 62 63 03 26") + std::string(11, '\x0B'), kPassword), kPassword),
              payload);
}

TEST(SealedString, RandomInputNeverReadsOutside)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 150; ++round) {
        std::string value(rng() % 80, '\0');
        for (char& c : value)
            c = static_cast<char>(rng());
        // Odd rounds get 32, 48 or 64 bytes, so decryption and the fill check run on noise instead
        // of stopping at the length.
        if (round % 2)
            value.resize(16 + 16 * (1 + rng() % 3), '\x10');
        EXPECT_LT(DecryptStringAes(value, kPassword).size(), value.size() + 1);
    }
}
