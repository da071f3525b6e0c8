// The table the side-by-side benchmarks read: bench(ID, Name, Score,
// Amount, City) with 100,000 rows (or as many as asked for) and an index on
// Name, written the same way on both sides. Names are unique; amounts are
// exact in binary, so sums agree on both sides.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "bench/support/side_by_side.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/table/table.h"

namespace tvn::bench {

inline constexpr int kBenchRows = 100'000;

inline std::string NameOf(int id) {
  // A bijection on the ids below the prime, so every name is unique.
  return "player-" + std::to_string(static_cast<std::uint64_t>(id) * 2654435761ull % 1000003ull);
}
inline int ScoreOf(int id) {
  return static_cast<int>(static_cast<std::uint32_t>(id) * 40503u % 100'000u);
}
inline double AmountOf(int id) { return (id % 1000) * 0.25; }
inline const char* CityOf(int id) {
  static const char* const kCities[] = {"Arden", "Brisk", "Calder", "Dunmore",
                                        "Elswick", "Farrow", "Gilmour", "Hollin"};
  return kCities[static_cast<unsigned>(id) * 7u % 8u];
}

// Creates, opens and fills table (named, on database, which is open) with
// rows players in one transaction.
inline void FillOurBenchTable(qbx::TQBXDatabase& database, qbx::TQBXTable& table,
                              int rows = kBenchRows) {
  table.FieldDefs().Add("ID", host::ftInteger);
  table.FieldDefs().Add("Name", host::ftString, 24);
  table.FieldDefs().Add("Score", host::ftInteger);
  table.FieldDefs().Add("Amount", host::ftFloat);
  table.FieldDefs().Add("City", host::ftString, 16);
  table.IndexDefs().Add("ByName", "Name", 0);
  table.CreateTable();
  table.Open();
  database.StartTransaction();
  for (int id = 1; id <= rows; ++id) {
    table.AppendRecord({host::Variant(id), host::Variant(NameOf(id)), host::Variant(ScoreOf(id)),
                        host::Variant(AmountOf(id)), host::Variant(CityOf(id))});
  }
  database.Commit(false);
}

// Creates and fills the same table in SQLite in one transaction.
inline void FillSqliteBenchTable(sqlite3* db, int rows = kBenchRows) {
  SqliteExec(db, "CREATE TABLE bench(id INTEGER, name TEXT, score INTEGER, amount REAL, city TEXT)");
  SqliteExec(db, "CREATE INDEX bench_name ON bench(name)");
  SqliteExec(db, "BEGIN");
  sqlite3_stmt* insert = SqlitePrepare(db, "INSERT INTO bench VALUES (?, ?, ?, ?, ?)");
  for (int id = 1; id <= rows; ++id) {
    const std::string name = NameOf(id);
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_text(insert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 3, ScoreOf(id));
    sqlite3_bind_double(insert, 4, AmountOf(id));
    sqlite3_bind_text(insert, 5, CityOf(id), -1, SQLITE_STATIC);
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (rc != SQLITE_DONE) {
      sqlite3_finalize(insert);
      throw std::runtime_error(sqlite3_errmsg(db));
    }
  }
  sqlite3_finalize(insert);
  SqliteExec(db, "COMMIT");
}

}  // namespace tvn::bench
