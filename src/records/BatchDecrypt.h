#pragma once
// The decrypt step of the record cache: many row payloads at once, each bound to its row's key.
// One function, so that a faster batch path of the field codec plugs in here and nowhere else.
#include "platform/ByteString.h"

#include <cstdint>
#include <span>

namespace kv {

struct DecryptJob {
    std::int32_t Key = 0; // the row's fPK, which the payload is bound to
    ByteString Cipher;    // in: the row's fEtx
    ByteString Plain;     // out: the payload; empty when it could not be decrypted
};

// Decrypts every job's ciphertext into its Plain (FieldCodec, decrypt bound to the key); Cipher
// is left as it was. Safe to run on several threads over different jobs.
void DecryptBatch(std::span<DecryptJob> jobs);

} // namespace kv
