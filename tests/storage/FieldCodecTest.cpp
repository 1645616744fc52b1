/*
 * Checks the stored form of encrypted fields from both sides: through FieldCodec and through
 * helpers that open or build a stored value directly with DeriveFieldKey and BLF_BytesMode. A
 * keyed value is a 2-byte key index, an 8-byte IV and Blowfish-CBC blocks that hold an optional
 * row id, the value, a 0x03 marker and fill. The key comes from loaded material shared by all
 * threads, while the last derived key, which modes 3 and 4 reuse, belongs to one thread. Material
 * must therefore be loaded first, and the order of keyed calls matters wherever those two modes
 * are used.
 */
#include "storage/FieldCodec.h"

#include "platform/Cipher.h"
#include "support/TestSupport.h"

#include <QString>
#include <QVariant>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

// A fixed material, so that known answers can be written down.
std::string FixedMaterial()
{
    std::string m(270, '\0');
    // Byte 0 is 0x0B and byte 1 is 0x30. The pattern repeats after 256 bytes, so the last 14 bytes
    // equal the first 14. Changing the formula or the length invalidates the literal answers in
    // KnownAnswers.
    for (int i = 0; i < 270; ++i)
        m[static_cast<std::size_t>(i)] = static_cast<char>((i * 37 + 11) & 0xFF);
    return m;
}

// The material outlives a single test, so each one starts from the same bytes and wipes them at
// the end. Tests that wipe or replace the material themselves need no repair step afterwards.
class FieldCodecTest : public testing::Test {
protected:
    void SetUp() override { LoadMasterKeyMaterial(FixedMaterial()); }
    void TearDown() override { WipeMasterKeyMaterial(); }

    // The plain block inside a stored keyed value, opened with the key its index selects.
    static std::string OpenBlock(const std::string& stored)
    {
        // Needs at least the 10 header bytes in `stored`; with fewer, the block size below would
        // wrap around.
        unsigned char key[FieldKeyLength];
        // The index is stored high byte first: 12 34 gives 0x12 * 256 + 0x34 = 0x1234. The casts
        // matter because plain char may be signed, and 0xFF would then count as -1.
        const auto index = static_cast<std::uint16_t>(static_cast<unsigned char>(stored[0]) * 256 +
                                                      static_cast<unsigned char>(stored[1]));
        // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(DeriveFieldKey(index, key));
        std::string block(stored.size() - FieldHeaderLength, '\0');
        // The IV is read from bytes 2 to 9 of the header. Marker and fill stay in the result, so
        // that callers can inspect them.
        EXPECT_TRUE(BLF_BytesMode(block.data(), stored.data() + FieldHeaderLength, block.size(),
                                  key, FieldKeyLength, CipherDirection::Decrypt,
                                  stored.data() + 2));
        return block;
    }

    // A stored keyed value whose plain block is exactly `block` (any content, whole blocks).
    static std::string Seal(std::uint16_t index, const std::string& block)
    {
        // Skips the codec's own layout step, so a test can store a wrong fill count or leave out
        // the marker, while header and encryption stay correct. A refusal then comes from the
        // block's content alone.
        unsigned char key[FieldKeyLength];
        EXPECT_TRUE(DeriveFieldKey(index, key));
        const std::string iv = Hex("01 02 03 04 05 06 07 08");
        std::string stored(FieldHeaderLength + block.size(), '\0');
        stored[0] = static_cast<char>(index >> 8);
        stored[1] = static_cast<char>(index & 0xFF);
        stored.replace(2, 8, iv);
        EXPECT_TRUE(BLF_BytesMode(stored.data() + FieldHeaderLength, block.data(), block.size(),
                                  key, FieldKeyLength, CipherDirection::Encrypt, iv.data()));
        return stored;
    }
};

