#pragma once
// The cipher library of the storage core: hashes, key stretching, the three block ciphers and
// the key-grade random source. Buffers are raw bytes with lengths in bytes. An output may be
// the very buffer of its input (work in place) but must not overlap it any other way.
// Every function may be called from several threads at once.
#include <cstddef>
#include <span>

namespace kv {

inline constexpr std::size_t Sha1Length = 20;
inline constexpr std::size_t Sha256Length = 32;
inline constexpr std::size_t BlowfishBlock = 8;
inline constexpr std::size_t AesBlock = 16;
inline constexpr std::size_t Aes256KeyLength = 32;
inline constexpr std::size_t NonceLength = 16;

enum class CipherDirection { Encrypt, Decrypt };

// SHA-256 (32 bytes) and SHA-1 (20 bytes) of the input. The output may overlap the input in
// any way, so a digest can be hashed in place, whole or in part.
void SHA2_BytesHash(void* output, const void* input, std::size_t length);
void SHA1_BytesHash(void* output, const void* input, std::size_t length);

// Blowfish in CBC mode over exactly `length` bytes (a multiple of 8), no padding added or
// removed; the 8-byte IV is not changed. The key schedule lives on the stack and is wiped, so
// a call costs one key setup and no allocation; a length of 0 costs nothing. False, with
// nothing written, for a length that is not a multiple of 8 or a key outside 4 to 56 bytes.
[[nodiscard]] bool BLF_BytesMode(void* output, const void* input, std::size_t length,
                                 const void* key, std::size_t keyLength, CipherDirection direction,
                                 const void* iv);

// The arguments of one BLF_BytesMode call and, in Done, its result.
struct BlowfishTask {
    void* Output = nullptr;
    const void* Input = nullptr;
    std::size_t Length = 0;
    const void* Key = nullptr;
    std::size_t KeyLength = 0;
    const void* Iv = nullptr;
    bool Done = false;
};

// BLF_BytesMode for every task, in one direction: each task ends exactly as its own call would
// (output written or untouched, Done set to the result). Faster than one call after another
// because the key setups of up to eight tasks run interleaved: each setup is a long chain of
// dependent table lookups, and a core works on several chains at once. Neighbouring tasks with
// the same key (the same bytes, wherever they are; refused or empty tasks between them allowed)
// share one setup, so a caller with many values under few keys puts those of a key together.
// Tasks are independent, but none may write into another's buffers or key. The key schedules
// (about 33 KB) live on the stack and are wiped; nothing is allocated.
void BLF_BytesModeBatch(std::span<BlowfishTask> tasks, CipherDirection direction);

// Rijndael in ECB mode; key and block sizes each 128, 192 or 256 bits, the key buffer holding
// keyBits / 8 bytes. With a 128-bit block this is AES. False, with nothing written, for other
// sizes or a length that is not a multiple of the block.
[[nodiscard]] bool AES_Bytes(void* output, const void* input, std::size_t length, const void* key,
                             int keyBits, int blockBits, CipherDirection direction);

// AES-256 in CBC mode over exactly `length` bytes (a multiple of 16), no padding added or
// removed; key 32 bytes, IV 16 bytes and not changed. False for a length that is not a
// multiple of 16 (nothing written) or a failure inside the library (the output is unusable).
[[nodiscard]] bool AES_BytesMode(void* output, const void* input, std::size_t length,
                                 const void* key, CipherDirection direction, const void* iv);

// PBKDF2 (RFC 2898) with HMAC-SHA-1. False, with the output zeroed, when the library fails or
// the iteration count is below 1.
[[nodiscard]] bool PBE_Kdf2(void* output, std::size_t outputLength, const void* password,
                            std::size_t passwordLength, const void* salt, std::size_t saltLength,
                            int iterations);

// Random bytes fit for keys. The random source failing is beyond repair (the alternative would
// be predictable keys), so the program ends with a message on stderr instead of returning.
void RNG_KeyGenerate(void* output, std::size_t length);
// Random bytes for values that are stored in the clear (salts, IVs, noise).
void RNG_Nonce(void* output, std::size_t length = NonceLength);

} // namespace kv
