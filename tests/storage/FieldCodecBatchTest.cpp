// The batch decrypt against an independent reading of the stored form with OpenSSL's Blowfish.
#include "platform/Cipher.h"
#include "storage/FieldCodec.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace kv;
using kvtest::ToHex;

namespace {

std::string RandomBytes(std::mt19937& random, std::size_t count)
{
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// OpenSSL 3 keeps Blowfish outside the legacy provider only in its deprecated low-level calls.
// A pragma, not OPENSSL_SUPPRESS_DEPRECATED: in a batch the header may already have been read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// What mode 2 or 6 reads from a stored value, worked out from the layout alone: the key the
// index selects, OpenSSL's BF_set_key and BF_cbc_encrypt, then marker, fill and row id.
std::string ReferenceRead(int mode, std::int32_t recordId, const std::string& stored)
{
    unsigned char key[FieldKeyLength];
    if (stored.size() < FieldHeaderLength + 8 || (stored.size() - FieldHeaderLength) % 8 != 0 ||
        !DeriveFieldKey(static_cast<std::uint16_t>(static_cast<unsigned char>(stored[0]) * 256 +
                                                   static_cast<unsigned char>(stored[1])),
                        key))
        return "";
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(FieldKeyLength), key);
    unsigned char iv[8];
    std::memcpy(iv, stored.data() + 2, sizeof iv);
    std::string block(stored.size() - FieldHeaderLength, '\0');
    BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(stored.data()) + FieldHeaderLength,
                   reinterpret_cast<unsigned char*>(block.data()), static_cast<long>(block.size()),
                   &schedule, iv, BF_DECRYPT);
    const long marker =
        static_cast<long>(block.size()) - static_cast<unsigned char>(block.back()) - 1;
    if (marker < 1 || block[static_cast<std::size_t>(marker)] != '\x03')
        return "";
    const std::string plain = block.substr(0, static_cast<std::size_t>(marker));
    if (mode == FieldMode::DecryptUnbound)
        return plain == std::string(1, '\0') ? "" : plain;
    if (plain.size() < 4)
        return "";
    std::uint32_t id = 0;
    for (int i = 3; i >= 0; --i)
        id = id << 8 | static_cast<unsigned char>(plain[static_cast<std::size_t>(i)]);
    return static_cast<std::int32_t>(id) == recordId ? plain.substr(4) : "";
}
#pragma GCC diagnostic pop

struct Value {
    std::int32_t recordId = 0; // the row it is read for
    std::string stored;
};

// A stored value of a random kind: sound, bound or unbound (value lengths 0 to 70 and now and
// then far longer), read for its own row or another, damaged, or random bytes of the right
// shape or of any length.
Value RandomValue(std::mt19937& random)
{
    Value v;
    v.recordId = static_cast<std::int32_t>(random());
    std::size_t length = random() % 71;
    if (random() % 20 == 0)
        length = 71 + random() % 1000;
    std::string plain = RandomBytes(random, length);
    if (random() % 30 == 0)
        plain = std::string(1, '\0');
    const auto index = static_cast<std::uint16_t>(random());
    const std::string iv = RandomBytes(random, 8);
    v.stored = EncryptFieldWithKeyIndex(v.recordId, random() % 3 != 0, plain, index,
                                        reinterpret_cast<const unsigned char*>(iv.data()));
    switch (random() % 10) {
    case 0:
        v.recordId ^= 1 << (random() % 32);
        break;
    case 1:
        v.stored[random() % v.stored.size()] ^= static_cast<char>(1 + random() % 255);
        break;
    case 2:
        v.stored.pop_back();
        break;
    case 3:
        v.stored += static_cast<char>(random());
        break;
    case 4:
        v.stored = RandomBytes(random, FieldHeaderLength + 8 * (random() % 4));
        break;
    case 5:
        v.stored = RandomBytes(random, random() % 30);
        break;
    default:
        break;
    }
    return v;
}

std::vector<StoredField> Fields(const std::vector<Value>& values)
{
    std::vector<StoredField> fields;
    for (const Value& v : values)
        fields.push_back({v.recordId, v.stored});
    return fields;
}

class FieldCodecBatchTest : public testing::Test {
protected:
    void TearDown() override { WipeMasterKeyMaterial(); }
};

