#pragma once
// The passphrase verifier kept in fT3 of each user row: it lets the program check a passphrase
// again without opening anything.
//
//   verifier = RijndaelEcbCipher(HashString160(HashString256(hash256)), hash256, 192, 256)
//              (24 bytes: the 20-byte digest, 0x03 and three fill bytes of value 24, as one
//              192-bit block), then 0 to 5 random bytes
//
// The 24 bytes depend on the passphrase hash alone, so they are the same every time; only the
// random tail differs. Stored user rows depend on every byte of this, the key widening of
// RijndaelEcbCipher included.
#include "platform/ByteString.h"

#include <QString>
#include <cstddef>
#include <string_view>

namespace kv {

inline constexpr std::size_t VerifierBlockLength = 24;

// Rijndael in ECB mode (encryption only) with blockBits and keyBits each 128, 192 or 256.
// Block: the text bytes, 0x03, then p bytes of value B (the block size in bytes), with
// p = (B - ((length + 1) mod B)) mod B.
// Key: every key character gives 4 bytes: the low and the high byte of its 16-bit code, each
// turned into a character through Windows-1252 and written as its 16-bit code, low byte first.
// Only the first keyBits / 32 characters count; a shorter key is filled with zero bytes. A byte
// string key counts each byte as the character it stands for.
// The empty string for an empty key or sizes other than 128, 192 and 256.
ByteString RijndaelEcbCipher(std::string_view text, const QString& key, int blockBits, int keyBits);
ByteString RijndaelEcbCipher(std::string_view text, std::string_view keyBytes, int blockBits,
                             int keyBits);

// A new verifier for a passphrase's HashString256: 24 to 29 bytes.
ByteString MakePassphraseVerifier(std::string_view passphraseHash256);

// Whether a stored verifier was made from this passphrase hash: its first 24 bytes must equal
// the block computed again, exactly; the tail is ignored. False for a stored value shorter than
// 24 bytes and for an empty hash.
bool VerifierMatches(std::string_view passphraseHash256, std::string_view storedVerifier);

} // namespace kv
