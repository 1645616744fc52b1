// Our Blowfish against the published vectors and against OpenSSL's, which reaches Blowfish
// without the legacy provider only through its deprecated low-level calls.
#include "platform/Cipher.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <random>
#include <string>
#include <vector>

// A pragma, not OPENSSL_SUPPRESS_DEPRECATED: in a batch the header may already have been read,
// and the define would reach the sources after this one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace kv;
using kvtest::Hex;
using kvtest::ToHex;

namespace {

const unsigned char* Bytes(const std::string& s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

std::string RandomBytes(std::mt19937& random, std::size_t count)
{
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// OpenSSL's answer for the same call.
std::string OpenSslCbc(const std::string& in, const std::string& key, const std::string& iv,
                       CipherDirection direction)
{
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()), Bytes(key));
    unsigned char chain[8];
    std::memcpy(chain, iv.data(), sizeof chain);
    std::string out(in.size(), '\0');
    if (!in.empty())
        BF_cbc_encrypt(Bytes(in), reinterpret_cast<unsigned char*>(out.data()),
                       static_cast<long>(in.size()), &schedule, chain,
                       direction == CipherDirection::Encrypt ? BF_ENCRYPT : BF_DECRYPT);
    return out;
}

struct Job {
    std::string key, iv, input;
    CipherDirection direction = CipherDirection::Decrypt;
    bool inPlace = false;
    bool Acceptable() const { return input.size() % 8 == 0 && key.size() >= 4 && key.size() <= 56; }
};

// Keys of every length the interface takes, now and then one it refuses; lengths from 0 to 13
// blocks, now and then many blocks or a length that is not whole blocks.
Job RandomJob(std::mt19937& random, std::size_t serial)
{
    Job job;
    std::size_t keyLength = 4 + serial % 53;
    if (random() % 40 == 0)
        keyLength = random() % 2 ? random() % 4 : 57 + random() % 20;
    job.key = RandomBytes(random, keyLength);
    job.iv = RandomBytes(random, 8);
    std::size_t length = 8 * (random() % 14);
    if (random() % 30 == 0)
        length = 8 * (14 + random() % 200);
    if (random() % 25 == 0)
        length += 1 + random() % 7;
    job.input = RandomBytes(random, length);
    job.direction = random() % 2 ? CipherDirection::Encrypt : CipherDirection::Decrypt;
    job.inPlace = random() % 4 == 0;
    return job;
}

// What a job should leave in its output buffer: OpenSSL's answer, or the buffer's old bytes
// when the job is refused.
std::string Expected(const Job& job, const std::string& before)
{
    return job.Acceptable() ? OpenSslCbc(job.input, job.key, job.iv, job.direction) : before;
}

} // namespace

