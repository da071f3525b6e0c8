// Our disk engine side by side with SQLite, both on a database file: a table
// (ID integer, Name text, Score integer) with three indexes (ID unique, Name,
// Score), the same rows on both sides. Every change is one statement outside
// a transaction, committed at once on both sides; neither side forces its
// writes to the disk and both keep their journal file between commits
// (SQLite: synchronous=OFF, journal_mode=PERSIST). SQLite runs in two
// schemas: ID in a unique index of its own, as ours, and ID as the INTEGER
// PRIMARY KEY, SQLite's usual choice (the "vs_ipk" ratio). The point
// changes run SQLite statements prepared before the clock starts against our
// cursor set up before it (no text to parse on either side); each range
// scan parses its condition inside the timed work on both sides (ours a
// filter text, SQLite a SELECT with the bounds in its text).
// Each benchmark times one kind of work (insert, point update through the ID
// index, range scan through the Score index, delete by ID) on fresh files,
// checks that all sides did and left the same (rows changed, score sums,
// row count and score total; the program stops with a message when they
// differ), and reports the ratios ours/SQLite (below 1: we are faster) with
// their median, spread, minimum and maximum over the repetitions. Times are
// wall-clock: file work is part of what is measured.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/side_by_side.h"
#include "tests/engine/support/disk_database_test_support.h"
#include "tests/engine/support/engine_test_cursor.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx {
namespace {

using engine_testing::AddField;
using engine_testing::EngineTestCursor;
using engine_testing::EngineTestSession;

constexpr int kRows = 3'000;
constexpr int kChanges = 1'000;
constexpr int kRanges = 100;
constexpr int kRangeWidth = 1'000;  // scores per range: about 1% of the rows

std::string NameOf(int id) { return "player-" + std::to_string(id * 2654435761u % 1000003u); }
int ScoreOf(int id) { return static_cast<int>(id * 40503u % 100'000u); }

std::vector<int> ShuffledIds(int count, unsigned seed) {
  return tvn::bench::ShuffledIds(kRows, count, seed);
}

// What the work did and what the table holds afterwards.
struct Outcome {
  std::int64_t changed = 0;
  std::int64_t sum = 0;
  std::int64_t rows = 0;
  std::int64_t score_total = 0;
  bool operator==(const Outcome&) const = default;
};

// ----------------------------------------------------------------- ours ---

class OurTable {
 public:
  // The file lives in a scratch folder of its own.
  explicit OurTable(const std::string& /*folder*/)
      : file_(disk_testing::FileSettings{}, "ours.qbd"),
        session_(disk_testing::Connect(file_.Database())) {
    TQBXFieldDefs fields;
    AddField(fields, "ID", kAdvInteger, 0);
    AddField(fields, "Name", kAdvVarchar, 24);
    AddField(fields, "Score", kAdvInteger, 0);
    TQBXIndexDefs indexes;
    AddIndex(indexes, "IID", "ID", true);
    AddIndex(indexes, "IName", "Name", false);
    AddIndex(indexes, "IScore", "Score", false);
    TQBXConstraintDefs constraints;
    EngineTestCursor(*session_, "BENCH").CreateTable(fields, indexes, constraints);
    cursor_ = std::make_unique<EngineTestCursor>(*session_, "BENCH");
    cursor_->Open();
    score_field_ = cursor_->FieldNo("Score");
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
    return cursor_->Locate("ID", {&value}, false, false);
  }
  int SetScore(int id, int score) {
    if (!Find(id)) return 0;
    cursor_->Table()->LockRecord(*cursor_);  // an edit holds its record
    cursor_->Edit();
    cursor_->SetInt("Score", score);
    cursor_->PostRecord(false);
    return cursor_->Status == kCursorStatusOk ? 1 : 0;
  }
  int Delete(int id) {
    if (!Find(id)) return 0;
    cursor_->DeleteRecord();
    return cursor_->Status == kCursorStatusOk ? 1 : 0;
  }
  // One scan inside the cursor's read bracket: the table's S lock is taken
  // once for it, as SQLite's SELECT holds its shared lock for the statement.
  std::int64_t SumScores(int low, int high) {
    cursor_->SetFilter("Score >= " + std::to_string(low) + " AND Score < " + std::to_string(high),
                       false, false);
    std::int64_t sum = 0;
    std::int32_t score = 0;
    cursor_->BeginRead();
    cursor_->SetBOF();
    while (cursor_->GetRecord(kGetNext) == kGetRecordOk) {
      if (cursor_->GetFieldData(score_field_, &score, cursor_->RecordBuffer)) sum += score;
    }
    cursor_->EndRead();
    cursor_->ClearFilter();
    return sum;
  }
  void Totals(Outcome& outcome) {
    outcome.rows = cursor_->GetRecordCount();
    std::int32_t score = 0;
    cursor_->SetBOF();
    while (cursor_->GetRecord(kGetNext) == kGetRecordOk) {
      if (cursor_->GetFieldData(score_field_, &score, cursor_->RecordBuffer)) {
        outcome.score_total += score;
      }
    }
  }

 private:
  static void AddIndex(TQBXIndexDefs& indexes, const char* name, const char* field, bool unique) {
    TQBXIndexDef& index = indexes.AddIndexDef();
    index.Name = name;
    index.Unique = unique;
    index.Columns.push_back({field, false, false});
  }

  engine_testing::ScopedTestCursorFactory factory_;
  disk_testing::DiskDatabaseFile file_;
  std::unique_ptr<EngineTestSession> session_;
  std::unique_ptr<EngineTestCursor> cursor_;
  std::int32_t score_field_ = 0;
};

// --------------------------------------------------------------- SQLite ---

class SqliteTable {
 public:
  SqliteTable(const std::string& folder, tvn::bench::SqliteSchema schema) {
    const bool key_is_rowid = schema == tvn::bench::SqliteSchema::kIntegerPrimaryKey;
    const std::string path = folder + (key_is_rowid ? "/sqlite_ipk.db" : "/sqlite.db");
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA journal_mode=PERSIST");
    if (key_is_rowid) {
      Exec("CREATE TABLE bench(id INTEGER PRIMARY KEY, name TEXT, score INTEGER)");
    } else {
      Exec("CREATE TABLE bench(id INTEGER NOT NULL, name TEXT, score INTEGER)");
      Exec("CREATE UNIQUE INDEX bench_id ON bench(id)");
    }
    Exec("CREATE INDEX bench_name ON bench(name)");
    Exec("CREATE INDEX bench_score ON bench(score)");
    insert_ = Prepare("INSERT INTO bench(id, name, score) VALUES (?, ?, ?)");
    update_ = Prepare("UPDATE bench SET score = ? WHERE id = ?");
    delete_ = Prepare("DELETE FROM bench WHERE id = ?");
  }
  ~SqliteTable() {
    for (sqlite3_stmt* statement : {insert_, update_, delete_}) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  void Insert(int id) {
    const std::string name = NameOf(id);
    sqlite3_bind_int(insert_, 1, id);
    sqlite3_bind_text(insert_, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert_, 3, ScoreOf(id));
    Step(insert_);
  }
  int SetScore(int id, int score) {
    sqlite3_bind_int(update_, 1, score);
    sqlite3_bind_int(update_, 2, id);
    Step(update_);
    return sqlite3_changes(db_);
  }
  int Delete(int id) {
    sqlite3_bind_int(delete_, 1, id);
    Step(delete_);
    return sqlite3_changes(db_);
  }
  // The bounds in the text, as ours takes them in its filter.
  std::int64_t SumScores(int low, int high) {
    const std::string sql = "SELECT id, name, score FROM bench WHERE score >= " +
                            std::to_string(low) + " AND score < " + std::to_string(high);
    sqlite3_stmt* range = Prepare(sql.c_str());
    std::int64_t sum = 0;
    while (sqlite3_step(range) == SQLITE_ROW) sum += sqlite3_column_int(range, 2);
    sqlite3_finalize(range);
    return sum;
  }
  void Totals(Outcome& outcome) {
    sqlite3_stmt* all = Prepare("SELECT count(*), total(score) FROM bench");
    if (sqlite3_step(all) == SQLITE_ROW) {
      outcome.rows = sqlite3_column_int64(all, 0);
      outcome.score_total = static_cast<std::int64_t>(sqlite3_column_double(all, 1));
    }
    sqlite3_finalize(all);
  }

 private:
  void Exec(const char* sql) { tvn::bench::SqliteExec(db_, sql); }
  sqlite3_stmt* Prepare(const char* sql) { return tvn::bench::SqlitePrepare(db_, sql); }
  void Step(sqlite3_stmt* statement) {
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
};

// ------------------------------------------------------------ the runs ---

template <typename Table>
void Fill(Table& table) {
  for (const int id : ShuffledIds(kRows, 1)) table.Insert(id);
}

// The kinds of work, each on a table filled beforehand (except the insert).
template <typename Table>
Outcome InsertWork(Table& table) {
  Fill(table);
  return Outcome{kRows};
}
template <typename Table>
Outcome UpdateWork(Table& table) {
  Outcome outcome;
  for (const int id : ShuffledIds(kChanges, 2)) outcome.changed += table.SetScore(id, ScoreOf(id) + 1);
  return outcome;
}
template <typename Table>
Outcome RangeWork(Table& table) {
  Outcome outcome;
  std::mt19937 random(3);
  for (int n = 0; n < kRanges; ++n) {
    const int low = static_cast<int>(random() % (100'000 - kRangeWidth));
    outcome.sum += table.SumScores(low, low + kRangeWidth);
  }
  return outcome;
}
template <typename Table>
Outcome DeleteWork(Table& table) {
  Outcome outcome;
  for (const int id : ShuffledIds(kChanges, 4)) outcome.changed += table.Delete(id);
  return outcome;
}

template <typename Table, typename Work, typename... Schema>
double TimeOn(const std::string& folder, bool prefill, Work work, Outcome& outcome,
              Schema... schema) {
  Table table(folder, schema...);
  if (prefill) Fill(table);
  const double milliseconds = tvn::bench::MillisecondsOf([&] { outcome = work(table); });
  table.Totals(outcome);
  return milliseconds;
}

void Report(const Outcome& ours, const Outcome& theirs) {
  std::fprintf(stderr,
               "results differ: ours changed %lld sum %lld rows %lld total %lld; SQLite "
               "changed %lld sum %lld rows %lld total %lld\n",
               static_cast<long long>(ours.changed), static_cast<long long>(ours.sum),
               static_cast<long long>(ours.rows), static_cast<long long>(ours.score_total),
               static_cast<long long>(theirs.changed), static_cast<long long>(theirs.sum),
               static_cast<long long>(theirs.rows), static_cast<long long>(theirs.score_total));
  std::exit(2);
}

template <template <typename> class Work>
void SideBySide(benchmark::State& state, bool prefill) {
  for (auto _ : state) {
    test::ScratchFolder folder;
    tvn::bench::TimeBesideBothSchemasChecked<Outcome>(
        state,
        [&](Outcome& ours) {
          return TimeOn<OurTable>(folder.path(), prefill, Work<OurTable>::Run, ours);
        },
        [&](Outcome& theirs, tvn::bench::SqliteSchema schema) {
          return TimeOn<SqliteTable>(folder.path(), prefill, Work<SqliteTable>::Run, theirs, schema);
        },
        Report);
  }
}

template <typename Table> struct Insert { static Outcome Run(Table& t) { return InsertWork(t); } };
template <typename Table> struct Update { static Outcome Run(Table& t) { return UpdateWork(t); } };
template <typename Table> struct Range { static Outcome Run(Table& t) { return RangeWork(t); } };
template <typename Table> struct Remove { static Outcome Run(Table& t) { return DeleteWork(t); } };

void Register() {
  const auto configure = tvn::bench::ConfigureSideBySide;
  configure(benchmark::RegisterBenchmark("DiskBesideSQLite/insert",
                                         [](benchmark::State& s) { SideBySide<Insert>(s, false); }));
  configure(benchmark::RegisterBenchmark("DiskBesideSQLite/point_update_by_index",
                                         [](benchmark::State& s) { SideBySide<Update>(s, true); }));
  configure(benchmark::RegisterBenchmark("DiskBesideSQLite/range_scan",
                                         [](benchmark::State& s) { SideBySide<Range>(s, true); }));
  configure(benchmark::RegisterBenchmark("DiskBesideSQLite/delete",
                                         [](benchmark::State& s) { SideBySide<Remove>(s, true); }));
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qbx
