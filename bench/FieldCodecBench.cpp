/*
 * Encrypts random values under random master key material, decrypts them three ways, compares each
 * result with the plain bytes and prints the best rates. RunFieldCodecBench fills a Data, wraps it
 * in a Work, and hands that to MeasureOneCore and, where more than one CPU is allowed, to
 * MeasureAllCores. Once the passes start the Data is only read, so the threads share it without a
 * lock. A decrypt that gives the wrong bytes makes the run return 1; the speed figures do not
 * affect the return value.
 */
#include "FieldCodecBench.h"

#include "BenchRegistry.h"
#include "storage/FieldCodec.h"
#include "storage/RandomValues.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <latch>
#include <openssl/blowfish.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace kvbench {
namespace {

// Together with the 4 bytes that Floor skips ahead of the value this makes 64, eight whole
// Blowfish blocks of 8 bytes. A longer value must still fit Floor's output buffer of 128 bytes.
constexpr std::size_t kValueLength = 60;
constexpr int kRounds = 5;
// Values per timed slice on one core: a few milliseconds, short enough that many slices run
// without the scheduler taking the core away when other programs are busy.
constexpr std::size_t kSlice = 128;

// The CPUs this process may run on.
std::vector<int> AllowedCpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Pid 0 asks for the calling thread's mask. If the call fails the list stays empty, and the
    // every-core measurement is then left out.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

void PinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // Pid 0 means the calling thread, so each worker has to call this from inside itself.
    sched_setaffinity(0, sizeof set, &set);
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string first;
    return file >> first ? first : "unknown";
}

// The lists run in step: index i is the same value in each, and i is also the record id it is
// encrypted under.
struct Data {
    std::vector<std::string> plain;
    std::vector<std::string> stored;
    std::vector<std::string> keys; // each value's field key, derived beforehand for the floor
    std::vector<kv::StoredField> fields;
};

// The floor calls Blowfish directly, which OpenSSL 3 keeps only in its deprecated interface.
// A pragma, not OPENSSL_SUPPRESS_DEPRECATED: in a batch the header may already have been read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The values from `begin` to `end`, three ways; each returns the count that did not decrypt.
struct Work {
    // Held by reference, so the Data must outlive the Work and stay unchanged while threads read
    // it.
    const Data& data;
    std::size_t batch;

    std::size_t Floor(std::size_t begin, std::size_t end) const
    {
        std::size_t wrong = 0;
        unsigned char out[128];
        for (std::size_t i = begin; i < end; ++i) {
            const std::string& s = data.stored[i];
            const std::size_t length = s.size() - kv::FieldHeaderLength;
            BF_KEY schedule;
            unsigned char iv[8];
            // BF_cbc_encrypt overwrites the vector it is given as it chains the blocks, so it gets
            // a copy of the stored bytes, which later passes need intact.
            std::memcpy(iv, s.data() + 2, sizeof iv);
            // Done afresh for each value because each has its own key; this setup is part of the
            // floor's time, while deriving the key is not.
            BF_set_key(&schedule, static_cast<int>(kv::FieldKeyLength),
                       reinterpret_cast<const unsigned char*>(data.keys[i].data()));
            BF_cbc_encrypt(reinterpret_cast<const unsigned char*>(s.data()) + kv::FieldHeaderLength,
                           out, static_cast<long>(length), &schedule, iv, BF_DECRYPT);
            // The decrypted data holds 4 bytes ahead of the value, so the comparison starts past
            // them.
            if (std::memcmp(out + 4, data.plain[i].data(), kValueLength) != 0)
                ++wrong;
        }
        return wrong;
    }

    std::size_t Single(std::size_t begin, std::size_t end) const
    {
        std::size_t wrong = 0;
        for (std::size_t i = begin; i < end; ++i)
            if (kv::FieldCodec(data.fields[i].RecordId, kv::FieldMode::DecryptBound,
                               data.stored[i]) != data.plain[i])
                ++wrong;
        return wrong;
    }

