#include "records/BatchDecrypt.h"

#include "storage/FieldCodec.h"

namespace kv {

void DecryptBatch(std::span<DecryptJob> jobs)
{
    for (DecryptJob& job : jobs)
        job.Plain = FieldCodec(job.Key, FieldMode::DecryptBound, job.Cipher);
}

} // namespace kv
