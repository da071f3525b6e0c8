#!/usr/bin/env bash
# The engine's fuzz targets (fuzz/): libFuzzer with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a clang build of their own (build-fuzz/).
#
#   scripts/fuzz.sh build            configure and build every target, and
#                                    write each target's seeds (made by the
#                                    engine itself) into its corpus folder
#   scripts/fuzz.sh run SECONDS      run each target for SECONDS on its corpus,
#                                    as many at once as there are cores
#                                    (FUZZ_PARALLEL overrides); any crash,
#                                    sanitizer report, leak or hang fails the
#                                    run (exit status 1)
#
# FUZZ_BUILD_DIR overrides the build folder, FUZZ_JOBS the build's -j (3).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${FUZZ_BUILD_DIR:-build-fuzz}"
CORPUS_DIR="$BUILD_DIR/corpus"
ARTIFACT_DIR="$BUILD_DIR/artifacts"

targets() {
  find "$BUILD_DIR/bin" -maxdepth 1 -name '*_fuzz' -type f -perm -u+x | sort
}

build() {
  scripts/deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVN_FUZZ=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  cmake --build "$BUILD_DIR" -j "${FUZZ_JOBS:-3}" --target tvn_fuzz
  for target in $(targets); do
    local name
    name=$(basename "$target")
    mkdir -p "$CORPUS_DIR/$name"
    TVN_FUZZ_WRITE_SEEDS="$CORPUS_DIR/$name" "$target"
  done
}

run_one() {
  local target="$1" seconds="$2" name
  name=$(basename "$target")
  # The corpus folder takes what the run finds new; a hang over 10 s and
  # more than 2 GB of memory count as failures.
  # Inputs that once failed (fuzz/regressions/<target>) run with the corpus.
  local regressions=()
  [ -d "fuzz/regressions/$name" ] && regressions=("fuzz/regressions/$name")
  local status=0
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$ARTIFACT_DIR/$name-" "$CORPUS_DIR/$name" "${regressions[@]}" \
    >"$BUILD_DIR/$name.log" 2>&1 || status=$?
  echo "$status" >"$BUILD_DIR/$name.status"
}

run() {
  local seconds="$1"
  local jobs="${FUZZ_PARALLEL:-$(nproc)}"
  local failed=() target name
  mkdir -p "$ARTIFACT_DIR"
  # Each target is one process on one core: run as many side by side as
  # there are cores, so the run takes SECONDS per round, not per target.
  for target in $(targets); do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    name=$(basename "$target")
    echo "== $name: ${seconds}s"
    rm -f "$BUILD_DIR/$name.status"
    run_one "$target" "$seconds" &
  done
  wait
  for target in $(targets); do
    name=$(basename "$target")
    if [ "$(cat "$BUILD_DIR/$name.status" 2>/dev/null)" != 0 ]; then
      tail -n 60 "$BUILD_DIR/$name.log"
      failed+=("$name")
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzz targets failed: ${failed[*]} (inputs in $ARTIFACT_DIR)"
    exit 1
  fi
  echo "Every fuzz target ran clean."
}

case "${1:-}" in
  build) build ;;
  run)
    [ $# -eq 2 ] || { echo "usage: $0 run SECONDS" >&2; exit 2; }
    run "$2"
    ;;
  *)
    echo "usage: $0 build | run SECONDS" >&2
    exit 2
    ;;
esac
