/*
 * Seals a text under a password and opens it again, with the key derived anew from the password
 * and the value's own salt on each call. Sealing lays out salt and plain block in one buffer and
 * encrypts over it; opening decrypts into a second buffer and checks it from the last byte
 * backwards. Failures on either path end in an empty string, and a buffer that may hold plain text
 * is wiped first.
 */
#include "storage/SealedString.h"

#include "platform/Cipher.h"
#include "storage/Hashes.h"

#include <cstring>
#include <openssl/crypto.h>

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
#include <map>
#include <mutex>
#endif

namespace kv {
namespace {

constexpr unsigned char kSealedTextEnd = 0x03;

unsigned char* UnsignedBytes(ByteString& s)
{
    return reinterpret_cast<unsigned char*>(s.data());
}

const unsigned char* UnsignedBytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

// OPENSSL_cleanse is used because a plain memset before the memory is freed may be optimised away.
ByteString Refuse(ByteString& plain)
{
    OPENSSL_cleanse(plain.data(), plain.size());
    return {};
}

} // namespace

SecureBytes DeriveKeyPbkdf2(std::string_view password, std::size_t keyLength, std::string_view salt,
                            int iterations)
{
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzing build opens thousands of files sealed under one passphrase and salt; deriving
    // each key once per process leaves its time to what the files hold. Never built into the
    // program: it keeps derived keys in memory.
    static std::mutex mutex;
    static std::map<std::string, SecureBytes> derived;
    // The leading length keeps password and salt apart: "ab" with "c" gives 2:abc, "a" with "bc"
    // gives 1:abc.
    const std::string lookup = std::to_string(password.size()) + ':' + std::string(password) +
                               std::string(salt) + ':' + std::to_string(iterations) + ':' +
                               std::to_string(keyLength);
    const std::lock_guard lock(mutex);
    if (const auto found = derived.find(lookup); found != derived.end())
        return found->second;
#endif
    SecureBytes key(keyLength);
    if (!PBE_Kdf2(key.data(), key.size(), password.data(), password.size(), salt.data(),
                  salt.size(), iterations))
        return {};
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Once 4096 keys are held, further ones are derived on each call.
    if (derived.size() < 4096)
        derived.emplace(lookup, key);
#endif
    return key;
}

ByteString EncryptStringAes(std::string_view text, std::string_view password)
{
    // A text of 5 bytes gets fill 9 and one block; 14 bytes already fill a block with marker and
    // checksum, so fill is 16 and the block part 32 bytes.
    const std::size_t fill = AesBlock - (text.size() + 2) % AesBlock;
    const std::size_t blockLength = text.size() + 2 + fill;
    // The plain block is built inside the result and encrypted in place, so that it exists
    // nowhere else.
    ByteString sealed(SealedSaltLength + blockLength, '\0');
    unsigned char* salt = UnsignedBytes(sealed);
    unsigned char* block = salt + SealedSaltLength;
    // The salt must be drawn before the key is derived, since it feeds both the derivation and the
    // IV.
    RNG_Nonce(salt, SealedSaltLength);
    if (!text.empty())
        std::memcpy(block, text.data(), text.size());
    block[text.size()] = kSealedTextEnd;
    block[text.size() + 1] = ByteSumMod256(text);
    std::memset(block + text.size() + 2, static_cast<int>(fill), fill);

    const SecureBytes key =
        DeriveKeyPbkdf2(password, SealedKeyLength,
                        std::string_view(reinterpret_cast<const char*>(salt), SealedSaltLength),
                        SealedKeyIterations);
    if (key.size() != SealedKeyLength ||
        !AES_BytesMode(block, block, blockLength, key.data(), CipherDirection::Encrypt, salt))
        return Refuse(sealed);
    return sealed;
}

ByteString DecryptStringAes(std::string_view sealed, std::string_view password)
{
    // Past this check n is at least 16, so reading out[n - 1] is within the buffer.
    if (sealed.empty() || password.empty() || sealed.size() <= SealedSaltLength ||
        (sealed.size() - SealedSaltLength) % AesBlock != 0)
        return {};
    const std::string_view salt = sealed.substr(0, SealedSaltLength);
    const std::size_t n = sealed.size() - SealedSaltLength;
    const SecureBytes key = DeriveKeyPbkdf2(password, SealedKeyLength, salt, SealedKeyIterations);
    if (key.size() != SealedKeyLength)
        return {};

    ByteString plain(n, '\0');
    unsigned char* out = UnsignedBytes(plain);
    if (!AES_BytesMode(out, UnsignedBytes(sealed) + SealedSaltLength, n, key.data(),
                       CipherDirection::Decrypt, UnsignedBytes(salt)))
        return Refuse(plain);
    const std::size_t fill = out[n - 1];
    // The order matters: with fill at most 16, n - fill cannot wrap. For n = 16, fill 15 leaves no
    // room for marker and checksum and is refused.
    if (fill > AesBlock || n - fill < 2)
        return Refuse(plain);
    const std::size_t textLength = n - fill - 2;
    if (out[textLength] != kSealedTextEnd)
        return Refuse(plain);
    const unsigned char checksum = out[textLength + 1];
    if (ByteSumMod256(std::string_view(plain.data(), textLength)) != checksum)
        return Refuse(plain);
    // resize only moves the end of the string, so the tail is wiped while still in range.
    OPENSSL_cleanse(out + textLength, n - textLength);
    plain.resize(textLength);
    return plain;
}

} // namespace kv
