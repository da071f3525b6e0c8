// What the benchmarks beside SQLite share: the repetition count, the
// aggregates every side-by-side run reports (median, spread, minimum and
// maximum of the ratio ours/SQLite), and SQLite calls that raise on failure.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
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

// A text column of the current row, copied out.
inline std::string SqliteText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text != nullptr ? text : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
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
