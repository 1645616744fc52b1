#pragma once
// The repeated passphrase hashes and the one-byte checksum of sealed values. Stored verifiers,
// sealed user payloads and PINs are computed from these exact digests, so the repeat counts
// and the 19-byte re-hash of HashString160 must never change.
#include "platform/ByteString.h"

#include <QString>
#include <span>
#include <string_view>

namespace kv {

// SHA-256 of the text's Windows-1252 bytes, then 79 more times of the 32-byte digest itself.
// 32 bytes; the empty string for an empty text. A byte string hashes as its own bytes, so
// HashString256(BytesToText(b)) == HashString256(b).
ByteString HashString256(const QString& text);
ByteString HashString256(std::string_view bytes);

// SHA-1 of the text's Windows-1252 bytes, then 46 more times of the digest's first 19 bytes
// (the 20th byte of each intermediate digest is dropped). 20 bytes.
ByteString HashString160(const QString& text);
ByteString HashString160(std::string_view bytes);

// The sum of all bytes modulo 256.
unsigned char ByteSumMod256(std::string_view bytes);
unsigned char ByteSumMod256(std::span<const unsigned char> bytes);

} // namespace kv