    std::size_t Batched(std::size_t begin, std::size_t end) const
    {
        std::size_t wrong = 0;
        const std::span<const kv::StoredField> all(data.fields);
        for (std::size_t at = begin; at < end; at += batch) {
            // The last batch may be short: from 0 to 150 with a batch of 64 the sizes are 64, 64
            // and 22. The batch must be above zero, or the loop would not advance.
            const std::size_t size = std::min(batch, end - at);
            const std::vector<kv::ByteString> values =
                kv::FieldCodecBatch(kv::FieldMode::DecryptBound, all.subspan(at, size));
            for (std::size_t i = 0; i < size; ++i)
                if (values[i] != data.plain[at + i])
                    ++wrong;
        }
        return wrong;
    }

    std::size_t Count() const { return data.stored.size(); }
};
#pragma GCC diagnostic pop

struct Rates {
    double floor = 0, single = 0, batched = 0;
};

// One core: slice after slice, each timed the three ways in turn; the best rate of each.
Rates MeasureOneCore(const Work& work, std::size_t& wrong)
{
    Rates best;
    // Keeps the highest rate seen for one way and adds its failures to the total. A slice too
    // short for the clock to measure is still checked, but gives no rate.
    auto rate = [&](double& bestRate, std::size_t begin, std::size_t end, auto pass) {
        std::size_t w = 0;
        const double seconds = Seconds([&] { w = pass(begin, end); });
        wrong += w;
        if (seconds > 0)
            bestRate = std::max(bestRate, static_cast<double>(end - begin) / seconds);
    };
    for (int round = 0; round < kRounds; ++round)
        for (std::size_t begin = 0; begin < work.Count(); begin += kSlice) {
            // 10,000 values make 78 slices of 128 and a last one of 16. Since a batch cannot reach
            // past its slice, a batch size above 128 runs as 128 here, while the every-core passes
            // use it in full.
            const std::size_t end = std::min(work.Count(), begin + kSlice);
            rate(best.floor, begin, end, [&](auto b, auto e) { return work.Floor(b, e); });
            rate(best.single, begin, end, [&](auto b, auto e) { return work.Single(b, e); });
            rate(best.batched, begin, end, [&](auto b, auto e) { return work.Batched(b, e); });
        }
    return best;
}

// Values per second per core: `pass` run once on each of `cpus` at the same time, each thread
// held to its CPU.
template <class Pass>
double RatePerCore(const std::vector<int>& cpus, std::size_t values, std::size_t& wrong, Pass pass)
{
    std::vector<std::size_t> wrongs(cpus.size(), 0);
    // Counts each worker and the calling thread, 5 for 4 CPUs, so that no pass begins before all
    // the workers are pinned.
    std::latch start(static_cast<std::ptrdiff_t>(cpus.size()) + 1);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < cpus.size(); ++t)
        threads.emplace_back([&, t] {
            PinTo(cpus[t]);
            start.arrive_and_wait();
            // Each worker writes only its own slot, and the slots are added up after the joins, so
            // the count needs no lock.
            wrongs[t] = pass();
        });
    const double seconds = Seconds([&] {
        start.arrive_and_wait();
        for (std::thread& thread : threads)
            thread.join();
    });
    for (std::size_t w : wrongs)
        wrong += w;
    // The value count is what one core went through, not the sum over cores: 10,000 values in 0.01
    // s is 1,000,000 per second per core, however many cores ran. The time lasts until the slowest
    // worker has finished.
    return seconds > 0 ? static_cast<double>(values) / seconds : 0;
}

// Every core at once, each running every value: the best of several rounds of each, the
// three taking turns.
Rates MeasureAllCores(const std::vector<int>& cpus, const Work& work, std::size_t& wrong)
{
    Rates best;
    const std::size_t n = work.Count();
    for (int round = 0; round < kRounds; ++round) {
        best.floor =
            std::max(best.floor, RatePerCore(cpus, n, wrong, [&] { return work.Floor(0, n); }));
        best.single =
            std::max(best.single, RatePerCore(cpus, n, wrong, [&] { return work.Single(0, n); }));
        best.batched =
            std::max(best.batched, RatePerCore(cpus, n, wrong, [&] { return work.Batched(0, n); }));
    }
    return best;
}