const unsigned char kIv[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

// Worked out apart from this code (key derivation by hand, Blowfish-CBC by the openssl tool).
TEST_F(FieldCodecTest, KnownAnswers)
{
    // Indexes 269 and 270 lie on either side of the 270 bytes of material. The key of 269 is that
    // of index 0 moved along by one byte, with 71 in front; the key of 270 starts with every
    // second byte of index 0's key (79 8D 95 ...). A change in how large indexes are handled shows
    // up here.
    struct {
        std::uint16_t index;
        const char* key;
    } const keys[] = {
        {0x1234, "EF 77 4D D5 57 33 B5 8B 13 95 93 33 0F 91 19 EF"},
        {0, "F2 79 00 8D 0E 95 CE 55 D6 5D EA 71 F2 2B B2 33"},
        {65535, "E2 EF 02 0F 22 2F 3C BB C8 D5 E2 EF 02 0F 22 2F"},
        {269, "71 F2 79 00 8D 0E 95 CE 55 D6 5D EA 71 F2 2B B2"},
        {270, "79 8D 95 55 5D 71 2B 33 47 55 0F 17 2B E5 F3 01"},
    };
    for (const auto& k : keys) {
        unsigned char key[FieldKeyLength];
        ASSERT_TRUE(DeriveFieldKey(k.index, key));
        EXPECT_EQ(ToHex(std::string(reinterpret_cast<char*>(key), FieldKeyLength)), k.key)
            << "index " << k.index;
    }

    // Index 1234, the IV, then two blocks: 4 id bytes, 7 value bytes, the marker and 4 fill bytes
    // make 16. Comparing with fixed bytes catches a change made alike to writing and reading,
    // which a round trip would let through.
    const std::string bound = Hex("1234 A1B2C3D4E5F60718 1425C97040BBB13E FF6E81D15D5358DF");
    EXPECT_EQ(EncryptFieldWithKeyIndex(1000, true, "Kelvane", 0x1234, kIv), bound);
    EXPECT_EQ(FieldCodec(1000, FieldMode::DecryptBound, bound), "Kelvane");

    // Without an id, one value byte, the marker and 6 fill bytes make a single block.
    const std::string unbound = Hex("FFFF A1B2C3D4E5F60718 1DDEDA1C47C64F73");
    EXPECT_EQ(EncryptFieldWithKeyIndex(0, false, "x", 65535, kIv), unbound);
    EXPECT_EQ(FieldCodec(0, FieldMode::DecryptUnbound, unbound), "x");
}

TEST_F(FieldCodecTest, LengthsAndFill)
{
    // Fill runs from 1 to 8 and is never 0, because the last byte must hold the count. For a bound
    // value of 60 bytes, 4 + 60 + 1 = 65, so 7 fill bytes reach 72, and the header makes 82.
    struct {
        int mode;
        std::size_t valueLength;
        std::size_t fill;
        std::size_t stored;
    } const cases[] = {
        {FieldMode::EncryptBound, 0, 3, 18}, // id, marker and 3 fill bytes
        {FieldMode::EncryptBound, 2, 1, 18}, // id + value 6
        {FieldMode::EncryptBound, 3, 8, 26}, // id + value 7: a whole block of fill
        {FieldMode::EncryptBound, 11, 8, 34},  {FieldMode::EncryptBound, 60, 7, 82},
        {FieldMode::EncryptUnbound, 6, 1, 18}, {FieldMode::EncryptUnbound, 7, 8, 26},
        {FieldMode::EncryptUnbound, 1, 6, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", length " << c.valueLength);
        const std::string value(c.valueLength, 'v');
        const std::string stored = FieldCodec(77, c.mode, value);
        ASSERT_EQ(stored.size(), c.stored);
        const std::string block = OpenBlock(stored);
        // Only bound values begin with the row id, so the value starts at byte 4 or at byte 0.
        const std::size_t idLength = c.mode == FieldMode::EncryptBound ? 4 : 0;
        EXPECT_EQ(block.substr(block.size() - c.fill), std::string(c.fill, char(c.fill)));
        EXPECT_EQ(block[block.size() - c.fill - 1], '\x03');
        EXPECT_EQ(block.substr(idLength, c.valueLength), value);
        if (idLength) {
            // 77 is 0x4D, stored low byte first.
            EXPECT_EQ(block.substr(0, 4), Hex("4D 00 00 00"));
        }
    }
}

TEST_F(FieldCodecTest, RoundTripsAndFreshForms)
{
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    // The values include NUL, marker and fill-like bytes. They must survive because the marker is
    // found by counting back from the last byte, not by searching for 0x03.
    const std::string values[] = {"",
                                  "a",
                                  std::string("\0\0\x03\x08", 4),
                                  binary,
                                  std::string(70000, '\x03'),
                                  std::string(12, ' ')};
    for (const std::string& v : values) {
        const std::string first = FieldCodec(1000, FieldMode::EncryptBound, v);
        const std::string second = FieldCodec(1000, FieldMode::EncryptBound, v);
        // Equal values for the same row must not give equal stored forms.
        EXPECT_NE(first, second);
        EXPECT_EQ((first.size() - FieldHeaderLength) % 8, 0u);
        EXPECT_EQ(FieldCodec(1000, FieldMode::DecryptBound, first), v);
        EXPECT_EQ(FieldCodec(1000, FieldMode::DecryptBound, second), v);
        // The empty value is left out because the unbound mode writes blanks in its place, so it
        // need not read back as empty.
        if (!v.empty()) {
            const std::string unbound = FieldCodec(0, FieldMode::EncryptUnbound, v);
            EXPECT_EQ(FieldCodec(0, FieldMode::DecryptUnbound, unbound), v);
        }
    }
}

TEST_F(FieldCodecTest, BoundToTheRowId)
{
    const std::string stored = FieldCodec(1000, FieldMode::EncryptBound, "secret");
    EXPECT_EQ(FieldCodec(1001, FieldMode::DecryptBound, stored), "");
    EXPECT_EQ(FieldCodec(-1000, FieldMode::DecryptBound, stored), "");
    // recordId is ignored by the unbound modes, so a bound value read there shows its id.
    EXPECT_EQ(FieldCodec(5, FieldMode::DecryptUnbound, stored), Hex("E8 03 00 00") + "secret");

    // The extremes show that all 32 bits of the id are kept and compared, sign included. `id ^ 1`
    // gives a different id for each of them without the overflow that INT_MAX + 1 would cause.
    for (std::int32_t id : {0, -1, 1, INT_MAX, INT_MIN, 0x12345678}) {
        const std::string s = FieldCodec(id, FieldMode::EncryptBound, "v");
        EXPECT_EQ(FieldCodec(id, FieldMode::DecryptBound, s), "v") << id;
        EXPECT_EQ(FieldCodec(id ^ 1, FieldMode::DecryptBound, s), "") << id;
    }
    EXPECT_EQ(OpenBlock(FieldCodec(INT_MIN, FieldMode::EncryptBound, "")).substr(0, 4),
              Hex("00 00 00 80"));
}

TEST_F(FieldCodecTest, KeyIndexExtremes)
{
    // 0x0102 has two different bytes, so swapping them would be noticed; 0 and 65535 look the same
    // in either order.
    for (std::uint16_t index : {std::uint16_t{0}, std::uint16_t{65535}, std::uint16_t{0x0102}}) {
        const std::string stored = EncryptFieldWithKeyIndex(42, true, "edge", index);
        EXPECT_EQ(static_cast<unsigned char>(stored[0]), index >> 8);
        EXPECT_EQ(static_cast<unsigned char>(stored[1]), index & 0xFF);
        EXPECT_EQ(FieldCodec(42, FieldMode::DecryptBound, stored), "edge") << index;
    }
}

TEST_F(FieldCodecTest, RefusedValuesGiveTheEmptyString)
{
    const std::string bound = FieldCodec(9, FieldMode::EncryptBound, "payload");
    const std::string unbound = FieldCodec(9, FieldMode::EncryptUnbound, "payload");
    // A fixed index and IV make the cases cut from this value the same on every run.
    const std::string valid = EncryptFieldWithKeyIndex(9, true, "0123456789", 7, kIv);
    // The last byte of each sealed block is the fill count, and the marker belongs at size - count
    // - 1. Here that is 8 - 9 - 1 = -2, before the block begins.
    const std::string fillTooLong = Seal(3, Hex("09 00 00 00 00 00 00 09"));
    // Count 1 puts the marker at byte 6, which holds 04.
    const std::string noMarker = Seal(3, Hex("09 00 00 00 61 62 04 01"));
    // Count 7 puts the marker at byte 0, leaving no plaintext at all.
    const std::string nothingBeforeMarker = Seal(3, Hex("03 07 07 07 07 07 07 07"));
    // Count 4 finds the marker at byte 3, but the 3 bytes before it cannot hold a 4-byte id.
    const std::string threeBytes = Seal(3, Hex("09 00 00 03 04 04 04 04"));
    struct {
        const char* what;
        std::string value;
        bool bound; // read in mode 2 (else mode 6)
    } const cases[] = {
        {"empty", "", true},
        {"one byte", "a", false},
        {"key index only", "ab", false},
        {"header only", valid.substr(0, 10), true},
        {"header only", valid.substr(0, 10), false},
        {"one byte cut off", bound.substr(0, bound.size() - 1), true},
        {"one byte cut off", unbound.substr(0, unbound.size() - 1), false},
        {"one byte too many", bound + "x", true},
        {"fill longer than the block", fillTooLong, false},
        {"no end marker", noMarker, false},
        {"nothing before the marker", nothingBeforeMarker, false},
        {"plaintext shorter than an id", threeBytes, true},
        {"plaintext of one NUL", Seal(3, Hex("00 03 06 06 06 06 06 06")), false},
        {"index changed", std::string("\x01") + valid.substr(1), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            FieldCodec(9, c.bound ? FieldMode::DecryptBound : FieldMode::DecryptUnbound, c.value),
            "")
            << c.what;
    // A value that opens but whose fill bytes do not all match is accepted: only the fill
    // count and the marker are read.
    EXPECT_EQ(FieldCodec(0, FieldMode::DecryptUnbound, Seal(3, Hex("61 03 00 00 00 00 00 06"))),
              "a");
}

TEST_F(FieldCodecTest, ShortValueIsRefusedBeforeAnyKeyIsDerived)
{
    // Modes 3 and 4 reuse the key the last keyed call derived, which shows whether a refused
    // value got as far as the key derivation.
    EncryptFieldWithKeyIndex(1, true, "", 100);
    const std::string underKey100 = FieldCodec(0, FieldMode::EncryptLastKey, "probe");
    const std::string other = EncryptFieldWithKeyIndex(1, true, "abc", 200);
    EncryptFieldWithKeyIndex(1, true, "", 100);
    // Cutting one byte leaves no whole number of blocks. Had either read derived key 200, the
    // probe written under key 100 would no longer open below.
    EXPECT_EQ(FieldCodec(1, FieldMode::DecryptBound, other.substr(0, other.size() - 1)), "");
    EXPECT_EQ(FieldCodec(1, FieldMode::DecryptUnbound, other.substr(0, other.size() - 1)), "");
    EXPECT_EQ(FieldCodec(0, FieldMode::DecryptLastKey, underKey100), "probe");
    // A value of the right shape does derive its key.
    EXPECT_EQ(FieldCodec(1, FieldMode::DecryptBound, other), "abc");
    // The successful read replaced key 100 with key 200 as this thread's last key.
    EXPECT_NE(FieldCodec(0, FieldMode::DecryptLastKey, underKey100), "probe");
}

TEST_F(FieldCodecTest, NothingWorksWithoutMaterial)
{
    // Both values are written while the material is loaded, so the empty reads after the wipe come
    // from the missing material and not from bad input.
    const std::string bound = FieldCodec(1, FieldMode::EncryptBound, "v");
    const std::string unbound = FieldCodec(1, FieldMode::EncryptUnbound, "v");
    ASSERT_TRUE(MasterKeyLoaded());
    WipeMasterKeyMaterial();
    EXPECT_FALSE(MasterKeyLoaded());
    EXPECT_EQ(FieldCodec(1, FieldMode::EncryptBound, "v"), "");
    EXPECT_EQ(FieldCodec(1, FieldMode::EncryptUnbound, "v"), "");
    EXPECT_EQ(FieldCodec(1, FieldMode::DecryptBound, bound), "");
    EXPECT_EQ(FieldCodec(1, FieldMode::DecryptUnbound, unbound), "");
    unsigned char key[FieldKeyLength] = {};
    EXPECT_FALSE(DeriveFieldKey(0, key));
    EXPECT_EQ(EncryptFieldWithKeyIndex(1, true, "v", 0), "");

    LoadMasterKeyMaterial(FixedMaterial());
    // The same bytes loaded again derive the same keys, so values stay readable across a wipe and
    // reload.
    EXPECT_EQ(FieldCodec(1, FieldMode::DecryptBound, bound), "v");
    // Other material opens nothing written under this one.
    LoadMasterKeyMaterial(std::string(270, '\x5A'));
    EXPECT_EQ(FieldCodec(1, FieldMode::DecryptBound, bound), "");
    // Loading empty material counts as having none.
    LoadMasterKeyMaterial("");
    EXPECT_FALSE(MasterKeyLoaded());
}

TEST_F(FieldCodecTest, EmptyUnboundValueBecomesBlanks)
{
    std::set<std::size_t> counts;
    for (int i = 0; i < 400; ++i) {
        const std::string stored = FieldCodec(0, FieldMode::EncryptUnbound, "");
        const std::string block = OpenBlock(stored);
        const std::size_t fill = static_cast<unsigned char>(block.back());
        // A block of 16 with fill 3 holds 12 blanks; a block of 8 with fill 7 holds none.
        const std::size_t blanks = block.size() - fill - 1;
        ASSERT_LE(blanks, 12u);
        ASSERT_EQ(block.substr(0, blanks), std::string(blanks, ' '));
        counts.insert(blanks);
        EXPECT_EQ(FieldCodec(0, FieldMode::DecryptUnbound, stored), std::string(blanks, ' '));
    }
    EXPECT_EQ(counts.size(), 13u); // every count from 0 to 12 came
}

TEST_F(FieldCodecTest, LastKeyModes)
{
    // Starts at a value the codec is not expected to report, so the checks below prove that it was
    // written.
    int message = -1;
    // A fresh thread has derived no key yet.
    std::thread([&] {
        EXPECT_EQ(FieldCodec(0, FieldMode::EncryptLastKey, "v", &message), "");
    }).join();
    EXPECT_EQ(message, NoValidKeyMessage);

    FieldCodec(0, FieldMode::EncryptBound, "anything");
    const std::string stored = FieldCodec(0, FieldMode::EncryptLastKey, "mode three", &message);
    EXPECT_EQ(message, 0);
    // The 10 characters, the marker and 5 fill bytes make the 16.
    EXPECT_EQ(stored.size(), 8u + 16u); // IV and ciphertext, no key index
    EXPECT_EQ(FieldCodec(0, FieldMode::DecryptLastKey, stored, &message), "mode three");
    EXPECT_EQ(message, 0);
    // 23 bytes cannot be an IV and whole blocks. The value is refused, but the message stays 0
    // because it reports a missing key, not a bad value.
    EXPECT_EQ(FieldCodec(0, FieldMode::DecryptLastKey, stored.substr(1), &message), "");
    EXPECT_EQ(message, 0);
    const std::string blanks = FieldCodec(0, FieldMode::EncryptLastKey, "");
    EXPECT_EQ(FieldCodec(0, FieldMode::DecryptLastKey, blanks).find_first_not_of(' '),
              std::string::npos);

    WipeMasterKeyMaterial();
    // Wiping the material also ends the use of the last key, even on the thread that derived it.
    EXPECT_EQ(FieldCodec(0, FieldMode::DecryptLastKey, stored, &message), "");
    EXPECT_EQ(message, NoValidKeyMessage);
    EXPECT_EQ(FieldCodec(0, FieldMode::EncryptLastKey, "v", &message), "");
    EXPECT_EQ(message, NoValidKeyMessage);
}

TEST_F(FieldCodecTest, UnknownModesGiveTheEmptyString)
{
    // 0 and 7 lie just outside the known modes 1 to 6.
    for (int mode : {0, 7, -1, 255})
        EXPECT_EQ(FieldCodec(1, mode, "value"), "") << mode;
}

TEST_F(FieldCodecTest, TextsAndVariants)
{
    const QString text = QStringLiteral("Gr\u00FC\u00DFe \u20AC \u0416");
    const std::string stored = FieldCodec(3, FieldMode::EncryptBound, text);
    // The text is stored in a single-byte form: the euro sign becomes 80, and the Cyrillic letter,
    // which has no place there, becomes a question mark (3F). Reading back gives these bytes, not
    // the original text.
    EXPECT_EQ(FieldCodec(3, FieldMode::DecryptBound, stored), Hex("47 72 FC DF 65 20 80 20 3F"));
    // A stored form held as text (a Text column) reads back the same.
    EXPECT_EQ(FieldCodec(3, FieldMode::DecryptBound, BytesToText(stored)), TextToBytes(text));
    EXPECT_EQ(FieldCodec(3, FieldMode::DecryptBound, QVariant(BytesToText(stored))),
              TextToBytes(text));

    // Null counts as the empty text.
    const std::string null = FieldCodec(3, FieldMode::EncryptBound, QVariant());
    // The size of a bound empty value: 10 header bytes and one block.
    EXPECT_EQ(null.size(), 18u);
    EXPECT_EQ(FieldCodec(3, FieldMode::DecryptBound, null), "");
    EXPECT_EQ(FieldCodec(3, FieldMode::DecryptUnbound, QVariant()), "");
    EXPECT_EQ(FieldCodec(3, FieldMode::DecryptBound,
                         FieldCodec(3, FieldMode::EncryptBound, QVariant(42))),
              "42");
    // The cast picks the overload for C strings; a bare nullptr would not say which is meant.
    EXPECT_EQ(FieldCodec(3, FieldMode::DecryptBound, static_cast<const char*>(nullptr)), "");
}

TEST_F(FieldCodecTest, RandomAndDamagedInputNeverReadOutside)
{
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    auto randomBytes = [&](std::size_t n) {
        std::string s(n, '\0');
        for (char& c : s)
            c = static_cast<char>(byte(rng));
        return s;
    };
    FieldCodec(0, FieldMode::EncryptBound, ""); // gives modes 3 and 4 a key
    for (int round = 0; round < 3000; ++round) {
        std::string value;
        if (round % 3 == 0) {
            value = randomBytes(static_cast<std::size_t>(rng() % 70));
        } else {
            // The right shape, so that it gets decrypted and its fill and marker read.
            value = randomBytes(FieldHeaderLength + 8 * (1 + rng() % 6));
            if (round % 3 == 2) {
                value = FieldCodec(round, FieldMode::EncryptBound, randomBytes(rng() % 40));
                // XOR with 1 to 255 always changes the chosen byte. The value may still open, for
                // instance when only a fill byte is affected, so the loop checks lengths and not
                // contents.
                value[rng() % value.size()] ^= static_cast<char>(1 + rng() % 255);
            }
        }
        for (int mode = 1; mode <= 6; ++mode) {
            const std::string out = FieldCodec(round, mode, value);
            if (mode % 2 == 0) {
                // Reading always gives fewer bytes than were stored, as the IV, marker and fill
                // drop out. Empty input has nothing to drop, so there the limit becomes 1 and the
                // output must be empty.
                EXPECT_LT(out.size(), value.size() + (value.empty() ? 1 : 0));
            }
        }
    }
}

TEST_F(FieldCodecTest, ManyThreadsAtOnce)
{
    constexpr int kValues = 400;
    std::vector<std::string> stored;
    std::vector<std::string> plain;
    for (int i = 0; i < kValues; ++i) {
        // The tail of 0 to 49 characters varies the number of blocks from value to value.
        plain.push_back("value " + std::to_string(i) +
                        std::string(static_cast<std::size_t>(i % 50), '#'));
        stored.push_back(FieldCodec(i, FieldMode::EncryptBound, plain.back()));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < kValues; ++i) {
                    // Each thread starts 37 values further on, so different values are read at the
                    // same moment. For t = 7 and i = 200, (200 + 259) % 400 = 59.
                    const int k = (i + t * 37) % kValues;
                    if (FieldCodec(k, FieldMode::DecryptBound,
                                   stored[static_cast<std::size_t>(k)]) !=
                        plain[static_cast<std::size_t>(k)])
                        ++wrong;
                    // Writing between reads makes each thread change its last key constantly. A
                    // key shared between threads would give wrong results here.
                    const std::string again = FieldCodec(k + t, FieldMode::EncryptBound,
                                                         plain[static_cast<std::size_t>(k)]);
                    if (FieldCodec(k + t, FieldMode::DecryptBound, again) !=
                        plain[static_cast<std::size_t>(k)])
                        ++wrong;
                }
        });
    // The threads hold references to the vectors and the counter, so all must finish before the
    // count is read and these go out of scope.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
