// Joins, grouping, set operations and TOP side by side with SQLite, both on
// a database file holding the same tables:
//   Orders(ID, K, G, V)   100,000 rows; K in 1..11,000 (one in eleven has no
//                         customer), G in 0..99, V in 0..999; index on ID
//   Customers(K, Label)   10,000 rows, K 1..10,000; index on K
//   First(X, Y), Second(X, Y)  50,000 rows each, half of them in both
// Each query's whole result is read back:
//
//   inner_join  SELECT Orders.ID, V, Label FROM Orders JOIN Customers ON
//               Orders.K = Customers.K   (the indexed side is searched)
//   left_join   the same as LEFT JOIN
//   group_by    SELECT G, SUM(V), COUNT(*) FROM Orders GROUP BY G
//   union       SELECT X, Y FROM First UNION SELECT X, Y FROM Second
//   top_by_index  TOP 10 of Orders in the order of its index on ID, shown
//               by ID descending (SQLite: ORDER BY ID LIMIT 10, re-sorted)
//
// Our side builds the operator tree a SELECT would build, SQLite prepares
// its statement, both before the clock starts: neither side's parse and
// plan is timed. The timed work is our tree's preparation, which runs the
// query, and the reading of its result table, against SQLite stepping
// through its statement. Both sides must read the same rows (counts, sums,
// an order-free checksum of the texts; TOP its IDs in order); the program
// stops with a message when they differ. SQLite runs with synchronous=OFF
// and journal_mode=PERSIST; ours writes its result tables to the temporary
// database, as a query does. SQLite runs in two schemas: Orders.ID and
// Customers.K in indexes of their own, as ours, and each as its table's
// INTEGER PRIMARY KEY, SQLite's usual choice (the "vs_ipk" ratio). Each
// benchmark reports ours/SQLite (below 1: we are faster) with median,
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

#include "bench/support/side_by_side.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/sql_text/sql_lexer.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/group_by_operator.h"
#include "engine/sql/operators/join_operator.h"
#include "engine/sql/operators/set_operator.h"
#include "engine/sql/operators/table_operator.h"
#include "engine/sql/operators/top_row_count.h"
#include "dataset_base/field.h"

namespace qbx {
namespace {

constexpr int kOrders = 100'000;
constexpr int kCustomers = 10'000;
constexpr int kKeys = 11'000;  // order keys above kCustomers have no customer
constexpr int kGroups = 100;
constexpr int kSetRows = 50'000;

int KeyOf(int id) { return static_cast<int>(static_cast<std::uint32_t>(id) * 2654435761u % kKeys) + 1; }
int GroupOf(int id) { return id * 37 % kGroups; }
int ValueOf(int id) { return static_cast<int>(static_cast<std::uint32_t>(id) * 40503u % 1000u); }
std::string LabelOf(int k) {
  std::string label = "customer-";
  label += std::to_string(k * 7919 % 100'003);
  return label;
}
// First holds x = 0..49,999, Second x = 25,000..74,999: half overlap.
int SecondX(int n) { return n + kSetRows / 2; }
std::string YOf(int x) {
  std::string y = "y";
  y += std::to_string(x % 977);
  return y;
}

enum class Query { kInnerJoin, kLeftJoin, kGroupBy, kUnion, kTopByIndex };

// What a side read: numbers summed per column, texts by an order-free
// checksum, and (for TOP) the numbers of the first column in order.
struct Outcome {
  std::int64_t rows = 0;
  std::vector<std::int64_t> sums;
  std::uint64_t text_checksum = 0;
  std::vector<std::int64_t> ordered;
  bool operator==(const Outcome&) const = default;
};

std::uint64_t TextHash(const std::string& text) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// One result row into the outcome: numbers (NULL counting 0, and counted
// apart) and texts.
class OutcomeBuilder {
 public:
  OutcomeBuilder(Outcome& outcome, bool keep_order) : outcome_(outcome), keep_order_(keep_order) {}
  void BeginRow() {
    ++outcome_.rows;
    column_ = 0;
  }
  void Number(std::int64_t value, bool null) {
    if (outcome_.sums.size() <= column_ * 2 + 1) outcome_.sums.resize(column_ * 2 + 2);
    outcome_.sums[column_ * 2] += value;
    outcome_.sums[column_ * 2 + 1] += null ? 1 : 0;
    if (keep_order_ && column_ == 0) outcome_.ordered.push_back(value);
    ++column_;
  }
  void Text(const std::string& text, bool null) {
    outcome_.text_checksum += null ? 7 : TextHash(text) * (column_ + 1);
    ++column_;
  }

 private:
  Outcome& outcome_;
  bool keep_order_;
  std::size_t column_ = 0;
};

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
    side.database_.StartTransaction();
    side.Fill("Orders", {{"ID", host::ftInteger}, {"K", host::ftInteger}, {"G", host::ftInteger},
                         {"V", host::ftInteger}},
              "ID", kOrders, [](int id) {
                return std::vector<host::Variant>{id, KeyOf(id), GroupOf(id), ValueOf(id)};
              });
    side.Fill("Customers", {{"K", host::ftInteger}, {"Label", host::ftString}}, "K", kCustomers,
              [](int k) { return std::vector<host::Variant>{k, LabelOf(k)}; });
    side.Fill("First", {{"X", host::ftInteger}, {"Y", host::ftString}}, "", kSetRows,
              [](int n) { return std::vector<host::Variant>{n - 1, YOf(n - 1)}; });
    side.Fill("Second", {{"X", host::ftInteger}, {"Y", host::ftString}}, "", kSetRows,
              [](int n) { return std::vector<host::Variant>{SecondX(n - 1), YOf(SecondX(n - 1))}; });
    side.database_.Commit(false);
  }

