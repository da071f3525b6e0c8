// Relational operators over tables of a database file of the test's own,
// with a brute-force model: tables T(A integer, B string, C integer) of
// random small values with NULLs, the rows as the model holds them, and
// the result tables read back as text rows ("NULL" for NULL).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/expressions/expression.h"
#include "engine/core/sql_text/sql_lexer.h"
#include "engine/dataset/components/database.h"
#include "engine/dataset/components/engine_startup.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/operators/table_operator.h"
#include "engine/sql/operators/top_row_count.h"
#include "dataset_base/field.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/scratch_folder.h"

namespace qbx::operator_testing {

using testing_support::ExpectRaises;
using testing_support::RaisedCode;

// One value of the model: NULL, an integer or a text.
struct Cell {
  bool null = true;
  std::int64_t number = 0;
  std::string text;
  bool is_text = false;

  static Cell Null() { return {}; }
  static Cell Int(std::int64_t n) { return {false, n, "", false}; }
  static Cell Text(std::string s) { return {false, 0, std::move(s), true}; }
  // The text a result field shows.
  std::string Show() const { return null ? "NULL" : is_text ? text : std::to_string(number); }
  // NULL lowest, then by value (the test texts are lower-case ASCII, where
  // the collation and byte order agree).
  friend bool operator<(const Cell& x, const Cell& y) {
    if (x.null || y.null) return x.null && !y.null;
    return x.is_text ? x.text < y.text : x.number < y.number;
  }
  friend bool operator==(const Cell& x, const Cell& y) { return !(x < y) && !(y < x); }
};

// A row of T: A, B, C.
using ModelRow = std::vector<Cell>;
using TextRows = std::vector<std::vector<std::string>>;

inline TextRows Show(const std::vector<ModelRow>& rows) {
  TextRows shown;
  for (const ModelRow& row : rows) {
    std::vector<std::string> cells;
    for (const Cell& cell : row) cells.push_back(cell.Show());
    shown.push_back(std::move(cells));
  }
  return shown;
}

// The columns picked from each row, in order.
inline std::vector<ModelRow> Pick(const std::vector<ModelRow>& rows,
                                  const std::vector<std::size_t>& columns) {
  std::vector<ModelRow> picked;
  for (const ModelRow& row : rows) {
    ModelRow out;
    for (const std::size_t c : columns) out.push_back(row[c]);
    picked.push_back(std::move(out));
  }
  return picked;
}

// Values 0..3 and texts of three words, each NULL about one time in four.
inline std::vector<ModelRow> RandomRows(std::mt19937& random, int count) {
  static const char* const kWords[] = {"ann", "bob", "cy"};
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<int> word(0, 2);
  std::vector<ModelRow> rows;
  for (int i = 0; i < count; ++i) {
    ModelRow row;
    row.push_back(pick(random) == 0 ? Cell::Null() : Cell::Int(pick(random)));
    row.push_back(pick(random) == 0 ? Cell::Null() : Cell::Text(kWords[word(random)]));
    row.push_back(pick(random) == 0 ? Cell::Null() : Cell::Int(pick(random)));
    rows.push_back(std::move(row));
  }
  return rows;
}

// A column of a table made with host field types: its name, type and size.
struct TypedColumn {
  const char* name;
  host::TFieldType type;
  int size;
};

class OperatorTest : public ::testing::Test {
 protected:
  OperatorTest() {
    StartEngine();
    database_ = std::make_unique<TQBXDatabase>();
    database_->SetDatabaseName("DB");
    database_->SetDatabaseFileName(folder_.path() + "/operators.qbd");
    database_->LockParams().SetRetryCount(2);
    database_->LockParams().SetDelay(1);
    database_->CreateDatabase();
    database_->Open();
  }
  ~OperatorTest() override {
    lexers_.clear();
    database_.reset();
  }

  // Creates table name as T(A integer, B string(8), C integer) holding
  // rows; index_fields (";"-separated) adds an index "Ordered" on them.
  // A memory table is the caller's to delete.
  void CreateTable(const std::string& name, const std::vector<ModelRow>& rows,
                   const std::string& index_fields = "", const std::string& desc_fields = "",
                   bool in_memory = false) {
    TQBXTable table;
    NameTable(table, name, in_memory);
    table.FieldDefs().Add("A", host::ftInteger);
    table.FieldDefs().Add("B", host::ftString, 8);
    table.FieldDefs().Add("C", host::ftInteger);
    if (!index_fields.empty()) {
      table.IndexDefs().Add("Ordered", index_fields, 0).DescFields = desc_fields;
    }
    table.CreateTable();
    table.Open();
    for (const ModelRow& row : rows) {
      std::vector<host::Variant> values;
      for (const Cell& cell : row) {
        if (cell.null) {
          values.emplace_back();
        } else if (cell.is_text) {
          values.emplace_back(cell.text);
        } else {
          values.emplace_back(static_cast<int>(cell.number));
        }
      }
      table.AppendRecord(values);
    }
    table.Close();
  }

