#include "storage/PassphraseVerifier.h"

#include "platform/Cipher.h"
#include "storage/Hashes.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>
#include <set>

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::string Aes128Ecb(const std::string& key, const std::string& in)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> c(EVP_CIPHER_CTX_new());
    std::string out(in.size(), '\0');
    int n = 0;
    EXPECT_EQ(EVP_EncryptInit_ex2(c.get(), EVP_aes_128_ecb(),
                                  reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                  nullptr),
              1);
    EVP_CIPHER_CTX_set_padding(c.get(), 0);
    EXPECT_EQ(EVP_EncryptUpdate(c.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                                reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<int>(in.size())),
              1);
    return out;
}

std::string Rijndael192Decrypt(const std::string& key32, const std::string& block)
{
    std::string out(block.size(), '\0');
    EXPECT_TRUE(AES_Bytes(out.data(), block.data(), block.size(), key32.data(), 256, 192,
                          CipherDirection::Decrypt));
    return out;
}

const std::string kHash = HashString256(QStringLiteral("correct horse battery"));

} // namespace

// Each row: a 4-character key and the 16 key bytes it must widen to; the block is checked
// against AES-128 from OpenSSL with those bytes.
TEST(RijndaelEcbCipher, KeyWidening)
{
    struct {
        QString key;
        const char* bytes;
    } const texts[] = {
        {QStringLiteral("Ab1 "), "41 00 00 00 62 00 00 00 31 00 00 00 20 00 00 00"},
        // The euro sign U+20AC: low byte AC, high byte 20.
        {QStringLiteral("\u20AC\u00FFz\u0001"), "AC 00 20 00 FF 00 00 00 7A 00 00 00 01 00 00 00"},
        // U+0152: low byte 52, high byte 01. U+2080: low byte 80, which stands for U+20AC.
        {QStringLiteral("\u0152\u2080\u0081q"), "52 00 01 00 AC 20 20 00 81 00 00 00 71 00 00 00"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.key.toStdString());
        const std::string expected = Aes128Ecb(Hex(t.bytes), "abc\x03" + std::string(12, '\x10'));
        EXPECT_EQ(ToHex(RijndaelEcbCipher("abc", t.key, 128, 128)), ToHex(expected));
    }
    // A byte string key: each byte counts as the character it stands for (80 is the euro sign).
    EXPECT_EQ(RijndaelEcbCipher("abc", Hex("80 81 41 FF"), 128, 128),
              Aes128Ecb(Hex("AC 00 20 00 81 00 00 00 41 00 00 00 FF 00 00 00"),
                        "abc\x03" + std::string(12, '\x10')));
}

TEST(RijndaelEcbCipher, KeyLengthBlockAndFill)
{
    const std::string key8 = "12345678";
    // Only the first 8 characters count at 256 bits; a shorter key counts as padded with NULs.
    EXPECT_EQ(RijndaelEcbCipher("text", key8 + "9", 192, 256),
              RijndaelEcbCipher("text", key8 + "X", 192, 256));
    EXPECT_EQ(RijndaelEcbCipher("text", std::string_view("ab"), 192, 256),
              RijndaelEcbCipher("text", std::string("ab\0\0\0\0\0\0", 8), 192, 256));
    EXPECT_NE(RijndaelEcbCipher("text", std::string_view("ab"), 192, 256),
              RijndaelEcbCipher("text", std::string_view("ac"), 192, 256));

    struct {
        std::size_t length;
        std::size_t cipherLength;
    } const fills[] = {{0, 24}, {20, 24}, {23, 24}, {24, 48}, {47, 48}};
    std::string wideKey;
    for (char ch : key8)
        wideKey += std::string(1, ch) + std::string(3, '\0');
    for (const auto& f : fills) {
        const std::string text(f.length, 't');
        const std::string cipher = RijndaelEcbCipher(text, key8, 192, 256);
        ASSERT_EQ(cipher.size(), f.cipherLength) << f.length;
        const std::size_t fill = f.cipherLength - f.length - 1;
        EXPECT_EQ(Rijndael192Decrypt(wideKey, cipher), text + '\x03' + std::string(fill, '\x18'))
            << f.length;
    }

    EXPECT_EQ(RijndaelEcbCipher("text", std::string_view(), 192, 256), "");
    EXPECT_EQ(RijndaelEcbCipher("text", QString(), 192, 256), "");
    EXPECT_EQ(RijndaelEcbCipher("text", key8, 160, 256), "");
    EXPECT_EQ(RijndaelEcbCipher("text", key8, 192, 64), "");
}

