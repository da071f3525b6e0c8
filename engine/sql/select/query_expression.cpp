// Parsing and building a query expression.
#include "engine/sql/select/query_expression.h"

#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/sql/operators/set_operator.h"
#include "engine/sql/select/select_statement.h"

namespace qbx {

namespace {

constexpr const char* kTokenExpected = "Token '%s' expected, but '%s' found at line %d, column %d";

// The default covers kQueryUnion. kQuerySelect would land there too, but BuildNode returns for it
// before asking.
TQBXSetKind SetKindOf(TQBXQueryExprKind kind) {
  switch (kind) {
    case kQueryIntersect:
      return kSetIntersect;
    case kQueryExcept:
      return kSetExcept;
    default:
      return kSetUnion;
  }
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares
// TQBXSQLSelect, and a unique_ptr needs the complete type to delete it.
TQBXQueryExprNode::TQBXQueryExprNode() = default;
TQBXQueryExprNode::~TQBXQueryExprNode() = default;

// Works in place, so whoever holds this node keeps holding the top of the tree. For a UNION b
// EXCEPT c the node is first UNION(a, b); the second call moves that into Left and the node
// becomes EXCEPT(UNION(a, b), c). Everything the node held must go to the new left node before it
// is overwritten, and a field added to the class has to be carried over here as well.
void TQBXQueryExprNode::Combine(TQBXQueryExprKind kind, std::unique_ptr<TQBXQueryExprNode> right,
                                bool all, bool corresponding,
                                std::unique_ptr<std::vector<std::string>> columns) {
  auto left = std::make_unique<TQBXQueryExprNode>();
  left->Kind = Kind;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->All = All;
  left->Corresponding = Corresponding;
  left->CorrespondingColumns = std::move(CorrespondingColumns);
  // The move leaves this node's Select null, so walkers that test Select see only the leaves as
  // SELECTs.
  left->Select = std::move(Select);
  Left = std::move(left);
  Kind = kind;
  Right = std::move(right);
  All = all;
  Corresponding = corresponding;
  CorrespondingColumns = std::move(columns);
}

TQBXSQLUnion::TQBXSQLUnion(TQBXLexer& lexer, const TQBXSQLContext& query)
    : TQBXSQLCursorCommand(lexer, query) {}

TQBXSQLUnion::~TQBXSQLUnion() = default;

void TQBXSQLUnion::Parse() {
  Root = ParseExpression();
  // Parentheses add no node, so a single SELECT inside them also arrives here as kQuerySelect and
  // its INTO is taken over.
  if (Root->Kind == kQuerySelect) {
    IntoTableName = Root->Select->IntoTableName;
    IntoDatabaseName = Root->Select->IntoDatabaseName;
    MemoryTable = Root->Select->MemoryTable;
    return;
  }
  // A member's INTO would be dropped without a word: refuse it instead.
  RejectIntoInMembers(*Root);
}

void TQBXSQLUnion::RejectIntoInMembers(const TQBXQueryExprNode& node) {
  if (node.Select && !node.Select->IntoTableName.empty()) {
    throw EQBXException::Create(
        11336, "INTO clause is not allowed in a member of UNION, EXCEPT or INTERSECT");
  }
  if (node.Left) RejectIntoInMembers(*node.Left);
  if (node.Right) RejectIntoInMembers(*node.Right);
}

// Handles the loosest level. In a UNION b INTERSECT c, ParseTerm returns a, and the operand of
// UNION is again read as a term, which gives UNION(a, INTERSECT(b, c)).
std::unique_ptr<TQBXQueryExprNode> TQBXSQLUnion::ParseExpression() {
  std::unique_ptr<TQBXQueryExprNode> node = ParseTerm();
  for (;;) {
    if (IsTokenKeyword(Token, kw::kUnion)) {
      ParseOperation(*node, kQueryUnion, false);
    } else if (IsTokenKeyword(Token, kw::kExcept) || IsTokenKeyword(Token, kw::kMinus)) {
      ParseOperation(*node, kQueryExcept, false);
    } else {
      return node;
    }
  }
}

std::unique_ptr<TQBXQueryExprNode> TQBXSQLUnion::ParseTerm() {
  std::unique_ptr<TQBXQueryExprNode> node = ParsePrimary();
  while (IsTokenKeyword(Token, kw::kIntersect)) ParseOperation(*node, kQueryIntersect, true);
  return node;
}

// On entry Token is the operation word itself; on return it is the first token after the right
// operand, which the calling loop tests for a further operation.
void TQBXSQLUnion::ParseOperation(TQBXQueryExprNode& node, TQBXQueryExprKind kind,
                                  bool term_operand) {
  ReadNextToken();
  bool all = false;
  bool corresponding = false;
  std::unique_ptr<std::vector<std::string>> columns;
  if (IsTokenKeyword(Token, kw::kAll)) {
    all = true;
    ReadNextToken();
  }
  if (IsTokenKeyword(Token, kw::kCorresponding)) {
    corresponding = true;
    ReadNextToken();
    if (IsTokenKeyword(Token, kw::kBy)) {
      ReadNextToken();
      if (Token.type != tktLeftParenthesis) {
        throw EQBXException::CreateFmt(30193, kTokenExpected,
                                       {std::string("("), Token.text, Token.line, Token.column});
      }
      ReadNextToken();
      // Created only for a BY list: BuildNode tells CORRESPONDING with and without BY apart by
      // whether this pointer is null.
      columns = std::make_unique<std::vector<std::string>>();
      ParseNameList(*columns);
      if (Token.type == tktRightParenthesis) ReadNextToken();
    }
  }
  // The operand is read one level tighter than the operation. Were INTERSECT to read a whole term,
  // a INTERSECT b INTERSECT c would group to the right.
  std::unique_ptr<TQBXQueryExprNode> right = term_operand ? ParsePrimary() : ParseTerm();
  node.Combine(kind, std::move(right), all, corresponding, std::move(columns));
}

std::unique_ptr<TQBXQueryExprNode> TQBXSQLUnion::ParsePrimary() {
  if (Token.type == tktLeftParenthesis) {
    ReadNextToken();
    std::unique_ptr<TQBXQueryExprNode> inner = ParseExpression();
    if (Token.type == tktRightParenthesis) ReadNextToken();
    return inner;
  }
  if (!IsTokenKeyword(Token, kw::kSelect)) {
    throw EQBXException::CreateFmt(30194, kTokenExpected,
                                   {std::string("SELECT"), Token.text, Token.line, Token.column});
  }
  auto node = std::make_unique<TQBXQueryExprNode>();
  node->Select = std::make_unique<TQBXSQLSelect>(Lexer, Query);
  // The SELECT works on the same lexer, so this parser's own Token has to be refreshed before the
  // loops above look at it for an operation word.
  ReadCurrentToken();
  return node;
}

// Needs a parsed statement: Root is dereferenced without a test.
std::unique_ptr<TQBXAOBase> TQBXSQLUnion::BuildOperatorTree(const TQBXSQLContext& query) {
  BuildQuery = query;
  return BuildNode(*Root, query);
}

// Builds bottom-up: both operands become operator trees, left before right, and are then handed to
// the union operator that combines them.
std::unique_ptr<TQBXAOBase> TQBXSQLUnion::BuildNode(TQBXQueryExprNode& node,
                                                    const TQBXSQLContext& query) {
  if (node.Kind == kQuerySelect) {
    // The SELECT builds its tables live or not as this statement runs.
    node.Select->RequestLive = RequestLive;
    return node.Select->BuildOperatorTree(query);
  }
  std::unique_ptr<TQBXAOBase> left = BuildNode(*node.Left, query);
  std::unique_ptr<TQBXAOBase> right = BuildNode(*node.Right, query);
  TQBXFields columns;
  if (node.CorrespondingColumns) {
    for (const std::string& name : *node.CorrespondingColumns) {
      // BY names have no table qualifier, hence the empty first part.
      columns.Add(TQBXFieldRef{std::string(), name});
    }
  }
  // The flag is passed inverted: UNION ALL gives false, a plain UNION true.
  return std::make_unique<TQBXAOUnion>(std::move(left), std::move(right), SetKindOf(node.Kind),
                                       node.Corresponding, !node.All,
                                       node.CorrespondingColumns ? &columns : nullptr);
}

}  // namespace qbx
