// The recursive-descent parser behind TQBXExpression: one object per parse,
// walking the lexer's tokens with backtracking. Used only by expression.cpp
// and the rule files expr_parser*.cpp.
//
// Every rule returns a node and leaves the current token on the first token
// after what it consumed, or returns null having built nothing it keeps; a
// caller that tries alternatives returns to its saved position before each.
// Errors the grammar names are raised at once and end the parse.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/expressions/expr_node.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/sql_text/sql_lexer.h"
#include "engine/core/values/sql_keyword_ids.h"

namespace qbx {

class TQBXExpression;


class TQBXExpressionParser {
 public:
  // Starts on the lexer's current token.
  TQBXExpressionParser(TQBXExpression& expression, TQBXLexer& lexer);
  TQBXExpressionParser(const TQBXExpressionParser&) = delete;
  TQBXExpressionParser& operator=(const TQBXExpressionParser&) = delete;

  bool AtEnd() const { return token_->type == tktNone; }
  const TToken& Token() const { return *token_; }

  // search condition := term { OR term }; raises on a missing condition.
  TQBXExprNodePtr SearchCondition();
  // The value rule; null when no value starts here.
  TQBXExprNodePtr ValueExpression();

 private:
  // --- tokens ----------------------------------------------------------------
  std::int32_t Position() const;
  void Restore(std::int32_t position);
  void Next();
  // Points token_ at the lexer's current token, or at end_token_ past the end.
  void ShowCurrent();
  bool IsKeyword(std::uint16_t id) const { return IsTokenKeyword(*token_, id); }
  bool IsSymbol(std::string_view text) const;
  bool IsLeftParenthesis() const { return token_->type == tktLeftParenthesis; }
  bool IsRightParenthesis() const { return token_->type == tktRightParenthesis; }
  bool IsComma() const { return token_->type == tktComma; }
  // "Token '%s' expected, but '%s' found at line %d, column %d".
  [[noreturn]] void RaiseExpected(std::int32_t code, std::string_view expected) const;
  // "Argument expected for function '%s' at line %d, column %d".
  [[noreturn]] void RaiseArgumentExpected(std::int32_t code, std::string_view function) const;
  // A format with the current token's text, line and column.
  [[noreturn]] void RaiseFound(std::int32_t code, std::string_view format) const;

  using Rule = TQBXExprNodePtr (TQBXExpressionParser::*)();
  // Tries each rule from the current position, in order; the first that
  // yields a node wins. When none does, the position is back where it was.
  TQBXExprNodePtr FirstMatch(std::span<const Rule> rules);

  // --- Boolean rules -------------------------------------------------------
  TQBXExprNodePtr Term();
  TQBXExprNodePtr Factor();
  TQBXExprNodePtr Test();
  TQBXExprNodePtr BooleanPrimary();
  TQBXExprNodePtr Predicate();
  TQBXExprNodePtr TruthConstant();
  TQBXExprNodePtr ComparisonPredicate();
  TQBXExprNodePtr LikePredicate();
  TQBXExprNodePtr NullTestPredicate();
  TQBXExprNodePtr BetweenPredicate();
  TQBXExprNodePtr InPredicate();
  TQBXExprNodePtr ExistsPredicate();
  TQBXExprNodePtr ScalarSubQuery();
  // "(" SELECT ... ")": the tokens up to the balancing ")" joined back into
  // SQL text; false (nothing consumed that counts) when the form is absent.
  bool SubQueryForm(std::string& sql);
  TQBXSubQuerySetup SubQuerySetup(std::string sql) const;
  // Whether the current token is NOT; moves past it when it is.
  bool TakeNot();

  // --- value rules ---------------------------------------------------------
  TQBXExprNodePtr RowValue();
  TQBXExprNodePtr NumericExpression();
  TQBXExprNodePtr NumericTerm();
  TQBXExprNodePtr NumericFactor();
  TQBXExprNodePtr NumericPrimary();
  TQBXExprNodePtr ValuePrimary();
  TQBXExprNodePtr StringExpression();
  TQBXExprNodePtr StringPrimary();
  TQBXExprNodePtr Literal();
  TQBXExprNodePtr ColumnReference();
  TQBXExprNodePtr NullConstant();
  TQBXExprNodePtr Aggregate();

  // --- functions (expr_parser_functions.cpp) -------------------------------
  TQBXExprNodePtr NumericFunction();
  TQBXExprNodePtr StringFunction();
  TQBXExprNodePtr DateExpression();
  TQBXExprNodePtr ToBlobFunction();
  TQBXExprNodePtr CastFunction();
  TQBXExprNodePtr IsNullFunction();
  TQBXExprNodePtr CaseFunction(std::uint8_t op, std::string_view name);
  TQBXExprNodePtr SubstringFunction();
  TQBXExprNodePtr PositionFunction();
  TQBXExprNodePtr LengthFunction();
  TQBXExprNodePtr ToStringFunction();
  TQBXExprNodePtr ToDateFunction();
  TQBXExprNodePtr DatePartFunction();
  TQBXExprNodePtr LastAutoIncFunction();

  TQBXExpression& expression_;
  TQBXLexer& lexer_;
  // The current token, read in place in the lexer's list (the parse never
  // changes that list), or end_token_.
  const TToken* token_ = nullptr;
  // Past the end: no type, no text, and the line and column of the last
  // token seen, for messages.
  TToken end_token_;

  // A value primary the numeric rule parsed and turned down (a text
  // constant): the string rule, trying the same tokens next, takes it
  // instead of parsing them again, which keeps nested parentheses linear.
  struct RejectedPrimary {
    std::int32_t start = -1;  // token position the primary began at
    std::int32_t end = -1;    // token position after it
    TQBXExprNodePtr node;
  };
  RejectedPrimary rejected_;
};

}  // namespace qbx
