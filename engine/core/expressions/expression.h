// TQBXExpression: one expression tree (a cursor's filter, the condition of a
// locate or of a foreign-key check, an SQL condition or value) with its
// recursive-descent parser and the builders of locate and foreign-key
// conditions.
//
// Filter grammar, loosest binding first:
//   search condition := term { OR term }                  OR(OR(a, b), c)
//   term             := factor { AND factor }             one AND, n operands
//   factor           := [NOT] EXISTS (SELECT ...) | [NOT] test
//   test             := ISNULL(...) | boolean primary [IS [NOT] TRUE|FALSE|UNKNOWN]
//   boolean primary  := "(" search condition ")" | predicate
//   predicate        := TRUE | FALSE | comparison | LIKE | IS [NOT] NULL
//                       | BETWEEN | IN (list) | IN (SELECT ...) | EXISTS
//   value            := numeric expression | string expression | TOBLOB
//                       | date expression | truth constant | NULL
//   value primary    := literal | column | (SELECT ...) | aggregate
//                       | "(" value ")" | CAST
// Alternatives are tried in order with backtracking over the lexer's tokens;
// text after a complete condition is left to the caller (a filter ignores it).
//
// Thread safety: none; one expression is parsed and evaluated by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/expressions/expr_node.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/sql_text/sql_lexer.h"

namespace qbx {

class TQBXConstraintDefForeignKeyAction;
class TQBXFields;
struct TQBXSelectListItem;
class TQBXCursor;
class TQBXIndexDef;
class TQBXSQLParams;

class TQBXExpression {
 public:
  // Empty; NULL-compare on, case-insensitive and partial off.
  TQBXExpression();
  // With node as the root (CreateFromNode).
  explicit TQBXExpression(TQBXExprNodePtr root);
  TQBXExpression(const TQBXExpression&) = delete;
  TQBXExpression& operator=(const TQBXExpression&) = delete;
  ~TQBXExpression();

  // Frees the whole tree.
  void Clear();

  // --- parsing -------------------------------------------------------------
  // Parses the first statement of text as a search condition bound to cursor
  // (may be null). Raises 30119 for a blank text; parse errors leave the
  // expression empty.
  void ParseFilter(TQBXCursor* cursor, const std::string& text, bool case_insensitive,
                   bool partial);
  // Parses a search condition from the lexer's current token and leaves the
  // lexer on the first token after it. Raises 30118 at the end of the tokens.
  void ParseSearchCondition(TQBXLexer& lexer);
  // Parses a value expression from the lexer's current token. Raises 30136 at
  // the end of the tokens.
  void ParseValueExpression(TQBXLexer& lexer);

  // --- builders ------------------------------------------------------------
  // field = value for each ";"-separated field name, ANDed in list order,
  // with NULL-compare off. Raises 30112 when the counts differ.
  void BuildLocateCondition(TQBXCursor* cursor, const std::string& field_names,
                            const std::vector<const TQBXVariant*>& values,
                            bool case_insensitive, bool partial);
  // The condition that finds the parent row of the child cursor's current
  // row: parent key column i = child foreign-key field i for each non-NULL
  // child value, NULL-compare off.
  void BuildReferencedKeyCondition(TQBXCursor* parent, TQBXCursor* child,
                                   const TQBXIndexDef& parent_key,
                                   const TQBXConstraintDefForeignKeyAction& foreign_key);
  // The condition that finds the child rows of the parent cursor's current
  // row: child foreign-key field i = parent key column i; NULL parent values
  // are skipped unless the match type is PARTIAL, which also turns
  // NULL-compare on.
  void BuildReferencingRowsCondition(TQBXCursor* child, TQBXCursor* parent,
                                     const TQBXIndexDef& parent_key,
                                     const TQBXConstraintDefForeignKeyAction& foreign_key);
  // Appends condition to the root, ANDing it with what is there.
  void AddCondition(TQBXExprNodePtr condition);
  // Merges the operands of AND operands of an AND root into the root.
  void FlattenAndOperands();

