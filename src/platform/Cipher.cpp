/*
 * Wraps the crypto library and the platform's own Rijndael behind calls that take raw buffers and
 * lengths: digests, block encryption, password-based key derivation and random bytes. Failures
 * take one of two paths. The digest and random calls return nothing, so they end the program
 * instead of handing back an unfilled buffer, while the cipher and derivation calls return false
 * and leave the decision to the caller. No state is kept between calls, so they can be made in any
 * order.
 */
#include "platform/Cipher.h"

#include "platform/Rijndael.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kv {
namespace {

// Failures that only an exhausted or broken crypto library can produce. Carrying on would
// mean zero keys or digests, so the program stops like it does when memory runs out.
[[noreturn]] void CryptoFailure(const char* what)
{
    std::fprintf(stderr, "Kelvane: the crypto library failed (%s)\n", what);
    std::abort();
}

void Digest(const EVP_MD* method, std::size_t digestLength, void* output, const void* input,
            std::size_t length)
{
    // The digest goes to a local buffer first and is copied once the input has been read, so
    // output may overlap input.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int written = 0;
    if (EVP_Digest(input, length, digest, &written, method, nullptr) != 1 ||
        written != digestLength)
        CryptoFailure("digest");
    std::memmove(output, digest, digestLength);
    OPENSSL_cleanse(digest, sizeof digest);
}

using RandomSource = int (*)(unsigned char*, int);

void FillRandom(RandomSource source, void* output, std::size_t length)
{
    auto* out = static_cast<unsigned char*>(output);
    // The sources take an int count, so larger requests are split: 3,000,000,000 bytes become
    // 2,147,483,647 and then 852,516,353. A length of zero never calls the source.
    while (length > 0) {
        const int chunk = static_cast<int>(std::min<std::size_t>(length, INT_MAX));
        if (source(out, chunk) != 1)
            CryptoFailure("random source");
        out += chunk;
        length -= static_cast<std::size_t>(chunk);
    }
}

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

void SHA2_BytesHash(void* output, const void* input, std::size_t length)
{
    Digest(EVP_sha256(), Sha256Length, output, input, length);
}

void SHA1_BytesHash(void* output, const void* input, std::size_t length)
{
    Digest(EVP_sha1(), Sha1Length, output, input, length);
}

// Transforms each block on its own, with no IV and no chaining. The block size follows from
// blockBits, so the length can only be checked once SetKey has accepted the sizes; a false return
// leaves output untouched.
bool AES_Bytes(void* output, const void* input, std::size_t length, const void* key, int keyBits,
               int blockBits, CipherDirection direction)
{
    Rijndael cipher;
    if (!cipher.SetKey(static_cast<const unsigned char*>(key), keyBits, blockBits))
        return false;
    const std::size_t block = cipher.BlockBytes();
    if (length % block != 0)
        return false;
    const auto* in = static_cast<const unsigned char*>(input);
    auto* out = static_cast<unsigned char*>(output);
    for (std::size_t offset = 0; offset < length; offset += block) {
        if (direction == CipherDirection::Encrypt)
            cipher.EncryptBlock(in + offset, out + offset);
        else
            cipher.DecryptBlock(in + offset, out + offset);
    }
    return true;
}

bool AES_BytesMode(void* output, const void* input, std::size_t length, const void* key,
                   CipherDirection direction, const void* iv)
{
    // EVP_CipherUpdate counts in int, and with padding off below only whole blocks can be
    // processed; output is then exactly as long as input.
    if (length % AesBlock != 0 || length > INT_MAX)
        return false;
    // Empty input succeeds before the key or IV is looked at.
    if (length == 0)
        return true;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        return false;
    int written = 0;
    int finalWritten = 0;
    auto* out = static_cast<unsigned char*>(output);
    // The context wipes its copy of the key schedule when it is freed.
    return EVP_CipherInit_ex2(context.get(), EVP_aes_256_cbc(),
                              static_cast<const unsigned char*>(key),
                              static_cast<const unsigned char*>(iv),
                              direction == CipherDirection::Encrypt ? 1 : 0, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
           EVP_CipherUpdate(context.get(), out, &written, static_cast<const unsigned char*>(input),
                            static_cast<int>(length)) == 1 &&
           EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) == 1 &&
           static_cast<std::size_t>(written + finalWritten) == length;
}

bool PBE_Kdf2(void* output, std::size_t outputLength, const void* password,
              std::size_t passwordLength, const void* salt, std::size_t saltLength, int iterations)
{
    if (outputLength == 0)
        return true;
    static const unsigned char kNothing = 0;
    // The range checks come first in the chain, so the casts to int below cannot overflow. A null
    // password or salt is replaced by a pointer to a single byte and must therefore come with
    // length 0.
    const bool ok =
        iterations >= 1 && outputLength <= INT_MAX && passwordLength <= INT_MAX &&
        saltLength <= INT_MAX &&
        PKCS5_PBKDF2_HMAC(password ? static_cast<const char*>(password)
                                   : reinterpret_cast<const char*>(&kNothing),
                          static_cast<int>(passwordLength),
                          salt ? static_cast<const unsigned char*>(salt) : &kNothing,
                          static_cast<int>(saltLength), iterations, EVP_sha1(),
                          static_cast<int>(outputLength), static_cast<unsigned char*>(output)) == 1;
    // After a failure output holds zeros, not a key, so the result must be checked before output
    // is used.
    if (!ok)
        OPENSSL_cleanse(output, outputLength);
    return ok;
}

void RNG_KeyGenerate(void* output, std::size_t length)
{
    // RAND_priv_bytes draws from a generator separate from the one behind RAND_bytes, which keeps
    // key material apart from nonces that may be seen.
    FillRandom(RAND_priv_bytes, output, length);
}

void RNG_Nonce(void* output, std::size_t length)
{
    FillRandom(RAND_bytes, output, length);
}

} // namespace kv