  // Points table at table name of "DB" or, in_memory, at the memory table.
  static void NameTable(TQBXTable& table, const std::string& name, bool in_memory = false) {
    if (in_memory) {
      table.SetInMemory(true);
    } else {
      table.SetDatabaseName("DB");
    }
    table.SetTableName(name);
  }

  // Deletes every fourth row of table name (the second, the sixth, ...):
  // rows deleted once written leave free slots among the kept ones.
  static void DeleteSomeRows(const std::string& name, bool in_memory = false) {
    TQBXTable table;
    NameTable(table, name, in_memory);
    table.Open();
    int row = 0;
    for (table.First(); !table.Eof();) {
      if (row++ % 4 == 1) {
        table.Delete();
      } else {
        table.Next();
      }
    }
    table.Close();
  }

  // A table access operator on table name of "DB".
  static std::unique_ptr<TQBXAOTable> Scan(const std::string& name, bool live = false,
                                           const std::string& alias = "") {
    return std::make_unique<TQBXAOTable>("DB", "", name, alias, false, live, "");
  }

  // A value expression parsed from text; the lexer lives with the test.
  std::shared_ptr<TQBXExpression> Value(const std::string& text) {
    lexers_.push_back(std::make_unique<TQBXLexer>(text, nullptr));
    EXPECT_TRUE(lexers_.back()->NextStatement());
    auto expression = std::make_shared<TQBXExpression>();
    expression->ParseValueExpression(*lexers_.back());
    return expression;
  }
  // A search condition as a WHERE clause gives it.
  static std::unique_ptr<TQBXExpression> Condition(const std::string& text) {
    auto expression = std::make_unique<TQBXExpression>();
    expression->ParseFilter(nullptr, text, false, false);
    return expression;
  }

  static TQBXSelectListItem Column(const std::string& field, const std::string& alias = "",
                                   const std::string& table = "") {
    TQBXSelectListItem item;
    item.TableName = table;
    item.FieldName = field;
    item.Alias = alias;
    return item;
  }
  TQBXSelectListItem Computed(const std::string& text, const std::string& alias = "") {
    TQBXSelectListItem item;
    item.IsExpression = true;
    item.Expression = Value(text);
    item.Alias = alias;
    return item;
  }
  static TQBXSelectListItem AllOf(const std::string& table = "") {
    TQBXSelectListItem item;
    item.TableName = table;
    item.FieldName = "*";
    item.AllColumns = true;
    return item;
  }

  // Runs root as a statement does: read held around the preparation.
  static void Run(TQBXAOBase& root) {
    root.BeginRead();
    struct End {
      TQBXAOBase& root;
      ~End() { root.EndRead(); }
    } end{root};
    root.Prepare(true);
  }

  // The rows of the root's result table in its current order.
  static TextRows Rows(TQBXAOBase& root) { return TableRows(*root.ResultTable); }
  // The rows of table in its current order.
  static TextRows TableRows(TQBXTable& table) {
    TextRows rows;
    for (table.First(); !table.Eof(); table.Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < table.FieldCount(); ++i) {
        host::TField* field = table.Fields()[i];
        row.push_back(field->IsNull() ? "NULL" : field->AsString());
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }
  static std::vector<std::string> FieldNames(TQBXAOBase& root) {
    std::vector<std::string> names;
    TQBXTable& table = *root.ResultTable;
    for (int i = 0; i < table.FieldCount(); ++i) names.push_back(table.Fields()[i]->FieldName());
    return names;
  }

 private:
  test::ScratchFolder folder_;
  std::unique_ptr<TQBXDatabase> database_;
  std::vector<std::unique_ptr<TQBXLexer>> lexers_;
};

// Sorts rows by the key columns (ascending unless listed in descending),
// keeping equal rows in their order.
inline void SortRows(std::vector<ModelRow>& rows, const std::vector<std::size_t>& key,
                     const std::vector<bool>& descending) {
  std::stable_sort(rows.begin(), rows.end(), [&](const ModelRow& x, const ModelRow& y) {
    for (std::size_t k = 0; k < key.size(); ++k) {
      const Cell& a = x[key[k]];
      const Cell& b = y[key[k]];
      if (a == b) continue;
      return descending[k] ? b < a : a < b;
    }
    return false;
  });
}

// The first row of each group of equal rows (NULL equal to NULL), sorted.
inline std::vector<ModelRow> DistinctSorted(std::vector<ModelRow> rows) {
  std::vector<std::size_t> all;
  std::vector<bool> ascending;
  for (std::size_t i = 0; !rows.empty() && i < rows.front().size(); ++i) {
    all.push_back(i);
    ascending.push_back(false);
  }
  SortRows(rows, all, ascending);
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace qbx::operator_testing
