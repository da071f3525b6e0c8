// The run of a benchmark beside SQLite over two database files: the files
// built once per program, one query timed on each side per repetition (the
// side that runs first alternating), the outcomes checked equal and the
// ratio ours/SQLite reported with the two times.
//
// A side is a class constructed from its file's path, with a static
// Build(path), Open() and Run(query) returning an outcome that compares
// with ==.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "tests/engine/support/scratch_folder.h"

namespace tvn::bench {

template <typename Ours, typename Theirs>
struct SideBySideFiles {
  qbx::test::ScratchFolder folder;
  std::string ours = folder.path() + "/ours.qbd";
  std::string sqlite = folder.path() + "/sqlite.db";
  SideBySideFiles() {
    Ours::Build(ours);
    Theirs::Build(sqlite);
  }
  static const SideBySideFiles& Get() {
    static const SideBySideFiles files;
    return files;
  }
};

// Wall-clock milliseconds of side.Run(query) alone, on a side opened afresh.
template <typename Side, typename Query, typename Outcome>
double TimeQueryOn(const std::string& path, Query query, Outcome& outcome) {
  Side side(path);
  side.Open();
  const auto start = std::chrono::steady_clock::now();
  outcome = side.Run(query);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// One iteration a repetition; report(what, ours, theirs) is called when the
// outcomes differ and is expected to stop the program.
template <typename Ours, typename Theirs, typename Query, typename Report>
void RunSideBySide(benchmark::State& state, const char* what, Query query, Report report) {
  const auto& files = SideBySideFiles<Ours, Theirs>::Get();
  static int run = 0;
  for (auto _ : state) {
    decltype(std::declval<Ours&>().Run(query)) ours;
    decltype(std::declval<Theirs&>().Run(query)) theirs;
    // Neither side always finds the machine's caches as the other left them.
    const bool ours_first = run++ % 2 == 0;
    double ours_ms = 0;
    double sqlite_ms = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == ours_first) {
        ours_ms = TimeQueryOn<Ours>(files.ours, query, ours);
      } else {
        sqlite_ms = TimeQueryOn<Theirs>(files.sqlite, query, theirs);
      }
    }
    if (!(ours == theirs)) report(what, ours, theirs);
    state.SetIterationTime(ours_ms / 1e3);
    state.counters["ours_ms"] = ours_ms;
    state.counters["sqlite_ms"] = sqlite_ms;
    state.counters["ratio"] = ours_ms / sqlite_ms;
  }
}

}  // namespace tvn::bench
