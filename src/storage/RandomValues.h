#pragma once
// Random values for the writers of table tt. Two sources: the general-purpose draws (noise,
// lengths, choices, key indexes) and key-grade bytes for key material, IVs and filler. Both come
// from the crypto library's generator, never from the clock, and both may be used from several
// threads at once.
#include "platform/ByteString.h"

#include <cstdint>

namespace kv {

// One general-purpose draw: a fraction from 0 up to but excluding 1, with 24 random bits, so
// that it stays below 1 even as a float.
double RandomDraw();
// Starts the calling thread's draws afresh from the key-grade generator.
void ReseedRandomDraw();

// (a * 65536 + b) / (2^31 - 1) for a 15-bit and a 16-bit draw: a fraction from 0 to 1 with
// 1 included.
double Random32();
// A uniform integer from 0 to 2^31 - 1, from the same 31 random bits.
std::int32_t RandomLong();
// An integer from lower to upper, both included and every one of them possible; bounds given
// the wrong way round are taken the right way round.
std::int32_t RandomInRange(std::int32_t lower, std::int32_t upper);
// RandomInRange for a given fraction from 0 to 1: lower + int((upper - lower + 1) * fraction),
// kept within the bounds (a fraction of exactly 1 gives upper).
std::int32_t ScaleToRange(std::int32_t lower, std::int32_t upper, double fraction);

// An integer from lower to upper, both included, every one equally likely, drawn from the
// key-grade generator: for noise that masks stored values, where the general-purpose draws'
// 24-bit fractions would leave a pattern. Bounds given the wrong way round are swapped.
std::int32_t RandomKeyGradeInRange(std::int32_t lower, std::int32_t upper);

// count * 8 key-grade random bytes; empty for a count below 1.
ByteString RandomKeyBlocks(std::int32_t count);
// 9 to 16 key-grade random bytes.
ByteString RandomSaltString();
// count key-grade random bytes; empty, without asking the generator, for a count below 1.
ByteString RandomByteString(std::int32_t count);

} // namespace kv
