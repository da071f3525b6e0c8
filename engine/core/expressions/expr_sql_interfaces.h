// What the expression layer needs of the SQL processor, as narrow abstract
// interfaces the SQL processor implements: the relational operator a field
// node reads its column from and a condition is pushed down to, the column
// lists of join extraction, the select-list items aliases resolve against,
// and the query a subquery node runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/values/field_types.h"

namespace qbx {

class TQBXExpression;
class TQBXSQLParams;
class TQBXVariant;

// A relational operator of an executing statement. The SQL processor's
// operators derive from it and add their own operations.
class TQBXAO {
 public:
  TQBXAO() = default;
  TQBXAO(const TQBXAO&) = delete;
  TQBXAO& operator=(const TQBXAO&) = delete;
  virtual ~TQBXAO() = default;

  // Number of output columns whose name is field_name and, when table_name
  // is not empty, whose table is table_name (both without regard to case),
  // searching the inputs; their column numbers go to columns.
  virtual std::int32_t FindFields(const std::string& field_name, const std::string& table_name,
                                  std::vector<std::int32_t>& columns) = 0;
  // The value of column in the current row.
  virtual void GetFieldValue(TQBXVariant& value, std::int32_t column) = 0;
  // Raise 10376 / 10377 / 10378 for a column out of range.
  virtual AdvancedFieldType GetFieldType(std::int32_t column) = 0;
  virtual std::int32_t GetFieldSize(std::int32_t column) = 0;
  virtual std::int32_t GetFieldPrecision(std::int32_t column) = 0;
  // Takes the condition the operator applies; replaces one set before.
  virtual void SetCondition(std::unique_ptr<TQBXExpression> condition) = 0;
  // Input operators; null when absent.
  virtual TQBXAO* LeftInput() const = 0;
  virtual TQBXAO* RightInput() const = 0;
  // Join operators: 0 cross, 1 inner, 2 left, 3 right, 4 full.
  virtual bool IsJoin() const { return false; }
  virtual std::uint8_t JoinType() const { return 0; }
};

// One column named by table and field.
struct TQBXFieldRef {
  std::string TableName;
  std::string FieldName;
};

// A list of columns (the join columns of one side).
class TQBXFields {
 public:
  void Add(TQBXFieldRef item) { items_.push_back(std::move(item)); }
  std::size_t Count() const { return items_.size(); }
  const TQBXFieldRef& operator[](std::size_t n) const { return items_[n]; }

 private:
  std::vector<TQBXFieldRef> items_;  // in order added
};

// One select-list item as the SELECT parser leaves it.
struct TQBXSelectListItem {
  std::string TableName;  // qualifier; empty when none
  std::string FieldName;
  bool IsExpression = false;  // computed, not a plain column
  // The computed item's expression; the operator's select list moves it
  // into the column it makes.
  std::shared_ptr<TQBXExpression> Expression;
  std::string Alias;         // the AS name; empty when none
  bool AllColumns = false;   // "*" or a qualified "t.*"
};

// The query a subquery node runs: a prepared statement whose parameters
// already hold the values of the outer statement's parameters.
class TQBXSubQueryQuery {
 public:
  TQBXSubQueryQuery() = default;
  TQBXSubQueryQuery(const TQBXSubQueryQuery&) = delete;
  TQBXSubQueryQuery& operator=(const TQBXSubQueryQuery&) = delete;
  virtual ~TQBXSubQueryQuery() = default;

  virtual void Open() = 0;
  virtual void Close() = 0;
  // Whether the cursor is past the last record (an empty result is at its end).
  virtual bool Eof() = 0;
  // Moves to the next record.
  virtual void Next() = 0;
  // The value of field n of the current record.
  virtual void GetFieldValue(std::int32_t n, TQBXVariant& value) = 0;
  virtual std::string FieldName(std::int32_t n) = 0;
  // Reads the named column ahead of the Locate calls that search it.
  virtual void LoadColumn(const std::string& field_name) = 0;
  // Whether the field equals value in some record.
  virtual bool Locate(const std::string& field_name, const TQBXVariant& value) = 0;
};

// What a subquery's query is created from.
struct TQBXSubQuerySetup {
  std::string SQLText;
  std::string SessionName;
  std::string DatabaseName;
  bool InMemory = false;
  const TQBXSQLParams* Params = nullptr;  // the outer statement's parameters
};

// Creates and prepares the query of a subquery (errors of its SQL text surface here).
using TQBXSubQueryFactory =
    std::function<std::unique_ptr<TQBXSubQueryQuery>(const TQBXSubQuerySetup&)>;

// A table opened read-only for LASTAUTOINC; closed when destroyed.
class TQBXAutoIncTable {
 public:
  TQBXAutoIncTable() = default;
  TQBXAutoIncTable(const TQBXAutoIncTable&) = delete;
  TQBXAutoIncTable& operator=(const TQBXAutoIncTable&) = delete;
  virtual ~TQBXAutoIncTable() = default;

  // Declared type of the named field (without regard to case); 0 when the
  // table has no such field.
  virtual AdvancedFieldType FieldType(const std::string& field_name) = 0;
  // The last value the field's autoincrement handed out.
  virtual std::int64_t LastAutoIncValue(const std::string& field_name) = 0;
};

// Where LASTAUTOINC's table lives.
struct TQBXAutoIncSetup {
  std::string DatabaseName;
  std::string SessionName;
  std::string TableName;
  bool InMemory = false;
};

// Opens the table of a LASTAUTOINC call (errors of opening surface here).
using TQBXAutoIncTableFactory =
    std::function<std::unique_ptr<TQBXAutoIncTable>(const TQBXAutoIncSetup&)>;

// A temporary table holding the values a DISTINCT aggregate has counted in
// one group, for a group whose values outgrow memory; dropped when destroyed.
class TQBXDistinctSpill {
 public:
  TQBXDistinctSpill() = default;
  TQBXDistinctSpill(const TQBXDistinctSpill&) = delete;
  TQBXDistinctSpill& operator=(const TQBXDistinctSpill&) = delete;
  virtual ~TQBXDistinctSpill() = default;

  // Stores a copy of value; true when it was not there yet.
  // REQUIRES: value is not NULL.
  virtual bool Add(const TQBXVariant& value) = 0;
};

// Makes the spill table of values of that type and declared size (errors of
// making it surface here).
using TQBXDistinctSpillFactory =
    std::function<std::unique_ptr<TQBXDistinctSpill>(AdvancedFieldType type, std::int32_t size)>;

}  // namespace qbx
