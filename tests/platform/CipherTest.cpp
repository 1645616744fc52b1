/*
 * Checks the SHA, PBKDF2, AES, Blowfish and random-byte calls against known answers, against their
 * own inverses and at their edges: overlapping buffers, refused lengths, empty input. Small
 * wrappers size an output string, call the raw pointer function and return the string, so tests
 * can compare whole values; the cipher wrappers also fail the running test when a call returns
 * false. Tests go to the raw functions where buffers overlap, where a refusal is expected or
 * inside threads. Known answers are written in hexadecimal and pass through Hex, and most
 * comparisons go back through ToHex so that a mismatch prints readably.
 */
#include "platform/Cipher.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// 56 characters, or 448 bits. SHA padding adds at least 9 bytes (one marker, eight of length), and
// 56 + 9 = 65 no longer fits one 64-byte block, so this input forces a second block made of
// padding.
const std::string kLong448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// Keeps the low byte of each number drawn, so a call moves the generator on by exactly count
// steps. With a fixed seed the data is the same in every run, but adding or reordering calls
// changes all data drawn after them.
std::string RandomCipherBytes(std::mt19937& random, std::size_t count)
{
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string Sha1(const std::string& in)
{
    std::string out(Sha1Length, '\0');
    SHA1_BytesHash(out.data(), in.data(), in.size());
    return out;
}

std::string Sha256(const std::string& in)
{
    std::string out(Sha256Length, '\0');
    SHA2_BytesHash(out.data(), in.data(), in.size());
    return out;
}

// The IV goes in as a bare pointer, so the callee cannot check its length: the caller must supply
// at least one Blowfish block, 8 bytes. EXPECT_TRUE does not stop the test, so after a refusal the
// output string still comes back and is compared by the caller. Nothing is padded here; the input
// must already be whole blocks.
std::string Blowfish(const std::string& in, const std::string& key, const std::string& iv,
                     CipherDirection direction)
{
    std::string out(in.size(), '\0');
    EXPECT_TRUE(BLF_BytesMode(out.data(), in.data(), in.size(), key.data(), key.size(), direction,
                              iv.data()));
    return out;
}

// Neither key nor IV carries a length here: the key must hold 32 bytes and the IV 16, whatever the
// size of the strings passed.
std::string Aes(const std::string& in, const std::string& key, const std::string& iv,
                CipherDirection direction)
{
    std::string out(in.size(), '\0');
    EXPECT_TRUE(AES_BytesMode(out.data(), in.data(), in.size(), key.data(), direction, iv.data()));
    return out;
}

} // namespace

TEST(Cipher, ShaKnownAnswers)
{
    struct Case {
        std::string input;
        const char* sha1;
        const char* sha256;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {kLong448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        // Passing the expected text through Hex and back gives both sides the same spelling. Only
        // ten characters of the input are printed, which keeps the million-letter case out of the
        // failure message.
        EXPECT_EQ(ToHex(Sha1(c.input)), ToHex(Hex(c.sha1))) << c.input.substr(0, 10);
        EXPECT_EQ(ToHex(Sha256(c.input)), ToHex(Hex(c.sha256))) << c.input.substr(0, 10);
    }
}

TEST(Cipher, ShaHashesInPlaceWholeOrPart)
{
    std::string digest = Sha256("abc");
    // Worked out first and in a separate buffer, because the call under test overwrites its own
    // input.
    const std::string expected = Sha256(digest);
    SHA2_BytesHash(digest.data(), digest.data(), digest.size());
    EXPECT_EQ(digest, expected);

    std::string short1 = Sha1("abc");
    // 19 input bytes but 20 of digest: the output reaches one byte past the end of the input it
    // replaces.
    const std::string expected1 = Sha1(short1.substr(0, 19));
    SHA1_BytesHash(short1.data(), short1.data(), 19);
    EXPECT_EQ(short1, expected1);

    // Output overlapping the input at an offset.
    std::string buffer = "x" + kLong448;
    // The input occupies bytes 1 to 56 of the buffer and the digest lands on 0 to 31, covering the
    // first 31 input bytes. A hash that wrote output before it had read everything would differ.
    const std::string expectedOffset = Sha256(kLong448);
    SHA2_BytesHash(buffer.data(), buffer.data() + 1, kLong448.size());
    EXPECT_EQ(buffer.substr(0, 32), expectedOffset);
}

// RFC 6070; the 16777216-iteration case is left out for its run time.
TEST(Cipher, Pbkdf2KnownAnswers)
{
    // Strings with explicit lengths let the last case carry NUL bytes: without the 9, "pass\0word"
    // would end after four characters.
    struct Case {
        std::string password;
        std::string salt;
        int iterations;
        const char* key;
    } cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
         "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases) {
        // The expected key sets the length asked for: 20 bytes is one SHA-1 output, 25 needs a
        // second one cut to 5 bytes, and 16 cuts the first one short.
        const std::string expected = Hex(c.key);
        std::string out(expected.size(), '\0');
        ASSERT_TRUE(PBE_Kdf2(out.data(), out.size(), c.password.data(), c.password.size(),
                             c.salt.data(), c.salt.size(), c.iterations));
        EXPECT_EQ(ToHex(out), ToHex(expected)) << c.password << " " << c.iterations;
    }
}

