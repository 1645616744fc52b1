/*
 * Computes repeated SHA-256 and SHA-1 digests and a one-byte sum. The text overloads go through
 * HashTextBytes, which converts the text, calls the byte overload and wipes the converted bytes.
 * The byte overloads feed one stack buffer back into the hash and wipe it once the result has been
 * copied out.
 */
#include "storage/Hashes.h"

#include "platform/Cipher.h"
#include "storage/Wipe.h"

#include <array>
#include <openssl/crypto.h>

namespace kv {
namespace {

// Both counts include the first hash of the input, which is why the loops start at 1.
constexpr int kSha256Rounds = 80;
constexpr int kSha1Rounds = 47;
constexpr std::size_t kSha1RehashLength = 19;

ByteString ToByteString(const std::array<unsigned char, 32>& digest, std::size_t length)
{
    return ByteString(reinterpret_cast<const char*>(digest.data()), length);
}

// The hash of the text's stored bytes, which are overwritten once hashed.
ByteString HashTextBytes(const QString& text, ByteString (*hash)(std::string_view))
{
    ByteString bytes = TextToBytes(text);
    ByteString result = hash(std::string_view(bytes));
    WipeString(bytes);
    return result;
}

} // namespace

ByteString HashString256(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    std::array<unsigned char, 32> digest;
    SHA2_BytesHash(digest.data(), bytes.data(), bytes.size());
    for (int round = 1; round < kSha256Rounds; ++round)
        SHA2_BytesHash(digest.data(), digest.data(), Sha256Length);
    ByteString result = ToByteString(digest, Sha256Length);
    OPENSSL_cleanse(digest.data(), digest.size());
    return result;
}

ByteString HashString256(const QString& text)
{
    // The parameter type of HashTextBytes picks the byte overload, so this does not call itself.
    return HashTextBytes(text, &HashString256);
}

// Unlike HashString256 this has no early return for empty input, which gives a 20-byte digest too.
ByteString HashString160(std::string_view bytes)
{
    std::array<unsigned char, 32> digest;
    SHA1_BytesHash(digest.data(), bytes.data(), bytes.size());
    for (int round = 1; round < kSha1Rounds; ++round)
        SHA1_BytesHash(digest.data(), digest.data(), kSha1RehashLength);
    ByteString result = ToByteString(digest, Sha1Length);
    OPENSSL_cleanse(digest.data(), digest.size());
    return result;
}

ByteString HashString160(const QString& text)
{
    return HashTextBytes(text, &HashString160);
}

unsigned char ByteSumMod256(std::string_view bytes)
{
    unsigned sum = 0;
    for (char b : bytes)
        sum += static_cast<unsigned char>(b);
    // A sum of 300 gives 44. Even a wrapped sum would be right, as the range of unsigned is a
    // multiple of 256.
    return static_cast<unsigned char>(sum & 0xFF);
}

unsigned char ByteSumMod256(std::span<const unsigned char> bytes)
{
    unsigned sum = 0;
    for (unsigned char b : bytes)
        sum += b;
    return static_cast<unsigned char>(sum & 0xFF);
}

} // namespace kv
