#!/usr/bin/env bash
# Builds the engine tests with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs them; any finding fails the run. They share the clang build of the
# fuzz targets (build-fuzz, see scripts/fuzz.sh), so CI compiles the engine
# with the sanitizers once.
#   scripts/sanitize.sh [parallel jobs]      (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}
BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
scripts/deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVN_FUZZ=ON -DTVN_TEST_SHARDS=4 \
  -DTVN_WARNINGS_AS_ERRORS=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$BUILD_DIR" --target tvn_engine_tests -j"$jobs"
cd "$BUILD_DIR"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
ctest --output-on-failure --no-tests=error -L '^engine$' -j"$jobs"