  void Open() { database_.Open(); }

  void Plan(Query query) {
    query_ = query;
    root_ = Tree(query);
  }

  // Out of line: callgrind counts one statement with --toggle-collect='*OurSide::Run*'.
  [[gnu::noinline]] Outcome Run() {
    root_->BeginRead();
    root_->Prepare(true);
    root_->EndRead();
    return Read(*root_->ResultTable, query_);
  }

 private:
  struct Field {
    const char* name;
    host::TFieldType type;
  };

  void Fill(const char* name, const std::vector<Field>& fields, const char* index, int rows,
            const std::function<std::vector<host::Variant>(int)>& row) {
    TQBXTable table;
    table.SetDatabaseName("BENCH_DB");
    table.SetTableName(name);
    for (const Field& field : fields) {
      table.FieldDefs().Add(field.name, field.type, field.type == host::ftString ? 24 : 0);
    }
    if (*index != '\0') table.IndexDefs().Add(std::string("By") + index, index, 0);
    table.CreateTable();
    table.Open();
    for (int n = 1; n <= rows; ++n) table.AppendRecord(row(n));
    table.Close();
  }

  static std::unique_ptr<TQBXAOTable> Table(const char* name) {
    return std::make_unique<TQBXAOTable>("BENCH_DB", "", name, "", false, false, "");
  }
  static TQBXSelectListItem Column(const char* table, const char* name) {
    TQBXSelectListItem item;
    item.TableName = table;
    item.FieldName = name;
    return item;
  }
  static TQBXSelectListItem Computed(const char* text) {
    TQBXSelectListItem item;
    item.IsExpression = true;
    item.Expression = std::make_shared<TQBXExpression>();
    // The parsed tree may refer to its lexer's tokens: lexers live on.
    static std::vector<std::unique_ptr<TQBXLexer>> lexers;
    lexers.push_back(std::make_unique<TQBXLexer>(text, nullptr));
    lexers.back()->NextStatement();
    item.Expression->ParseValueExpression(*lexers.back());
    return item;
  }
  static void Select(TQBXAOBase& root, std::vector<TQBXSelectListItem> items, bool distinct) {
    root.SetSelectList(items, static_cast<std::int32_t>(items.size()) - 1, distinct);
  }

  static std::unique_ptr<TQBXAOBase> Tree(Query query) {
    switch (query) {
      case Query::kInnerJoin:
      case Query::kLeftJoin: {
        TQBXFields orders_key;
        TQBXFields customers_key;
        orders_key.Add({"Orders", "K"});
        customers_key.Add({"Customers", "K"});
        auto join = std::make_unique<TQBXAOJoin>(
            Table("Orders"), Table("Customers"),
            query == Query::kInnerJoin ? kJoinInner : kJoinLeft, false, &orders_key,
            &customers_key);
        Select(*join, {Column("Orders", "ID"), Column("Orders", "V"), Column("Customers", "Label")},
               false);
        return join;
      }
      case Query::kGroupBy: {
        TQBXFields by_g;
        by_g.Add({"", "G"});
        auto group = std::make_unique<TQBXAOGroupBy>(Table("Orders"), &by_g);
        Select(*group, {Column("", "G"), Computed("SUM(V)"), Computed("COUNT(*)")}, false);
        return group;
      }
      case Query::kUnion: {
        auto first = Table("First");
        auto second = Table("Second");
        Select(*first, {Column("", "X"), Column("", "Y")}, false);
        Select(*second, {Column("", "X"), Column("", "Y")}, false);
        return std::make_unique<TQBXAOUnion>(std::move(first), std::move(second), kSetUnion, false,
                                             true, nullptr);
      }
      case Query::kTopByIndex: {
        auto orders = Table("Orders");
        orders->SetSort("ID", "", "", "", true);
        auto top = std::make_unique<TQBXAOSQLTopRowCount>(std::move(orders));
        top->SetTopRowCount(-1, 10);
        Select(*top, {Column("", "ID"), Column("", "V")}, false);
        top->SetSort("ID", "ID", "", "", true);
        return top;
      }
    }
    return nullptr;
  }

