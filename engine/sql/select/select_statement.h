// TQBXSQLSelect: one SELECT. The constructor parses its clauses into a
// select list, a tree of table references, the conditions and the sort and
// grouping lists; BuildOperatorTree turns them into relational operators
// whose root materialises the result. A SELECT runs as a member of a query
// expression (TQBXSQLUnion), or inside INSERT, UPDATE and DELETE, which make
// one and run it with Execute (see TQBXSQLCursorCommand for what a live
// result gives them).
//
// Grammar, clauses in this order:
//   SELECT [ALL | DISTINCT] [TOP n [, first]] (* | item {, item})
//     [INTO [MEMORY] [database .] table]
//     FROM from_item {, from_item}
//     [WHERE condition] [GROUP BY column {, column}] [HAVING condition]
//     [ORDER BY (INDEX name | sort {, sort})]
//   item      := value [[AS] alias]
//   from_item := primary {join}
//   primary   := [MEMORY] [database .] table [[AS] alias] [PASSWORD 'text']
//              | "(" from_item [")"]
//   join      := [CROSS | NATURAL [INNER | LEFT | RIGHT | FULL] | INNER
//                 | (LEFT | RIGHT | FULL)] [OUTER] JOIN primary {join}
//                 [ON condition | USING "(" name {, name} [")"]]
//   sort      := (column | table . column | position) [ASC | DESC] [NOCASE]
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/sql/select/cursor_command.h"
#include "engine/sql/select/table_reference.h"

namespace qbx {

class TQBXAOBase;
class TQBXExpression;

struct TQBXSortSpecification {
  std::string TableName;  // qualifier; empty when none
  std::string ColumnName;
  std::int32_t ColumnNumber = -1;  // 1-based select-list position; -1 when named
  bool Descending = false;
  bool CaseInsensitive = false;  // NOCASE
};

class TQBXSQLSelect final : public TQBXSQLCursorCommand {
 public:
  // Parses a SELECT from the lexer's current token and leaves the lexer on
  // the first token after it. Parse errors leave by exception.
  TQBXSQLSelect(TQBXLexer& lexer, const TQBXSQLContext& query);
  ~TQBXSQLSelect() override;

  std::unique_ptr<TQBXAOBase> BuildOperatorTree(const TQBXSQLContext& query) override;

  bool Distinct = false;
  std::int32_t TopCount = -1;     // -1 without TOP
  std::int32_t TopFirstRow = -1;  // -1 when not given
  bool AllColumns = false;        // the select list is "*"
  std::vector<TQBXSelectListItem> SelectItems;
  std::vector<std::unique_ptr<TQBXTableReference>> FromItems;
  std::unique_ptr<TQBXExpression> WhereCondition;  // null without WHERE
  TQBXFields GroupByColumns;
  std::unique_ptr<TQBXExpression> HavingCondition;  // null without HAVING
  std::vector<TQBXSortSpecification> SortSpecifications;
  std::string OrderByIndexName;

 protected:
  void Parse() override;

 private:
  // --- parsing (select_parse.cpp) ---
  void ParseTop();
  void ParseSelectList();
  void ParseSelectItem();
  // A "t.*" item at the current token; false when there is none.
  bool ParseAllColumnsOfTable();
  void ParseInto();
  void ParseFrom();
  std::unique_ptr<TQBXTableReference> ParseFromItem();
  std::unique_ptr<TQBXTableReference> ParseTablePrimary();
  void ParseJoins(TQBXTableReference& reference);
  // Reads the join words at the current token; false when none starts a join.
  bool ParseJoinType(std::uint8_t& join_type, bool& natural);
  void ParseOrderBy();
  void ParseSortSpecification();
  std::unique_ptr<TQBXExpression> ParseCondition();
  // An expression that can hold subqueries.
  std::unique_ptr<TQBXExpression> NewStatementExpression() const;
  void BindAliases(TQBXExpression* condition);
  void BindAliasesInJoins(TQBXTableReference& reference);
  [[noreturn]] void RaiseTokenExpected(std::int32_t code, const char* expected) const;

  // --- building (select_build.cpp) ---
  // Runs the subqueries of every clause (see TQBXExprNode::RunSubQueries).
  void RunSubQueries();
  std::unique_ptr<TQBXAOBase> BuildSource();
  std::unique_ptr<TQBXAOBase> BuildReference(TQBXTableReference& reference);
  std::unique_ptr<TQBXAOBase> BuildJoin(TQBXTableReference& reference);
  bool IsGrouped() const;
  void ApplySort(TQBXAOBase& root);
};

}  // namespace qbx
