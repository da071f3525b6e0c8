// Relational operators side by side with SQLite, both on a database file
// holding the same 100,000 rows of bench(ID, Name, Score, Amount, City),
// with an index on Name only. Each query's whole result is read back:
//
//   select_all     SELECT ID, Name, Score, Amount, City FROM bench
//   where_range    the same WHERE Score < 20000 (no index helps)
//   order_by       the same ORDER BY Score DESC (sorted by a result index)
//   distinct       SELECT DISTINCT City
//   top_sorted     TOP 10 of the table's own order, shown by Score DESC
//                  (SQLite: ORDER BY over a LIMIT 10 subquery)
//   top_where      the same WHERE City = 'Hollin' (no index helps)
//
// Our side builds the operator tree a SELECT would build (its conditions
// parsed), SQLite prepares its statement, both before the clock starts:
// neither side's parse and plan is timed. The timed work is our tree's
// preparation, which runs the query, and the reading of its result table,
// against SQLite stepping through its statement. Both sides must read the
// same rows (counts, sums, an order-free checksum of the texts); the program
// stops with a message when they differ. SQLite runs with synchronous=OFF
// and journal_mode=PERSIST; ours writes its result tables to the temporary
// database, as a query does. The table has no integer key (ID carries no
// index on either side): SQLite runs in the one schema.
// Each benchmark reports ours/SQLite (below 1: we are faster) with median,
// spread, minimum and maximum over the repetitions.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/players_bench_table.h"
#include "bench/support/side_by_side.h"
#include "engine/core/expressions/expression.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/table_operator.h"
#include "engine/sql/operators/top_row_count.h"
#include "dataset_base/field.h"

namespace qbx {
namespace {

// What a side read; texts by an order-free checksum.
struct Outcome {
  std::int64_t rows = 0;
  std::int64_t number_sum = 0;
  double amount_sum = 0;
  std::uint64_t text_checksum = 0;
  bool operator==(const Outcome&) const = default;
};

std::uint64_t TextHash(const std::string& text) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

enum class Query { kSelectAll, kWhereRange, kOrderBy, kDistinct, kTopSorted, kTopWhere };

// ----------------------------------------------------------------- ours ---

class OurSide {
 public:
  explicit OurSide(const std::string& path) {
    StartEngine();
    database_.SetDatabaseName("BENCH_DB");
    database_.SetDatabaseFileName(path);
  }
  ~OurSide() {
    root_.reset();
    database_.Close();
  }

  static void Build(const std::string& path) {
    OurSide side(path);
    side.database_.CreateDatabase();
    side.database_.Open();
    TQBXTable table;
    table.SetDatabaseName("BENCH_DB");
    table.SetTableName("BENCH");
    tvn::bench::FillOurBenchTable(side.database_, table);
    table.Close();
  }

  void Open() { database_.Open(); }

  void Plan(Query query) {
    std::unique_ptr<TQBXAOBase> root =
        std::make_unique<TQBXAOTable>("BENCH_DB", "", "BENCH", "", false, false, "");
    // A statement pushes WHERE down to the table.
    if (query == Query::kWhereRange) root->SetCondition(Condition("Score < 20000"));
    if (query == Query::kTopWhere) root->SetCondition(Condition("City = 'Hollin'"));
    if (query == Query::kTopSorted || query == Query::kTopWhere) {
      root = std::make_unique<TQBXAOSQLTopRowCount>(std::move(root));
      root->SetTopRowCount(-1, 10);
    }
    std::vector<TQBXSelectListItem> items;
    if (query == Query::kDistinct) {
      items.push_back(Item("City"));
    } else {
      for (const char* name : {"ID", "Name", "Score", "Amount", "City"}) items.push_back(Item(name));
    }
    root->SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1,
                        query == Query::kDistinct);
    if (query == Query::kOrderBy || query == Query::kTopSorted || query == Query::kTopWhere) {
      root->SetSort("Score", "Score", "", "", true);
    }
    root_ = std::move(root);
  }

  // Out of line: callgrind counts one statement with --toggle-collect='*OurSide::Run*'.
  [[gnu::noinline]] Outcome Run() {
    root_->BeginRead();
    root_->Prepare(true);
    root_->EndRead();
    return Read(*root_->ResultTable);
  }

 private:
  static std::unique_ptr<TQBXExpression> Condition(const char* text) {
    auto condition = std::make_unique<TQBXExpression>();
    condition->ParseFilter(nullptr, text, false, false);
    return condition;
  }

  static TQBXSelectListItem Item(const char* name) {
    TQBXSelectListItem item;
    item.FieldName = name;
    return item;
  }