  static Outcome Read(TQBXTable& table, Query query) {
    Outcome outcome;
    OutcomeBuilder builder(outcome, query == Query::kTopByIndex);
    const int fields = table.FieldCount();
    for (table.First(); !table.Eof(); table.Next()) {
      builder.BeginRow();
      for (int i = 0; i < fields; ++i) {
        host::TField* field = table.Fields()[i];
        if (field->DataType() == host::ftString) {
          builder.Text(field->AsString(), field->IsNull());
        } else {
          builder.Number(field->IsNull() ? 0 : field->AsLargeInt(), field->IsNull());
        }
      }
    }
    return outcome;
  }

  TQBXDatabase database_;
  std::unique_ptr<TQBXAOBase> root_;  // the query Plan built
  Query query_ = Query::kInnerJoin;   // ... and which it is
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

  static void Build(const std::string& path, tvn::bench::SqliteSchema schema) {
    SqliteSide side(path);
    sqlite3* db = side.db_;
    if (schema == tvn::bench::SqliteSchema::kIntegerPrimaryKey) {
      tvn::bench::SqliteExec(
          db, "CREATE TABLE orders(id INTEGER PRIMARY KEY, k INTEGER, g INTEGER, v INTEGER)");
      tvn::bench::SqliteExec(db, "CREATE TABLE customers(k INTEGER PRIMARY KEY, label TEXT)");
    } else {
      tvn::bench::SqliteExec(db, "CREATE TABLE orders(id INTEGER, k INTEGER, g INTEGER, v INTEGER)");
      tvn::bench::SqliteExec(db, "CREATE INDEX orders_id ON orders(id)");
      tvn::bench::SqliteExec(db, "CREATE TABLE customers(k INTEGER, label TEXT)");
      tvn::bench::SqliteExec(db, "CREATE INDEX customers_k ON customers(k)");
    }
    tvn::bench::SqliteExec(db, "CREATE TABLE first(x INTEGER, y TEXT)");
    tvn::bench::SqliteExec(db, "CREATE TABLE second(x INTEGER, y TEXT)");
    tvn::bench::SqliteExec(db, "BEGIN");
    side.Insert("INSERT INTO orders VALUES (?, ?, ?, ?)", kOrders, [](sqlite3_stmt* s, int id) {
      sqlite3_bind_int(s, 1, id);
      sqlite3_bind_int(s, 2, KeyOf(id));
      sqlite3_bind_int(s, 3, GroupOf(id));
      sqlite3_bind_int(s, 4, ValueOf(id));
    });
    side.Insert("INSERT INTO customers VALUES (?, ?)", kCustomers, [](sqlite3_stmt* s, int k) {
      sqlite3_bind_int(s, 1, k);
      sqlite3_bind_text(s, 2, LabelOf(k).c_str(), -1, SQLITE_TRANSIENT);
    });
    side.Insert("INSERT INTO first VALUES (?, ?)", kSetRows, [](sqlite3_stmt* s, int n) {
      sqlite3_bind_int(s, 1, n - 1);
      sqlite3_bind_text(s, 2, YOf(n - 1).c_str(), -1, SQLITE_TRANSIENT);
    });
    side.Insert("INSERT INTO second VALUES (?, ?)", kSetRows, [](sqlite3_stmt* s, int n) {
      sqlite3_bind_int(s, 1, SecondX(n - 1));
      sqlite3_bind_text(s, 2, YOf(SecondX(n - 1)).c_str(), -1, SQLITE_TRANSIENT);
    });
    tvn::bench::SqliteExec(db, "COMMIT");
  }

