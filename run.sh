#!/usr/bin/env bash
# Builds Kelvane (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVANE_TESTS=OFF -DKELVANE_BENCH=OFF
cmake --build build/release --target kelvane -j "$(nproc)"
exec build/release/app/kelvane "$@"
