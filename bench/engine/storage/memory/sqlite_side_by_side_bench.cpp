// Our memory engine side by side with SQLite's in-memory database on the same
// schema and rows: a table (ID integer, Name text, Score integer) with three
// indexes (unique ID, Name, Score), 100,000 rows. Each benchmark runs the
// same work on both engines and reports, besides the total time, the time
// of each (ours_ms, sqlite_ms) and their ratio ours/SQLite (below 1: we are
// faster). Our side goes through a cursor as the dataset layer drives it
// (typed field values, constraint checks, the planner choosing the index).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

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

std::string NameOf(int id) { return "player-" + std::to_string(id * 2654435761u % 1000003u); }
int ScoreOf(int id) { return static_cast<int>(id * 40503u % 100'000u); }

// Ids in a fixed pseudo-random order.
std::vector<int> ShuffledIds(int count, unsigned seed) {
  std::vector<int> ids(kRows);
  for (int i = 0; i < kRows; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
  std::shuffle(ids.begin(), ids.end(), std::mt19937(seed));
  ids.resize(static_cast<std::size_t>(count));
  return ids;
}

double Milliseconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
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
    score_field_ = cursor_->FieldNo("Score");
  }
  ~OurTable() {
    cursor_->CloseTable();
    cursor_->DeleteTable(true);
  }

  void Insert(int id) {
    cursor_->BeginInsert();
    cursor_->SetInt("ID", id);
    cursor_->SetText("Name", NameOf(id));
    cursor_->SetInt("Score", ScoreOf(id));
    cursor_->PostRecord(false);
    if (cursor_->Status != kCursorStatusOk) throw std::runtime_error("insert failed");
  }
  bool Find(int id) {
    TQBXVariant value;
    value.SetAsInteger(id);
    if (!cursor_->Locate("ID", {&value}, false, false)) return false;
    return cursor_->GetRecord(kGetCurrent) == kGetRecordOk;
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
  void SetScore(int id, int score) {
    if (!Find(id)) throw std::runtime_error("row to update not found");
    cursor_->BeginEdit();
    cursor_->SetInt("Score", score);
    cursor_->PostRecord(false);
    if (cursor_->Status != kCursorStatusOk) throw std::runtime_error("update failed");
  }
  void Delete(int id) {
    if (!Find(id)) throw std::runtime_error("row to delete not found");
    cursor_->DeleteRecord();
    if (cursor_->Status != kCursorStatusOk) throw std::runtime_error("delete failed");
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
  std::int32_t score_field_ = 0;  // read by number, as a dataset reads its fields
};

// --------------------------------------------------------------- SQLite ---

class SqliteTable {
 public:
  SqliteTable() {
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("CREATE TABLE bench(id INTEGER NOT NULL, name TEXT, score INTEGER)");
    Exec("CREATE UNIQUE INDEX bench_id ON bench(id)");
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

  // Our engine commits each post outside a transaction; SQLite's autocommit
  // per statement is the matching setting.
  void Insert(int id) {
    const std::string name = NameOf(id);
    sqlite3_bind_int(insert_, 1, id);
    sqlite3_bind_text(insert_, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, 3, ScoreOf(id));
    Step(insert_, SQLITE_DONE);
  }
  bool Find(int id) {
    sqlite3_bind_int(find_, 1, id);
    const int rc = sqlite3_step(find_);
    sqlite3_reset(find_);
    return rc == SQLITE_ROW;
  }
  std::int64_t SumScores(int low, int high) {
    sqlite3_bind_int(range_, 1, low);
    sqlite3_bind_int(range_, 2, high);
    std::int64_t sum = 0;
    while (sqlite3_step(range_) == SQLITE_ROW) sum += sqlite3_column_int(range_, 2);
    sqlite3_reset(range_);
    return sum;
  }
  void SetScore(int id, int score) {
    sqlite3_bind_int(update_, 1, score);
    sqlite3_bind_int(update_, 2, id);
    Step(update_, SQLITE_DONE);
  }
  void Delete(int id) {
    sqlite3_bind_int(delete_, 1, id);
    Step(delete_, SQLITE_DONE);
  }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    return statement;
  }
  void Step(sqlite3_stmt* statement, int expected) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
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

// Runs work on a filled (or, for the insert run, empty) table of each
// engine and reports both times and their ratio.
template <typename Work>
void SideBySide(benchmark::State& state, bool fill_first, Work work) {
  double ours = 0;
  double sqlite = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto our_table = std::make_unique<OurTable>();
    auto sqlite_table = std::make_unique<SqliteTable>();
    if (fill_first) {
      Fill(*our_table);
      Fill(*sqlite_table);
    }
    state.ResumeTiming();
    ours += Milliseconds([&] { work(*our_table); });
    sqlite += Milliseconds([&] { work(*sqlite_table); });
    state.PauseTiming();
    our_table.reset();
    sqlite_table.reset();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / runs;
  state.counters["sqlite_ms"] = sqlite / runs;
  state.counters["ratio"] = sqlite > 0 ? ours / sqlite : 0;
}

struct InsertRows {
  template <typename Table>
  void operator()(Table& table) const {
    Fill(table);
  }
};

struct PointLookups {
  template <typename Table>
  void operator()(Table& table) const {
    int found = 0;
    for (const int id : ShuffledIds(kLookups, 2)) found += table.Find(id) ? 1 : 0;
    if (found != kLookups) throw std::runtime_error("a lookup missed");
  }
};

struct RangeScans {
  template <typename Table>
  void operator()(Table& table) const {
    std::int64_t sum = 0;
    for (int i = 0; i < kRanges; ++i) {
      const int low = (i * 7919) % (100'000 - kRangeWidth);
      sum += table.SumScores(low, low + kRangeWidth);
    }
    benchmark::DoNotOptimize(sum);
  }
};

struct IndexedUpdates {
  template <typename Table>
  void operator()(Table& table) const {
    for (const int id : ShuffledIds(kChanges, 3)) table.SetScore(id, ScoreOf(id + 7));
  }
};

struct Deletes {
  template <typename Table>
  void operator()(Table& table) const {
    for (const int id : ShuffledIds(kChanges, 4)) table.Delete(id);
  }
};

void BM_Insert100000Rows(benchmark::State& state) { SideBySide(state, false, InsertRows{}); }
void BM_PointLookupsById(benchmark::State& state) { SideBySide(state, true, PointLookups{}); }
void BM_RangeScansOnScore(benchmark::State& state) { SideBySide(state, true, RangeScans{}); }
void BM_UpdatesOfIndexedScore(benchmark::State& state) {
  SideBySide(state, true, IndexedUpdates{});
}
void BM_DeletesById(benchmark::State& state) { SideBySide(state, true, Deletes{}); }

BENCHMARK(BM_Insert100000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PointLookupsById)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RangeScansOnScore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UpdatesOfIndexedScore)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeletesById)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qbx
