// The cost of foreign-key checks on memory tables: rows inserted into a
// child table whose key references a parent's primary key, and parent rows
// deleted that no child references, each beside the same work on a table
// without the key. The difference per row is what one check costs: its CPU
// time and its heap allocations. Times are the thread's CPU time, the median
// of the repetitions with its minimum and maximum.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/engine/storage/memory/counting_allocator.h"
#include "bench/support/thread_cpu_time.h"
#include "engine/storage/memory/memory_database_data.h"
#include "tests/engine/support/engine_test_cursor.h"

namespace qbx {
namespace {

using engine_testing::AddField;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

constexpr int kParents = 10'000;
constexpr int kChildren = 50'000;
constexpr int kRepetitions = 5;

double ThreadCpuMicroseconds() { return tvn::bench::ThreadCpuMilliseconds() * 1e3; }

// Parent(ID) keyed on ID with kParents rows, and Child(ID, P) keyed on ID,
// indexed on P, whose P references Parent when with_key.
class Tables {
 public:
  explicit Tables(bool with_key) : session_(MemoryDatabase()) {
    static int serial = 0;
    const std::string suffix = std::to_string(++serial);
    parent_name_ = "FKP_" + suffix;
    child_name_ = "FKC_" + suffix;
    Create(parent_name_, {"ID"}, nullptr);
    Create(child_name_, {"ID", "P"}, with_key ? parent_name_.c_str() : nullptr);
    parent_ = OpenCursor(parent_name_);
    child_ = OpenCursor(child_name_);
    for (int id = 1; id <= kParents; ++id) Insert(*parent_, id, nullptr);
  }
  ~Tables() {
    child_->CloseTable();
    child_->DeleteTable(true);
    parent_->CloseTable();
    parent_->DeleteTable(true);
  }

  void InsertChild(int id) {
    const std::int32_t reference = static_cast<std::int32_t>(id * 7919u % kParents + 1);
    Insert(*child_, id, &reference);
  }
  // Parents past the referenced ones.
  void AddUnreferencedParents(int count) {
    for (int id = kParents + 1; id <= kParents + count; ++id) Insert(*parent_, id, nullptr);
  }
  void DeleteUnreferencedParents(int count) {
    TQBXVariant value;
    for (int id = kParents + 1; id <= kParents + count; ++id) {
      value.SetAsInteger(id);
      if (!parent_->Locate("ID", {&value}, false, false)) throw std::runtime_error("no parent");
      parent_->DeleteRecord();
      if (parent_->Status != kCursorStatusOk) throw std::runtime_error("delete failed");
    }
  }
  std::int64_t ParentCount() { return parent_->GetRecordCount(); }

 private:
  void Create(const std::string& name, const std::vector<const char*>& columns,
              const char* referenced) {
    TQBXFieldDefs fields;
    for (const char* column : columns) AddField(fields, column, kAdvInteger, 0);
    TQBXIndexDefs indexes;
    TQBXIndexDef& index = indexes.AddIndexDef();
    index.Name = "PK_" + name;
    index.Primary = true;
    index.Unique = true;
    index.Columns.push_back({"ID", false, false});
    if (columns.size() > 1) {
      // The referencing column is indexed, as a parent's delete needs.
      TQBXIndexDef& referencing = indexes.AddIndexDef();
      referencing.Name = "IP_" + name;
      referencing.Columns.push_back({"P", false, false});
    }
    TQBXConstraintDefs constraints;
    TQBXConstraintDefPrimary& primary = constraints.AddPrimaryKey();
    primary.Name = "PK_" + name;
    primary.Reference3.Name = primary.Name;
    primary.Columns.push_back({"ID", 0});
    if (referenced != nullptr) {
      TQBXConstraintDefForeignKey& key = constraints.AddForeignKey();
      key.Name = "FK_" + name;
      key.Reference1.Name = referenced;
      key.Columns.push_back({"P", 0});
      key.DeleteRule = kRuleRestrict;
      key.UpdateRule = kRuleRestrict;
    }
    EngineTestCursor cursor(session_, name);
    cursor.InMemory = true;
    cursor.CreateTable(fields, indexes, constraints);
  }
  std::unique_ptr<EngineTestCursor> OpenCursor(const std::string& name) {
    auto cursor = std::make_unique<EngineTestCursor>(session_, name);
    cursor->InMemory = true;
    cursor->Open();
    return cursor;
  }
  static void Insert(EngineTestCursor& cursor, std::int32_t id, const std::int32_t* reference) {
    cursor.BeginInsert();
    cursor.SetFieldData(0, &id, cursor.RecordBuffer);
    if (reference != nullptr) cursor.SetFieldData(1, reference, cursor.RecordBuffer);
    cursor.PostRecord(false);
    if (cursor.Status != kCursorStatusOk) throw std::runtime_error("insert failed");
  }

  engine_testing::ScopedTestCursorFactory factory_;
  EngineTestSession session_;
  std::string parent_name_;
  std::string child_name_;
  std::unique_ptr<EngineTestCursor> parent_;
  std::unique_ptr<EngineTestCursor> child_;
};

struct Cost {
  double microseconds = 0;
  double allocations = 0;
};

// Per row of work, with and without the key, over the repetitions.
template <typename Prepare, typename Work>
void Measure(benchmark::State& state, int rows, const Prepare& prepare, const Work& work) {
  std::vector<double> checks;
  double allocations_with = 0;
  double allocations_without = 0;
  for (auto _ : state) {
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
      Cost cost[2];
      // Alternated, so that neither side always runs on a warmer heap.
      for (int side = 0; side < 2; ++side) {
        const bool with_key = (side + repetition) % 2 == 0;
        Tables tables(with_key);
        prepare(tables);
        const double started = ThreadCpuMicroseconds();
        const std::uint64_t allocated = bench::HeapAllocations();
        work(tables);
        Cost& measured = cost[with_key ? 1 : 0];
        measured.allocations = static_cast<double>(bench::HeapAllocations() - allocated) / rows;
        measured.microseconds = (ThreadCpuMicroseconds() - started) / rows;
      }
      checks.push_back(cost[1].microseconds - cost[0].microseconds);
      allocations_with = cost[1].allocations;
      allocations_without = cost[0].allocations;
    }
  }
  std::sort(checks.begin(), checks.end());
  state.counters["check_us_median"] = checks[checks.size() / 2];
  state.counters["check_us_min"] = checks.front();
  state.counters["check_us_max"] = checks.back();
  state.counters["allocs_per_row_with_key"] = allocations_with;
  state.counters["allocs_per_row_without"] = allocations_without;
  state.counters["allocs_per_check"] = allocations_with - allocations_without;
}

void BM_ChildInsertsCheckingTheParent(benchmark::State& state) {
  Measure(state, kChildren, [](Tables&) {}, [](Tables& tables) {
    for (int id = 1; id <= kChildren; ++id) tables.InsertChild(id);
  });
}

void BM_ParentDeletesCheckingForChildren(benchmark::State& state) {
  constexpr int kDeletes = 2'000;
  const auto prepare = [](Tables& tables) {
    for (int id = 1; id <= kChildren; ++id) tables.InsertChild(id);
    tables.AddUnreferencedParents(kDeletes);
  };
  Measure(state, kDeletes, prepare, [](Tables& tables) {
    tables.DeleteUnreferencedParents(kDeletes);
    if (tables.ParentCount() != kParents) throw std::runtime_error("deletes went wrong");
  });
}

BENCHMARK(BM_ChildInsertsCheckingTheParent)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParentDeletesCheckingForChildren)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qbx
