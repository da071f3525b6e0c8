#!/usr/bin/env bash
# Builds the benchmarks that run beside SQLite, optimised, in a build folder
# of their own (build-bench), runs each of them and prints one table of
# every ratio ours/SQLite: the median over the repetitions with its minimum
# and maximum, sorted so that the worst comes last. Below 1.0 we are faster
# (or, on the "page reads" rows, read fewer pages from the file). A table
# with an integer key runs beside SQLite in two schemas: the plain row is
# the key in an index of its own, the "vs_ipk" row the key as SQLite's
# INTEGER PRIMARY KEY.
#
#   bench/side_by_side.sh [regular expression choosing benchmarks]
#
# TVN_BENCH_REPETITIONS (5) and TVN_BENCH_PLAYERS (1000,10000,100000) reach
# the benchmarks; BENCH_BUILD_DIR names another build folder and BENCH_JOBS
# the build's parallel jobs (3).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BENCH_BUILD_DIR:-$root/build-bench}"
jobs="${BENCH_JOBS:-3}"
filter="${1:-.}"
benches=(tvn_stats_bench tvn_engine_dataset_bench tvn_engine_disk_bench tvn_engine_memory_bench
         tvn_engine_sql_operators_bench tvn_engine_sql_query_bench)

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target "${benches[@]}"

results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT
for bench in "${benches[@]}"; do
  echo "running $bench" >&2
  # A filter that chooses none of a program's benchmarks leaves its file empty.
  (cd "$results" && "$build/bin/$bench" --benchmark_filter="$filter" \
      --benchmark_out="$results/$bench.json" --benchmark_out_format=json >/dev/null) ||
    echo "$bench failed or ran nothing" >&2
done

python3 - "$results" <<'PYTHON'
import glob
import json
import sys

rows = []  # (name, median, minimum, maximum, ours ms, SQLite ms)
for path in sorted(glob.glob(sys.argv[1] + "/*.json")):
    try:
        with open(path) as f:
            entries = json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        continue
    aggregates = {}
    for entry in entries:
        name = entry.get("run_name", entry["name"]).split("/iterations:")[0].split("/repeats:")[0]
        kind = entry.get("aggregate_name")
        if kind is not None and "ratio" in entry:
            aggregates.setdefault(name, {})[kind] = entry
        # One run that reports its own medians, one per SQLite schema.
        for schema in ("vs_index", "vs_ipk"):
            if kind is None and schema in entry:
                rows.append((name + " " + schema, entry[schema], entry[schema + "_min"],
                             entry[schema + "_max"], None, None))
    for name, kinds in aggregates.items():
        median = kinds.get("median")
        if median is None:
            continue
        low = kinds.get("min", median)["ratio"]
        high = kinds.get("max", median)["ratio"]
        rows.append((name, median["ratio"], low, high, median.get("ours_ms"), median.get("sqlite_ms")))
        # SQLite's second schema, the integer key as its INTEGER PRIMARY KEY.
        if "ratio_ipk" in median:
            rows.append((name + " vs_ipk", median["ratio_ipk"], kinds.get("min", median)["ratio_ipk"],
                         kinds.get("max", median)["ratio_ipk"], median.get("ours_ms"),
                         median.get("sqlite_ipk_ms")))
        # The player workload's page reads from the file, ours against SQLite's.
        if "page_reads_ratio" in median:
            rows.append((name + " page reads", median["page_reads_ratio"],
                         kinds.get("min", median)["page_reads_ratio"],
                         kinds.get("max", median)["page_reads_ratio"], None, None))

def ms(value):
    return "-" if value is None else "%.3f" % value

rows.sort(key=lambda row: row[1])
width = max([len(row[0]) for row in rows] + [9])
print("%-*s %10s %10s %10s %12s %12s" % (width, "benchmark", "ratio", "min", "max", "ours ms", "SQLite ms"))
for name, median, low, high, ours, sqlite in rows:
    print("%-*s %10.3f %10.3f %10.3f %12s %12s" % (width, name, median, low, high, ms(ours), ms(sqlite)))
PYTHON
