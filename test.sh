#!/usr/bin/env bash
# Builds Kelvane with its tests and runs every test under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   ./test.sh                   every test, under the sanitizers
#   ./test.sh --plain           every test, without the sanitizers (a quicker build)
#   ./test.sh --fuzz [SECONDS]  builds the fuzz targets with clang and runs each for SECONDS
#                               (default 10) from the seeds they write themselves
# KELVANE_WERROR=ON turns warnings in our code into errors, as CI builds it.
set -euo pipefail
cd "$(dirname "$0")"
werror=${KELVANE_WERROR:-OFF}
jobs=$(nproc)
if [ "${1:-}" = "--fuzz" ]; then
  seconds=${2:-10}
  tools/deps.sh clang libclang-rt-14-dev
  # Optimised a little, with line tables for the reports: fuzzing wants executions per second.
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" -DKELVANE_FUZZ=ON -DKELVANE_TESTS=OFF \
    -DKELVANE_BENCH=OFF -DKELVANE_WERROR="$werror"
  mapfile -t fuzzers < build/fuzz/fuzz/targets.txt
  cmake --build build/fuzz -j "$jobs" --target "${fuzzers[@]}"
  exec fuzz/run.sh build/fuzz "$seconds"
fi
if [ "${1:-}" = "--plain" ]; then
  build=build/test
  extra=()
  deps=()
else
  build=build/sanitize
  # clang builds the sanitized tree in two thirds of GCC's time; the program itself stays GCC's
  # (./run.sh), so both compilers' warnings are seen.
  extra=(-DKELVANE_SANITIZE=ON -DCMAKE_CXX_COMPILER=clang++)
  deps=(clang libclang-rt-14-dev)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions="$PWD/tools/lsan.supp"
fi
tools/deps.sh "${deps[@]}"
# Line tables are all a failing test or a sanitizer report needs; full debug info doubles the
# compile time. The benchmark program is built optimised, by ./run.sh's build.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
  -DKELVANE_BENCH=OFF -DKELVANE_WERROR="$werror" "${extra[@]}"
cmake --build "$build" -j "$jobs" --target kelvane-tests
cd "$build"
ctest -j "$jobs" --output-on-failure --timeout 600