TEST(Cipher, Pbkdf2RefusesZeroIterations)
{
    // Filled with 'x' beforehand, so the zeros found afterwards must come from the call. A refused
    // derivation clears the output, unlike the block ciphers, which leave theirs untouched.
    std::string out(32, 'x');
    EXPECT_FALSE(PBE_Kdf2(out.data(), out.size(), "pw", 2, "salt", 4, 0));
    EXPECT_EQ(out, std::string(32, '\0'));
}

// SP 800-38A F.2.5 (encrypt) and F.2.6 (decrypt).
TEST(Cipher, Aes256CbcKnownAnswer)
{
    const std::string key = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const std::string iv = Hex("000102030405060708090a0b0c0d0e0f");
    // Four 16-byte blocks, so the chaining from one block to the next is checked as well as the
    // use of the IV.
    const std::string plain =
        Hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");
    const std::string cipher =
        Hex("f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
            "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b");
    EXPECT_EQ(ToHex(Aes(plain, key, iv, CipherDirection::Encrypt)), ToHex(cipher));
    EXPECT_EQ(ToHex(Aes(cipher, key, iv, CipherDirection::Decrypt)), ToHex(plain));

    std::string inPlace = plain;
    ASSERT_TRUE(AES_BytesMode(inPlace.data(), inPlace.data(), inPlace.size(), key.data(),
                              CipherDirection::Encrypt, iv.data()));
    EXPECT_EQ(inPlace, cipher);
}

// Eric Young's CBC test: the text with its terminating NUL, zero-padded to 32 bytes.
TEST(Cipher, BlowfishCbcKnownAnswer)
{
    const std::string key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
    const std::string iv = Hex("FEDCBA9876543210");
    std::string plain = "7654321 Now is the time for ";
    // The text has 28 characters; its NUL makes 29 and the padding 32, four whole 8-byte blocks.
    plain.resize(32, '\0');
    const std::string cipher =
        Hex("6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
    EXPECT_EQ(ToHex(Blowfish(plain, key, iv, CipherDirection::Encrypt)), ToHex(cipher));
    EXPECT_EQ(ToHex(Blowfish(cipher, key, iv, CipherDirection::Decrypt)), ToHex(plain));

    // Decrypting in place is the harder direction for CBC: each block is XORed with the previous
    // ciphertext block, which has by then been overwritten with plain text, so the cipher must
    // have kept a copy of it.
    std::string inPlace = cipher;
    ASSERT_TRUE(BLF_BytesMode(inPlace.data(), inPlace.data(), inPlace.size(), key.data(),
                              key.size(), CipherDirection::Decrypt, iv.data()));
    EXPECT_EQ(inPlace, plain);
}

TEST(Cipher, BlockCiphersRefuseBadLengthsWithoutWriting)
{
    const std::string key(32, 'k');
    const std::string iv(16, 'i');
    const std::string in(40, 'p');
    // Blowfish takes whole 8-byte blocks and keys of 4 to 56 bytes, so 7 and 17 fail on length, 3
    // and 57 on the key. AES needs multiples of 16: the 8 that would suit Blowfish is refused.
    // keyLength is not passed on in the AES cases.
    struct Case {
        const char* cipher;
        std::size_t length;
        std::size_t keyLength;
    } cases[] = {{"blowfish", 7, 16},  {"blowfish", 17, 16}, {"blowfish", 16, 3},
                 {"blowfish", 16, 57}, {"aes", 8, 32},       {"aes", 33, 32}};
    for (const Case& c : cases) {
        std::string out(40, 'x');
        const bool ok = std::string(c.cipher) == "aes"
                            ? AES_BytesMode(out.data(), in.data(), c.length, key.data(),
                                            CipherDirection::Encrypt, iv.data())
                            : BLF_BytesMode(out.data(), in.data(), c.length, key.data(),
                                            c.keyLength, CipherDirection::Encrypt, iv.data());
        EXPECT_FALSE(ok) << c.cipher << " " << c.length << " " << c.keyLength;
        // All 40 bytes are compared, so even whole blocks processed before the odd remainder was
        // noticed would show.
        EXPECT_EQ(out, std::string(40, 'x'));
    }
}

TEST(Cipher, BlockCiphersRoundTripRandomData)
{
    std::mt19937 random(2024);
    for (int round = 0; round < 200; ++round) {
        const std::string blowfishKey = RandomCipherBytes(random, 16);
        const std::string aesKey = RandomCipherBytes(random, 32);
        const std::string iv = RandomCipherBytes(random, 16);
        // 0 to 39 blocks, so up to 312 bytes here and 624 for AES. Zero blocks can come up too,
        // and the wrappers then expect the call to succeed on empty input.
        const std::string short8 = RandomCipherBytes(random, 8 * (random() % 40));
        const std::string long16 = RandomCipherBytes(random, 16 * (random() % 40));

        const std::string bf = Blowfish(short8, blowfishKey, iv, CipherDirection::Encrypt);
        EXPECT_EQ(bf.size(), short8.size());
        // An empty result equals its empty input, so only non-empty data can be expected to
        // change.
        if (!short8.empty()) {
            EXPECT_NE(bf, short8);
        }
        EXPECT_EQ(Blowfish(bf, blowfishKey, iv, CipherDirection::Decrypt), short8);

        const std::string aes = Aes(long16, aesKey, iv, CipherDirection::Encrypt);
        EXPECT_EQ(aes.size(), long16.size());
        if (!long16.empty()) {
            EXPECT_NE(aes, long16);
        }
        EXPECT_EQ(Aes(aes, aesKey, iv, CipherDirection::Decrypt), long16);
    }
}

TEST(Cipher, IvIsNotChanged)
{
    const std::string key(16, 'k');
    // CBC replaces its chaining value after each block. If that were done in the caller's buffer,
    // the IV would end up holding the last ciphertext block and a second call with it would give
    // another answer.
    std::string iv = Hex("0001020304050607 08090a0b0c0d0e0f");
    const std::string before = iv;
    const std::string data(32, 'd');
    Blowfish(data, key, iv, CipherDirection::Encrypt);
    Aes(data, std::string(32, 'k'), iv, CipherDirection::Encrypt);
    EXPECT_EQ(iv, before);
}

TEST(Cipher, RandomBytesAreFreshAndFillEverything)
{
    std::string a(64, '\0'), b(64, '\0');
    RNG_KeyGenerate(a.data(), a.size());
    RNG_KeyGenerate(b.data(), b.size());
    EXPECT_NE(a, b);
    EXPECT_NE(a, std::string(64, '\0'));

    // One byte more than a nonce needs: the last must keep its 0x55, which shows that the call
    // writes no further than NonceLength.
    std::string nonce(NonceLength + 1, '\x55');
    RNG_Nonce(nonce.data());
    EXPECT_EQ(nonce.back(), '\x55');
    EXPECT_NE(nonce.substr(0, NonceLength), std::string(NonceLength, '\x55'));

    // Every byte position gets a value other than its old one in a few tries.
    std::string seen(1000, '\0');
    // A random byte is zero once in 256 times, so a single fill proves nothing. The values are
    // ORed together, and a position stays zero only if all four fills gave zero there: 1 in 2^32
    // for each position, about 1 in 4 million for the whole buffer.
    for (int i = 0; i < 4; ++i) {
        std::string fill(1000, '\0');
        RNG_KeyGenerate(fill.data(), fill.size());
        for (std::size_t j = 0; j < fill.size(); ++j)
            seen[j] = static_cast<char>(seen[j] | fill[j]);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), '\0'), 0);
}

