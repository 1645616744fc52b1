#pragma once
// Backup and restore of a database-sized file, timed beside gzip of the same file.

namespace kvbench {

// Options: --backup-mb=N sets the file size in MiB (default 200; 0 skips the bench).
// Returns 0 unless the codec failed.
int RunBackupBench(int argc, char** argv);

} // namespace kvbench
