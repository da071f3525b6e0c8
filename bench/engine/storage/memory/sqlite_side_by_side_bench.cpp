// Our memory engine side by side with SQLite's in-memory database on the same
// rows: a table (ID integer, Name text, Score integer) indexed on each column
// (ID unique), 100,000 rows. SQLite runs with two schemas: ID in a separate
// unique index, as ours, and ID as the INTEGER PRIMARY KEY, SQLite's usual
// choice. Each benchmark runs the same work on the three tables in an order
// alternated between repetitions, checks that all three give the same
// results (rows changed, sums, sampled rows; the program stops with a
// message when they differ), and reports each ratio ours/SQLite (below 1: we
// are faster) as the median over repetitions with its minimum and maximum,
// and the heap allocations of one operation on each engine. Times are the
// thread's CPU time.
//
// Our memory tables keep no rollback state outside a transaction; SQLite then
// runs each piece of work (the fill included) inside one transaction, so that
// neither side pays for a journal the other does not keep. The label says
// which setting a run used. SQLite's synchronous=OFF and journal_mode=PERSIST
// settings of the file benchmarks do not apply here: an in-memory database
// keeps its journal in memory and never writes a file. Our side goes through
// a cursor as the dataset layer drives it: field bytes of the field's own
// type written and read by field number (as SQLite's statements bind and read
// by column number), constraint checks, the planner choosing the index.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/engine/storage/memory/counting_allocator.h"
#include "bench/support/side_by_side.h"
#include "bench/support/thread_cpu_time.h"
#include "engine/storage/memory/memory_database_data.h"
#include "tests/engine/support/engine_test_cursor.h"

