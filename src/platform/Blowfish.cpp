// Blowfish sits in OpenSSL 3's legacy provider when reached through EVP; the low-level calls
// need no provider and let the key schedule live on the stack, which matters because every
// field value has a key of its own. Only this file uses the deprecated interface.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "platform/Cipher.h"

#include <climits>
#include <cstring>
#include <openssl/blowfish.h>
#include <openssl/crypto.h>

namespace kv {

bool BLF_BytesMode(void* output, const void* input, std::size_t length, const void* key,
                   std::size_t keyLength, CipherDirection direction, const void* iv)
{
    if (length % BlowfishBlock != 0 || length > LONG_MAX || keyLength < 4 || keyLength > 56)
        return false;
    if (length == 0)
        return true;
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(keyLength), static_cast<const unsigned char*>(key));
    unsigned char chain[BlowfishBlock];
    std::memcpy(chain, iv, sizeof chain);
    BF_cbc_encrypt(static_cast<const unsigned char*>(input), static_cast<unsigned char*>(output),
                   static_cast<long>(length), &schedule, chain,
                   direction == CipherDirection::Encrypt ? BF_ENCRYPT : BF_DECRYPT);
    OPENSSL_cleanse(&schedule, sizeof schedule);
    OPENSSL_cleanse(chain, sizeof chain);
    return true;
}

} // namespace kv
