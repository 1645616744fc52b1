// Blowfish with a key of its own for every field value: nearly all of a value's time is the key
// setup, 521 block encryptions, each one a chain of dependent S-box lookups. One setup leaves a
// core mostly waiting on those lookups, so the batch entry runs the setups of several values
// side by side, round by round, and the core fills the waits of one chain with the work of the
// others.
//
// The schedules of a group are one local array, so every table access is the stack pointer plus
// a constant plus the index: the streams need no base registers and the loop body stays the same
// for every stream.
#include "platform/BlowfishPi.h"
#include "platform/Cipher.h"

#include <cstdint>
#include <cstring>
#include <openssl/crypto.h>
#include <type_traits>
#include <utility>

#define KV_ALWAYS_INLINE [[gnu::always_inline]] inline

namespace kv {
namespace {

constexpr std::size_t kRounds = 16;

struct Schedule {
    std::uint32_t P[kRounds + 2];
    std::uint32_t S[4][256];
};
static_assert(sizeof(Schedule) == sizeof BlowfishPi, "P-array and S-boxes, nothing between");

// Eight schedules (33 KB) still fit the first-level cache beside everything else.
constexpr std::size_t kMaxGroup = 8;
// Blocks of one value decrypted side by side (CBC decryption has no chain between blocks).
constexpr std::size_t kDecryptLanes = 4;

// body(k) for k = 0 .. N-1, each k a compile-time constant.
template <std::size_t N, class Body> KV_ALWAYS_INLINE void Each(Body&& body)
{
    [&]<std::size_t... K>(std::index_sequence<K...>)
    {
        (body(std::integral_constant<std::size_t, K>{}), ...);
    }
    (std::make_index_sequence<N>{});
}

// Gives the same schedule for every lane, so that the block functions serve one value too.
struct OneSchedule {
    const Schedule* schedule;
    const Schedule& operator[](std::size_t) const { return *schedule; }
};

template <class Table>
KV_ALWAYS_INLINE std::uint32_t F(const Table& w, std::size_t k, std::uint32_t x)
{
    const Schedule& s = w[k];
    return ((s.S[0][x >> 24] + s.S[1][(x >> 16) & 0xFF]) ^ s.S[2][(x >> 8) & 0xFF]) +
           s.S[3][x & 0xFF];
}

// N blocks, block k under schedule w[k], one round of every block before the next round.
template <std::size_t N, class Table>
KV_ALWAYS_INLINE void EncryptBlocks(const Table& w, std::uint32_t* l, std::uint32_t* r)
{
    Each<N>([&](auto k) { l[k] ^= w[k].P[0]; });
    Each<kRounds / 2>([&](auto i) {
        const std::size_t p = 2 * i + 1;
        Each<N>([&](auto k) { r[k] ^= w[k].P[p] ^ F(w, k, l[k]); });
        Each<N>([&](auto k) { l[k] ^= w[k].P[p + 1] ^ F(w, k, r[k]); });
    });
    Each<N>([&](auto k) {
        r[k] ^= w[k].P[kRounds + 1];
        std::swap(l[k], r[k]);
    });
}

template <std::size_t N, class Table>
KV_ALWAYS_INLINE void DecryptBlocks(const Table& w, std::uint32_t* l, std::uint32_t* r)
{
    Each<N>([&](auto k) { l[k] ^= w[k].P[kRounds + 1]; });
    Each<kRounds / 2>([&](auto i) {
        const std::size_t p = kRounds - 2 * i;
        Each<N>([&](auto k) { r[k] ^= w[k].P[p] ^ F(w, k, l[k]); });
        Each<N>([&](auto k) { l[k] ^= w[k].P[p - 1] ^ F(w, k, r[k]); });
    });
    Each<N>([&](auto k) {
        r[k] ^= w[k].P[0];
        std::swap(l[k], r[k]);
    });
}

KV_ALWAYS_INLINE std::uint32_t Load(const unsigned char* p)
{
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
           std::uint32_t{p[3]};
}

KV_ALWAYS_INLINE void Store(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

[[gnu::flatten]] void EncryptCbc(const Schedule& schedule, const BlowfishTask& task)
{
    const OneSchedule w{&schedule};
    const auto* iv = static_cast<const unsigned char*>(task.Iv);
    const auto* in = static_cast<const unsigned char*>(task.Input);
    auto* out = static_cast<unsigned char*>(task.Output);
    std::uint32_t l = Load(iv);
    std::uint32_t r = Load(iv + 4);
    for (std::size_t at = 0; at < task.Length; at += BlowfishBlock) {
        l ^= Load(in + at);
        r ^= Load(in + at + 4);
        EncryptBlocks<1>(w, &l, &r);
        Store(out + at, l);
        Store(out + at + 4, r);
    }
}

// Every input block is read before its lane's output is written, so output may be the input.
[[gnu::flatten]] void DecryptCbc(const Schedule& schedule, const BlowfishTask& task)
{
    const OneSchedule w{&schedule};
    const auto* iv = static_cast<const unsigned char*>(task.Iv);
    const auto* in = static_cast<const unsigned char*>(task.Input);
    auto* out = static_cast<unsigned char*>(task.Output);
    std::uint32_t chainL = Load(iv);
    std::uint32_t chainR = Load(iv + 4);
    const std::size_t blocks = task.Length / BlowfishBlock;
    std::size_t b = 0;
    for (; b + kDecryptLanes <= blocks; b += kDecryptLanes) {
        std::uint32_t cl[kDecryptLanes], cr[kDecryptLanes], l[kDecryptLanes], r[kDecryptLanes];
        Each<kDecryptLanes>([&](auto k) {
            l[k] = cl[k] = Load(in + (b + k) * BlowfishBlock);
            r[k] = cr[k] = Load(in + (b + k) * BlowfishBlock + 4);
        });
        DecryptBlocks<kDecryptLanes>(w, l, r);
        Each<kDecryptLanes>([&](auto k) {
            unsigned char* o = out + (b + k) * BlowfishBlock;
            if constexpr (decltype(k)::value == 0) {
                Store(o, l[k] ^ chainL);
                Store(o + 4, r[k] ^ chainR);
            } else {
                Store(o, l[k] ^ cl[k - 1]);
                Store(o + 4, r[k] ^ cr[k - 1]);
            }
        });
        chainL = cl[kDecryptLanes - 1];
        chainR = cr[kDecryptLanes - 1];
    }
    for (; b < blocks; ++b) {
        const std::uint32_t cl = Load(in + b * BlowfishBlock);
        const std::uint32_t cr = Load(in + b * BlowfishBlock + 4);
        std::uint32_t l = cl;
        std::uint32_t r = cr;
        DecryptBlocks<1>(w, &l, &r);
        Store(out + b * BlowfishBlock, l ^ chainL);
        Store(out + b * BlowfishBlock + 4, r ^ chainR);
        chainL = cl;
        chainR = cr;
    }
}

// Tasks that share one key setup: those from First to End that are pending (Pending), every one
// with the key of First.
struct Unit {
    BlowfishTask* First = nullptr;
    BlowfishTask* End = nullptr;
};

bool Pending(const BlowfishTask& task)
{
    return task.Done && task.Length != 0;
}

// The key setups of N units, interleaved, then the CBC pass of each unit's tasks under its
// unit's schedule.
template <std::size_t N>
[[gnu::noinline, gnu::flatten]] void RunGroup(const Unit* units, CipherDirection direction)
{
    alignas(64) Schedule w[N];
    Each<N>([&](auto k) {
        std::memcpy(&w[k], BlowfishPi, sizeof w[k]);
        // The key bytes, repeated as often as it takes, over the P-array, high byte first.
        const auto* key = static_cast<const unsigned char*>(units[k].First->Key);
        const std::size_t length = units[k].First->KeyLength;
        std::size_t at = 0;
        for (std::uint32_t& p : w[k].P) {
            std::uint32_t word = 0;
            for (int byte = 0; byte < 4; ++byte) {
                word = word << 8 | key[at];
                if (++at == length)
                    at = 0;
            }
            p ^= word;
        }
    });
    // Every word of the schedule, pairwise, becomes the encryption of the pair before it.
    std::uint32_t l[N] = {};
    std::uint32_t r[N] = {};
    for (std::size_t j = 0; j < kRounds + 2; j += 2) {
        EncryptBlocks<N>(w, l, r);
        Each<N>([&](auto k) {
            w[k].P[j] = l[k];
            w[k].P[j + 1] = r[k];
        });
    }
    for (std::size_t box = 0; box < 4; ++box)
        for (std::size_t j = 0; j < 256; j += 2) {
            EncryptBlocks<N>(w, l, r);
            Each<N>([&](auto k) {
                w[k].S[box][j] = l[k];
                w[k].S[box][j + 1] = r[k];
            });
        }
    Each<N>([&](auto k) {
        for (BlowfishTask* task = units[k].First; task != units[k].End; ++task) {
            if (!Pending(*task))
                continue;
            if (direction == CipherDirection::Encrypt)
                EncryptCbc(w[k], *task);
            else
                DecryptCbc(w[k], *task);
        }
    });
    OPENSSL_cleanse(w, sizeof w);
}

void RunGroup(const Unit* units, std::size_t count, CipherDirection direction)
{
    switch (count) {
    case 1:
        return RunGroup<1>(units, direction);
    case 2:
        return RunGroup<2>(units, direction);
    case 3:
        return RunGroup<3>(units, direction);
    case 4:
        return RunGroup<4>(units, direction);
    case 5:
        return RunGroup<5>(units, direction);
    case 6:
        return RunGroup<6>(units, direction);
    case 7:
        return RunGroup<7>(units, direction);
    case 8:
        return RunGroup<8>(units, direction);
    default:
        return;
    }
}
static_assert(kMaxGroup == 8, "RunGroup dispatches widths 1 to 8");

bool Acceptable(const BlowfishTask& task)
{
    return task.Length % BlowfishBlock == 0 && task.KeyLength >= 4 && task.KeyLength <= 56;
}

} // namespace

bool BLF_BytesMode(void* output, const void* input, std::size_t length, const void* key,
                   std::size_t keyLength, CipherDirection direction, const void* iv)
{
    BlowfishTask task{output, input, length, key, keyLength, iv, false};
    if (!Acceptable(task))
        return false;
    task.Done = true;
    if (length != 0) {
        const Unit one{&task, &task + 1};
        RunGroup<1>(&one, direction);
    }
    return true;
}

void BLF_BytesModeBatch(std::span<BlowfishTask> tasks, CipherDirection direction)
{
    for (BlowfishTask& task : tasks)
        task.Done = Acceptable(task);
    // A unit runs from a pending task up to the next pending task with another key: refused
    // and empty tasks between two of the same key do not part them.
    const auto sameKey = [](const BlowfishTask& a, const BlowfishTask& b) {
        return a.KeyLength == b.KeyLength &&
               (a.Key == b.Key || std::memcmp(a.Key, b.Key, a.KeyLength) == 0);
    };
    std::size_t units = 0;
    const BlowfishTask* keyed = nullptr;
    for (const BlowfishTask& task : tasks) {
        if (!Pending(task))
            continue;
        if (!keyed || !sameKey(*keyed, task))
            ++units;
        keyed = &task;
    }
    if (units == 0)
        return;
    // As few groups as the widest group allows, their widths as even as the count allows: a
    // group of one gains nothing, two groups of five gain more than eight and two.
    const std::size_t groups = (units + kMaxGroup - 1) / kMaxGroup;
    std::size_t group = 0;
    std::size_t width = units / groups + (group < units % groups ? 1 : 0);
    Unit members[kMaxGroup];
    std::size_t filled = 0;
    BlowfishTask* const end = tasks.data() + tasks.size();
    for (BlowfishTask* task = tasks.data(); task != end; ++task) {
        if (!Pending(*task))
            continue;
        Unit unit{task, task + 1};
        for (BlowfishTask* next = task + 1; next != end; ++next) {
            if (!Pending(*next))
                continue;
            if (!sameKey(*task, *next))
                break;
            unit.End = next + 1;
        }
        members[filled++] = unit;
        task = unit.End - 1;
        if (filled == width) {
            RunGroup(members, filled, direction);
            filled = 0;
            ++group;
            width = units / groups + (group < units % groups ? 1 : 0);
        }
    }
}

} // namespace kv