  static Outcome Read(TQBXTable& table) {
    Outcome outcome;
    const int fields = table.FieldCount();
    for (table.First(); !table.Eof(); table.Next()) {
      ++outcome.rows;
      if (fields == 1) {
        outcome.text_checksum += TextHash(table.Fields()[0]->AsString());
        continue;
      }
      outcome.number_sum += table.Fields()[0]->AsInteger() + table.Fields()[2]->AsInteger();
      outcome.amount_sum += table.Fields()[3]->AsFloat();
      outcome.text_checksum +=
          TextHash(table.Fields()[1]->AsString()) ^ TextHash(table.Fields()[4]->AsString());
    }
    return outcome;
  }

  TQBXDatabase database_;
  std::unique_ptr<TQBXAOBase> root_;  // the query Plan built
};

// --------------------------------------------------------------- SQLite ---

class SqliteSide {
 public:
  explicit SqliteSide(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    tvn::bench::SqliteExec(db_, "PRAGMA synchronous=OFF");
    tvn::bench::SqliteExec(db_, "PRAGMA journal_mode=PERSIST");
  }
  ~SqliteSide() {
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
  }

  static void Build(const std::string& path) {
    SqliteSide side(path);
    tvn::bench::FillSqliteBenchTable(side.db_);
  }

  void Open() {}

  void Plan(Query query) {
    const char* sql = nullptr;
    switch (query) {
      case Query::kSelectAll: sql = "SELECT id, name, score, amount, city FROM bench"; break;
      case Query::kWhereRange:
        sql = "SELECT id, name, score, amount, city FROM bench WHERE score < 20000";
        break;
      case Query::kOrderBy:
        sql = "SELECT id, name, score, amount, city FROM bench ORDER BY score DESC";
        break;
      case Query::kDistinct: sql = "SELECT DISTINCT city FROM bench"; break;
      case Query::kTopSorted:
        sql = "SELECT * FROM (SELECT id, name, score, amount, city FROM bench ORDER BY rowid "
              "LIMIT 10) "
              "ORDER BY score DESC";
        break;
      case Query::kTopWhere:
        sql = "SELECT * FROM (SELECT id, name, score, amount, city FROM bench "
              "WHERE city = 'Hollin' ORDER BY rowid LIMIT 10) ORDER BY score DESC";
        break;
    }
    statement_ = tvn::bench::SqlitePrepare(db_, sql);
  }

  Outcome Run() {
    sqlite3_stmt* statement = statement_;
    Outcome outcome;
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      ++outcome.rows;
      if (columns == 1) {
        outcome.text_checksum += TextHash(Text(statement, 0));
        continue;
      }
      outcome.number_sum += sqlite3_column_int64(statement, 0) + sqlite3_column_int64(statement, 2);
      outcome.amount_sum += sqlite3_column_double(statement, 3);
      outcome.text_checksum += TextHash(Text(statement, 1)) ^ TextHash(Text(statement, 4));
    }
    return outcome;
  }

 private:
  static std::string Text(sqlite3_stmt* statement, int column) {
    return tvn::bench::SqliteText(statement, column);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;  // the query Plan prepared
};

// ------------------------------------------------------------ the runs ---

using Files = tvn::bench::SideBySideFiles<OurSide, SqliteSide>;

// Opens the side on its file and plans the query, then times its run alone.
template <typename Side>
double TimeOn(const std::string& path, Query query, Outcome& outcome) {
  Side side(path);
  side.Open();
  side.Plan(query);
  return tvn::bench::MillisecondsOf([&] { outcome = side.Run(); });
}

void Report(const char* what, const Outcome& ours, const Outcome& theirs) {
  std::fprintf(stderr,
               "%s: results differ: ours rows %lld numbers %lld amounts %.2f texts %llx; "
               "SQLite rows %lld numbers %lld amounts %.2f texts %llx\n",
               what, static_cast<long long>(ours.rows), static_cast<long long>(ours.number_sum),
               ours.amount_sum, static_cast<unsigned long long>(ours.text_checksum),
               static_cast<long long>(theirs.rows), static_cast<long long>(theirs.number_sum),
               theirs.amount_sum, static_cast<unsigned long long>(theirs.text_checksum));
  std::exit(2);
}

void SideBySide(benchmark::State& state, const char* what, Query query) {
  const Files& files = Files::Built();
  for (auto _ : state) {
    tvn::bench::TimeBothSidesChecked<Outcome>(
        state, [&](Outcome& ours) { return TimeOn<OurSide>(files.ours, query, ours); },
        [&](Outcome& theirs) { return TimeOn<SqliteSide>(files.sqlite, query, theirs); },
        [&](const Outcome& ours, const Outcome& theirs) { Report(what, ours, theirs); });
  }
}

void Register() {
  tvn::bench::RegisterSideBySide<Query>(
      "OperatorsBesideSQLite", {{"select_all", Query::kSelectAll},
       {"where_range", Query::kWhereRange},
       {"order_by", Query::kOrderBy},
       {"distinct", Query::kDistinct},
       {"top_sorted", Query::kTopSorted},
       {"top_where", Query::kTopWhere}},
      SideBySide);
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qbx