  // --- SQL statement shaping ----------------------------------------------
  // Moves the AND-ed conditions that refer only to an operator into it, as
  // deep in the operator tree as the join types allow (no_descent: only
  // into relational_operator itself).
  void PushDownConditions(TQBXAO* relational_operator, bool no_descent);
  // Takes the "field = field" conditions joining first and second out of the
  // tree, appending their columns to the two lists; returns how many.
  std::int32_t ExtractJoinConditions(TQBXAO* first, TQBXAO* second, TQBXFields& first_columns,
                                     TQBXFields& second_columns);
  void BindSelectListAliases(const std::vector<TQBXSelectListItem>& items,
                             std::int32_t high_index);
  // Runs every subquery of the tree (see TQBXExprNode::RunSubQueries).
  void RunSubQueries();

  // --- evaluation and binding ----------------------------------------------
  // The root's result; a NULL result becomes False unless keep_null. Without
  // a root a NULL value.
  TQBXVariant& Evaluate(bool keep_null);
  // Raises 30110 without a root.
  bool EvaluateBoolean();
  void BindToCursor(TQBXCursor* cursor);
  void BindToOperator(TQBXAO* relational_operator);
  void SetRecordBuffer(const std::uint8_t* buffer);
  bool IsAggregated() const;
  bool HasCountAll() const;
  void ResetAggregates();
  void AccumulateAggregates();
  AdvancedFieldType GetDataType();
  std::int32_t GetDataSize();
  std::int32_t GetPrecision();

  bool IsEmpty() const { return root_ == nullptr; }
  bool IsFieldReference() const;
  bool IsConstant() const;
  // (table name, field name) of a field root. Raises 30198 for another root.
  std::pair<std::string, std::string> GetFieldName() const;
  // Adds the table field numbers the tree's field nodes read to fields;
  // false when a field node reads no table field (one bound to an operator).
  bool CollectTableFields(std::vector<std::int32_t>& fields) const;

  TQBXExprNode* Root() const { return root_.get(); }
  // Takes the tree out; the expression becomes empty.
  TQBXExprNodePtr ReleaseRoot() { return std::move(root_); }
  // Replaces the tree (the old one is freed).
  void SetRoot(TQBXExprNodePtr root) { root_ = std::move(root); }
  TQBXCursor* Cursor() const { return cursor_; }

  // --- settings ------------------------------------------------------------
  bool CaseInsensitive = false;  // given to comparisons and LIKE
  bool Partial = false;          // trailing "*" of a string constant compares a prefix
  bool NullCompare = true;       // given to parsed comparisons
  bool InMemory = false;         // set by the SQL processor
  std::string DatabaseName;
  std::string SessionName;
  const TQBXSQLParams* Params = nullptr;  // borrowed; set by the SQL processor
  // Creates the queries of subqueries; set by the SQL processor. Without it
  // a subquery does not parse.
  TQBXSubQueryFactory SubQueryFactory;
  // Opens the tables LASTAUTOINC reads; set by the SQL processor. Without
  // it LASTAUTOINC does not parse.
  TQBXAutoIncTableFactory AutoIncTableFactory;
  // Makes the tables DISTINCT aggregates spill their values to; set by the
  // SQL processor. Without it they keep every value in memory.
  TQBXDistinctSpillFactory DistinctSpillFactory;

 private:
  friend class TQBXExpressionParser;

  // Adds the comparison of key column i of count: the last column's alone
  // becomes the root, any other joins (or starts) a root AND.
  void AddKeyComparison(TQBXExprNodePtr comparison, std::size_t i, std::size_t count);

  TQBXCursor* cursor_ = nullptr;  // borrowed
  TQBXExprNodePtr root_;          // owned; null when empty
  TQBXVariant empty_result_;      // NULL without a root, False for a NULL result
};

}  // namespace qbx
