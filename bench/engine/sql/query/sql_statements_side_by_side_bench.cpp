// The statements the reports run on the player table, as SQL text through
// our statement processor and through SQLite, both on a database file
// holding the same tables:
//   bench(ID, Name, Score, Amount, City)  10,000 players (TVN_BENCH_SQL_ROWS
//                                         picks another count), index on Name
//   Cities(City, Region)                  the 8 cities of the players
//
//   top      the first 200 players by name (ours: ORDER BY Name as a live
//            result, the first 200 rows read: TOP counts rows before the sort,
//            and a result that is not live is a copy of every row; a live
//            result is the table seen through its index on Name. SQLite:
//            ORDER BY name LIMIT 200, which reads its index)
//   count    SELECT COUNT(*) FROM bench WHERE Score > 50000 AND City = 'Brisk'
//   join     the names and regions of the players below a score, bench
//            joined with Cities on City
//   update   UPDATE bench SET Amount = <a value of the repetition>: every row
//   update_row_dependent
//            UPDATE bench SET Score = Score + 1: every row, each from its own
//            value, outside a transaction
//
// Both sides must answer the same rows (the updates: the same rows affected,
// and afterwards the same count of rows holding the new amount, or the same
// sum of scores); the program stops with a message when they differ. Neither
// side flushes its writes and both keep their journal file between commits
// (SQLite: synchronous=OFF, journal_mode=PERSIST). Both sides parse and plan
// each statement from its text inside the timed work. Neither table has an
// integer key (ID carries no index on either side): SQLite runs in the one
// schema. Each benchmark reports ours/SQLite (below 1: we are faster) with
// median, spread, minimum and maximum over the repetitions.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/players_bench_table.h"
#include "bench/support/side_by_side.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/query/standard_statements.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "dataset_base/field.h"

namespace qbx {
namespace {

using tvn::bench::SqliteExec;
using tvn::bench::SqlitePrepare;
using tvn::bench::SqliteText;
using Rows = std::vector<std::string>;

// The players of the run: TVN_BENCH_SQL_ROWS, else 10,000.
int Players() {
  const char* text = std::getenv("TVN_BENCH_SQL_ROWS");
  const int rows = text != nullptr ? std::atoi(text) : 0;
  return rows > 0 ? rows : 10'000;
}
constexpr int kTop = 200;

const char* const kCities =
    "CREATE TABLE Cities (City VARCHAR(16), Region VARCHAR(8));"
    "INSERT INTO Cities VALUES ('Arden', 'North');"
    "INSERT INTO Cities VALUES ('Brisk', 'North');"
    "INSERT INTO Cities VALUES ('Calder', 'South');"
    "INSERT INTO Cities VALUES ('Dunmore', 'South');"
    "INSERT INTO Cities VALUES ('Elswick', 'East');"
    "INSERT INTO Cities VALUES ('Farrow', 'East');"
    "INSERT INTO Cities VALUES ('Gilmour', 'West');"
    "INSERT INTO Cities VALUES ('Hollin', 'West')";

struct Statement {
  const char* ours;
  const char* sqlite;
  int rows_read;  // -1: all
  bool sort;      // compare as a multiset
  bool live = false;  // ours asks for a live result
};

const Statement kTopByName = {"SELECT Name, Score FROM bench ORDER BY Name",
                              "SELECT name, score FROM bench ORDER BY name LIMIT 200", kTop,
                              false, true};
const Statement kFilteredCount = {
    "SELECT COUNT(*) FROM bench WHERE Score > 50000 AND City = 'Brisk'",
    "SELECT COUNT(*) FROM bench WHERE score > 50000 AND city = 'Brisk'", -1, false};
const Statement kJoin = {
    "SELECT bench.Name, Cities.Region FROM bench INNER JOIN Cities ON bench.City = Cities.City "
    "WHERE bench.Score < 20000",
    "SELECT bench.name, Cities.region FROM bench INNER JOIN Cities ON bench.city = Cities.city "
    "WHERE bench.score < 20000",
    -1, true};

// A number as both sides print it.
std::string NumberText(const std::string& text) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.10g", std::strtod(text.c_str(), nullptr));
  return buffer;
}

struct Answer {
  Rows rows;
  long long rows_affected = 0;
  bool operator==(const Answer&) const = default;
};

// ----------------------------------------------------------------- ours ---

class OurSide {
 public:
  static void Build(const std::string& path) {
    StartEngine();
    TQBXDatabase database;
    database.SetDatabaseName("SQLBENCH_BUILD");
    database.SetDatabaseFileName(path);
    database.CreateDatabase();
    database.Open();
    TQBXTable table;
    table.SetDatabaseName("SQLBENCH_BUILD");
    table.SetTableName("bench");
    tvn::bench::FillOurBenchTable(database, table, Players());
    table.Close();
    TQBXLocalSQLProcessor processor(nullptr, StandardStatements());
    processor.DatabaseName = "SQLBENCH_BUILD";
    processor.SetSQLText(kCities);
    processor.Execute();
  }

  explicit OurSide(const std::string& path) {
    StartEngine();
    database_.SetDatabaseName("SQLBENCH");
    database_.SetDatabaseFileName(path);
    database_.Open();
    processor_.DatabaseName = "SQLBENCH";
  }

