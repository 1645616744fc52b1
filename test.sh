#!/usr/bin/env bash
# Builds Kelvane with its tests and runs every test.
#   ./test.sh             the normal build
#   ./test.sh --sanitize  the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   ./test.sh --fuzz [SECONDS]  builds the fuzz targets with clang and runs each for SECONDS
#                         (default 10) from the seeds they write themselves
set -euo pipefail
cd "$(dirname "$0")"
if [ "${1:-}" = "--fuzz" ]; then
  seconds=${2:-10}
  tools/deps.sh clang libclang-rt-14-dev
  # Optimised a little, with line tables for the reports: fuzzing wants executions per second.
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DKELVANE_FUZZ=ON -DKELVANE_TESTS=OFF \
    -DKELVANE_BENCH=OFF
  mapfile -t fuzzers < build/fuzz/fuzz/targets.txt
  cmake --build build/fuzz -j "$(nproc)" --target "${fuzzers[@]}"
  exec fuzz/run.sh build/fuzz "$seconds"
fi
build=build/test
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build=build/sanitize
  # The benchmark program is built by the normal pass only.
  extra=(-DKELVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKELVANE_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp"
else
  extra=(-DCMAKE_BUILD_TYPE=Debug)
fi
tools/deps.sh
# Line tables are all a failing test or a sanitizer report needs; full debug info doubles the
# compile time.
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" "${extra[@]}"
cmake --build "$build" -j "$(nproc)"
cd "$build"
ctest -j "$(nproc)" --output-on-failure --timeout 600
