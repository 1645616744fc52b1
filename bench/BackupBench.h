#pragma once
// Backup and restore of a database-sized file, timed beside gzip of the same file, each side in
// a process of its own so that each peak memory is that side's own.

namespace kvbench {

// Options: --backup-mb=N sets the file size in MiB (default 200; 0 skips the bench);
// --backup-runs=N times each side N times and keeps the best (default 1).
// Returns 0 unless the codec failed.
int RunBackupBench(int argc, char** argv);

} // namespace kvbench