namespace qbx {
namespace {

using engine_testing::AddField;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

constexpr int kRows = 100'000;
constexpr int kLookups = 20'000;
constexpr int kRanges = 200;
constexpr int kRangeWidth = 500;  // scores per range: about 0.5% of the rows each
constexpr int kChanges = 20'000;
constexpr int kSampleStep = 997;  // every so many ids a row is compared between engines

std::string NameOf(int id) { return "player-" + std::to_string(id * 2654435761u % 1000003u); }
int ScoreOf(int id) { return static_cast<int>(id * 40503u % 100'000u); }

// Ids in a fixed pseudo-random order.
std::vector<int> ShuffledIds(int count, unsigned seed) {
  return tvn::bench::ShuffledIds(kRows, count, seed);
}

// TVN_BENCH_REPETITIONS 1 suits a run under an instruction counter.
using tvn::bench::Repetitions;

// What a piece of work did, compared between the engines.
struct Outcome {
  std::int64_t rows = 0;  // rows found or changed
  std::int64_t sum = 0;   // sum of the scores the work read
  bool operator==(const Outcome&) const = default;
};

// The table after the work: row count, score total and sampled rows.
struct Contents {
  std::int64_t rows = 0;
  std::int64_t score_total = 0;
  std::vector<std::string> samples;  // "id name score", or "id -" when absent
  bool operator==(const Contents&) const = default;
};

std::string SampleText(int id, bool found, const std::string& name, std::int64_t score) {
  return std::to_string(id) + (found ? " " + name + " " + std::to_string(score) : " -");
}

// ----------------------------------------------------------------- ours ---

class OurTable {
 public:
  OurTable() : session_(MemoryDatabase()) {
    static int serial = 0;
    name_ = "BENCH_" + std::to_string(++serial);
    TQBXFieldDefs fields;
    AddField(fields, "ID", kAdvInteger, 0);
    AddField(fields, "Name", kAdvVarchar, 24);
    AddField(fields, "Score", kAdvInteger, 0);
    TQBXIndexDefs indexes;
    AddIndex(indexes, "IID", "ID", true);
    AddIndex(indexes, "IName", "Name", false);
    AddIndex(indexes, "IScore", "Score", false);
    TQBXConstraintDefs constraints;
    cursor_ = std::make_unique<EngineTestCursor>(session_, name_);
    cursor_->InMemory = true;
    cursor_->CreateTable(fields, indexes, constraints);
    cursor_->Open();
    id_field_ = cursor_->FieldNo("ID");
    name_field_ = cursor_->FieldNo("Name");
    score_field_ = cursor_->FieldNo("Score");
  }
  ~OurTable() {
    cursor_->CloseTable();
    cursor_->DeleteTable(true);
  }

  static constexpr const char* kName = "ours";

  void Insert(int id) {
    const std::string name = NameOf(id);
    const std::int32_t score = ScoreOf(id);
    cursor_->BeginInsert();
    cursor_->SetFieldData(id_field_, &id, cursor_->RecordBuffer);
    cursor_->SetFieldData(name_field_, name.c_str(), cursor_->RecordBuffer);
    cursor_->SetFieldData(score_field_, &score, cursor_->RecordBuffer);
    cursor_->PostRecord(false);
    if (cursor_->Status != kCursorStatusOk) throw std::runtime_error("insert failed");
  }
  // The score of the row with this id, as a cursor reads it; false when absent.
  [[gnu::noinline]] bool Find(int id, std::int32_t& score) {
    TQBXVariant value;
    value.SetAsInteger(id);
    if (!cursor_->Locate("ID", {&value}, false, false)) return false;
    return cursor_->GetFieldData(score_field_, &score, cursor_->RecordBuffer);
  }
  std::int64_t SumScores(int low, int high) {
    cursor_->SetFilter("Score >= " + std::to_string(low) + " AND Score < " + std::to_string(high),
                       false, false);
    std::int64_t sum = 0;
    cursor_->SetBOF();
    std::int32_t score = 0;
    while (cursor_->GetRecord(kGetNext) == kGetRecordOk) {
      if (cursor_->GetFieldData(score_field_, &score, cursor_->RecordBuffer)) sum += score;
    }
    cursor_->ClearFilter();
    return sum;
  }
  bool KeepsRollbackState() { return session_.InTransaction(); }
  void Begin() {}
  void Commit() {}

  int SetScore(int id, int score) {
    std::int32_t old_score = 0;
    if (!Find(id, old_score)) return 0;
    const std::int32_t new_score = score;
    cursor_->Edit();
    cursor_->SetFieldData(score_field_, &new_score, cursor_->RecordBuffer);
    cursor_->PostRecord(false);
    return cursor_->Status == kCursorStatusOk ? 1 : 0;
  }
  int Delete(int id) {
    std::int32_t score = 0;
    if (!Find(id, score)) return 0;
    cursor_->DeleteRecord();
    return cursor_->Status == kCursorStatusOk ? 1 : 0;
  }
  Contents Read() {
    Contents contents;
    contents.rows = cursor_->GetRecordCount();
    std::int32_t score = 0;
    cursor_->SetBOF();
    while (cursor_->GetRecord(kGetNext) == kGetRecordOk) {
      if (cursor_->GetFieldData(score_field_, &score, cursor_->RecordBuffer)) {
        contents.score_total += score;
      }
    }
    for (int id = 1; id <= kRows; id += kSampleStep) {
      const bool found = Find(id, score);
      contents.samples.push_back(
          SampleText(id, found, found ? cursor_->Text("Name") : "", found ? cursor_->Int("Score") : 0));
    }
    return contents;
  }

 private:
  static void AddIndex(TQBXIndexDefs& indexes, const char* name, const char* field, bool unique) {
    TQBXIndexDef& index = indexes.AddIndexDef();
    index.Name = name;
    index.Unique = unique;
    index.Columns.push_back({field, false, false});
  }

  EngineTestSession session_;
  std::string name_;
  std::unique_ptr<EngineTestCursor> cursor_;
  // Fields by number, as a dataset reaches them.
  std::int32_t id_field_ = 0;
  std::int32_t name_field_ = 0;
  std::int32_t score_field_ = 0;
};

// --------------------------------------------------------------- SQLite ---

using tvn::bench::SqliteSchema;

class SqliteTable {
 public:
  explicit SqliteTable(SqliteSchema schema) {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    if (schema == SqliteSchema::kSeparateIndex) {
      Exec("CREATE TABLE bench(id INTEGER NOT NULL, name TEXT, score INTEGER)");
      Exec("CREATE UNIQUE INDEX bench_id ON bench(id)");
    } else {
      Exec("CREATE TABLE bench(id INTEGER PRIMARY KEY, name TEXT, score INTEGER)");
    }
    Exec("CREATE INDEX bench_name ON bench(name)");
    Exec("CREATE INDEX bench_score ON bench(score)");
    insert_ = Prepare("INSERT INTO bench(id, name, score) VALUES (?, ?, ?)");
    find_ = Prepare("SELECT id, name, score FROM bench WHERE id = ?");
    // Whole rows, as a cursor reads them (not answered from the index alone).
    range_ = Prepare("SELECT id, name, score FROM bench WHERE score >= ? AND score < ?");
    update_ = Prepare("UPDATE bench SET score = ? WHERE id = ?");
    delete_ = Prepare("DELETE FROM bench WHERE id = ?");
  }
  ~SqliteTable() {
    for (sqlite3_stmt* statement : {insert_, find_, range_, update_, delete_}) {
      sqlite3_finalize(statement);
    }
    sqlite3_close(db_);
  }

  void Begin() { Exec("BEGIN"); }
  void Commit() { Exec("COMMIT"); }

  void Insert(int id) {
    const std::string name = NameOf(id);
    sqlite3_bind_int(insert_, 1, id);
    sqlite3_bind_text(insert_, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, 3, ScoreOf(id));
    Step(insert_, SQLITE_DONE);
  }
  [[gnu::noinline]] bool Find(int id, std::int32_t& score) {
    sqlite3_bind_int(find_, 1, id);
    const bool found = sqlite3_step(find_) == SQLITE_ROW;
    if (found) score = sqlite3_column_int(find_, 2);
    sqlite3_reset(find_);
    return found;
  }
  std::int64_t SumScores(int low, int high) {
    sqlite3_bind_int(range_, 1, low);
    sqlite3_bind_int(range_, 2, high);
    std::int64_t sum = 0;
    while (sqlite3_step(range_) == SQLITE_ROW) sum += sqlite3_column_int(range_, 2);
    sqlite3_reset(range_);
    return sum;
  }
  int SetScore(int id, int score) {
    sqlite3_bind_int(update_, 1, score);
    sqlite3_bind_int(update_, 2, id);
    Step(update_, SQLITE_DONE);
    return sqlite3_changes(db_);
  }
  int Delete(int id) {
    sqlite3_bind_int(delete_, 1, id);
    Step(delete_, SQLITE_DONE);
    return sqlite3_changes(db_);
  }
  Contents Read() {
    Contents contents;
    sqlite3_stmt* all = Prepare("SELECT count(*), total(score) FROM bench");
    Step(all, SQLITE_ROW, false);
    contents.rows = sqlite3_column_int64(all, 0);
    contents.score_total = static_cast<std::int64_t>(sqlite3_column_double(all, 1));
    sqlite3_finalize(all);
    for (int id = 1; id <= kRows; id += kSampleStep) {
      sqlite3_bind_int(find_, 1, id);
      const bool found = sqlite3_step(find_) == SQLITE_ROW;
      const auto* name = found ? sqlite3_column_text(find_, 1) : nullptr;
      contents.samples.push_back(SampleText(id, found,
                                            name ? reinterpret_cast<const char*>(name) : "",
                                            found ? sqlite3_column_int(find_, 2) : 0));
      sqlite3_reset(find_);
    }
    return contents;
  }

 private:
  void Exec(const char* sql) { tvn::bench::SqliteExec(db_, sql); }
  sqlite3_stmt* Prepare(const char* sql) { return tvn::bench::SqlitePrepare(db_, sql); }
  void Step(sqlite3_stmt* statement, int expected, bool reset = true) {
    const int rc = sqlite3_step(statement);
    if (reset) sqlite3_reset(statement);
    if (rc != expected) throw std::runtime_error(sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* range_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
};

// ------------------------------------------------------------ the runs ---

template <typename Table>
void Fill(Table& table) {
  for (const int id : ShuffledIds(kRows, 1)) table.Insert(id);
}

using tvn::bench::ThreadCpuMilliseconds;

// One timed piece of work on one table: its time, its allocations, what it
// did and what it left.
struct Run {
  double milliseconds = 0;
  std::uint64_t allocations = 0;
  Outcome outcome;
  Contents contents;
};

template <typename Table, typename Work>
Run RunOn(Table& table, bool in_one_transaction, const Work& work) {
  Run run;
  const std::uint64_t allocations_before = bench::HeapAllocations();
  const double start = ThreadCpuMilliseconds();
  if (in_one_transaction) table.Begin();
  run.outcome = work(table);
  if (in_one_transaction) table.Commit();
  run.milliseconds = ThreadCpuMilliseconds() - start;
  run.allocations = bench::HeapAllocations() - allocations_before;
  run.contents = table.Read();
  return run;
}

void CheckSameResults(const char* benchmark, const char* engine, const Run& ours, const Run& other) {
  if (ours.outcome == other.outcome && ours.contents == other.contents) return;
  std::fprintf(stderr,
               "%s: ours and %s differ: rows %lld/%lld, sum %lld/%lld, table rows %lld/%lld, "
               "score total %lld/%lld, sampled rows %s\n",
               benchmark, engine, static_cast<long long>(ours.outcome.rows),
               static_cast<long long>(other.outcome.rows),
               static_cast<long long>(ours.outcome.sum), static_cast<long long>(other.outcome.sum),
               static_cast<long long>(ours.contents.rows),
               static_cast<long long>(other.contents.rows),
               static_cast<long long>(ours.contents.score_total),
               static_cast<long long>(other.contents.score_total),
               ours.contents.samples == other.contents.samples ? "equal" : "differ");
  std::exit(1);
}

// Median, minimum and maximum of the ratios over the repetitions.
void ReportRatios(benchmark::State& state, const std::string& name, std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  const std::size_t n = ratios.size();
  const double median = n % 2 == 1 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
  state.counters[name] = median;
  state.counters[name + "_min"] = ratios.front();
  state.counters[name + "_max"] = ratios.back();
}

// Runs work on a fresh table of each engine (filled first unless the work is
// the fill), the engines in turn in alternating order, and reports the
// ratios and the allocations of one of operations_per_run operations.
template <typename Work>
void SideBySide(benchmark::State& state, const char* benchmark, bool fill_first,
                int operations_per_run, Work work) {
  std::vector<double> against_index;
  std::vector<double> against_primary_key;
  double our_allocations = 0;
  double sqlite_allocations = 0;
  bool sqlite_in_transaction = false;
  for (auto _ : state) {
    for (int repetition = 0; repetition < Repetitions(); ++repetition) {
      OurTable ours;
      SqliteTable index_schema(SqliteSchema::kSeparateIndex);
      SqliteTable primary_key_schema(SqliteSchema::kIntegerPrimaryKey);
      sqlite_in_transaction = !ours.KeepsRollbackState();
      if (fill_first) {
        Fill(ours);
        for (SqliteTable* table : {&index_schema, &primary_key_schema}) {
          table->Begin();
          Fill(*table);
          table->Commit();
        }
      }
      Run our_run;
      Run index_run;
      Run primary_key_run;
      const auto run_ours = [&] { our_run = RunOn(ours, false, work); };
      const auto run_index = [&] { index_run = RunOn(index_schema, sqlite_in_transaction, work); };
      const auto run_primary_key = [&] {
        primary_key_run = RunOn(primary_key_schema, sqlite_in_transaction, work);
      };
      if (repetition % 2 == 0) {
        run_ours();
        run_index();
        run_primary_key();
      } else {
        run_primary_key();
        run_index();
        run_ours();
      }
      CheckSameResults(benchmark, "SQLite (separate index)", our_run, index_run);
      CheckSameResults(benchmark, "SQLite (INTEGER PRIMARY KEY)", our_run, primary_key_run);
      against_index.push_back(our_run.milliseconds / index_run.milliseconds);
      against_primary_key.push_back(our_run.milliseconds / primary_key_run.milliseconds);
      our_allocations = static_cast<double>(our_run.allocations) / operations_per_run;
      sqlite_allocations = static_cast<double>(index_run.allocations) / operations_per_run;
    }
  }
  ReportRatios(state, "vs_index", against_index);
  ReportRatios(state, "vs_ipk", against_primary_key);
  state.counters["allocs_ours"] = our_allocations;
  state.counters["allocs_sqlite"] = sqlite_allocations;
  state.SetLabel(sqlite_in_transaction
                     ? "ours: no rollback state; SQLite: each run in one transaction"
                     : "ours: in a transaction; SQLite: a transaction per statement");
}

struct InsertRows {
  template <typename Table>
  Outcome operator()(Table& table) const {
    Fill(table);
    return {kRows, 0};
  }
};

struct PointLookups {
  template <typename Table>
  Outcome operator()(Table& table) const {
    Outcome outcome;
    for (const int id : ShuffledIds(kLookups, 2)) {
      std::int32_t score = 0;
      if (!table.Find(id, score)) continue;
      ++outcome.rows;
      outcome.sum += score;
    }
    return outcome;
  }
};

struct RangeScans {
  template <typename Table>
  Outcome operator()(Table& table) const {
    Outcome outcome;
    for (int i = 0; i < kRanges; ++i) {
      const int low = (i * 7919) % (100'000 - kRangeWidth);
      outcome.sum += table.SumScores(low, low + kRangeWidth);
    }
    return outcome;
  }
};

struct IndexedUpdates {
  template <typename Table>
  Outcome operator()(Table& table) const {
    Outcome outcome;
    for (const int id : ShuffledIds(kChanges, 3)) outcome.rows += table.SetScore(id, ScoreOf(id + 7));
    return outcome;
  }
};

struct Deletes {
  template <typename Table>
  Outcome operator()(Table& table) const {
    Outcome outcome;
    for (const int id : ShuffledIds(kChanges, 4)) outcome.rows += table.Delete(id);
    return outcome;
  }
};

void BM_Insert100000Rows(benchmark::State& state) {
  SideBySide(state, "insert", false, kRows, InsertRows{});
}
void BM_PointLookupsById(benchmark::State& state) {
  SideBySide(state, "point lookups", true, kLookups, PointLookups{});
}
void BM_RangeScansOnScore(benchmark::State& state) {
  SideBySide(state, "range scans", true, kRanges, RangeScans{});
}
void BM_UpdatesOfIndexedScore(benchmark::State& state) {
  SideBySide(state, "updates", true, kChanges, IndexedUpdates{});
}
void BM_DeletesById(benchmark::State& state) { SideBySide(state, "deletes", true, kChanges, Deletes{});
}

BENCHMARK(BM_Insert100000Rows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PointLookupsById)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RangeScansOnScore)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UpdatesOfIndexedScore)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DeletesById)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace qbx
