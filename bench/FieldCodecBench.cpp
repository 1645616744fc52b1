// The floor calls Blowfish directly, which OpenSSL 3 keeps only in its deprecated interface.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "FieldCodecBench.h"

#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <openssl/blowfish.h>
#include <string>
#include <vector>

namespace kvbench {
namespace {

constexpr std::size_t kValueLength = 60;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// The best of several rounds, in values per second.
template <class Work> double BestRate(std::size_t count, Work work)
{
    double best = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = Clock::now();
        work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (seconds > 0)
            best = std::max(best, static_cast<double>(count) / seconds);
    }
    return best;
}

} // namespace

int RunFieldCodecBench(int argc, char** argv)
{
    long count = 20000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--field-values=", 15) == 0)
            count = std::atol(argv[i] + 15);
    if (count <= 0)
        return 0;
    const auto n = static_cast<std::size_t>(count);

    kv::LoadMasterKeyMaterial(kv::RandomByteString(270));
    std::vector<std::string> plain(n);
    std::vector<std::string> stored(n);
    std::vector<std::string> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        plain[i] = kv::RandomByteString(static_cast<std::int32_t>(kValueLength));
        stored[i] =
            kv::FieldCodec(static_cast<std::int32_t>(i), kv::FieldMode::EncryptBound, plain[i]);
        keys[i] = kv::RandomByteString(static_cast<std::int32_t>(kv::FieldKeyLength));
    }

    std::size_t wrong = 0;
    volatile unsigned char sink = 0;
    const double codec = BestRate(n, [&] {
        for (std::size_t i = 0; i < n; ++i) {
            const std::string value = kv::FieldCodec(static_cast<std::int32_t>(i),
                                                     kv::FieldMode::DecryptBound, stored[i]);
            if (value != plain[i])
                ++wrong;
        }
    });
    const double floor = BestRate(n, [&] {
        unsigned char out[128];
        for (std::size_t i = 0; i < n; ++i) {
            const std::string& s = stored[i];
            const std::size_t length = s.size() - kv::FieldHeaderLength;
            BF_KEY schedule;
            unsigned char iv[8];
            std::memcpy(iv, s.data() + 2, sizeof iv);
            BF_set_key(&schedule, static_cast<int>(kv::FieldKeyLength),
                       reinterpret_cast<const unsigned char*>(keys[i].data()));
            BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(s.data()) + kv::FieldHeaderLength,
                           out, static_cast<long>(length), &schedule, iv, BF_DECRYPT);
            sink = sink ^ out[0];
        }
    });
    kv::WipeMasterKeyMaterial();

    std::printf("field codec: %zu values of %zu bytes, random key indexes (target: within 1.2x "
                "of the floor)\n",
                n, kValueLength);
    std::printf("  FieldCodec decrypts   %10.0f per second\n", codec);
    std::printf("  floor (BF_set_key + BF_cbc_encrypt, fresh key per value) %10.0f per second\n",
                floor);
    std::printf("  ratio %.3f\n", codec > 0 ? floor / codec : 0.0);
    if (wrong != 0) {
        std::printf("  FAILED: %zu values did not decrypt\n", wrong / kRounds);
        return 1;
    }
    return 0;
}

} // namespace kvbench

#include "BenchRegistry.h"

KELVANE_BENCH("fieldcodec", kvbench::RunFieldCodecBench);
