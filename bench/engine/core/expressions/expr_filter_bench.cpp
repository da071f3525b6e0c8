// Evaluating a parsed three-term AND filter over many record buffers, the
// way a table scan applies a cursor's filter. Reports the engine-memory
// allocations made per record, which must stay 0.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "engine/core/expressions/expression.h"
#include "tests/engine/support/expr_test_cursor.h"

namespace qbx {
namespace {

void BM_ThreeTermAndFilter(benchmark::State& state) {
  testing_support::ExprTestCursor cursor;
  cursor.AddField("Name", kAdvVarchar, 32);
  cursor.AddField("Kills", kAdvInteger);
  cursor.AddField("Ratio", kAdvDouble);
  // Comes after the last field and before the first buffer, since a record's size depends on the
  // complete field list.
  cursor.Finish();

  const int record_count = static_cast<int>(state.range(0));
  std::vector<QBXMemPtr> records;
  records.reserve(static_cast<std::size_t>(record_count));
  const char* names[] = {"John", "Ann", "Zed", "Johnny"};
  for (int i = 0; i < record_count; ++i) {
    records.push_back(cursor.AllocRecordBuffer());
    std::uint8_t* record = records.back().get();
    cursor.InitRecord(record, false);
    // Names repeat every 4 records, kills every 50 and ratios every 7, so the three terms pass and
    // fail in varying combinations.
    cursor.SetText("Name", names[i % 4], record);
    cursor.SetInt("Kills", i % 50, record);
    cursor.SetDouble("Ratio", (i % 7) * 0.5, record);
  }

  TQBXExpression filter;
  // Record 16 (John, 16 kills, ratio 1.0) passes. Record 12 (John, 12 kills, ratio 2.5) fails on
  // the strict ratio test, and record 15 fails because Johnny is not John.
  filter.ParseFilter(&cursor, "Kills > 10 AND Name = 'John' AND Ratio < 2.5", false, false);
  for (const QBXMemPtr& record : records) {  // sizes every node's result once
    filter.SetRecordBuffer(record.get());
    filter.EvaluateBoolean();
  }

  // Read after the warm-up pass, so the allocations that size the node results are left out of the
  // difference.
  const std::uint64_t allocations_before =
      MemoryManager().GetMemCount() + MemoryManager().AllocMemCount();
  std::int64_t accepted = 0;
  for (auto _ : state) {
    for (const QBXMemPtr& record : records) {
      filter.SetRecordBuffer(record.get());
      accepted += filter.EvaluateBoolean() ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(accepted);
  const std::uint64_t allocations =
      MemoryManager().GetMemCount() + MemoryManager().AllocMemCount() - allocations_before;
  // One iteration scans every buffer, so 50 iterations over 1,000 records count as 50,000
  // evaluations.
  const double records_done = static_cast<double>(state.iterations()) * record_count;
  state.SetItemsProcessed(static_cast<std::int64_t>(records_done));
  state.counters["allocs_per_record"] = static_cast<double>(allocations) / records_done;
}
BENCHMARK(BM_ThreeTermAndFilter)->Arg(1000)->Arg(10000);

}  // namespace
}  // namespace qbx
