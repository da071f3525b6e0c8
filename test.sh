#!/usr/bin/env bash
# Installs what is missing, builds (lightly optimised and without debug
# information: -O2 and -g would add more than a third to the compile time)
# and runs every test: the engine's under the sanitizers, the rest here. The
# benchmarks are built here too but run only by hand from an optimised build.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# Each test executable runs as four GoogleTest shards rather than one process
# per case (TVN_TEST_SHARDS), which halves the time the sanitizer run takes.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release -DTVN_ENGINE_TESTS=OFF -DTVN_TEST_SHARDS=4 \
  -DTVN_WARNINGS_AS_ERRORS=ON -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O1 -DNDEBUG"
cmake --build build-test
(
  cd build-test
  export QT_QPA_PLATFORM=offscreen
  export TVN_BIN_DIR="$(pwd)/bin"
  ctest --output-on-failure --no-tests=error -j"$(nproc)"
)
# The engine's own tests run once, under AddressSanitizer and
# UndefinedBehaviorSanitizer (a clang build shared with the fuzz targets).
scripts/sanitize.sh
