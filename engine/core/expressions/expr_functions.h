// Function nodes of expressions: string functions, date and time functions,
// the BLOB constant TOBLOB, CAST and ISNULL, and the small helpers for field
// lists and SQL type names that callers of the expression layer use.
//
// Texts are UTF-8 (single-byte storage types) or UTF-16 (wide types); lengths
// and positions count characters: code points of UTF-8, units of UTF-16.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/expressions/expr_node.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/values/date_format.h"

namespace qbx {

// ||, UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POSITION / POS, SUBSTRING.
class TQBXExprNodeStringFunction : public TQBXExprNode {
 public:
  explicit TQBXExprNodeStringFunction(std::uint8_t op);

  // Raises 30131 for another operator; a NULL start or length of SUBSTRING
  // raises the value layer's NULL error.
  TQBXVariant& Evaluate() override;
  AdvancedFieldType GetDataType() override;
  std::int32_t GetDataSize() override;
};

// Current date and time, TODATE, TOSTRING and the date parts (codes 40..56).
class TQBXExprNodeDateFunction : public TQBXExprNode {
 public:
  // format is used by TODATE and TOSTRING only.
  TQBXExprNodeDateFunction(std::uint8_t op, std::string_view format = {});

  // Raises 30130 for another operator, 11606 for a date part without operand.
  TQBXVariant& Evaluate() override;
  // Raises 30287 for another operator.
  AdvancedFieldType GetDataType() override;
  std::int32_t GetDataSize() override;

 private:
  std::unique_ptr<TDateFormater> formatter_;  // TODATE and TOSTRING only
};

// TOBLOB: a BLOB constant decoded from base64 or hexadecimal text.
class TQBXExprNodeBLOBFunction : public TQBXExprNode {
 public:
  // Raises 11344 when text does not decode.
  TQBXExprNodeBLOBFunction(std::string_view text, bool hex);

  TQBXVariant& Evaluate() override;
  AdvancedFieldType GetDataType() override { return kAdvBlob; }
  std::int32_t GetDataSize() override { return 0; }
};

// LASTAUTOINC(table, field): the last autoincrement value of a table's field.
class TQBXExprNodeSystem : public TQBXExprNode {
 public:
  // Opens the table through factory. Raises 30337 when it lacks the field.
  TQBXExprNodeSystem(const TQBXAutoIncTableFactory& factory, const TQBXAutoIncSetup& setup,
                     std::string field_name);

  // Raises 30338 for another operator.
  TQBXVariant& Evaluate() override;
  AdvancedFieldType GetDataType() override { return field_type_; }
  std::int32_t GetDataSize() override { return 0; }

 private:
  TQBXAutoIncSetup setup_;                   // database, session, table, in-memory
  std::string field_name_;
  AdvancedFieldType field_type_ = kAdvNone;  // the field's declared type
  std::unique_ptr<TQBXAutoIncTable> table_;  // open read-only for the node's life
};

// CAST(value AS type) for the scalar declared types 1..28.
class TQBXExprNodeCast : public TQBXExprNode {
 public:
  TQBXExprNodeCast(TQBXExprNodePtr operand, AdvancedFieldType target);

  TQBXVariant& Evaluate() override;
  AdvancedFieldType GetDataType() override { return target_; }

 private:
  AdvancedFieldType target_;  // the declared type cast to
};

// ISNULL(x): whether x is NULL; ISNULL(x, y): x, or y when x is NULL.
class TQBXExprNodeIsNullFunction : public TQBXExprNode {
 public:
  explicit TQBXExprNodeIsNullFunction(TQBXExprNodePtr operand);
  TQBXExprNodeIsNullFunction(TQBXExprNodePtr operand, TQBXExprNodePtr replacement);

  // Raises 11600 when a replacement is needed and the two types do not fit.
  TQBXVariant& Evaluate() override;
  AdvancedFieldType GetDataType() override;
  std::int32_t GetDataSize() override;

 private:
  AdvancedFieldType first_type_ = kAdvNone;   // found on the first replacement
  AdvancedFieldType second_type_ = kAdvNone;
};

// The trimmed text from position to the next ";" (or the end); position
// moves past the ";".
std::string ExtractFieldListItem(std::string_view text, std::size_t& position);
// Clears list, then adds each item of the ";"-separated text, upper-cased.
void SplitFieldList(std::vector<std::string>& list, std::string_view text);
// Advanced type of the first SQL type-table row with that name (any case); 0 when none.
AdvancedFieldType FindAdvancedTypeBySQLName(std::string_view name);
// Name of the first SQL type-table row of that type; "" when none.
std::string_view GetSQLNameOfAdvancedType(AdvancedFieldType type);

}  // namespace qbx
