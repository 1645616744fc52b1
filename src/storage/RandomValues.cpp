/*
 * Turns generator output into fractions, whole numbers and byte strings. Fractions, and the
 * integers made from them, use 32-bit words from a per-thread stock, while key-grade integers and
 * byte strings ask RNG_KeyGenerate directly. Random32 and RandomLong each join two draws, 15 high
 * bits and 16 low ones. An empty stock refills itself, so no call has to come first.
 */
#include "storage/RandomValues.h"

#include "platform/Cipher.h"

#include <openssl/crypto.h>
#include <utility>

namespace kv {
namespace {

// Draws are taken from a per-thread stock of generator output, refilled 64 draws at a time,
// so that noise costs little and no lock is shared between threads.
class DrawStock {
public:
    ~DrawStock() { Discard(); }

    std::uint32_t Next()
    {
        // next_ at kCount means empty, the state of a new or discarded stock, so the first draw
        // fills it.
        if (next_ == kCount) {
            RNG_Nonce(words_, sizeof words_);
            next_ = 0;
        }
        return words_[next_++];
    }

    void Discard()
    {
        OPENSSL_cleanse(words_, sizeof words_);
        next_ = kCount;
    }

private:
    static constexpr std::size_t kCount = 64;
    std::uint32_t words_[kCount] = {};
    std::size_t next_ = kCount;
};

thread_local DrawStock stock;

ByteString KeyGradeBytes(std::size_t count)
{
    ByteString bytes(count, '\0');
    RNG_KeyGenerate(bytes.data(), count);
    return bytes;
}

} // namespace

double RandomDraw()
{
    // Dropping 8 of 32 bits leaves at most 16777215, so the result stays just under 1.
    return static_cast<double>(stock.Next() >> 8) / 16777216.0;
}

void ReseedRandomDraw()
{
    stock.Discard();
}

double Random32()
{
    const auto a = static_cast<std::int64_t>(RandomDraw() * 32768);
    const auto b = static_cast<std::int64_t>(RandomDraw() * 65536);
    return static_cast<double>(a * 65536 + b) / 2147483647.0;
}

std::int32_t RandomLong()
{
    const auto a = static_cast<std::int32_t>(RandomDraw() * 32768);
    const auto b = static_cast<std::int32_t>(RandomDraw() * 65536);
    return a * 65536 + b;
}

std::int32_t ScaleToRange(std::int32_t lower, std::int32_t upper, double fraction)
{
    if (upper < lower)
        std::swap(lower, upper);
    if (!(fraction >= 0.0)) // also NaN
        fraction = 0.0;
    // Taken in 64 bits, since the full int32 range spans 2^32 values. For 1 to 6, a fraction of
    // 0.5 gives 1 + 3 = 4; 1.0 gives 7, which is cut to 6.
    const std::int64_t span = std::int64_t{upper} - lower + 1;
    const std::int64_t value = lower + static_cast<std::int64_t>(span * fraction);
    return static_cast<std::int32_t>(value > upper ? upper : value);
}

std::int32_t RandomInRange(std::int32_t lower, std::int32_t upper)
{
    return ScaleToRange(lower, upper, Random32());
}

std::int32_t RandomKeyGradeInRange(std::int32_t lower, std::int32_t upper)
{
    if (upper < lower)
        std::swap(lower, upper);
    const std::uint64_t span = static_cast<std::uint64_t>(std::int64_t{upper} - lower) + 1;
    // Draws at or above the largest multiple of span are thrown away, so that no value is
    // favoured by the remainder.
    const std::uint64_t limit = (std::uint64_t{1} << 32) / span * span;
    for (;;) {
        unsigned char bytes[4];
        RNG_KeyGenerate(bytes, sizeof bytes);
        const std::uint64_t draw = std::uint64_t{bytes[0]} | std::uint64_t{bytes[1]} << 8 |
                                   std::uint64_t{bytes[2]} << 16 | std::uint64_t{bytes[3]} << 24;
        OPENSSL_cleanse(bytes, sizeof bytes);
        // With a span of 10 the limit is 4294967290, so the six draws from there up are repeated;
        // a span of 2^32 rejects none.
        if (draw < limit)
            return static_cast<std::int32_t>(lower + static_cast<std::int64_t>(draw % span));
    }
}

ByteString RandomKeyBlocks(std::int32_t count)
{
    if (count < 1)
        return {};
    // Widened before multiplying, so that a large count does not overflow int32.
    return KeyGradeBytes(static_cast<std::size_t>(count) * 8);
}

ByteString RandomSaltString()
{
    return KeyGradeBytes(9 + static_cast<std::size_t>(RandomDraw() * 8));
}

ByteString RandomByteString(std::int32_t count)
{
    if (count < 1)
        return {};
    return KeyGradeBytes(static_cast<std::size_t>(count));
}

} // namespace kv