// Thousands of values under fresh material each round (sometimes of another length than the
// usual 270 bytes, sometimes none at all), in batches of every size up to three groups and far
// larger ones: each value reads as the reference says, in the batch and in a single call.
TEST_F(FieldCodecBatchTest, MatchesOpenSslAndSingleCalls)
{
    std::mt19937 random(31337);
    std::size_t checked = 0;
    for (std::size_t round = 0; round < 250; ++round) {
        const std::size_t materialLength = random() % 8 == 0 ? 1 + random() % 600 : 270;
        LoadMasterKeyMaterial(RandomBytes(random, materialLength));
        const std::size_t size = round <= 25 ? round : random() % 70;
        std::vector<Value> values;
        for (std::size_t i = 0; i < size; ++i)
            values.push_back(RandomValue(random));
        // One value twice in the same batch.
        if (size > 2) {
            std::shuffle(values.begin(), values.end(), random);
            values[0].stored = EncryptFieldWithKeyIndex(values[0].recordId, true, "again",
                                                        static_cast<std::uint16_t>(random()));
            values[1] = values[0];
        }
        if (round % 25 == 24)
            WipeMasterKeyMaterial();
        const int mode = random() % 2 ? FieldMode::DecryptBound : FieldMode::DecryptUnbound;
        const std::vector<StoredField> fields = Fields(values);
        const std::vector<ByteString> batch = FieldCodecBatch(mode, fields);
        ASSERT_EQ(batch.size(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Value& v = values[i];
            SCOPED_TRACE(testing::Message()
                         << "round " << round << ", value " << i << " of " << size << ", mode "
                         << mode << ": " << ToHex(v.stored.substr(0, 24)));
            const std::string expected = ReferenceRead(mode, v.recordId, v.stored);
            ASSERT_EQ(ToHex(batch[i]), ToHex(expected));
            ASSERT_EQ(ToHex(FieldCodec(v.recordId, mode, v.stored)), ToHex(expected));
            ++checked;
        }
    }
    EXPECT_GT(checked, 3000u);
}

// Modes 3 and 4 reuse the key of the last keyed call, so a batch must leave the key that its
// values, read one after another, would have left: the last one that got as far as its key.
TEST_F(FieldCodecBatchTest, LeavesTheLastKeyThatSingleCallsLeave)
{
    std::mt19937 random(5);
    LoadMasterKeyMaterial(RandomBytes(random, 270));
    const std::string sound = EncryptFieldWithKeyIndex(1, true, "sound", 200);
    const std::string other = EncryptFieldWithKeyIndex(1, true, "other", 300);
    const std::string headerOnly = sound.substr(0, FieldHeaderLength); // derives, then refused
    const std::string tooShort = other.substr(0, other.size() - 1);    // refused before
    struct Case {
        const char* what;
        std::vector<std::string> values;
    } const cases[] = {
        {"ends with a sound value", {other, tooShort, sound}},
        {"ends with a value refused after its key", {other, headerOnly}},
        {"ends with a value refused before its key", {other, sound, tooShort}},
        {"only values refused before their key", {tooShort, "", "ab"}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Value> values;
        for (const std::string& s : c.values)
            values.push_back({1, s});
        EncryptFieldWithKeyIndex(1, true, "", 100); // the key before
        FieldCodecBatch(FieldMode::DecryptBound, Fields(values));
        const std::string probe = FieldCodec(0, FieldMode::EncryptLastKey, "probe");

        EncryptFieldWithKeyIndex(1, true, "", 100);
        for (const Value& v : values)
            FieldCodec(v.recordId, FieldMode::DecryptBound, v.stored);
        EXPECT_EQ(FieldCodec(0, FieldMode::DecryptLastKey, probe), "probe");
    }
}

TEST_F(FieldCodecBatchTest, OtherModesAreSingleCalls)
{
    std::mt19937 random(11);
    LoadMasterKeyMaterial(RandomBytes(random, 270));
    const std::vector<Value> plain = {{4, "first"}, {5, ""}, {6, std::string(40, 'x')}};
    const std::vector<ByteString> bound = FieldCodecBatch(FieldMode::EncryptBound, Fields(plain));
    ASSERT_EQ(bound.size(), plain.size());
    std::vector<Value> stored;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(FieldCodec(plain[i].recordId, FieldMode::DecryptBound, bound[i]),
                  plain[i].stored);
        stored.push_back({plain[i].recordId, bound[i]});
    }
    EXPECT_EQ(FieldCodecBatch(FieldMode::DecryptBound, Fields(stored)),
              (std::vector<ByteString>{"first", "", std::string(40, 'x')}));

    // Mode 4 under the key the last call left.
    const std::string lastKey = FieldCodec(0, FieldMode::EncryptLastKey, "three");
    const std::vector<Value> underLastKey = {{0, lastKey}, {0, "junk"}};
    EXPECT_EQ(FieldCodecBatch(FieldMode::DecryptLastKey, Fields(underLastKey)),
              (std::vector<ByteString>{"three", ""}));
    for (int mode : {0, 7, -1})
        EXPECT_EQ(FieldCodecBatch(mode, Fields(stored)), std::vector<ByteString>(3)) << mode;
}

// Batches and single calls on many threads at once, with nothing shared but the material.
TEST_F(FieldCodecBatchTest, ManyThreadsAtOnce)
{
    std::mt19937 random(99);
    LoadMasterKeyMaterial(RandomBytes(random, 270));
    std::vector<Value> values;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        values.push_back(RandomValue(random));
        expected.push_back(
            ReferenceRead(FieldMode::DecryptBound, values.back().recordId, values.back().stored));
    }
    const std::vector<StoredField> fields = Fields(values);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t start = t; start < fields.size(); start += 29) {
                const std::size_t size = std::min<std::size_t>(3 + t * 5, fields.size() - start);
                const std::vector<ByteString> got = FieldCodecBatch(
                    FieldMode::DecryptBound, std::span(fields).subspan(start, size));
                for (std::size_t i = 0; i < size; ++i)
                    if (got[i] != expected[start + i])
                        ++wrong;
                if (FieldCodec(values[start].recordId, FieldMode::DecryptBound,
                               values[start].stored) != expected[start])
                    ++wrong;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
