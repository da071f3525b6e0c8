// UPDATE row by row (a value that depends on the row) over tables of growing
// size in the memory database. The time per row must stay flat as the table
// grows: a cost that grows with it would show the statement walking the
// result again for each row. Every run checks that each row changed once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/support/side_by_side.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "dataset_base/field.h"

namespace qbx {
namespace {

std::unique_ptr<TQBXTable> BenchTable() {
  auto table = std::make_unique<TQBXTable>();
  table->SetInMemory(true);
  table->SetTableName("UpdateBench");
  return table;
}

void MakeRows(int rows) {
  auto table = BenchTable();
  if (table->Exists()) table->DeleteTable(true);
  table->FieldDefs().Add("A", host::ftInteger);
  table->FieldDefs().Add("B", host::ftInteger);
  table->CreateTable();
  table->Open();
  for (int i = 0; i < rows; ++i) table->AppendRecord({host::Variant(i), host::Variant(0)});
}

// Stops the program unless every row's B is 1.
void CheckEachRowChangedOnce(int rows) {
  auto table = BenchTable();
  table->Open();
  int seen = 0;
  for (table->First(); !table->Eof(); table->Next(), ++seen) {
    if (table->Fields()[1]->AsInteger() != 1) {
      std::fprintf(stderr, "row %d was changed %d times\n", seen, table->Fields()[1]->AsInteger());
      std::exit(1);
    }
  }
  if (seen != rows) {
    std::fprintf(stderr, "%d rows found, %d expected\n", seen, rows);
    std::exit(1);
  }
}

void BM_UpdateRowByRow(benchmark::State& state) {
  StartEngine();
  const int rows = static_cast<int>(state.range(0));
  for (auto _ : state) {
    MakeRows(rows);
    TQBXLocalSQLProcessor processor(nullptr, StandardStatements());
    processor.DatabaseName = TQBXDataSet::kMemoryDatabaseName;
    processor.InMemory = true;
    processor.SQLText = "UPDATE UpdateBench SET B = B + 1 WHERE A >= 0";
    const double ms = tvn::bench::MillisecondsOf([&] { processor.Execute(); });
    if (processor.RowsAffected != rows) {
      std::fprintf(stderr, "%lld rows affected, %d expected\n",
                   static_cast<long long>(processor.RowsAffected), rows);
      std::exit(1);
    }
    CheckEachRowChangedOnce(rows);
    state.SetIterationTime(ms / 1e3);
    state.counters["us_per_row"] = ms * 1e3 / rows;
  }
  BenchTable()->DeleteTable(true);
}

BENCHMARK(BM_UpdateRowByRow)
    ->Arg(2000)
    ->Arg(8000)
    ->Arg(32000)
    ->Apply([](benchmark::internal::Benchmark* b) { tvn::bench::ConfigureSideBySide(b); });

}  // namespace
}  // namespace qbx
