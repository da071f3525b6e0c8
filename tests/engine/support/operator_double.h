// A relational operator for the expression layer's tests: fixed output
// columns with one current row of integers, its inputs and join type, and
// the condition it is given.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/name_case.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/variant.h"
#include "tests/engine/support/expr_tree_text.h"

namespace qbx::testing_support {

// Stands in for a query operator so that expressions can resolve column names and read values
// without a real query plan. Name lookup turns a field and table name into positions in the column
// list, and the value getter reads the row by those positions, so lookup comes first. The inputs
// and join type describe a small operator tree, and a condition handed over is kept so that a test
// can read it back as text.
class FakeOperator : public TQBXAO {
 public:
  struct Column {
    std::string table;
    std::string field;
    std::int64_t value = 0;
  };

  explicit FakeOperator(std::vector<Column> columns, TQBXAO* left = nullptr,
                        TQBXAO* right = nullptr, int join_type = -1)
      : columns_(std::move(columns)), left_(left), right_(right), join_type_(join_type) {}

  // The columns of both inputs, as a join shows them.
  static std::vector<Column> Both(const FakeOperator& left, const FakeOperator& right) {
    // The left columns keep their positions and the right ones follow: with two left columns,
    // right column 0 becomes 2.
    std::vector<Column> columns = left.columns_;
    columns.insert(columns.end(), right.columns_.begin(), right.columns_.end());
    return columns;
  }

  std::int32_t FindFields(const std::string& field_name, const std::string& table_name,
                          std::vector<std::int32_t>& columns) override {
    columns.clear();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      // An empty table name matches any table, so with columns a.ID and b.ID, "ID" alone yields
      // positions 0 and 1 and returns 2, while "ID" with table "b" yields only 1.
      if (SameName(columns_[i].field, field_name) &&
          (table_name.empty() || SameName(columns_[i].table, table_name))) {
        columns.push_back(static_cast<std::int32_t>(i));
      }
    }
    return static_cast<std::int32_t>(columns.size());
  }
  void GetFieldValue(TQBXVariant& value, std::int32_t column) override {
    value.Clear(kBaseInt64);
    // The position isn't checked; it must be one that FindFields gave.
    value.SetAsLargeInt(columns_[static_cast<std::size_t>(column)].value);
  }
  AdvancedFieldType GetFieldType(std::int32_t) override { return kAdvLargeInt; }
  std::int32_t GetFieldSize(std::int32_t) override { return 0; }
  std::int32_t GetFieldPrecision(std::int32_t) override { return 0; }
  void SetCondition(std::unique_ptr<TQBXExpression> condition) override {
    // Takes ownership, and a condition set earlier is destroyed.
    condition_ = std::move(condition);
  }
  TQBXAO* LeftInput() const override { return left_; }
  TQBXAO* RightInput() const override { return right_; }
  bool IsJoin() const override { return join_type_ >= 0; }
  // Meaningful only when IsJoin is true, since the default -1 would come out as 255.
  std::uint8_t JoinType() const override { return static_cast<std::uint8_t>(join_type_); }

  std::string Condition() const { return condition_ ? TreeText(condition_->Root()) : "none"; }

 private:
  std::vector<Column> columns_;
  // The inputs aren't owned and must outlive their use through this operator.
  TQBXAO* left_;
  TQBXAO* right_;
  int join_type_;
  std::unique_ptr<TQBXExpression> condition_;
};

// A search condition parsed without a cursor, as a WHERE clause is.
inline std::unique_ptr<TQBXExpression> Where(const std::string& text) {
  auto expression = std::make_unique<TQBXExpression>();
  expression->ParseFilter(nullptr, text, false, false);
  return expression;
}

}  // namespace qbx::testing_support