  void Plan(Query query) {
    query_ = query;
    const char* sql = nullptr;
    switch (query) {
      case Query::kInnerJoin:
        sql = "SELECT orders.id, v, label FROM orders JOIN customers ON orders.k = customers.k";
        break;
      case Query::kLeftJoin:
        sql = "SELECT orders.id, v, label FROM orders LEFT JOIN customers ON orders.k = customers.k";
        break;
      case Query::kGroupBy: sql = "SELECT g, SUM(v), COUNT(*) FROM orders GROUP BY g"; break;
      case Query::kUnion: sql = "SELECT x, y FROM first UNION SELECT x, y FROM second"; break;
      case Query::kTopByIndex:
        sql = "SELECT * FROM (SELECT id, v FROM orders ORDER BY id LIMIT 10) ORDER BY id DESC";
        break;
    }
    statement_ = tvn::bench::SqlitePrepare(db_, sql);
  }

  Outcome Run() {
    sqlite3_stmt* statement = statement_;
    const Query query = query_;
    Outcome outcome;
    OutcomeBuilder builder(outcome, query == Query::kTopByIndex);
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      builder.BeginRow();
      for (int i = 0; i < columns; ++i) {
        const int type = sqlite3_column_type(statement, i);
        const bool null = type == SQLITE_NULL;
        const bool text = (query == Query::kUnion && i == 1) ||
                          ((query == Query::kInnerJoin || query == Query::kLeftJoin) && i == 2);
        if (text) {
          const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
          builder.Text(bytes != nullptr ? bytes : "", null);
        } else {
          builder.Number(sqlite3_column_int64(statement, i), null);
        }
      }
    }
    return outcome;
  }

 private:
  void Insert(const char* sql, int rows, const std::function<void(sqlite3_stmt*, int)>& bind) {
    sqlite3_stmt* insert = tvn::bench::SqlitePrepare(db_, sql);
    for (int n = 1; n <= rows; ++n) {
      bind(insert, n);
      const int rc = sqlite3_step(insert);
      sqlite3_reset(insert);
      if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    }
    sqlite3_finalize(insert);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;  // the query Plan prepared
  Query query_ = Query::kInnerJoin;    // ... and which it is
};

// ------------------------------------------------------------ the runs ---

void Report(const char* what, const Outcome& ours, const Outcome& theirs) {
  std::fprintf(stderr, "%s: results differ: ours %lld rows, texts %llx; SQLite %lld rows, texts %llx\n",
               what, static_cast<long long>(ours.rows),
               static_cast<unsigned long long>(ours.text_checksum),
               static_cast<long long>(theirs.rows),
               static_cast<unsigned long long>(theirs.text_checksum));
  for (std::size_t i = 0; i < ours.sums.size() || i < theirs.sums.size(); ++i) {
    std::fprintf(stderr, "  sum %zu: ours %lld SQLite %lld\n", i,
                 static_cast<long long>(i < ours.sums.size() ? ours.sums[i] : -1),
                 static_cast<long long>(i < theirs.sums.size() ? theirs.sums[i] : -1));
  }
  std::exit(2);
}

// One query on both sides a repetition, each on its file opened afresh and
// the query planned; only its run and the reading of its result are timed.
void SideBySide(benchmark::State& state, const char* what, Query query) {
  using Files = tvn::bench::SideBySideFiles<OurSide, SqliteSide>;
  const Files& files = Files::Built();
  for (auto _ : state) {
    OurSide our_side(files.ours);
    SqliteSide index_side(files.sqlite);
    SqliteSide key_side(files.sqlite_ipk);
    our_side.Open();
    our_side.Plan(query);
    index_side.Plan(query);
    key_side.Plan(query);
    tvn::bench::TimeBesideBothSchemasChecked<Outcome>(
        state,
        [&](Outcome& ours) { return tvn::bench::MillisecondsOf([&] { ours = our_side.Run(); }); },
        [&](Outcome& theirs, tvn::bench::SqliteSchema schema) {
          SqliteSide& side = schema == tvn::bench::SqliteSchema::kIntegerPrimaryKey ? key_side : index_side;
          return tvn::bench::MillisecondsOf([&] { theirs = side.Run(); });
        },
        [&](const Outcome& ours, const Outcome& theirs) { Report(what, ours, theirs); });
  }
}

void Register() {
  tvn::bench::RegisterSideBySide<Query>(
      "RelationalBesideSQLite", {{"inner_join", Query::kInnerJoin},
       {"left_join", Query::kLeftJoin},
       {"group_by", Query::kGroupBy},
       {"union", Query::kUnion},
       {"top_by_index", Query::kTopByIndex}},
      SideBySide);
}

const bool registered = (Register(), true);

}  // namespace
}  // namespace qbx
