// The dataset layer side by side with SQLite, both on a database file: a
// table (ID integer, Name text with an index, Score integer, Amount float,
// City text) holding the same 100,000 rows on both sides. Reads change
// nothing, so each side's file is built once and opened afresh for every
// repetition (SQLite: synchronous=OFF and journal_mode=PERSIST, as ours
// flushes no commit and keeps its journal file open). The table has no
// integer key (ID carries no index on either side): SQLite runs in the one
// schema.
//
//   walk    TQBXTable First/Next until Eof reading the five fields by name
//           (FieldByName per row, as application code does), against a
//           SELECT stepped through, reading the five columns;
//   locate  10,000 Locate calls on the indexed Name (one in ten names is
//           absent) reading the ID found, against point SELECTs by name.
//
// Both sides must read the same (counts, sums, a checksum of the texts); the
// program stops with a message when they differ. Each benchmark reports the
// ratio ours/SQLite (below 1: we are faster) with its median, spread,
// minimum and maximum over the repetitions. Times are wall-clock around the
// work alone: opening the table and preparing the statement come before.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/players_bench_table.h"
#include "bench/support/side_by_side.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"

namespace qbx {
namespace {

using tvn::bench::AmountOf;
using tvn::bench::CityOf;
using tvn::bench::NameOf;
using tvn::bench::ScoreOf;
using tvn::bench::SqliteText;
constexpr int kRows = tvn::bench::kBenchRows;
constexpr int kLocates = 10'000;
constexpr int kAbsentEvery = 10;  // every tenth looked-up name is in no row

// What a side read. Texts count by an order-free checksum, so storage order
// does not matter.
struct Outcome {
  std::int64_t rows = 0;
  std::int64_t id_sum = 0;
  std::int64_t score_sum = 0;
  double amount_sum = 0;
  std::uint64_t text_checksum = 0;
  bool operator==(const Outcome&) const = default;
};

std::uint64_t TextHash(const char* text, std::size_t size) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (std::size_t i = 0; i < size; ++i) {
    hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
  }
  return hash;
}

void AddRow(Outcome& outcome, std::int64_t id, const std::string& name, std::int64_t score,
            double amount, const std::string& city) {
  ++outcome.rows;
  outcome.id_sum += id;
  outcome.score_sum += score;
  outcome.amount_sum += amount;
  outcome.text_checksum += TextHash(name.data(), name.size()) ^ TextHash(city.data(), city.size());
}

// The looked-up names: present ones in a shuffled order, every tenth absent.
const std::vector<std::string>& LocateKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> names;
    std::mt19937 random(7);
    for (int n = 0; n < kLocates; ++n) {
      const int id = static_cast<int>(random() % kRows) + 1;
      names.push_back(n % kAbsentEvery == 0 ? "absent-" + std::to_string(id) : NameOf(id));
    }
    return names;
  }();
  return keys;
}

// ----------------------------------------------------------------- ours ---

// A database component on the file and the table component on BENCH.
class OurTable {
 public:
  explicit OurTable(const std::string& path) {
    StartEngine();
    database_.SetDatabaseName("BENCH_DB");
    database_.SetDatabaseFileName(path);
    table_.SetDatabaseName("BENCH_DB");
    table_.SetTableName("BENCH");
  }
  ~OurTable() {
    table_.Close();
    database_.Close();
  }

  static void Build(const std::string& path) {
    OurTable side(path);
    side.database_.CreateDatabase();
    side.database_.Open();
    tvn::bench::FillOurBenchTable(side.database_, side.table_);
  }

  void Open() {
    database_.Open();
    table_.Open();
  }

  Outcome Walk() {
    Outcome outcome;
    for (table_.First(); !table_.Eof(); table_.Next()) {
      AddRow(outcome, table_.FieldByName("ID")->AsInteger(), table_.FieldByName("Name")->AsString(),
             table_.FieldByName("Score")->AsInteger(), table_.FieldByName("Amount")->AsFloat(),
             table_.FieldByName("City")->AsString());
    }
    return outcome;
  }

  Outcome Locate() {
    Outcome outcome;
    for (const std::string& name : LocateKeys()) {
      if (table_.Locate("Name", {host::Variant(name)}, 0)) {
        ++outcome.rows;
        outcome.id_sum += table_.FieldByName("ID")->AsInteger();
      }
    }
    return outcome;
  }

