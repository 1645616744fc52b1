/*
 * Checks AES_Bytes, which encrypts and decrypts whole blocks with key and block sizes of 128, 192
 * or 256 bits, against fixed answers, OpenSSL and its own inverse. Fixed inputs are kept as hex,
 * turned into bytes for the call, and the results compared as hex so that a mismatch prints
 * readably. The output is as long as the input and may be the same buffer. There is no padding, so
 * the length has to be a multiple of the block size; other lengths are refused through the return
 * value.
 */
#include "platform/Rijndael.h"

#include "platform/Cipher.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// One known answer, its sizes in bits and its data in hex. A null key or plain means the value is
// cut from the shared constants below to the size the row gives.
struct Vector {
    int keyBits;
    int blockBits;
    const char* key;
    const char* plain;
    const char* cipher;
};

// 64 hex digits, 256 bits: enough for the longest key, with shorter keys taken from the front.
constexpr const char* kGladmanKey =
    "2b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfe";
constexpr const char* kGladmanPlain =
    "3243f6a8885a308d313198a2e03707344a4093822299f31d0082efa98ec4e6c8";

// A hex digit holds 4 bits, so 192 bits take the first 48 digits. The string must hold at least
// that many, since this constructor copies the given count without looking for the terminator.
std::string Prefix(const char* hex, int bits)
{
    return std::string(hex, static_cast<std::size_t>(bits / 4));
}

} // namespace