TEST(PassphraseVerifier, BlockIsStableAndTailRandom)
{
    const std::string digest = HashString160(std::string_view(HashString256(kHash)));
    const std::string block = RijndaelEcbCipher(digest, kHash, 192, 256);
    ASSERT_EQ(block.size(), 24u);
    // The hash's first 8 bytes widened: each becomes its character's low and high byte, each
    // of those again as a character, low byte first.
    std::string wideKey;
    for (int i = 0; i < 8; ++i) {
        const char16_t ch = ByteToChar(static_cast<unsigned char>(kHash[static_cast<size_t>(i)]));
        for (const char16_t part : {ByteToChar(ch & 0xFF), ByteToChar(ch >> 8)}) {
            wideKey += static_cast<char>(part & 0xFF);
            wideKey += static_cast<char>(part >> 8);
        }
    }
    EXPECT_EQ(Rijndael192Decrypt(wideKey, block), digest + Hex("03 18 18 18"));

    std::set<std::size_t> tails;
    for (int i = 0; i < 200; ++i) {
        const std::string verifier = MakePassphraseVerifier(kHash);
        ASSERT_GE(verifier.size(), 24u);
        ASSERT_LE(verifier.size(), 29u);
        EXPECT_EQ(verifier.substr(0, 24), block);
        tails.insert(verifier.size() - 24);
    }
    EXPECT_EQ(tails.size(), 6u); // every tail length from 0 to 5 came
}

TEST(PassphraseVerifier, Matching)
{
    const std::string verifier = MakePassphraseVerifier(kHash);
    const std::string other = HashString256(QStringLiteral("correct horse battery!"));
    EXPECT_TRUE(VerifierMatches(kHash, verifier));
    EXPECT_TRUE(VerifierMatches(kHash, verifier.substr(0, 24)));
    EXPECT_TRUE(VerifierMatches(kHash, verifier.substr(0, 24) + "any tail"));
    EXPECT_FALSE(VerifierMatches(other, verifier));
    EXPECT_FALSE(VerifierMatches(kHash, verifier.substr(0, 23)));
    EXPECT_FALSE(VerifierMatches(kHash, ""));
    EXPECT_FALSE(VerifierMatches("", verifier));
    std::string damaged = verifier;
    damaged[23] ^= 0x20;
    EXPECT_FALSE(VerifierMatches(kHash, damaged));
    // Hashes agreeing in their first 8 bytes share the cipher key, not the verifier: the
    // enciphered digest comes from the whole hash.
    std::string sameStart = kHash;
    sameStart[31] ^= 1;
    EXPECT_EQ(RijndaelEcbCipher("x", sameStart, 192, 256), RijndaelEcbCipher("x", kHash, 192, 256));
    EXPECT_FALSE(VerifierMatches(sameStart, verifier));
}

// Stored user rows hold verifiers: a change of any step (hash counts, key widening, block,
// fill) must show here.
TEST(PassphraseVerifier, FixedAnswer)
{
    std::string hash;
    for (int i = 0; i < 32; ++i)
        hash += static_cast<char>(i * 7 + 1);
    EXPECT_EQ(ToHex(MakePassphraseVerifier(hash).substr(0, 24)),
              "0F F3 9F C3 C0 31 D6 A8 11 18 94 7F A9 C9 3D 11 C8 A2 16 7D D4 35 12 A5");
}