 private:
  TQBXDatabase database_;
  TQBXTable table_;
};

// --------------------------------------------------------------- SQLite ---

class SqliteTable {
 public:
  explicit SqliteTable(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA journal_mode=PERSIST");
  }
  ~SqliteTable() {
    for (sqlite3_stmt* statement : {walk_, locate_}) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  static void Build(const std::string& path) {
    SqliteTable side(path);
    tvn::bench::FillSqliteBenchTable(side.db_);
  }

  void Open() {
    walk_ = Prepare("SELECT id, name, score, amount, city FROM bench");
    locate_ = Prepare("SELECT id FROM bench WHERE name = ?");
  }

  // Texts are copied out as the dataset hands out its own copies.
  Outcome Walk() {
    Outcome outcome;
    while (sqlite3_step(walk_) == SQLITE_ROW) {
      AddRow(outcome, sqlite3_column_int64(walk_, 0), SqliteText(walk_, 1),
             sqlite3_column_int64(walk_, 2), sqlite3_column_double(walk_, 3), SqliteText(walk_, 4));
    }
    sqlite3_reset(walk_);
    return outcome;
  }

  Outcome Locate() {
    Outcome outcome;
    for (const std::string& name : LocateKeys()) {
      sqlite3_bind_text(locate_, 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
      if (sqlite3_step(locate_) == SQLITE_ROW) {
        ++outcome.rows;
        outcome.id_sum += sqlite3_column_int64(locate_, 0);
      }
      sqlite3_reset(locate_);
    }
    return outcome;
  }

 private:
  void Exec(const char* sql) { tvn::bench::SqliteExec(db_, sql); }
  sqlite3_stmt* Prepare(const char* sql) { return tvn::bench::SqlitePrepare(db_, sql); }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* walk_ = nullptr;
  sqlite3_stmt* locate_ = nullptr;
};

// ------------------------------------------------------------ the runs ---

// The two database files, built on first use and kept for the whole run.
using Files = tvn::bench::SideBySideFiles<OurTable, SqliteTable>;

template <typename Table>
double TimeOn(const std::string& path, Outcome (Table::*work)(), Outcome& outcome) {
  Table table(path);
  table.Open();
  return tvn::bench::MillisecondsOf([&] { outcome = (table.*work)(); });
}

void Report(const char* what, const Outcome& ours, const Outcome& theirs) {
  std::fprintf(stderr,
               "%s: results differ: ours rows %lld ids %lld scores %lld amounts %.2f texts %llx; "
               "SQLite rows %lld ids %lld scores %lld amounts %.2f texts %llx\n",
               what, static_cast<long long>(ours.rows), static_cast<long long>(ours.id_sum),
               static_cast<long long>(ours.score_sum), ours.amount_sum,
               static_cast<unsigned long long>(ours.text_checksum),
               static_cast<long long>(theirs.rows), static_cast<long long>(theirs.id_sum),
               static_cast<long long>(theirs.score_sum), theirs.amount_sum,
               static_cast<unsigned long long>(theirs.text_checksum));
  std::exit(2);
}

void SideBySide(benchmark::State& state, const char* what, Outcome (OurTable::*our_work)(),
                Outcome (SqliteTable::*sqlite_work)()) {
  const Files& files = Files::Built();
  for (auto _ : state) {
    tvn::bench::TimeBothSidesChecked<Outcome>(
        state, [&](Outcome& ours) { return TimeOn(files.ours, our_work, ours); },
        [&](Outcome& theirs) { return TimeOn(files.sqlite, sqlite_work, theirs); },
        [&](const Outcome& ours, const Outcome& theirs) { Report(what, ours, theirs); });
  }
}

void Register() {
  using tvn::bench::ConfigureSideBySide;
  ConfigureSideBySide(benchmark::RegisterBenchmark("DataSetBesideSQLite/walk_five_fields_by_name",
                                         [](benchmark::State& s) {
                                           SideBySide(s, "walk", &OurTable::Walk, &SqliteTable::Walk);
                                         }));
  ConfigureSideBySide(benchmark::RegisterBenchmark("DataSetBesideSQLite/locate_indexed_text",
                                         [](benchmark::State& s) {
                                           SideBySide(s, "locate", &OurTable::Locate,
                                                      &SqliteTable::Locate);
                                         }));
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qbx
