#!/usr/bin/env bash
# Installs what is missing, builds (optimised, without debug information, which
# would cost a third of the compile time) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build build-test
cd build-test
export QT_QPA_PLATFORM=offscreen
export TVN_BIN_DIR="$(pwd)/bin"
ctest --output-on-failure --no-tests=error -j"$(nproc)"