  Answer Run(const std::string& text, int rows_read, bool live = false) {
    processor_.RequestLive = live;
    processor_.SetSQLText(text.c_str());
    processor_.Execute();
    Answer answer;
    answer.rows_affected = processor_.RowsAffected;
    TQBXSQLCommand* statement = processor_.CurrentStatement();
    TQBXTable* result = statement == nullptr ? nullptr : statement->GetResultDataSet();
    if (result == nullptr) return answer;
    for (result->First(); !result->Eof() && rows_read != 0; result->Next(), --rows_read) {
      std::string row;
      for (int i = 0; i < result->FieldCount(); ++i) {
        host::TField* field = result->Fields()[i];
        if (i > 0) row += '|';
        const bool number = field->DataType() != host::ftString;
        row += number ? NumberText(field->AsString()) : field->AsString();
      }
      answer.rows.push_back(row);
    }
    return answer;
  }

 private:
  TQBXDatabase database_;
  TQBXLocalSQLProcessor processor_{nullptr, StandardStatements()};
};

// --------------------------------------------------------------- SQLite ---

class SqliteSide {
 public:
  static void Build(const std::string& path) {
    SqliteSide side(path);
    tvn::bench::FillSqliteBenchTable(side.db_, Players());
    SqliteExec(side.db_, kCities);
  }

  explicit SqliteSide(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
    SqliteExec(db_, "PRAGMA synchronous=OFF");
    SqliteExec(db_, "PRAGMA journal_mode=PERSIST");
  }
  ~SqliteSide() { sqlite3_close(db_); }

  Answer Run(const std::string& text) {
    sqlite3_stmt* statement = SqlitePrepare(db_, text.c_str());
    Answer answer;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) row += '|';
        const bool number = sqlite3_column_type(statement, i) != SQLITE_TEXT;
        row += number ? NumberText(SqliteText(statement, i)) : SqliteText(statement, i);
      }
      answer.rows.push_back(row);
    }
    const bool changes = sqlite3_stmt_readonly(statement) == 0;
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    if (changes) answer.rows_affected = sqlite3_changes(db_);
    return answer;
  }

 private:
  sqlite3* db_ = nullptr;
};

using Files = tvn::bench::SideBySideFiles<OurSide, SqliteSide>;

OurSide& Ours() {
  static OurSide side(Files::Built().ours);
  return side;
}
SqliteSide& Sqlite() {
  static SqliteSide side(Files::Built().sqlite);
  return side;
}

void Expect(const char* what, Answer ours, Answer sqlite, bool sort) {
  if (sort) {
    std::sort(ours.rows.begin(), ours.rows.end());
    std::sort(sqlite.rows.begin(), sqlite.rows.end());
  }
  if (ours == sqlite) return;
  std::fprintf(stderr, "%s: the sides differ: ours %zu rows, %lld affected; SQLite %zu rows, %lld affected\n",
               what, ours.rows.size(), ours.rows_affected, sqlite.rows.size(), sqlite.rows_affected);
  for (std::size_t i = 0; i < std::min<std::size_t>(5, std::max(ours.rows.size(), sqlite.rows.size())); ++i) {
    std::fprintf(stderr, "  %s  /  %s\n", i < ours.rows.size() ? ours.rows[i].c_str() : "-",
                 i < sqlite.rows.size() ? sqlite.rows[i].c_str() : "-");
  }
  std::exit(1);
}

// Opens both sides (building their files the first time) before any timing.
void OpenBothSides() {
  Ours();
  Sqlite();
}

void RunQuery(benchmark::State& state, const char* what, const Statement* statement) {
  OpenBothSides();
  for (auto _ : state) {
    Answer ours;
    Answer sqlite;
    tvn::bench::TimeBothSides(
        state,
        [&] {
          return tvn::bench::MillisecondsOf(
              [&] { ours = Ours().Run(statement->ours, statement->rows_read, statement->live); });
        },
        [&] { return tvn::bench::MillisecondsOf([&] { sqlite = Sqlite().Run(statement->sqlite); }); });
    Expect(what, ours, sqlite, statement->sort);
  }
}

enum class UpdateKind { kConstant, kRowDependent };

// Every repetition writes a new amount into every row, or raises every
// row's score by one.
void RunUpdate(benchmark::State& state, const char* what, UpdateKind kind) {
  static int repetition = 0;
  OpenBothSides();
  for (auto _ : state) {
    const std::string amount = std::to_string(++repetition) + ".5";
    const bool constant = kind == UpdateKind::kConstant;
    const std::string update =
        constant ? "UPDATE bench SET Amount = " + amount : std::string("UPDATE bench SET Score = Score + 1");
    Answer ours;
    Answer sqlite;
    tvn::bench::TimeBothSides(
        state, [&] { return tvn::bench::MillisecondsOf([&] { ours = Ours().Run(update, -1); }); },
        [&] { return tvn::bench::MillisecondsOf([&] { sqlite = Sqlite().Run(update); }); });
    Expect(what, ours, sqlite, false);
    const std::string check = constant ? "SELECT COUNT(*) FROM bench WHERE Amount = " + amount
                                       : std::string("SELECT SUM(Score) FROM bench");
    Expect(what, Ours().Run(check, -1), Sqlite().Run(check), false);
  }
}

const bool kRegistered = [] {
  tvn::bench::RegisterSideBySide<const Statement*>(
      "sql", {{"top", &kTopByName}, {"count", &kFilteredCount}, {"join", &kJoin}}, RunQuery);
  tvn::bench::RegisterSideBySide<UpdateKind>(
      "sql", {{"update", UpdateKind::kConstant}, {"update_row_dependent", UpdateKind::kRowDependent}},
      RunUpdate);
  return true;
}();

}  // namespace
}  // namespace qbx