// Eric Young's vectors as published with the algorithm: one block under an 8-byte key (CBC
// with a zero IV is ECB for one block), then one text under the prefixes of one long key.
TEST(Blowfish, PublishedVectors)
{
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    } const ecb[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
        {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
        {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
        {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
        {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
        {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
        {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
        {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
        {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
        {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
        {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
        {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
        {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
        {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
        {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
        {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
        {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
        {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
        {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
        {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
        {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
        {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
        {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
        {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
        {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
        {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
    };
    // Keys of 1 to 3 bytes are below what the interface takes.
    const std::string longKey = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    const char* const byKeyLength[] = {"BE1E639408640F05", "B39E44481BDB1E6E", "9457AA83B1928C0D",
                                       "8BB77032F960629D", "E87A244E2CC85E82", "15750E7A4F4EC577",
                                       "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
                                       "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F",
                                       "93142887EE3BE15C", "03429E838CE2D14B", "A4299E27469FF67B",
                                       "AFD5AED1C1BC96A8", "10851C0E3858DA9F", "E6F51ED79B9DB21F",
                                       "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080"};

    struct Vector {
        std::string key, plain, cipher;
    };
    std::vector<Vector> vectors;
    for (const Case& c : ecb)
        vectors.push_back({Hex(c.key), Hex(c.plain), Hex(c.cipher)});
    for (std::size_t i = 0; i < std::size(byKeyLength); ++i)
        vectors.push_back({longKey.substr(0, 4 + i), Hex("FEDCBA9876543210"), Hex(byKeyLength[i])});

    const std::string zeroIv(8, '\0');
    std::vector<std::string> encrypted(vectors.size(), std::string(8, '\0'));
    std::vector<std::string> decrypted(vectors.size(), std::string(8, '\0'));
    std::vector<BlowfishTask> encrypts, decrypts;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const Vector& v = vectors[i];
        SCOPED_TRACE("key " + ToHex(v.key));
        std::string out(8, '\0');
        ASSERT_TRUE(BLF_BytesMode(out.data(), v.plain.data(), 8, v.key.data(), v.key.size(),
                                  CipherDirection::Encrypt, zeroIv.data()));
        EXPECT_EQ(ToHex(out), ToHex(v.cipher));
        ASSERT_TRUE(BLF_BytesMode(out.data(), v.cipher.data(), 8, v.key.data(), v.key.size(),
                                  CipherDirection::Decrypt, zeroIv.data()));
        EXPECT_EQ(ToHex(out), ToHex(v.plain));
        encrypts.push_back({encrypted[i].data(), v.plain.data(), 8, v.key.data(), v.key.size(),
                            zeroIv.data(), false});
        decrypts.push_back({decrypted[i].data(), v.cipher.data(), 8, v.key.data(), v.key.size(),
                            zeroIv.data(), false});
    }
    // The same vectors all in one batch, keys of many lengths side by side.
    BLF_BytesModeBatch(encrypts, CipherDirection::Encrypt);
    BLF_BytesModeBatch(decrypts, CipherDirection::Decrypt);
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        EXPECT_TRUE(encrypts[i].Done && decrypts[i].Done) << i;
        EXPECT_EQ(ToHex(encrypted[i]), ToHex(vectors[i].cipher)) << i;
        EXPECT_EQ(ToHex(decrypted[i]), ToHex(vectors[i].plain)) << i;
    }
}

TEST(Blowfish, OneAtATimeMatchesOpenSsl)
{
    std::mt19937 random(20240917);
    for (std::size_t serial = 0; serial < 3000; ++serial) {
        const Job job = RandomJob(random, serial);
        std::string out = job.inPlace ? job.input : std::string(job.input.size(), '\x5A');
        const std::string before = out;
        const bool done =
            BLF_BytesMode(out.data(), job.inPlace ? out.data() : job.input.data(), job.input.size(),
                          job.key.data(), job.key.size(), job.direction, job.iv.data());
        ASSERT_EQ(done, job.Acceptable()) << serial;
        ASSERT_EQ(ToHex(out), ToHex(Expected(job, before)))
            << "job " << serial << ", key of " << job.key.size() << ", length " << job.input.size();
    }
}

// Batches of every size up to three groups and some far larger, in random order, tasks of all
// kinds mixed: each task must end exactly as OpenSSL and the single call would have it.
TEST(Blowfish, BatchMatchesOpenSslInAnySizeAndOrder)
{
    std::mt19937 random(77);
    std::size_t serial = 0;
    for (std::size_t round = 0; round < 80; ++round) {
        const std::size_t size = round <= 25 ? round : random() % 150;
        const CipherDirection direction =
            random() % 2 ? CipherDirection::Encrypt : CipherDirection::Decrypt;
        std::vector<Job> jobs;
        for (std::size_t i = 0; i < size; ++i) {
            jobs.push_back(RandomJob(random, serial++));
            jobs.back().direction = direction;
        }
        std::shuffle(jobs.begin(), jobs.end(), random);
        std::vector<std::string> outs, befores;
        for (const Job& job : jobs)
            outs.push_back(job.inPlace ? job.input : RandomBytes(random, job.input.size()));
        befores = outs;
        std::vector<BlowfishTask> tasks;
        for (std::size_t i = 0; i < size; ++i) {
            const Job& job = jobs[i];
            // Done starts true, so that a refused task must be set to false.
            tasks.push_back({outs[i].data(), job.inPlace ? outs[i].data() : job.input.data(),
                             job.input.size(), job.key.data(), job.key.size(), job.iv.data(),
                             true});
        }
        BLF_BytesModeBatch(tasks, direction);
        for (std::size_t i = 0; i < size; ++i) {
            const Job& job = jobs[i];
            SCOPED_TRACE(testing::Message() << "batch of " << size << ", task " << i << ", key of "
                                            << job.key.size() << ", length " << job.input.size());
            ASSERT_EQ(tasks[i].Done, job.Acceptable());
            ASSERT_EQ(ToHex(outs[i]), ToHex(Expected(job, befores[i])));
        }
    }
    EXPECT_GT(serial, 3000u);
}

// Runs of neighbouring tasks under one key share a setup: runs of every length up to past two
// groups, the key in the same buffer or in copies, refused and empty tasks inside a run, and
// next to a run keys that differ from its own in the last byte only or are its own bytes and
// more. A setup shared where the keys differ, or not redone where a run ends, leaves a task
// with another key's output.
TEST(Blowfish, BatchSharesSetupsOfNeighbouringEqualKeys)
{
    std::mt19937 random(4127);
    for (std::size_t round = 0; round < 60; ++round) {
        const CipherDirection direction =
            round % 2 ? CipherDirection::Encrypt : CipherDirection::Decrypt;
        std::vector<std::string> keys;
        const std::string base = RandomBytes(random, 4 + random() % 20);
        keys.push_back(base);
        std::string lastByte = base;
        lastByte.back() = static_cast<char>(lastByte.back() ^ 1);
        keys.push_back(lastByte);
        keys.push_back(base + RandomBytes(random, 1 + random() % 8));
        keys.push_back(RandomBytes(random, 4 + random() % 53));
        // Every task keeps a buffer of its own, so that a copy of a key is at another address.
        std::vector<Job> jobs;
        std::vector<bool> shared;
        while (jobs.size() < 120) {
            const std::string& key = keys[random() % keys.size()];
            const std::size_t run = 1 + random() % 20;
            for (std::size_t i = 0; i < run; ++i) {
                Job job;
                job.key = key;
                job.iv = RandomBytes(random, 8);
                std::size_t length = 8 * (1 + random() % 13);
                if (random() % 8 == 0)
                    length = random() % 2 ? 0 : length + 3;
                job.input = RandomBytes(random, length);
                job.direction = direction;
                job.inPlace = random() % 4 == 0;
                jobs.push_back(job);
                shared.push_back(random() % 2 == 0);
            }
        }
        std::vector<std::string> outs, befores;
        for (const Job& job : jobs)
            outs.push_back(job.inPlace ? job.input : RandomBytes(random, job.input.size()));
        befores = outs;
        std::vector<BlowfishTask> tasks;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const Job& job = jobs[i];
            // Where asked, the very buffer of the task before when it holds the same key.
            const void* key = job.key.data();
            if (shared[i] && i > 0 && jobs[i - 1].key == job.key)
                key = tasks.back().Key;
            tasks.push_back({outs[i].data(), job.inPlace ? outs[i].data() : job.input.data(),
                             job.input.size(), key, job.key.size(), job.iv.data(), true});
        }
        BLF_BytesModeBatch(tasks, direction);
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const Job& job = jobs[i];
            SCOPED_TRACE(testing::Message() << "round " << round << ", task " << i << ", key of "
                                            << job.key.size() << ", length " << job.input.size());
            ASSERT_EQ(tasks[i].Done, job.Acceptable());
            ASSERT_EQ(ToHex(outs[i]), ToHex(Expected(job, befores[i])));
        }
    }
}

#pragma GCC diagnostic pop
