#include "records/BatchDecrypt.h"

#include "storage/FieldCodec.h"

#include <vector>

namespace kv {

void DecryptBatch(std::span<DecryptJob> jobs)
{
    // The batch sets up several Blowfish keys at once: each value has a key of its own, and its
    // decrypt is almost all key setup.
    std::vector<StoredField> values;
    values.reserve(jobs.size());
    for (const DecryptJob& job : jobs)
        values.push_back({job.Key, std::string_view(job.Cipher.data(), job.Cipher.size())});
    std::vector<ByteString> plain = FieldCodecBatch(FieldMode::DecryptBound, values);
    // Swapped, not moved: a short plaintext lives inside the string itself, and a move would
    // leave its bytes behind in the batch's copy.
    for (std::size_t i = 0; i < jobs.size(); ++i)
        jobs[i].Plain.swap(plain[i]);
}

} // namespace kv
