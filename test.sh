#!/usr/bin/env bash
# Installs what is missing, builds (RelWithDebInfo) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-test
cd build-test
export QT_QPA_PLATFORM=offscreen
export TVN_BIN_DIR="$(pwd)/bin"
ctest --output-on-failure --no-tests=error -j"$(nproc)"
