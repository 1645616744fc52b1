#pragma once
// Backup and restore of a database-sized file, timed beside gzip of the same file, each side in
// a process of its own so that each peak memory is that side's own.

namespace kvbench {

// Then the real backup (close, compact, compress, open again) of a real database beside gzip -6
// of the same file.
// Options: --backup-mb=N sets the codec's file size in MiB (default 200; 0 skips that part);
// --backup-codec-runs=N times each codec side N times and keeps the best (default 1);
// --backup-records=N the real database's records (100000; 0 skips that part);
// --backup-runs=N the real backups, of which the median counts (3).
// Returns 0 unless the codec failed.
int RunBackupBench(int argc, char** argv);

} // namespace kvbench
