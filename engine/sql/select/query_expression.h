// TQBXSQLUnion: the statement made for every SELECT or "(": one or more
// SELECTs combined by UNION, EXCEPT (MINUS) and INTERSECT, held as a tree
// of TQBXQueryExprNode.
//
// Grammar (INTERSECT binds tighter; operations of one level associate to
// the left):
//   expression := term {(UNION | EXCEPT | MINUS) [ALL] [corresponding] term}
//   term       := primary {INTERSECT [ALL] [corresponding] primary}
//   primary    := "(" expression [")"] | select
//   corresponding := CORRESPONDING [BY "(" name {, name} [")"]]
//
// INTO is honoured only when the whole expression is one SELECT; a member
// of a set operation that names one raises 11336.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/select/cursor_command.h"

namespace qbx {

class TQBXSQLSelect;

enum TQBXQueryExprKind : std::uint8_t {
  kQuerySelect = 0,
  kQueryUnion = 1,
  kQueryExcept = 2,  // EXCEPT and MINUS
  kQueryIntersect = 3,
};

class TQBXQueryExprNode {
 public:
  TQBXQueryExprNode();
  TQBXQueryExprNode(const TQBXQueryExprNode&) = delete;
  TQBXQueryExprNode& operator=(const TQBXQueryExprNode&) = delete;
  ~TQBXQueryExprNode();

  // Makes this node the operation kind over what it was (moved into Left)
  // and right.
  void Combine(TQBXQueryExprKind kind, std::unique_ptr<TQBXQueryExprNode> right, bool all,
               bool corresponding, std::unique_ptr<std::vector<std::string>> columns);

  TQBXQueryExprKind Kind = kQuerySelect;
  std::unique_ptr<TQBXQueryExprNode> Left;  // operation nodes
  std::unique_ptr<TQBXQueryExprNode> Right;
  bool All = false;
  bool Corresponding = false;
  std::unique_ptr<std::vector<std::string>> CorrespondingColumns;  // BY list; null without
  std::unique_ptr<TQBXSQLSelect> Select;                           // Kind kQuerySelect
};

class TQBXSQLUnion final : public TQBXSQLCursorCommand {
 public:
  TQBXSQLUnion(TQBXLexer& lexer, const TQBXSQLContext& query);
  ~TQBXSQLUnion() override;

  std::unique_ptr<TQBXAOBase> BuildOperatorTree(const TQBXSQLContext& query) override;

  std::unique_ptr<TQBXQueryExprNode> Root;

 protected:
  void Parse() override;

 private:
  std::unique_ptr<TQBXQueryExprNode> ParseExpression();
  std::unique_ptr<TQBXQueryExprNode> ParseTerm();
  std::unique_ptr<TQBXQueryExprNode> ParsePrimary();
  // [ALL] [CORRESPONDING [BY (...)]] after an operation word, and the
  // operand; combines them into node.
  void ParseOperation(TQBXQueryExprNode& node, TQBXQueryExprKind kind, bool term_operand);
  std::unique_ptr<TQBXAOBase> BuildNode(TQBXQueryExprNode& node, const TQBXSQLContext& query);
  // Raises 11336 for a member of a set operation that has INTO.
  static void RejectIntoInMembers(const TQBXQueryExprNode& node);
};

}  // namespace qbx
