// What the benchmarks beside SQLite share: the repetition count, the
// aggregates every side-by-side run reports (median, spread, minimum and
// maximum of the ratio ours/SQLite), and SQLite calls that raise on failure.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tvn::bench {

// Repetitions of each benchmark; TVN_BENCH_REPETITIONS overrides the 5.
inline int Repetitions() {
  const char* text = std::getenv("TVN_BENCH_REPETITIONS");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 5;
}

// One timed iteration a repetition, manual time in milliseconds, only the
// aggregates (mean, median, stddev, cv, min, max) printed.
inline benchmark::internal::Benchmark* ConfigureSideBySide(benchmark::internal::Benchmark* b) {
  return b->Iterations(1)
      ->Repetitions(Repetitions())
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
      })
      ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
      });
}

// Times one repetition of both sides, each run returning its milliseconds.
// Which side goes first alternates, so that neither always finds the
// machine's caches as the other left them. The iteration time is ours; the
// counters hold both times and the ratio ours/SQLite.
inline void TimeBothSides(benchmark::State& state, const std::function<double()>& ours,
                          const std::function<double()>& sqlite) {
  static int run = 0;
  const bool ours_first = run++ % 2 == 0;
  double ours_ms = 0;
  double sqlite_ms = 0;
  for (int side = 0; side < 2; ++side) {
    if ((side == 0) == ours_first) {
      ours_ms = ours();
    } else {
      sqlite_ms = sqlite();
    }
  }
  state.SetIterationTime(ours_ms / 1e3);
  state.counters["ours_ms"] = ours_ms;
  state.counters["sqlite_ms"] = sqlite_ms;
  state.counters["ratio"] = ours_ms / sqlite_ms;
}

// Runs sql; throws std::runtime_error with SQLite's message when it fails.
inline void SqliteExec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

// A prepared statement the caller finalizes; throws like SqliteExec.
inline sqlite3_stmt* SqlitePrepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  return statement;
}

}  // namespace tvn::bench
