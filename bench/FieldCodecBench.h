#pragma once
// Decrypting field values, one per call and in batches, timed beside OpenSSL's own Blowfish key
// setup and CBC decryption of the same bytes with a fresh key per value: the floor that a
// per-value key sets for one value at a time. Rates on one core, then per core with every core
// the process may use busy at once.

namespace kvbench {

// Options: --field-values=N sets the number of values (default 10000; 0 skips the bench),
// --field-batch=N the values per FieldCodecBatch call (default 64).
// Returns 0 unless a value failed to decrypt.
int RunFieldCodecBench(int argc, char** argv);

} // namespace kvbench
