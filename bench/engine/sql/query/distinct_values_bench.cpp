// Where a DISTINCT aggregate keeps the values of one group, on 1,000,000
// distinct integers in shuffled order, each added twice (the second time
// it must be told apart as seen):
//
//   memory     every value in memory (no spill table)
//   bounded    the first 65,536 in memory, then all in a spill table (what
//              SQL statements do)
//   table      every value in the spill table from the first one
//
// Each run checks that exactly the 1,000,000 first additions counted.
// Median, spread, minimum and maximum over the repetitions are printed
// (TVN_BENCH_REPETITIONS, default 5); TVN_DISTINCT_VALUES changes the count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "engine/core/expressions/expr_aggregate.h"
#include "engine/core/values/variant.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/sql/statements/distinct_spill_table.h"

namespace qbx {
namespace {

enum class Store { kMemory, kBounded, kTable };

std::int64_t ValueCount() {
  const char* text = std::getenv("TVN_DISTINCT_VALUES");
  const long long n = text != nullptr ? std::atoll(text) : 0;
  return n > 0 ? n : 1'000'000;
}

std::vector<std::int32_t> ShuffledValues(std::int64_t count) {
  std::vector<std::int32_t> values(static_cast<std::size_t>(count));
  std::iota(values.begin(), values.end(), 0);
  std::mt19937 random(20261216);
  std::shuffle(values.begin(), values.end(), random);
  return values;
}

std::unique_ptr<TQBXDistinctValues> NewStore(Store store) {
  if (store == Store::kMemory) return std::make_unique<TQBXDistinctValues>();
  auto make_spill = [] { return DistinctSpillTables()(kAdvInteger, 0); };
  const std::size_t limit =
      store == Store::kTable ? 0 : TQBXDistinctValues::kInMemoryLimit;
  return std::make_unique<TQBXDistinctValues>(make_spill, limit);
}

void BM_DistinctValues(benchmark::State& state, Store store) {
  StartEngine();
  const std::vector<std::int32_t> values = ShuffledValues(ValueCount());
  for (auto _ : state) {
    std::int64_t counted = 0;
    const double ms = tvn::bench::MillisecondsOf([&] {
      std::unique_ptr<TQBXDistinctValues> seen = NewStore(store);
      TQBXVariant value;
      for (int pass = 0; pass < 2; ++pass) {
        for (const std::int32_t v : values) {
          value.SetAsInteger(v);
          if (seen->Add(value)) ++counted;
        }
      }
    });
    if (counted != static_cast<std::int64_t>(values.size())) {
      throw std::runtime_error("counted " + std::to_string(counted) + " distinct values of " +
                               std::to_string(values.size()));
    }
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["values"] = static_cast<double>(values.size());
}

void Configure(benchmark::internal::Benchmark* b) { tvn::bench::ConfigureSideBySide(b); }

BENCHMARK_CAPTURE(BM_DistinctValues, memory, Store::kMemory)->Apply(Configure);
BENCHMARK_CAPTURE(BM_DistinctValues, bounded, Store::kBounded)->Apply(Configure);
BENCHMARK_CAPTURE(BM_DistinctValues, table, Store::kTable)->Apply(Configure);

}  // namespace
}  // namespace qbx
