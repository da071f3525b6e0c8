#!/usr/bin/env bash
# Builds the engine tests with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan and runs them; any finding fails the run.
#   scripts/sanitize.sh [parallel jobs]      (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
# -O1 and line tables only: the sanitizers' own advice, and the quickest build
# whose reports still name file and line.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTVN_SANITIZE=ON
cmake --build build-asan --target tvn_engine_tests -j"$jobs"
cd build-asan
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
ctest --output-on-failure --no-tests=error -L '^engine$' -j"$jobs"
