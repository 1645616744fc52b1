#!/usr/bin/env bash
# Builds Kelvane (Release) and starts it.
#   ./run.sh [PROGRAM ARGUMENTS]   build, then start the program
#   ./run.sh --build-only          build only
# KELVANE_BENCH=ON also builds the benchmark program; KELVANE_WERROR=ON turns warnings in our
# code into errors, as CI builds it.
set -euo pipefail
cd "$(dirname "$0")"
start=yes
if [ "${1:-}" = "--build-only" ]; then
  start=no
  shift
fi
bench=${KELVANE_BENCH:-OFF}
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF \
  -DKELVANE_BENCH="$bench" -DKELVANE_WERROR="${KELVANE_WERROR:-OFF}"
targets=(kelvane kelvane-budget)
[ "$bench" = ON ] && targets+=(kelvane-bench)
cmake --build build/release -j "$(nproc)" --target "${targets[@]}"
[ "$start" = yes ] || exit 0
exec build/release/app/kelvane "$@"