// FIPS 197 appendix C for the AES sizes, and the published Rijndael vectors (key and plaintext
// cut from one 256-bit value) for the larger blocks.
TEST(Rijndael, KnownAnswers)
{
    const Vector vectors[] = {
        {128, 128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {192, 128, "000102030405060708090a0b0c0d0e0f1011121314151617",
         "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {256, 128, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        {128, 192, nullptr, nullptr, "b24d275489e82bb8f7375e0d5fcdb1f481757c538b65148a"},
        {192, 192, nullptr, nullptr, "725ae43b5f3161de806a7c93e0bca93c967ec1ae1b71e1cf"},
        {256, 192, nullptr, nullptr, "0ebacf199e3315c2e34b24fcc7c46ef4388aa475d66c194c"},
        {128, 256, nullptr, nullptr,
         "7d15479076b69a46ffb3b3beae97ad8313f622f67fedb487de9f06b9ed9c8f19"},
        {192, 256, nullptr, nullptr,
         "5d7101727bb25781bf6715b0e6955282b9610e23a43c2eb062699f0ebf5887b2"},
        {256, 256, nullptr, nullptr,
         "a49406115dfb30a40418aafa4869b7c6a886ff31602a7dd19c889dc64f7e4e7a"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(testing::Message() << "key " << v.keyBits << " block " << v.blockBits);
        const std::string key = Hex(v.key ? v.key : Prefix(kGladmanKey, v.keyBits));
        const std::string plain = Hex(v.plain ? v.plain : Prefix(kGladmanPlain, v.blockBits));
        const std::string expected = Hex(v.cipher);

        std::string out(plain.size(), '\0');
        ASSERT_TRUE(AES_Bytes(out.data(), plain.data(), plain.size(), key.data(), v.keyBits,
                              v.blockBits, CipherDirection::Encrypt));
        EXPECT_EQ(ToHex(out), ToHex(expected));
        // Decrypts over its own input, so this also covers the in-place case for each pair of
        // sizes.
        ASSERT_TRUE(AES_Bytes(out.data(), out.data(), out.size(), key.data(), v.keyBits,
                              v.blockBits, CipherDirection::Decrypt));
        EXPECT_EQ(ToHex(out), ToHex(plain));
    }
}

TEST(Rijndael, EcbWorksBlockByBlockAndInPlace)
{
    const std::string key = Hex(kGladmanKey);
    // Two equal 24-byte blocks. With no chaining between blocks both must encrypt to the same
    // bytes, the answer of the 256-bit key and 192-bit block row above.
    std::string twice = Hex(Prefix(kGladmanPlain, 192)) + Hex(Prefix(kGladmanPlain, 192));
    ASSERT_TRUE(AES_Bytes(twice.data(), twice.data(), twice.size(), key.data(), 256, 192,
                          CipherDirection::Encrypt));
    const std::string block = Hex("0ebacf199e3315c2e34b24fcc7c46ef4388aa475d66c194c");
    EXPECT_EQ(ToHex(twice), ToHex(block + block));
}

TEST(Rijndael, RefusesBadSizesWithoutWriting)
{
    const std::string key(32, 'k');
    const std::string in(48, 'p');
    // 47 is not a multiple of 24, nor 20 of 16; block sizes of 160 and 0 and a key of 224 bits are
    // not accepted, although 24 bytes would suit the 192-bit block used with that key.
    struct Case {
        std::size_t length;
        int keyBits;
        int blockBits;
    } cases[] = {{47, 256, 192}, {24, 256, 160}, {24, 224, 192}, {16, 256, 0}, {20, 256, 128}};
    for (const Case& c : cases) {
        // Filled with a marker, so that even a partial write before the refusal would show.
        std::string out(48, 'x');
        EXPECT_FALSE(AES_Bytes(out.data(), in.data(), c.length, key.data(), c.keyBits, c.blockBits,
                               CipherDirection::Encrypt))
            << c.length << " " << c.keyBits << " " << c.blockBits;
        EXPECT_EQ(out, std::string(48, 'x'));
    }
    // Zero bytes are zero whole blocks: with valid sizes the call succeeds and has nothing to
    // write.
    std::string out;
    EXPECT_TRUE(
        AES_Bytes(out.data(), in.data(), 0, key.data(), 256, 192, CipherDirection::Encrypt));
}

// The 128-bit block must be AES exactly: compare with the library's AES-256-ECB.
TEST(Rijndael, SmallBlockEqualsLibraryAes)
{
    // A fixed seed repeats the same keys and texts on each run, so a failing round can be
    // reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 20; ++round) {
        std::string key(32, '\0');
        // The remainder is 0 to 7, giving 1 to 8 blocks, 16 to 128 bytes.
        std::string plain(16 * (1 + random() % 8), '\0');
        for (char& c : key)
            c = static_cast<char>(random());
        for (char& c : plain)
            c = static_cast<char>(random());

        std::string ours(plain.size(), '\0');
        ASSERT_TRUE(AES_Bytes(ours.data(), plain.data(), plain.size(), key.data(), 256, 128,
                              CipherDirection::Encrypt));

        // One spare block, since an update call may in general write up to a block more than it
        // was given.
        std::string theirs(plain.size() + 16, '\0');
        int written = 0;
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        ASSERT_EQ(EVP_EncryptInit_ex2(context, EVP_aes_256_ecb(),
                                      reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                      nullptr),
                  1);
        // Has to follow the init call, which sets up the cipher. With padding off and whole blocks
        // as input, the update writes the complete result and no final call is needed; written
        // then gives the length to keep.
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(theirs.data()), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size()));
        EVP_CIPHER_CTX_free(context);
        theirs.resize(static_cast<std::size_t>(written));
        EXPECT_EQ(ToHex(ours), ToHex(theirs));

        std::string back(ours.size(), '\0');
        ASSERT_TRUE(AES_Bytes(back.data(), ours.data(), ours.size(), key.data(), 256, 128,
                              CipherDirection::Decrypt));
        EXPECT_EQ(back, plain);
    }
}

TEST(Rijndael, RoundTripsEverySize)
{
    std::mt19937 random(99);
    for (int keyBits : {128, 192, 256})
        for (int blockBits : {128, 192, 256}) {
            std::string key(static_cast<std::size_t>(keyBits / 8), '\0');
            // Three blocks of the current size, for example 72 bytes at 192 bits, so the step from
            // block to block is covered too.
            std::string plain(static_cast<std::size_t>(blockBits / 8) * 3, '\0');
            for (char& c : key)
                c = static_cast<char>(random());
            for (char& c : plain)
                c = static_cast<char>(random());
            std::string data = plain;
            ASSERT_TRUE(AES_Bytes(data.data(), data.data(), data.size(), key.data(), keyBits,
                                  blockBits, CipherDirection::Encrypt));
            // Without this a cipher that left the data alone would pass the round trip.
            EXPECT_NE(data, plain);
            ASSERT_TRUE(AES_Bytes(data.data(), data.data(), data.size(), key.data(), keyBits,
                                  blockBits, CipherDirection::Decrypt));
            EXPECT_EQ(data, plain) << keyBits << "/" << blockBits;
        }
}