void PrintRates(const char* title, const Rates& r)
{
    std::printf("  %s\n", title);
    std::printf("    floor: OpenSSL BF_set_key + BF_cbc_encrypt, one value at a time "
                "%10.0f per second\n",
                r.floor);
    std::printf("    FieldCodec, one value per call   %10.0f per second  %.3f x the floor\n",
                r.single, r.floor > 0 ? r.single / r.floor : 0.0);
    std::printf("    FieldCodecBatch                  %10.0f per second  %.3f x the floor\n",
                r.batched, r.floor > 0 ? r.batched / r.floor : 0.0);
}

} // namespace

int RunFieldCodecBench(int argc, char** argv)
{
    const long count = Option(argc, argv, "--field-values", 10000);
    const long batch = Option(argc, argv, "--field-batch", 64);
    // Returns before any key material is loaded, so there is nothing to wipe. It also keeps
    // negative numbers from turning into huge sizes in the casts to size_t.
    if (count <= 0 || batch <= 0)
        return 0;
    const auto n = static_cast<std::size_t>(count);

    // Has to come before the first encryption and key derivation, and the material stays loaded
    // until the last pass is over.
    kv::LoadMasterKeyMaterial(kv::RandomByteString(270));
    Data data;
    for (std::size_t i = 0; i < n; ++i) {
        const auto id = static_cast<std::int32_t>(i);
        data.plain.push_back(kv::RandomByteString(static_cast<std::int32_t>(kValueLength)));
        data.stored.push_back(kv::FieldCodec(id, kv::FieldMode::EncryptBound, data.plain[i]));
        unsigned char key[kv::FieldKeyLength];
        const std::string& s = data.stored[i];
        // The first two stored bytes are the key index, high byte first: 1 and 2 give 1 * 256 + 2
        // = 258. The casts to unsigned char keep bytes from 128 up from counting as negative.
        kv::DeriveFieldKey(static_cast<std::uint16_t>(static_cast<unsigned char>(s[0]) * 256 +
                                                      static_cast<unsigned char>(s[1])),
                           key);
        data.keys.emplace_back(reinterpret_cast<const char*>(key), sizeof key);
    }
    // A loop of its own, so that the stored list has stopped growing before fields are made from
    // its strings; growth could move the strings.
    for (std::size_t i = 0; i < n; ++i)
        data.fields.push_back({static_cast<std::int32_t>(i), data.stored[i]});
    const Work work{data, static_cast<std::size_t>(batch)};

    const std::vector<int> cpus = AllowedCpus();
    std::printf("field codec: %zu values of %zu bytes, random key indexes, batches of %ld; "
                "%zu cores, load average %s\n",
                n, kValueLength, batch, cpus.size(), LoadAverage().c_str());
    std::printf("  targets: FieldCodecBatch >= 2 x the floor on one core; one value per call "
                "within 1.05 x of the floor's time (>= 0.952 x its rate)\n");
    std::size_t wrong = 0;
    // Kept in a variable because the verdict at the end rests on it alone. A batched rate of
    // 2,000,000 against a floor of 1,000,000 becomes 0.5 s against 1.0 s per million values, a
    // ratio of 0.5, which is the printed target of 2 x turned over.
    const Rates oneCore = MeasureOneCore(work, wrong);
    PrintRates("one core", oneCore);
    if (cpus.size() > 1)
        PrintRates("every core at once, per core", MeasureAllCores(cpus, work, wrong));
    kv::WipeMasterKeyMaterial();
    if (wrong != 0) {
        std::printf("  FAILED: %zu values did not decrypt\n", wrong);
        return 1;
    }
    // Times per million values, so that the ratio reads as ours / floor like every other
    // bench's.
    PrintVerdict("FieldCodecBatch decrypting the values in batches on one core, time per million "
                 "values",
                 "OpenSSL BF_set_key + BF_cbc_encrypt of the same values one at a time, time "
                 "per million values",
                 oneCore.batched > 0 ? 1e6 / oneCore.batched : 0.0,
                 oneCore.floor > 0 ? 1e6 / oneCore.floor : 0.0, 0.5);
    return 0;
}

} // namespace kvbench

// Stands outside the namespace, hence the qualified name. The defaults in the help text repeat
// those in the Option calls and must be changed with them.
KELVANE_BENCH(
    "fieldcodec", kvbench::RunFieldCodecBench,
    "The field codec's encrypt and decrypt of many values, one at a time and in batches.\n"
    "  --field-values=N  values (10000)\n"
    "  --field-batch=N   values per batch (64)");
