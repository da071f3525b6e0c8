// The Boolean and value rules of the expression grammar (see expression.h
// for the grammar); the function rules live in expr_parser_functions.cpp.
#include "engine/core/expressions/expr_parser.h"

#include <array>
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_aggregate.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expr_subquery.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/expressions/nesting_limits.h"

namespace qbx {
namespace {

// The lexer's operator words; they never name a column.
bool IsOperatorWord(const TToken& token) {
  static constexpr std::array<std::string_view, 12> kOperators = {
      "=", "<>", "<", ">", "<=", ">=", "+", "-", "*", "/", "||", "|"};
  // Column names and operators arrive with the same token type, so the text decides. A bracketed
  // token has another type and can still name a column, whatever its text.
  if (token.type != tktString) return false;
  for (std::string_view op : kOperators) {
    if (token.text == op) return true;
  }
  return false;
}

// Answers kOpNone for a token that is no relational operator, so callers use it both to read the
// operator and to test whether one stands there.
std::uint8_t ComparisonOperator(const TToken& token) {
  if (token.type != tktString) return kOpNone;
  if (token.text == "=") return kOpEqual;
  if (token.text == "<>") return kOpNotEqual;
  if (token.text == ">") return kOpGreater;
  if (token.text == "<") return kOpLess;
  if (token.text == ">=") return kOpGreaterOrEqual;
  if (token.text == "<=") return kOpLessOrEqual;
  return kOpNone;
}

std::unique_ptr<TQBXExprNodeConst> BooleanConstant(bool value) {
  auto node = std::make_unique<TQBXExprNodeConst>(kBaseLogical);
  node->Value().SetAsBoolean(value);
  return node;
}

std::unique_ptr<TQBXExprNodeConst> CopyConstant(const TQBXVariant& value) {
  auto node = std::make_unique<TQBXExprNodeConst>(value.DataType());
  node->Value().Assign(value, true);
  return node;
}

// With the partial flag a trailing "*" of a string constant marks a prefix:
// drops it and answers whether it was there.
bool StripPrefixMark(TQBXExprNode& node) {
  // Just one mark is dropped: 'Sm*' becomes 'Sm' and 'Sm**' becomes 'Sm*'. A column or a computed
  // value is left alone, since its text is not known while parsing.
  auto* constant = NodeAs<TQBXExprNodeConst>(&node);
  if (constant == nullptr) return false;
  TQBXVariant& value = constant->Value();
  if (value.IsNull() || !value.IsString()) return false;
  if (value.IsWide()) {
    std::u16string text = value.GetAsWideString();
    if (text.empty() || text.back() != u'*') return false;
    text.pop_back();
    value.SetAsWideString(text);
  } else {
    std::string text = value.GetAsString();
    if (text.empty() || text.back() != '*') return false;
    text.pop_back();
    value.SetAsString(text);
  }
  return true;
}

}  // namespace

TQBXExpressionParser::TQBXExpressionParser(TQBXExpression& expression, TQBXLexer& lexer)
    : expression_(expression), lexer_(lexer) {
  // ShowCurrent reads token_ when the lexer has no token, so it must point somewhere before the
  // first call. With empty text it simply stays on end_token_.
  token_ = &end_token_;
  ShowCurrent();
}

// --- tokens --------------------------------------------------------------------

std::int32_t TQBXExpressionParser::Position() const { return lexer_.GetTokenPosition(); }

// Moves the lexer back and refreshes token_. Nothing else is undone: rejected_ survives on
// purpose, because StringPrimary looks it up after such a step back.
void TQBXExpressionParser::Restore(std::int32_t position) {
  lexer_.MoveTo(position);
  ShowCurrent();
}

void TQBXExpressionParser::Next() {
  lexer_.MoveNext();
  ShowCurrent();
}

// Keeps token_ non-null, so the rules can test it without a check. Past the last token it points
// to end_token_, which takes over the line and column of the token before it, so that an error at
// the end of the text still reports a place.
void TQBXExpressionParser::ShowCurrent() {
  if (const TToken* current = lexer_.CurrentToken()) {
    token_ = current;
    return;
  }
  // Moving on again at the end must not overwrite the place already stored, hence the test for
  // end_token_.
  if (token_ != &end_token_) {
    end_token_.line = token_->line;
    end_token_.column = token_->column;
  }
  token_ = &end_token_;
}

bool TQBXExpressionParser::IsSymbol(std::string_view text) const {
  return token_->type == tktString && token_->text == text;
}

void TQBXExpressionParser::RaiseExpected(std::int32_t code, std::string_view expected) const {
  throw EQBXException::CreateFmt(code, "Token '%s' expected, but '%s' found at line %d, column %d",
                                 {expected, token_->text, token_->line, token_->column});
}

void TQBXExpressionParser::RaiseArgumentExpected(std::int32_t code,
                                                 std::string_view function) const {
  throw EQBXException::CreateFmt(code, "Argument expected for function '%s' at line %d, column %d",
                                 {function, token_->line, token_->column});
}

void TQBXExpressionParser::RaiseFound(std::int32_t code, std::string_view format) const {
  throw EQBXException::CreateFmt(code, format, {token_->text, token_->line, token_->column});
}

// --- nesting ---------------------------------------------------------------------

namespace {

// The levels of expression being parsed on this thread: a subquery's
// parser, started from inside its outer expression, counts on.
thread_local std::int32_t parse_nesting = 0;

// Where a condition was expected and none stands.
constexpr std::int32_t kBooleanExpected = 30066;

// A rule that can recurse holds the returned object in a local until it returns. A parenthesised
// value passes through ValueExpression, NumericPrimary and ValuePrimary, each asking for a level,
// so one pair of parentheses costs three levels of the limit and not one.
TQBXNestingLevel NestingLevel() {
  return TQBXNestingLevel(parse_nesting, kMaxExpressionNesting, 30400,
                          "Expression is nested too deeply: too many levels of parentheses, "
                          "function arguments or subqueries");
}

}  // namespace

// --- Boolean rules ---------------------------------------------------------------

TQBXExprNodePtr TQBXExpressionParser::SearchCondition() {
  // OR binds weakest: its operands are whole Terms, and a OR b OR c becomes (a OR b) OR c. Parsing
  // stops at the first token that is not OR; what follows is left to the caller.
  const TQBXNestingLevel level = NestingLevel();
  TQBXExprNodePtr left = Term();
  while (IsKeyword(kw::kOr)) {
    Next();
    TQBXExprNodePtr right = Term();
    left = std::make_unique<TQBXExprNodeBoolean>(kOpOr, std::move(left), std::move(right));
  }
  return left;
}

TQBXExprNodePtr TQBXExpressionParser::Term() {
  TQBXExprNodePtr first = Factor();
  // A lone factor is returned as it is, without an AND node around it.
  if (!IsKeyword(kw::kAnd)) return first;
  // A chain of ANDs makes one flat node, so a AND b AND c gives three operands and no nesting.
  auto node = std::make_unique<TQBXExprNodeBoolean>(kOpAnd);
  node->AddOperand(std::move(first));
  while (IsKeyword(kw::kAnd)) {
    Next();
    node->AddOperand(Factor());
  }
  return node;
}

TQBXExprNodePtr TQBXExpressionParser::Factor() {
  // EXISTS is tried first because its rule takes a leading NOT itself and builds one negated node
  // for NOT EXISTS. If no EXISTS follows, stepping back returns that NOT to the stream for the
  // test below.
  const std::int32_t start = Position();
  if (TQBXExprNodePtr exists = ExistsPredicate()) return exists;
  Restore(start);
  // NOT covers a single Test, so NOT a = 1 AND b = 2 means (NOT a = 1) AND b = 2.
  if (TakeNot()) return std::make_unique<TQBXExprNodeBoolean>(kOpNot, Test());
  return Test();
}

TQBXExprNodePtr TQBXExpressionParser::ExistsPredicate() {
  const bool negated = TakeNot();
  if (!IsKeyword(kw::kExists)) return nullptr;
  Next();
  std::string sql;
  if (!SubQueryForm(sql)) return nullptr;
  return std::make_unique<TQBXExprNodeSubQueryExists>(expression_.SubQueryFactory,
                                                      SubQuerySetup(std::move(sql)), nullptr,
                                                      negated);
}

TQBXExprNodePtr TQBXExpressionParser::ScalarSubQuery() {
  std::string sql;
  if (!SubQueryForm(sql)) return nullptr;
  return std::make_unique<TQBXExprNodeSubQuery>(expression_.SubQueryFactory,
                                                SubQuerySetup(std::move(sql)), nullptr, false);
}

// SubQueryForm writes parameters back by name, so the Params of the outer expression have to
// travel with the text.
TQBXSubQuerySetup TQBXExpressionParser::SubQuerySetup(std::string sql) const {
  TQBXSubQuerySetup setup;
  setup.SQLText = std::move(sql);
  setup.SessionName = expression_.SessionName;
  setup.DatabaseName = expression_.DatabaseName;
  setup.InMemory = expression_.InMemory;
  setup.Params = expression_.Params;
  return setup;
}

// Rebuilds the text of a parenthesised SELECT from its tokens. On success the lexer stands behind
// the closing parenthesis. On failure it stands wherever the scan stopped and sql may hold a
// partial text, so callers step back and ignore it. Without a SubQueryFactory the form is not
// recognised, and the parenthesis is left to the other rules.
bool TQBXExpressionParser::SubQueryForm(std::string& sql) {
  if (!expression_.SubQueryFactory || !IsLeftParenthesis()) return false;
  Next();
  if (!IsKeyword(kw::kSelect)) return false;
  sql = token_->text;
  bool after_dot = false;
  // Starts at 1 for the parenthesis already taken. In (SELECT a FROM t WHERE b IN (1, 2)) the list
  // raises it to 2, its end lowers it to 1, and the last parenthesis brings it to 0.
  std::int32_t depth = 1;
  Next();
  while (!AtEnd()) {
    if (IsLeftParenthesis()) ++depth;
    // The decrement runs only for a right parenthesis, thanks to the order of the two tests. An
    // inner one leaves depth above 0 and is written out below like other tokens.
    if (IsRightParenthesis() && --depth == 0) {
      Next();
      return true;
    }
    std::string text;
    bool delimited = true;
    switch (token_->type) {
      // The token's text comes without its delimiters, so they are put back and a closing bracket
      // inside is doubled: the name a]b is written [a]]b].
      case tktBracketedString: {
        text = "[";
        for (char c : token_->text) text += c == ']' ? "]]" : std::string(1, c);
        text += "]";
        break;
      }
      // Quotes are restored the same way, so the text it's is written 'it''s' and reads back as
      // one literal.
      case tktQuotedString: {
        text = "'";
        for (char c : token_->text) text += c == '\'' ? "''" : std::string(1, c);
        text += "'";
        break;
      }
      case tktParameter:
        text = ":" + token_->text;
        break;
      default:
        text = token_->text;
        delimited = false;
        break;
    }
    // Tokens are joined by one space. The tokens t, dot, a give " t.a", while t, dot and the
    // bracketed name a b give " t. [a b]".
    const bool is_dot = token_->type == tktDot;
    // A dot sticks to both neighbours, except a delimited name after it.
    if (!is_dot && !(after_dot && !delimited)) sql += ' ';
    sql += text;
    after_dot = is_dot;
    Next();
  }
  // The text ended before the parenthesis closed, so this is no subquery.
  return false;
}

bool TQBXExpressionParser::TakeNot() {
  if (!IsKeyword(kw::kNot)) return false;
  Next();
  return true;
}

TQBXExprNodePtr TQBXExpressionParser::Test() {
  if (IsKeyword(kw::kIsNull)) {
    // The position is kept because the function is parsed on trial: ISNULL(x) can be the whole
    // condition, or the first value of a longer predicate that has to be parsed from its start.
    const std::int32_t start = Position();
    TQBXExprNodePtr function = IsNullFunction();
    // ISNULL(x, y) > 5 is a comparison of the function's value: the rest of
    // the predicate must not be dropped as text after the condition.
    const bool starts_predicate = ComparisonOperator(*token_) != kOpNone ||
                                  IsKeyword(kw::kLike) || IsKeyword(kw::kBetween) ||
                                  IsKeyword(kw::kIn) || IsKeyword(kw::kNot);
    if (!starts_predicate) return function;
    Restore(start);
  }
  TQBXExprNodePtr primary = BooleanPrimary();
  // IS NULL after a value was already taken by NullTestPredicate, so an IS found here follows a
  // complete condition, as in (a = 1) IS UNKNOWN.
  if (!IsKeyword(kw::kIs)) return primary;
  Next();
  const bool negated = TakeNot();
  if (IsKeyword(kw::kTrue) || IsKeyword(kw::kFalse)) {
    // IS TRUE and IS NOT FALSE keep the primary; the other two negate it.
    const bool keep = IsKeyword(kw::kTrue) != negated;
    Next();
    if (keep) return primary;
    return std::make_unique<TQBXExprNodeBoolean>(kOpNot, std::move(primary));
  }
  // An unknown truth value is a NULL result, so the NULL test serves for UNKNOWN too.
  if (IsKeyword(kw::kUnknown)) {
    Next();
    return std::make_unique<TQBXExprNodeBoolean>(negated ? kOpIsNotNull : kOpIsNull,
                                                 std::move(primary));
  }
  // This call throws, which is why no return follows.
  RaiseExpected(30067, "TRUE, FALSE or UNKNOWN");
}

// Tries the rules in order and takes the first that yields a node, so the order of a rule table
// decides what an ambiguous text means. A rule signals "not mine" with null and may leave the
// lexer anywhere; the position is therefore reset before each attempt and once more after the
// last, so the caller can look at the same token again.
TQBXExprNodePtr TQBXExpressionParser::FirstMatch(std::span<const Rule> rules) {
  const std::int32_t start = Position();
  for (Rule rule : rules) {
    Restore(start);
    TQBXExprNodePtr node = (this->*rule)();
    if (node) return node;
  }
  Restore(start);
  return nullptr;
}

TQBXExprNodePtr TQBXExpressionParser::BooleanPrimary() {
  if (IsLeftParenthesis()) {
    const std::int32_t start = Position();
    // A parenthesis may open a condition or a value, and the condition is tried first. For (a + b)
    // = 3 the inner parse finds no relational operator before the closing parenthesis and raises
    // kBooleanExpected, which is the signal to start over with the whole text as a predicate.
    try {
      Next();
      TQBXExprNodePtr inner = SearchCondition();
      Next();  // the closing parenthesis, whatever stands there
      return inner;
    } catch (const EQBXException& error) {
      // Other errors, such as too deep nesting or a missing parenthesis in a value, are final and
      // must not be hidden by a second attempt.
      if (error.NativeError() != kBooleanExpected) throw;
      // Not a condition in parentheses: a predicate whose first value is
      // one, as (a + b) = 3; when it is not that either, the condition's
      // error is the one to report.
      Restore(start);
      if (TQBXExprNodePtr predicate = Predicate()) return predicate;
      throw;
    }
  }
  TQBXExprNodePtr predicate = Predicate();
  // The failed rules have been stepped back, so the message names the first token of the
  // predicate, even when the part that did not fit stands further on.
  if (!predicate) {
    RaiseFound(kBooleanExpected, "Boolean expression expected, but '%s' found at line %d, column %d");
  }
  return predicate;
}

TQBXExprNodePtr TQBXExpressionParser::Predicate() {
  // The predicates that begin with a value parse that value anew. For a BETWEEN 1 AND 2 the column
  // is read by the comparison, LIKE and NULL-test rules, which give up at the next word, before
  // BetweenPredicate matches.
  static constexpr std::array<Rule, 7> kRules = {
      &TQBXExpressionParser::TruthConstant,    &TQBXExpressionParser::ComparisonPredicate,
      &TQBXExpressionParser::LikePredicate,    &TQBXExpressionParser::NullTestPredicate,
      &TQBXExpressionParser::BetweenPredicate, &TQBXExpressionParser::InPredicate,
      &TQBXExpressionParser::ExistsPredicate};
  return FirstMatch(kRules);
}

TQBXExprNodePtr TQBXExpressionParser::TruthConstant() {
  if (IsKeyword(kw::kTrue) || IsKeyword(kw::kFalse)) {
    const bool value = IsKeyword(kw::kTrue);
    Next();
    return BooleanConstant(value);
  }
  // A parameter of logical type can be a whole condition by itself. The test looks at the type
  // alone, so a NULL of that type becomes a NULL constant.
  if (token_->type == tktParameter && token_->value && token_->value->DataType() == kBaseLogical) {
    TQBXExprNodePtr node = CopyConstant(*token_->value);
    Next();
    return node;
  }
  return nullptr;
}

TQBXExprNodePtr TQBXExpressionParser::ComparisonPredicate() {
  TQBXExprNodePtr left = RowValue();
  if (!left) return nullptr;
  const std::uint8_t op = ComparisonOperator(*token_);
  // No operator after the value means another kind of predicate, so null sends FirstMatch on to
  // the next rule.
  if (op == kOpNone) return nullptr;
  Next();
  TQBXExprNodePtr right = RowValue();
  if (!right) return nullptr;
  bool partial = false;
  // Without the Partial flag the star stays an ordinary character. With it, name = 'Sm*' compares
  // with 'Sm' as a prefix, so 'Smith' matches on its first two characters. The result is set per
  // comparison, so unmarked ones in the same expression stay exact.
  if (expression_.Partial) {
    // Both sides lose their mark; either one makes the compare a prefix one.
    const bool left_marked = StripPrefixMark(*left);
    // This call needs its own statement: written inside the || it would be skipped after a marked
    // left side, and the right text would keep its star.
    const bool right_marked = StripPrefixMark(*right);
    partial = left_marked || right_marked;
  }
  return std::make_unique<TQBXExprNodeComparison>(
      op, std::move(left), std::move(right),
      TQBXComparisonOptions{.null_compare = expression_.NullCompare,
                            .case_insensitive = expression_.CaseInsensitive,
                            .partial = partial});
}

TQBXExprNodePtr TQBXExpressionParser::LikePredicate() {
  TQBXExprNodePtr value = RowValue();
  if (!value) return nullptr;
  const bool negated = TakeNot();
  if (!IsKeyword(kw::kLike)) return nullptr;
  Next();
  TQBXExprNodePtr pattern = RowValue();
  if (!pattern) return nullptr;
  return std::make_unique<TQBXExprNodeBoolean>(negated ? kOpNotLike : kOpLike, std::move(value),
                                               std::move(pattern), expression_.CaseInsensitive,
                                               expression_.Partial);
}

TQBXExprNodePtr TQBXExpressionParser::NullTestPredicate() {
  TQBXExprNodePtr value = RowValue();
  if (!value || !IsKeyword(kw::kIs)) return nullptr;
  Next();
  const bool negated = TakeNot();
  // IS followed by TRUE, FALSE or UNKNOWN is not a NULL test; Test handles those words after a
  // complete condition.
  if (!IsKeyword(kw::kNull)) return nullptr;
  Next();
  return std::make_unique<TQBXExprNodeBoolean>(negated ? kOpIsNotNull : kOpIsNull,
                                               std::move(value));
}

TQBXExprNodePtr TQBXExpressionParser::BetweenPredicate() {
  TQBXExprNodePtr value = RowValue();
  if (!value) return nullptr;
  const bool negated = TakeNot();
  if (!IsKeyword(kw::kBetween)) return nullptr;
  Next();
  TQBXExprNodePtr low = RowValue();
  // This AND belongs to BETWEEN. The value rules stop in front of it, and in a BETWEEN 1 AND 2 AND
  // b = 3 the second AND is left for Term.
  if (!low || !IsKeyword(kw::kAnd)) return nullptr;
  Next();
  TQBXExprNodePtr high = RowValue();
  if (!high) return nullptr;
  return std::make_unique<TQBXExprNodeBoolean>(negated ? kOpNotBetween : kOpBetween,
                                               std::move(value), std::move(low), std::move(high));
}

TQBXExprNodePtr TQBXExpressionParser::InPredicate() {
  TQBXExprNodePtr value = RowValue();
  if (!value) return nullptr;
  const bool negated = TakeNot();
  if (!IsKeyword(kw::kIn)) return nullptr;
  Next();
  // SubQueryForm moves past the parenthesis before it can see that no SELECT follows, so the start
  // of the list is kept for the plain form.
  const std::int32_t list_start = Position();
  std::string sql;
  if (SubQueryForm(sql)) {
    return std::make_unique<TQBXExprNodeSubQueryIN>(
        expression_.SubQueryFactory, SubQuerySetup(std::move(sql)), std::move(value), negated);
  }
  Restore(list_start);
  if (!IsLeftParenthesis()) return nullptr;
  Next();
  // The first operand is the tested value and the rest are the list, so a IN (1, 2) gives the
  // operands a, 1, 2.
  auto node = std::make_unique<TQBXExprNodeBoolean>(negated ? kOpNotIn : kOpIn, std::move(value));
  while (true) {
    TQBXExprNodePtr item = ValueExpression();
    // An empty list, a comma before the closing parenthesis or the end of the text gives no item
    // and fails the rule, which also ends the loop.
    if (!item) return nullptr;
    node->AddOperand(std::move(item));
    if (IsRightParenthesis()) {
      Next();
      return node;
    }
    // A missing comma between two items is accepted.
    if (IsComma()) Next();
  }
}

// --- value rules -----------------------------------------------------------------

TQBXExprNodePtr TQBXExpressionParser::NullConstant() {
  // Expects to stand on NULL; the callers have checked that. The node is never given a value, so
  // kBaseInt32 merely lends the NULL a storage type.
  Next();
  return std::make_unique<TQBXExprNodeConst>(kBaseInt32);
}

TQBXExprNodePtr TQBXExpressionParser::RowValue() {
  // ValueExpression accepts NULL as well, but not before it has run through its rules; this
  // answers at once.
  if (IsKeyword(kw::kNull)) return NullConstant();
  return ValueExpression();
}

TQBXExprNodePtr TQBXExpressionParser::ValueExpression() {
  const TQBXNestingLevel level = NestingLevel();
  // Numbers come first and give way when a text turns up. 1 + 2 is a sum; for a + 'x' the numeric
  // rule fails at the constant, and StringExpression reads the same tokens from the start as a
  // concatenation. For two columns a + b, whose types are not looked at here, the sum wins.
  static constexpr std::array<Rule, 5> kRules = {
      &TQBXExpressionParser::NumericExpression, &TQBXExpressionParser::StringExpression,
      &TQBXExpressionParser::ToBlobFunction, &TQBXExpressionParser::DateExpression,
      &TQBXExpressionParser::TruthConstant};
  if (TQBXExprNodePtr node = FirstMatch(kRules)) return node;
  if (IsKeyword(kw::kNull)) return NullConstant();
  return nullptr;
}

TQBXExprNodePtr TQBXExpressionParser::NumericExpression() {
  TQBXExprNodePtr first = NumericTerm();
  if (!first) return nullptr;
  std::unique_ptr<TQBXExprNodeArithmetic> sum;
  while (IsSymbol("+") || IsSymbol("-")) {
    const bool minus = IsSymbol("-");
    Next();
    TQBXExprNodePtr term = NumericTerm();
    // Null gives up the whole numeric reading, including the terms already built, so that
    // StringExpression can try the text from its beginning.
    if (!term) return nullptr;
    // The sum node is made at the first operator and then collects further terms, so a long chain
    // stays one flat node.
    if (!sum) {
      sum = std::make_unique<TQBXExprNodeArithmetic>(kOpSum);
      sum->AddOperand(std::move(first));
    }
    // Subtraction is stored as adding a negated term: 10 - 3 + 2 becomes the sum of 10, -3 and 2,
    // which is 9. Since just this term is negated, the left-to-right meaning is kept.
    if (minus) term = std::make_unique<TQBXExprNodeArithmetic>(kOpNegate, std::move(term));
    sum->AddOperand(std::move(term));
  }
  // A following "||" makes the whole value a string expression.
  if (IsSymbol("||")) return nullptr;
  if (sum) return sum;
  return first;
}

TQBXExprNodePtr TQBXExpressionParser::NumericTerm() {
  TQBXExprNodePtr left = NumericFactor();
  if (!left) return nullptr;
  while (IsSymbol("*") || IsSymbol("/")) {
    const std::uint8_t op = IsSymbol("*") ? kOpMultiply : kOpDivide;
    Next();
    TQBXExprNodePtr right = NumericFactor();
    if (!right) return nullptr;
    // Nesting to the left keeps the order of evaluation: 12 / 3 * 2 is (12 / 3) * 2 = 8, where
    // nesting to the right would give 2.
    left = std::make_unique<TQBXExprNodeArithmetic>(op, std::move(left), std::move(right));
  }
  return left;
}

TQBXExprNodePtr TQBXExpressionParser::NumericFactor() {
  bool minus = false;
  if (IsSymbol("+") || IsSymbol("-")) {
    minus = IsSymbol("-");
    Next();
  }
  TQBXExprNodePtr primary = NumericPrimary();
  if (!primary) return nullptr;
  // The sign becomes a node around the value, so -5 is a negation of the constant 5 and not a
  // constant itself. It binds tighter than * and /, as in (-a) * b.
  if (minus) return std::make_unique<TQBXExprNodeArithmetic>(kOpNegate, std::move(primary));
  return primary;
}

TQBXExprNodePtr TQBXExpressionParser::NumericPrimary() {
  const TQBXNestingLevel level = NestingLevel();
  const std::int32_t start = Position();
  TQBXExprNodePtr primary = ValuePrimary();
  if (primary) {
    auto* constant = NodeAs<TQBXExprNodeConst>(primary.get());
    // A present constant that is not a number belongs to the string rules. NULL passes, and so do
    // columns and other computed values, whose type is not checked here.
    if (constant != nullptr && !constant->Value().IsNull() && !constant->Value().IsNumeric()) {
      // The finished node is kept with its start and end for StringPrimary, which is tried next on
      // the same tokens. Without this, a text in parentheses would be parsed twice at each level,
      // and the work would double with every further pair.
      rejected_ = {start, Position(), std::move(primary)};
      return nullptr;
    }
    return primary;
  }
  Restore(start);
  return NumericFunction();
}

TQBXExprNodePtr TQBXExpressionParser::ValuePrimary() {
  // Every nested value (a parenthesis, a function's argument) comes here.
  const TQBXNestingLevel level = NestingLevel();
  const std::int32_t start = Position();
  if (TQBXExprNodePtr literal = Literal()) return literal;
  Restore(start);
  // A column is tried before the aggregates and functions; ColumnReference itself declines a name
  // followed by a parenthesis.
  if (TQBXExprNodePtr column = ColumnReference()) return column;
  Restore(start);
  // This has to come before the plain parenthesis below, as both forms start with the same token.
  if (TQBXExprNodePtr subquery = ScalarSubQuery()) return subquery;
  Restore(start);
  if (TQBXExprNodePtr aggregate = Aggregate()) return aggregate;
  Restore(start);
  if (IsLeftParenthesis()) {
    Next();
    TQBXExprNodePtr inner = ValueExpression();
    if (inner) {
      // Once a value stands inside, a missing parenthesis is an error and no longer a reason to
      // try another rule. Its code differs from kBooleanExpected, so BooleanPrimary passes it on.
      if (!IsRightParenthesis()) RaiseExpected(30071, ")");
      Next();
      // The inner node is returned without a wrapper, so ('abc') is still a constant to the
      // callers that look for one.
      return inner;
    }
  }
  Restore(start);
  return CastFunction();
}

TQBXExprNodePtr TQBXExpressionParser::Aggregate() {
  // COUNT(*) has no argument and is looked for ahead of the general form. With anything but a star
  // the lexer returns to COUNT, and the table below handles it.
  if (IsKeyword(kw::kCount)) {
    const std::int32_t start = Position();
    Next();
    if (IsLeftParenthesis()) {
      Next();
      if (IsSymbol("*")) {
        Next();
        if (!IsRightParenthesis()) RaiseExpected(30073, ")");
        Next();
        return std::make_unique<TQBXExprNodeAggregated>();
      }
    }
    Restore(start);
  }
  struct Function {
    std::uint16_t keyword;
    std::uint8_t op;
    std::string_view name;
  };
  static constexpr Function kFunctions[] = {{kw::kCount, kOpAggCount, "COUNT"},
                                            {kw::kAvg, kOpAggAvg, "AVG"},
                                            {kw::kMax, kOpAggMax, "MAX"},
                                            {kw::kMin, kOpAggMin, "MIN"},
                                            {kw::kSum, kOpAggSum, "SUM"}};
  const Function* function = nullptr;
  for (const Function& f : kFunctions) {
    if (IsKeyword(f.keyword)) function = &f;
  }
  if (function == nullptr) return nullptr;
  // From here on the text is known to be an aggregate, so what does not fit raises an error
  // instead of returning null.
  Next();
  bool distinct = false;
  if (IsKeyword(kw::kDistinct)) {
    distinct = true;
    Next();
  }
  if (!IsLeftParenthesis()) RaiseExpected(30074, "(");
  Next();
  // DISTINCT may stand before or after the parenthesis, as in COUNT DISTINCT (a) or COUNT(DISTINCT
  // a), but once: a second one is read as the argument.
  if (!distinct && IsKeyword(kw::kDistinct)) {
    distinct = true;
    Next();
  }
  TQBXExprNodePtr argument = ValueExpression();
  if (!argument) RaiseArgumentExpected(30102, function->name);
  if (!IsRightParenthesis()) RaiseExpected(30075, ")");
  Next();
  return std::make_unique<TQBXExprNodeAggregated>(function->op, std::move(argument), distinct,
                                                  expression_.DistinctSpillFactory);
}

TQBXExprNodePtr TQBXExpressionParser::StringExpression() {
  TQBXExprNodePtr first = StringPrimary();
  if (!first) return nullptr;
  // A single value is returned without a concatenation node around it.
  if (!IsSymbol("||") && !IsSymbol("+")) return first;
  auto concat = std::make_unique<TQBXExprNodeStringFunction>(kOpConcat);
  concat->AddOperand(std::move(first));
  while (IsSymbol("||") || IsSymbol("+")) {
    Next();
    const std::int32_t after_operator = Position();
    TQBXExprNodePtr next = StringPrimary();
    if (!next) {
      Restore(after_operator);
      break;
    }
    concat->AddOperand(std::move(next));
  }
  return concat;
}

TQBXExprNodePtr TQBXExpressionParser::StringPrimary() {
  const TQBXNestingLevel level = NestingLevel();
  const std::int32_t start = Position();
  // The stored node is valid for its own start position alone; elsewhere the value is parsed
  // normally.
  if (rejected_.node && rejected_.start == start) {
    // The same tokens parse to the same primary: take the one already built.
    Restore(rejected_.end);
    // Moving the node out empties rejected_, so it has one owner and a later attempt at this
    // position parses afresh.
    return std::move(rejected_.node);
  }
  if (TQBXExprNodePtr primary = ValuePrimary()) return primary;
  Restore(start);
  return StringFunction();
}

TQBXExprNodePtr TQBXExpressionParser::Literal() {
  switch (token_->type) {
    case tktInt:
    case tktFloat: {
      auto node = std::make_unique<TQBXExprNodeConst>(token_->type == tktInt ? kBaseInt64
                                                                            : kBaseFloat);
      node->Value().SetAsString(token_->text);
      Next();
      return node;
    }
    case tktQuotedString: {
      auto node = std::make_unique<TQBXExprNodeConst>(kBaseString);
      node->Value().SetAsString(token_->text);
      Next();
      return node;
    }
    case tktParameter: {
      // A parameter without a value is no literal; null lets the remaining rules decide.
      if (!token_->value) return nullptr;
      const TQBXVariant& value = *token_->value;
      const BaseFieldType type = value.DataType();
      // A NULL is taken whatever its type. Types outside this list are left to later value rules;
      // TruthConstant, the last of them, takes a parameter by its logical type.
      if (value.IsNull() || value.IsNumeric() || type == kBaseBytes || value.IsString() ||
          value.IsBlob()) {
        TQBXExprNodePtr node = CopyConstant(value);
        Next();
        return node;
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

TQBXExprNodePtr TQBXExpressionParser::ColumnReference() {
  auto is_name_token = [](const TToken& token) {
    return (token.type == tktString && !IsOperatorWord(token)) ||
           token.type == tktBracketedString || token.type == tktReservedWord;
  };
  if (!is_name_token(*token_)) return nullptr;
  std::string table_name;
  // The text is copied before moving on, because token_ then shows the next token.
  std::string field_name = token_->text;
  // A reserved word is let through for now because a dot may follow and make it a table name. The
  // flag describes the last name read, so it is set again after the dot.
  bool field_is_keyword = token_->type == tktReservedWord;
  Next();
  if (token_->type == tktDot) {
    Next();
    if (!is_name_token(*token_)) return nullptr;
    // The first name turns out to be the table, and must be moved over before field_name is
    // overwritten: t.a gives table t and field a.
    table_name = std::move(field_name);
    field_name = token_->text;
    field_is_keyword = token_->type == tktReservedWord;
    Next();
  }
  // A reserved word names a table only; a name before "(" is a function.
  if (field_is_keyword || IsLeftParenthesis()) return nullptr;
  // With a cursor the node binds at once, so a name the cursor lacks raises 30115 here and ends
  // the parse instead of trying another rule. Without one it stays unbound until BindToCursor or
  // BindToOperator is called.
  return std::make_unique<TQBXExprNodeField>(expression_.Cursor(), std::move(table_name),
                                             std::move(field_name));
}

}  // namespace qbx
