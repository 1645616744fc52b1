#!/usr/bin/env bash
# Runs every fuzz target of a build made with -DKELVANE_FUZZ=ON for a number of seconds each,
# one after the other, starting from the seeds the target writes itself:
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# The corpus of a target grows in BUILD_DIR/fuzz/corpus/<target>; a crash leaves its input in
# BUILD_DIR/fuzz/crashes/<target>. The exit status is that of the first target that failed.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < "$build/fuzz/targets.txt"
fi
# The key derivation of the sealed strings allocates in every one of its rounds; a smaller
# quarantine of freed memory keeps ASan from touching fresh pages for each of them.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
status=0
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  corpus="$build/fuzz/corpus/$target"
  crashes="$build/fuzz/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  "$build/fuzz/$target" --write-seeds="$corpus"
  echo "== $target: $seconds s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
       -artifact_prefix="$crashes/" "$corpus"; then
    echo "== $target FAILED; the input is in $crashes" >&2
    [ $status -ne 0 ] || status=1
  fi
done
exit $status
