/*
 * Makes and checks the value that shows whether a passphrase hash is the right one without storing
 * the hash. The hash is hashed twice more, and the result is encrypted under the hash itself,
 * which gives a block that is the same every time. Making a verifier appends a random tail to that
 * block; checking one computes the block again and compares only that part. Both RijndaelEcbCipher
 * overloads share EcbEncrypt and differ only in how they read key characters.
 */
#include "storage/PassphraseVerifier.h"

#include "platform/Cipher.h"
#include "storage/Hashes.h"
#include "storage/RandomValues.h"
#include "storage/Wipe.h"

#include <array>
#include <cstring>
#include <openssl/crypto.h>

namespace kv {
namespace {

constexpr unsigned char kVerifierTextEnd = 0x03;
constexpr int kVerifierBlockBits = 192;
constexpr int kVerifierKeyBits = 256;
constexpr int kMaxTail = 6; // 0 to 5 random bytes after the block

// Serves for block and key alike: Rijndael allows blocks of 192 and 256 bits, where standard AES
// has only 128.
bool ValidSize(int bits)
{
    return bits == 128 || bits == 192 || bits == 256;
}

// Wiped when it goes out of scope.
struct WidenedKey {
    std::array<unsigned char, 32> bytes{};
    WidenedKey() = default;
    WidenedKey(const WidenedKey&) = delete;
    WidenedKey& operator=(const WidenedKey&) = delete;
    ~WidenedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// The 4 bytes of one key character.
void WidenCharacter(char16_t ch, unsigned char* out)
{
    // Each half of the UTF-16 unit is taken as a character of its own and written as two bytes,
    // low byte first. Changing this order changes the key, and stored verifiers would no longer
    // match.
    const char16_t low = ByteToChar(static_cast<unsigned char>(ch & 0xFF));
    const char16_t high = ByteToChar(static_cast<unsigned char>(ch >> 8));
    out[0] = static_cast<unsigned char>(low & 0xFF);
    out[1] = static_cast<unsigned char>(low >> 8);
    out[2] = static_cast<unsigned char>(high & 0xFF);
    out[3] = static_cast<unsigned char>(high >> 8);
}

template <class CharAt>
ByteString EcbEncrypt(std::string_view text, std::size_t keyLength, CharAt charAt, int blockBits,
                      int keyBits)
{
    if (keyLength == 0 || !ValidSize(blockBits) || !ValidSize(keyBits))
        return {};
    WidenedKey key;
    const std::size_t keyBytes = static_cast<std::size_t>(keyBits) / 8;
    // Each character fills 4 bytes, so a 256-bit key is full after 8 characters and the bound
    // keeps the writes inside the array. A shorter key leaves the remaining bytes zero.
    for (std::size_t i = 0; i < keyLength && 4 * i < keyBytes; ++i)
        WidenCharacter(charAt(i), key.bytes.data() + 4 * i);

    const std::size_t block = static_cast<std::size_t>(blockBits) / 8;
    // Room for the end mark is counted first; the outer remainder turns a full block of fill into
    // none. With 24-byte blocks, 20 bytes of text take 3 of fill, 23 take none, and 24 take 23,
    // making 48 in all.
    const std::size_t fill = (block - (text.size() + 1) % block) % block;
    ByteString result(text.size() + 1 + fill, '\0');
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    if (!text.empty())
        std::memcpy(out, text.data(), text.size());
    out[text.size()] = kVerifierTextEnd;
    // Each fill byte holds the block length in bytes, not the number of fill bytes.
    std::memset(out + text.size() + 1, static_cast<int>(block), fill);
    if (!AES_Bytes(out, out, result.size(), key.bytes.data(), keyBits, blockBits,
                   CipherDirection::Encrypt)) {
        // The encryption works in place, so after a failure the buffer may still hold the clear
        // text.
        OPENSSL_cleanse(out, result.size());
        return {};
    }
    return result;
}

ByteString VerifierBlock(std::string_view passphraseHash256)
{
    ByteString inner = HashString256(passphraseHash256);
    ByteString digest = HashString160(std::string_view(inner));
    ByteString block =
        RijndaelEcbCipher(digest, passphraseHash256, kVerifierBlockBits, kVerifierKeyBits);
    WipeString(inner);
    WipeString(digest);
    return block;
}

} // namespace

ByteString RijndaelEcbCipher(std::string_view text, const QString& key, int blockBits, int keyBits)
{
    return EcbEncrypt(
        text, static_cast<std::size_t>(key.size()),
        [&key](std::size_t i) { return key.at(static_cast<qsizetype>(i)).unicode(); }, blockBits,
        keyBits);
}

ByteString RijndaelEcbCipher(std::string_view text, std::string_view keyBytes, int blockBits,
                             int keyBits)
{
    return EcbEncrypt(
        text, keyBytes.size(),
        [keyBytes](std::size_t i) { return ByteToChar(static_cast<unsigned char>(keyBytes[i])); },
        blockBits, keyBits);
}

ByteString MakePassphraseVerifier(std::string_view passphraseHash256)
{
    ByteString verifier = VerifierBlock(passphraseHash256);
    // The cast drops the fraction: a draw of 0.5 gives 3 tail bytes, one of 0.1 none.
    verifier += RandomByteString(static_cast<std::int32_t>(RandomDraw() * kMaxTail));
    return verifier;
}

bool VerifierMatches(std::string_view passphraseHash256, std::string_view storedVerifier)
{
    // Guards the comparison below, which reads VerifierBlockLength bytes whatever the stored size;
    // a longer value is fine, as its tail is ignored.
    if (storedVerifier.size() < VerifierBlockLength)
        return false;
    const ByteString block = VerifierBlock(passphraseHash256);
    // A failed encryption gives an empty block, which the size test turns into a mismatch.
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    return block.size() == VerifierBlockLength &&
           CRYPTO_memcmp(block.data(), storedVerifier.data(), VerifierBlockLength) == 0;
}

} // namespace kv
