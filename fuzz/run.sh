#!/usr/bin/env bash
# Runs every fuzz target of a build made with -DKELVANE_FUZZ=ON for a number of seconds each,
# starting from the seeds the target writes itself:
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# As many targets run side by side as there are CPUs (KELVANE_FUZZ_JOBS to choose); each one's
# report is shown whole once it ends. The corpus of a target grows in
# BUILD_DIR/fuzz/corpus/<target>; a crash leaves its input in BUILD_DIR/fuzz/crashes/<target>.
# The exit status is 1 when any target failed.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < "$build/fuzz/targets.txt"
fi
jobs=${KELVANE_FUZZ_JOBS:-$(nproc)}
# The key derivation of the sealed strings allocates in every one of its rounds; a smaller
# quarantine of freed memory keeps ASan from touching fresh pages for each of them.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
logs="$build/fuzz/logs"
mkdir -p "$logs"

# One target: its seeds, then the run; the report goes to its log.
fuzz_one() {
  local target=$1 corpus="$build/fuzz/corpus/$1" crashes="$build/fuzz/crashes/$1"
  mkdir -p "$corpus" "$crashes"
  {
    echo "== $target: $seconds s"
    "$build/fuzz/$target" --write-seeds="$corpus" &&
      "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "$corpus"
  } > "$logs/$target.log" 2>&1
}

status=0
running=()
# Waits for the oldest running target and shows its report.
finish_oldest() {
  local pid=${running[0]%%:*} target=${running[0]#*:}
  running=("${running[@]:1}")
  local ok=yes
  wait "$pid" || ok=no
  cat "$logs/$target.log"
  if [ $ok = no ]; then
    echo "== $target FAILED; the input is in $build/fuzz/crashes/$target" >&2
    status=1
  fi
}
for target in "${targets[@]}"; do
  [ -n "$target" ] || continue
  [ ${#running[@]} -lt "$jobs" ] || finish_oldest
  fuzz_one "$target" &
  running+=("$!:$target")
done
while [ ${#running[@]} -gt 0 ]; do
  finish_oldest
done
exit $status
