// The function rules of the expression grammar: string, date, BLOB, CAST and
// ISNULL calls, each with its own parse errors.
#include <string>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expr_nodes.h"
#include "engine/core/expressions/expr_parser.h"
#include "engine/core/expressions/expression.h"

namespace qbx {
namespace {

// Parses function calls by recursive descent, one rule to a call form, and builds the node that
// stands for the call. NumericFunction, StringFunction and DateExpression look at the current
// keyword without moving and hand over to a rule that skips it, checks the parentheses and
// separators and leaves the current token after the closing one. The rules share that token, so a
// text or operation taken from it must be read before Next. Past the keyword a mismatch usually
// raises; EXTRACT with an unknown part and the early steps of CAST return null instead, and the
// caller has to restore the position.
struct DatePart {
  std::uint16_t keyword;
  std::uint8_t op;
  // Reported as the function name in error 11604, for the EXTRACT form as well: EXTRACT(YEAR FROM)
  // names YEAR.
  std::string_view name;
};

// One row serves both spellings, YEAR(d) and EXTRACT(YEAR FROM d), because DateExpression and
// DatePartFunction search the same table.
constexpr DatePart kDateParts[] = {
    {kw::kYear, kOpYear, "YEAR"},         {kw::kQuarter, kOpQuarter, "QUARTER"},
    {kw::kMonth, kOpMonth, "MONTH"},      {kw::kDay, kOpDay, "DAY"},
    {kw::kWeekDay, kOpWeekDay, "WEEKDAY"}, {kw::kDayOfWeek, kOpDayOfWeek, "DAYOFWEEK"},
    {kw::kDayName, kOpDayName, "DAYNAME"}, {kw::kMonthName, kOpMonthName, "MONTHNAME"},
    {kw::kHour, kOpHour, "HOUR"},         {kw::kMinute, kOpMinute, "MINUTE"},
    {kw::kSecond, kOpSecond, "SECOND"},   {kw::kMSecond, kOpMSecond, "MSECOND"},
};

// The result points into the static table, so it stays valid after the token moves on; null means
// that the token names no date part.
const DatePart* FindDatePart(const TToken& token) {
  for (const DatePart& part : kDateParts) {
    if (IsTokenKeyword(token, part.keyword)) return &part;
  }
  return nullptr;
}

}  // namespace

TQBXExprNodePtr TQBXExpressionParser::NumericFunction() {
  if (IsKeyword(kw::kPosition) || IsKeyword(kw::kPos)) return PositionFunction();
  if (IsKeyword(kw::kLength)) return LengthFunction();
  if (IsKeyword(kw::kIsNull)) return IsNullFunction();
  if (IsKeyword(kw::kLastAutoInc)) return LastAutoIncFunction();
  return nullptr;
}

TQBXExprNodePtr TQBXExpressionParser::LastAutoIncFunction() {
  // Without a factory the table could not be opened, so the rule declines before it moves and the
  // keyword stays the current token.
  if (!expression_.AutoIncTableFactory) return nullptr;
  Next();
  if (!IsLeftParenthesis()) RaiseExpected(30086, "(");
  Next();
  TQBXAutoIncSetup setup;
  // The table is looked for where the expression itself works. MEMORY in front of the table name
  // overrides the flag: LASTAUTOINC(MEMORY t, id) sets InMemory to true whatever the expression
  // has.
  setup.DatabaseName = expression_.DatabaseName;
  setup.SessionName = expression_.SessionName;
  setup.InMemory = expression_.InMemory;
  if (IsKeyword(kw::kMemory)) {
    setup.InMemory = true;
    Next();
  }
  // The table and the field are the texts of two tokens, whatever their kind.
  setup.TableName = token_->text;
  Next();
  if (!IsComma()) RaiseExpected(30334, ",");
  Next();
  std::string field_name = token_->text;
  Next();
  if (!IsRightParenthesis()) RaiseExpected(30089, ")");
  Next();
  return std::make_unique<TQBXExprNodeSystem>(expression_.AutoIncTableFactory, setup,
                                              std::move(field_name));
}

TQBXExprNodePtr TQBXExpressionParser::StringFunction() {
  if (IsKeyword(kw::kUpper)) return CaseFunction(kOpUpper, "UPPER");
  if (IsKeyword(kw::kLower)) return CaseFunction(kOpLower, "LOWER");
  if (IsKeyword(kw::kTrim)) return CaseFunction(kOpTrim, "TRIM");
  if (IsKeyword(kw::kLTrim)) return CaseFunction(kOpLTrim, "LTRIM");
  if (IsKeyword(kw::kRTrim)) return CaseFunction(kOpRTrim, "RTRIM");
  if (IsKeyword(kw::kSubstring)) return SubstringFunction();
  if (IsKeyword(kw::kToString)) return ToStringFunction();
  return nullptr;
}

// Shared by UPPER, LOWER and the three trims: op selects the operation of the node, while name
// serves only the error message. The caller has matched the keyword, so the first Next skips it
// unchecked.
TQBXExprNodePtr TQBXExpressionParser::CaseFunction(std::uint8_t op, std::string_view name) {
  Next();
  if (!IsLeftParenthesis()) RaiseExpected(30090, "(");
  Next();
  TQBXExprNodePtr argument = StringExpression();
  // UPPER() ends here with ")" reported as the token found. The error is built by hand because
  // RaiseArgumentExpected has no place for that token.
  if (!argument) {
    throw EQBXException::CreateFmt(
        30092, "String argument expected for function '%s', but '%s' found at line %d, column %d",
        {name, token_->text, token_->line, token_->column});
  }
  if (!IsRightParenthesis()) RaiseExpected(30091, ")");
  Next();
  auto node = std::make_unique<TQBXExprNodeStringFunction>(op);
  node->AddOperand(std::move(argument));
  return node;
}

// The operands go in as text, start and, when given, length, so their number tells the node which
// form was written: SUBSTRING(Name FROM 2 FOR 3) has three, SUBSTRING(Name, 2) has two. Comma and
// keyword separators can be mixed.
TQBXExprNodePtr TQBXExpressionParser::SubstringFunction() {
  Next();
  if (!IsLeftParenthesis()) RaiseExpected(30098, "(");
  Next();
  auto node = std::make_unique<TQBXExprNodeStringFunction>(kOpSubstring);
  TQBXExprNodePtr text = StringExpression();
  if (!text) RaiseArgumentExpected(30099, "SUBSTRING");
  node->AddOperand(std::move(text));
  // The message format puts quotes around the expected text, so the inner quotes here close and
  // reopen them: the result reads Token ',' or 'from' expected.
  if (!IsComma() && !IsKeyword(kw::kFrom)) RaiseExpected(30100, ",' or 'from");
  Next();
  TQBXExprNodePtr start = NumericExpression();
  if (!start) RaiseArgumentExpected(30101, "SUBSTRING");
  node->AddOperand(std::move(start));
  // Only the two-argument form can still go on to a length, so its error names ")", "," and FOR,
  // while after a length just ")" is accepted.
  if (IsComma() || IsKeyword(kw::kFor)) {
    Next();
    TQBXExprNodePtr length = NumericExpression();
    if (!length) RaiseArgumentExpected(30101, "SUBSTRING");
    node->AddOperand(std::move(length));
    if (!IsRightParenthesis()) RaiseExpected(30104, ")");
  } else if (!IsRightParenthesis()) {
    RaiseExpected(30103, ")' or ',' or 'FOR");
  }
  Next();
  return node;
}

// The text searched for comes first and the text searched in second, in both POS('b', 'abc') and
// POS('b' IN 'abc'), and the operands keep that order. The errors say POS for either keyword.
TQBXExprNodePtr TQBXExpressionParser::PositionFunction() {
  Next();
  if (!IsLeftParenthesis()) RaiseExpected(30078, "(");
  Next();
  TQBXExprNodePtr needle = StringExpression();
  if (!needle) RaiseArgumentExpected(30079, "POS");
  if (!IsComma() && !IsKeyword(kw::kIn)) RaiseExpected(30080, ",' or 'IN");
  Next();
  TQBXExprNodePtr haystack = StringExpression();
  if (!haystack) RaiseArgumentExpected(30081, "POS");
  if (!IsRightParenthesis()) RaiseExpected(30082, ")");
  Next();
  auto node = std::make_unique<TQBXExprNodeStringFunction>(kOpPosition);
  node->AddOperand(std::move(needle));
  node->AddOperand(std::move(haystack));
  return node;
}

TQBXExprNodePtr TQBXExpressionParser::LengthFunction() {
  Next();
  if (!IsLeftParenthesis()) RaiseExpected(30083, "(");
  Next();
  TQBXExprNodePtr argument = StringExpression();
  if (!argument) RaiseArgumentExpected(30085, "LENGTH");
  if (!IsRightParenthesis()) RaiseExpected(30084, ")");
  Next();
  auto node = std::make_unique<TQBXExprNodeStringFunction>(kOpLength);
  node->AddOperand(std::move(argument));
  return node;
}

// The value may be of any kind the value rule accepts, but the format has to be a quoted constant,
// since it is stored in the node at parse time and is not an operand evaluated later.
TQBXExprNodePtr TQBXExpressionParser::ToStringFunction() {
  Next();
  if (!IsLeftParenthesis()) RaiseExpected(30093, "(");
  Next();
  TQBXExprNodePtr value = ValueExpression();
  if (!value) RaiseArgumentExpected(30094, "TOSTRING");
  if (!IsComma() && !IsKeyword(kw::kFrom)) RaiseExpected(30095, ",");
  Next();
  if (token_->type != tktQuotedString) {
    RaiseFound(30096, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  }
  // Copied before Next, which moves token_ on to what should be the closing parenthesis.
  const std::string format = token_->text;
  Next();
  if (!IsRightParenthesis()) RaiseExpected(30097, ")");
  Next();
  auto node = std::make_unique<TQBXExprNodeDateFunction>(kOpToString, format);
  node->AddOperand(std::move(value));
  return node;
}

// Unlike TOSTRING, the first argument must be a text expression and only a comma may separate it
// from the format.
TQBXExprNodePtr TQBXExpressionParser::ToDateFunction() {
  Next();
  if (!IsLeftParenthesis()) RaiseExpected(30105, "(");
  Next();
  TQBXExprNodePtr text = StringExpression();
  if (!text) RaiseArgumentExpected(30107, "ToDate");
  if (!IsComma()) RaiseExpected(30108, ",");
  Next();
  if (token_->type != tktQuotedString) {
    RaiseFound(30109, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  }
  const std::string format = token_->text;
  Next();
  if (!IsRightParenthesis()) RaiseExpected(30106, ")");
  Next();
  auto node = std::make_unique<TQBXExprNodeDateFunction>(kOpToDate, format);
  node->AddOperand(std::move(text));
  return node;
}

// Both spellings meet at the value argument and give the same node: EXTRACT(MONTH FROM d) and
// MONTH(d) each become kOpMonth with d as the one operand.
TQBXExprNodePtr TQBXExpressionParser::DatePartFunction() {
  const DatePart* part = nullptr;
  if (IsKeyword(kw::kExtract)) {
    Next();
    if (!IsLeftParenthesis()) RaiseExpected(11601, "(");
    Next();
    part = FindDatePart(*token_);
    // EXTRACT and "(" are already consumed at this point, so a caller that goes on to another rule
    // must return to its saved position first.
    if (part == nullptr) return nullptr;
    Next();
    if (!IsComma() && !IsKeyword(kw::kFrom)) {
      RaiseFound(11602, "FROM or ',' expected, but '%s' found at line %d, column %d");
    }
    Next();
  } else {
    part = FindDatePart(*token_);
    if (part == nullptr) return nullptr;
    Next();
    if (!IsLeftParenthesis()) RaiseExpected(11603, "(");
    Next();
  }
  TQBXExprNodePtr value = ValueExpression();
  if (!value) RaiseArgumentExpected(11604, part->name);
  if (!IsRightParenthesis()) RaiseExpected(11605, ")");
  Next();
  auto node = std::make_unique<TQBXExprNodeDateFunction>(part->op);
  node->AddOperand(std::move(value));
  return node;
}

TQBXExprNodePtr TQBXExpressionParser::DateExpression() {
  // These keywords stand alone, without parentheses, so the keyword is the only token consumed.
  if (IsKeyword(kw::kSysDate) || IsKeyword(kw::kNow) || IsKeyword(kw::kCurrentTimestamp)) {
    Next();
    return std::make_unique<TQBXExprNodeDateFunction>(kOpCurrentDateTime);
  }
  if (IsKeyword(kw::kCurrentDate) || IsKeyword(kw::kCurrentTime)) {
    // Chosen before Next, because afterwards the current token no longer tells the two keywords
    // apart.
    const std::uint8_t op = IsKeyword(kw::kCurrentDate) ? kOpCurrentDate : kOpCurrentTime;
    Next();
    return std::make_unique<TQBXExprNodeDateFunction>(op);
  }
  if (IsKeyword(kw::kToDate)) return ToDateFunction();
  if (IsKeyword(kw::kToString)) return ToStringFunction();
  if (IsKeyword(kw::kExtract) || FindDatePart(*token_) != nullptr) return DatePartFunction();
  // A parameter counts as a date only when it has a value and that value is a date or time; any
  // other is left unconsumed. It enters the tree as a constant of the parameter's type.
  if (token_->type == tktParameter && token_->value && token_->value->IsDateTime()) {
    auto node = std::make_unique<TQBXExprNodeConst>(token_->value->DataType());
    node->Value().Assign(*token_->value, true);
    Next();
    return node;
  }
  return nullptr;
}

// Accepts TOBLOB('text') and TOBLOB('text', HEX) or TOBLOB('text', MIME64). The quoted text goes
// to the node as written, along with the format flag.
TQBXExprNodePtr TQBXExpressionParser::ToBlobFunction() {
  if (!IsKeyword(kw::kToBlob)) return nullptr;
  Next();
  if (!IsLeftParenthesis()) RaiseExpected(11345, "(");
  Next();
  if (token_->type != tktQuotedString) {
    RaiseFound(11346,
               "Const BLOB value as quoted string expected, but '%s' found at line %d, column %d");
  }
  const std::string text = token_->text;
  Next();
  // Stays false both for MIME64 and for an omitted format, so MIME64 is the default.
  bool hex = false;
  if (IsComma()) {
    Next();
    if (IsKeyword(kw::kHex)) {
      hex = true;
    } else if (!IsKeyword(kw::kMime64)) {
      RaiseFound(11347, "BLOB value format expected, but '%s' found at line %d, column %d");
    }
    Next();
  }
  if (!IsRightParenthesis()) RaiseExpected(11348, ")");
  Next();
  return std::make_unique<TQBXExprNodeBLOBFunction>(text, hex);
}

// Up to the separator a mismatch returns null with tokens already consumed, so the caller must go
// back; from the target type on, errors are raised.
TQBXExprNodePtr TQBXExpressionParser::CastFunction() {
  if (!IsKeyword(kw::kCast)) return nullptr;
  Next();
  if (!IsLeftParenthesis()) return nullptr;
  Next();
  // NULL has its own rule here, so CAST(NULL AS type) does not depend on what ValueExpression
  // accepts.
  TQBXExprNodePtr value = IsKeyword(kw::kNull) ? NullConstant() : ValueExpression();
  if (!value) return nullptr;
  if (!IsComma() && !IsKeyword(kw::kAs)) return nullptr;
  Next();
  // The type name is read from a single token and ")" must follow it directly.
  const AdvancedFieldType target = FindAdvancedTypeBySQLName(token_->text);
  if (!IsScalarAdvancedType(target)) {
    throw EQBXException::CreateFmt(30077, "Cannot convert an expression to specified type: '%s'",
                                   {AdvancedTypeName(target)});
  }
  Next();
  if (!IsRightParenthesis()) RaiseExpected(30076, ")");
  Next();
  return std::make_unique<TQBXExprNodeCast>(std::move(value), target);
}

TQBXExprNodePtr TQBXExpressionParser::IsNullFunction() {
  Next();
  if (!IsLeftParenthesis()) {
    RaiseFound(11597, "'(' symbol expected, but '%s' found at line %d, column %d");
  }
  Next();
  TQBXExprNodePtr value = ValueExpression();
  if (!value) RaiseArgumentExpected(11598, "ISNULL");
  // Declared empty because the two forms use different constructors: ISNULL(x) passes the value
  // alone, ISNULL(x, 0) also the replacement.
  std::unique_ptr<TQBXExprNodeIsNullFunction> node;
  if (IsComma()) {
    Next();
    TQBXExprNodePtr replacement = ValueExpression();
    if (!replacement) RaiseArgumentExpected(11598, "ISNULL");
    node = std::make_unique<TQBXExprNodeIsNullFunction>(std::move(value), std::move(replacement));
  } else {
    node = std::make_unique<TQBXExprNodeIsNullFunction>(std::move(value));
  }
  if (!IsRightParenthesis()) {
    // This message shows only line and column, not the token found, so the shared raise helpers do
    // not fit.
    throw EQBXException::CreateFmt(11599, "Missing symbol ')' at line %d, column %d",
                                   {token_->line, token_->column});
  }
  Next();
  return node;
}

}  // namespace qbx
