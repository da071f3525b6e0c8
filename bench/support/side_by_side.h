// What the benchmarks beside SQLite share: the repetition count, the
// aggregates every side-by-side run reports (median, spread, minimum and
// maximum of the ratio ours/SQLite), and SQLite calls that raise on failure.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/support/scratch_folder.h"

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

// The first count of the ids 1..total, in a fixed pseudo-random order.
inline std::vector<int> ShuffledIds(int total, int count, unsigned seed) {
  std::vector<int> ids(static_cast<std::size_t>(total));
  for (int i = 0; i < total; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
  ids.resize(static_cast<std::size_t>(count));
  return ids;
}

// Wall-clock milliseconds of work().
template <typename Work>
double MillisecondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Runs each side once, each answering its milliseconds; which side goes
// first alternates from call to call, so that neither always finds the
// machine's caches as the other left them. Returns {ours, SQLite}.
template <typename Ours, typename Sqlite>
std::pair<double, double> TimeBothSides(Ours&& ours, Sqlite&& sqlite) {
  static int run = 0;
  if (run++ % 2 == 0) {
    const double ours_ms = ours();
    return {ours_ms, sqlite()};
  }
  const double sqlite_ms = sqlite();
  return {ours(), sqlite_ms};
}

// Our time is the iteration's; both times and their ratio become counters.
inline void RecordSideBySide(benchmark::State& state, double ours_ms, double sqlite_ms) {
  state.SetIterationTime(ours_ms / 1e3);
  state.counters["ours_ms"] = ours_ms;
  state.counters["sqlite_ms"] = sqlite_ms;
  state.counters["ratio"] = ours_ms / sqlite_ms;
}

// Times one repetition of both sides and records it (see TimeBothSides and
// RecordSideBySide).
inline void TimeBothSides(benchmark::State& state, const std::function<double()>& ours,
                          const std::function<double()>& sqlite) {
  const auto [ours_ms, sqlite_ms] = TimeBothSides(ours, sqlite);
  RecordSideBySide(state, ours_ms, sqlite_ms);
}

// Times one repetition of both sides and records it, as above, each side
// filling its Outcome; when the two differ, differ(ours, sqlite) is called
// first (it reports and stops the program).
template <typename Outcome, typename Ours, typename Sqlite, typename Differ>
void TimeBothSidesChecked(benchmark::State& state, Ours&& ours, Sqlite&& sqlite,
                          Differ&& differ) {
  Outcome our_outcome;
  Outcome sqlite_outcome;
  const auto [ours_ms, sqlite_ms] = TimeBothSides([&] { return ours(our_outcome); },
                                                  [&] { return sqlite(sqlite_outcome); });
  if (!(our_outcome == sqlite_outcome)) differ(our_outcome, sqlite_outcome);
  RecordSideBySide(state, ours_ms, sqlite_ms);
}

// The SQLite schemas a table with an integer key is built in beside ours:
// the key in an index of its own, as ours keeps it, and the key as the
// INTEGER PRIMARY KEY (the rowid itself), SQLite's usual choice.
enum class SqliteSchema { kSeparateIndex, kIntegerPrimaryKey };

// Times one repetition of ours beside SQLite in both schemas, in an order
// that turns from call to call, each side filling its Outcome; when one of
// SQLite's differs from ours, differ(ours, sqlite) is called first (it
// reports and stops the program). Records ours/SQLite with the separate
// index as "ratio" (see RecordSideBySide) and ours/SQLite with the INTEGER
// PRIMARY KEY as "ratio_ipk". sqlite(outcome, schema) answers milliseconds.
template <typename Outcome, typename Ours, typename Sqlite, typename Differ>
void TimeBesideBothSchemasChecked(benchmark::State& state, Ours&& ours, Sqlite&& sqlite,
                                  Differ&& differ) {
  static int run = 0;
  Outcome our_outcome;
  Outcome index_outcome;
  Outcome key_outcome;
  double ours_ms = 0;
  double index_ms = 0;
  double key_ms = 0;
  const auto run_ours = [&] { ours_ms = ours(our_outcome); };
  const auto run_index = [&] { index_ms = sqlite(index_outcome, SqliteSchema::kSeparateIndex); };
  const auto run_key = [&] { key_ms = sqlite(key_outcome, SqliteSchema::kIntegerPrimaryKey); };
  if (run++ % 2 == 0) {
    run_ours();
    run_index();
    run_key();
  } else {
    run_key();
    run_index();
    run_ours();
  }
  if (!(our_outcome == index_outcome)) differ(our_outcome, index_outcome);
  if (!(our_outcome == key_outcome)) differ(our_outcome, key_outcome);
  RecordSideBySide(state, ours_ms, index_ms);
  state.counters["sqlite_ipk_ms"] = key_ms;
  state.counters["ratio_ipk"] = ours_ms / key_ms;
}

// The database files of a run, in a scratch folder that lives as long as
// the process: ours built by Ours::Build (path), SQLite's by Sqlite::Build
// (path), once, on first use. When Sqlite::Build takes a schema as well
// (path, SqliteSchema), SQLite's file is built in both schemas: sqlite with
// the separate index, sqlite_ipk with the INTEGER PRIMARY KEY.
template <typename Ours, typename Sqlite>
struct SideBySideFiles {
  qbx::test::ScratchFolder folder;
  std::string ours = folder.path() + "/ours.qbd";
  std::string sqlite = folder.path() + "/sqlite.db";
  std::string sqlite_ipk = folder.path() + "/sqlite_ipk.db";  // built only with a schema

  static const SideBySideFiles& Built() {
    static const SideBySideFiles files;
    return files;
  }

 private:
  SideBySideFiles() {
    Ours::Build(ours);
    if constexpr (requires { Sqlite::Build(sqlite, SqliteSchema::kSeparateIndex); }) {
      Sqlite::Build(sqlite, SqliteSchema::kSeparateIndex);
      Sqlite::Build(sqlite_ipk, SqliteSchema::kIntegerPrimaryKey);
    } else {
      Sqlite::Build(sqlite);
    }
  }
};

// A text column of the current row, copied out.
inline std::string SqliteText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return std::string(text != nullptr ? text : "",
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

// Registers one side-by-side benchmark per named case, "group/name", each
// calling run(state, name, value) with the case's value.
template <typename Value>
void RegisterSideBySide(const std::string& group,
                        const std::vector<std::pair<const char*, Value>>& cases,
                        void (*run)(benchmark::State&, const char*, Value)) {
  for (const auto& [name, value] : cases) {
    const char* what = name;
    const Value chosen = value;
    ConfigureSideBySide(benchmark::RegisterBenchmark(
        (group + "/" + name).c_str(),
        [run, what, chosen](benchmark::State& state) { run(state, what, chosen); }));
  }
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
