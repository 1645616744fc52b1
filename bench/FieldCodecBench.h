#pragma once
// Decrypting field values, timed beside OpenSSL's own Blowfish key setup and CBC decryption of
// the same bytes with a fresh key per value, the floor that a per-value key sets.

namespace kvbench {

// Options: --field-values=N sets the number of values (default 20000; 0 skips the bench).
// Returns 0 unless a value failed to decrypt.
int RunFieldCodecBench(int argc, char** argv);

} // namespace kvbench
