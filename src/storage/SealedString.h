#pragma once
// Sealed strings: a value kept under a password with a random salt of its own. The user
// payload and the database key are sealed under the user's passphrase hash, the key material
// under the database key.
//
//   sealed      = salt (16 bytes, also the CBC IV), AES-256-CBC of the plain block
//   plain block = text bytes, 0x03, checksum (byte sum mod 256 of the text), p bytes of value p
//                 with p = 16 - ((text length + 2) mod 16), 1 to 16
//   key         = PBKDF2-HMAC-SHA1 of the password bytes and the salt, 2048 iterations, 32 bytes
//
// A sealed empty text is 32 bytes; every sealed value is 16 + 16n bytes (n >= 1). Stored user
// and key rows depend on every byte of this layout.
#include "platform/ByteString.h"
#include "platform/SecureBytes.h"

#include <cstddef>
#include <string_view>

namespace kv {

inline constexpr std::size_t SealedSaltLength = 16;
inline constexpr std::size_t SealedKeyLength = 32;
inline constexpr int SealedKeyIterations = 2048;

// The text sealed under the password (callers never pass an empty password). The empty string
// only when the crypto library fails.
ByteString EncryptStringAes(std::string_view text, std::string_view password);

// The sealed text opened again; the empty string when either argument is empty or the value
// does not open (cut short, not whole blocks, wrong password, damaged): fill count, end marker
// and checksum must all fit. A caller cannot tell that from a sealed empty text.
ByteString DecryptStringAes(std::string_view sealed, std::string_view password);

// PBKDF2 with HMAC-SHA-1 (RFC 2898): keyLength bytes from the password and salt. Empty when the
// library fails or the iteration count is below 1.
SecureBytes DeriveKeyPbkdf2(std::string_view password, std::size_t keyLength, std::string_view salt,
                            int iterations);

} // namespace kv