// One key setup plus CBC per call, with nothing shared: many threads at once must each get
// the answers a single thread gets.
TEST(Cipher, CallsFromSeveralThreadsAtOnce)
{
    std::mt19937 random(7);
    struct Job {
        std::string key, iv, plain, blowfish, sha256, sha1;
    };
    std::vector<Job> jobs(64);
    // The expected answers are computed here, before any thread starts. From then on the jobs are
    // only read, so the threads share them without a lock.
    for (Job& job : jobs) {
        job.key = RandomCipherBytes(random, 16);
        job.iv = RandomCipherBytes(random, 8);
        job.plain = RandomCipherBytes(random, 8 * (1 + random() % 16));
        job.blowfish = Blowfish(job.plain, job.key, job.iv, CipherDirection::Encrypt);
        job.sha256 = Sha256(job.plain);
        job.sha1 = Sha1(job.plain);
    }
    // Threads only count their failures; the one check is made on the main thread after the joins.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&jobs, &failures, t] {
            for (int repeat = 0; repeat < 20; ++repeat)
                for (std::size_t i = 0; i < jobs.size(); ++i) {
                    // Thread t starts at job 7t (0, 7, up to 49), so the threads tend to work with
                    // different keys at the same moment, and state shared between calls would mix
                    // their answers.
                    const Job& job = jobs[(i + static_cast<std::size_t>(t) * 7) % jobs.size()];
                    std::string out(job.plain.size(), '\0');
                    std::string digest(32, '\0');
                    std::string random(16, '\0');
                    bool ok =
                        BLF_BytesMode(out.data(), job.plain.data(), out.size(), job.key.data(), 16,
                                      CipherDirection::Encrypt, job.iv.data()) &&
                        out == job.blowfish;
                    SHA2_BytesHash(digest.data(), job.plain.data(), job.plain.size());
                    // Compared before the SHA-1 call, which reuses the buffer and overwrites its
                    // first 20 bytes.
                    ok = ok && digest == job.sha256;
                    SHA1_BytesHash(digest.data(), job.plain.data(), job.plain.size());
                    ok = ok && digest.substr(0, 20) == job.sha1;
                    // The result is not checked; the call is here so that the generator runs
                    // alongside the ciphers and hashes.
                    RNG_KeyGenerate(random.data(), random.size());
                    if (!ok)
                        ++failures;
                }
        });
    // Each thread must be joined before the vector goes away, since destroying a joinable
    // std::thread ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
