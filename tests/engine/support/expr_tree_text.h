// Test support: an expression tree written as one line of text, so that
// parse results compare as strings: OR(=(A, 1), AND(...)), NEG(x), 'text',
// NULL, TRUE; a prefix comparison shows as "=*", a NULL-compare-off one as "=!".
#pragma once

#include <string>

#include "engine/core/expressions/expr_aggregate.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expr_subquery.h"
#include "engine/core/expressions/expression.h"

namespace qbx::testing_support {

// Renders a tree depth first. TreeText answers at once for a null node, a constant or a field; for
// other nodes it builds a label, appends the operands by calling itself, and closes the
// parenthesis. ValueText supplies the text of constants, and OperatorName supplies the label,
// which TreeText replaces for subqueries and extends for aggregates and comparisons. Nothing is
// kept between calls.
inline std::string ValueText(const TQBXVariant& value) {
  if (value.IsNull()) return "NULL";
  if (value.DataType() == kBaseLogical) return value.GetAsBoolean() ? "TRUE" : "FALSE";
  if (value.IsString()) return value.GetAsString();
  // Only the size is shown, so two blobs of 3 bytes both give BLOB[3] even when their contents
  // differ.
  if (value.IsBlob()) return "BLOB[" + std::to_string(value.DataSize()) + "]";
  return value.GetAsString();
}

inline std::string OperatorName(std::uint8_t op) {
  switch (op) {
    case kOpIn: return "IN";
    case kOpNotIn: return "NOT IN";
    case kOpBetween: return "BETWEEN";
    case kOpNotBetween: return "NOT BETWEEN";
    case kOpSum: return "ADD";
    case kOpNegate: return "NEG";
    case kOpMultiply: return "MUL";
    case kOpDivide: return "DIV";
    case kOpConcat: return "CONCAT";
    case kOpLength: return "LENGTH";
    case kOpPosition: return "POS";
    case kOpSubstring: return "SUBSTRING";
    case kOpCast: return "CAST";
    case kOpToBlob: return "TOBLOB";
    case kOpToDate: return "TODATE";
    case kOpToString: return "TOSTRING";
    case kOpCurrentDateTime: return "NOW";
    case kOpYear: return "YEAR";
    case kOpMonth: return "MONTH";
    // Operators without a word of their own here take the engine's text for the code.
    default: return std::string(OperatorCodeToText(op));
  }
}

inline std::string TreeText(TQBXExprNode* node) {
  if (node == nullptr) return "<empty>";
  if (auto* constant = dynamic_cast<TQBXExprNodeConst*>(node)) {
    const TQBXVariant& value = constant->Value();
    // The quotes keep the string 'NULL' apart from a real NULL, which is why a null of string type
    // must fall through to ValueText. Quotes inside the string are not doubled.
    if (!value.IsNull() && value.IsString()) return "'" + value.GetAsString() + "'";
    return ValueText(value);
  }
  if (auto* field = dynamic_cast<TQBXExprNodeField*>(node)) {
    // A field without a table name prints bare, so A and T.A compare as different trees.
    return field->TableName().empty() ? field->FieldName()
                                      : field->TableName() + "." + field->FieldName();
  }
  std::string text = OperatorName(node->Operator());
  if (auto* subquery = dynamic_cast<TQBXExprNodeSubQuery*>(node)) {
    // The specific subquery classes are tested before the plain label is used, and the result
    // replaces the operator name instead of adding to it.
    text = dynamic_cast<TQBXExprNodeSubQueryIN*>(node)       ? "IN SUBQUERY"
           : dynamic_cast<TQBXExprNodeSubQueryExists*>(node) ? "EXISTS"
                                                             : "SUBQUERY";
    if (subquery->Negated()) text = "NOT " + text;
  }
  if (auto* aggregate = dynamic_cast<TQBXExprNodeAggregated*>(node)) {
    if (aggregate->Distinct()) text += " DISTINCT";
  }
  if (auto* comparison = dynamic_cast<TQBXExprNodeComparison*>(node)) {
    // The two marks are independent: an "=" comparison that is partial and has NULL comparison off
    // reads "=*!".
    if (comparison->Partial()) text += "*";
    if (!comparison->NullCompare()) text += "!";
  }
  text += "(";
  for (std::size_t i = 0; i < node->OperandCount(); ++i) {
    if (i > 0) text += ", ";
    // The recursion passes the address of an operand, so "<empty>" stands for a null root. A node
    // without operands still gets its parentheses, as in NOW().
    text += TreeText(&node->Operand(i));
  }
  return text + ")";
}

}  // namespace qbx::testing_support
