// Parsing a SELECT: the clauses in their fixed order.
#include <exception>
#include <string>
#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/sql/select/select_statement.h"
#include "engine/sql/select/subquery_query.h"
#include "engine/sql/statements/sql_messages.h"

namespace qbx {

namespace {

using sql_messages::kFieldNameExpected;
using sql_messages::kIntegerExpected;
using sql_messages::kTableNameExpected;
using sql_messages::kTokenExpected;
using sql_messages::kUnexpectedToken;

constexpr TQBXTokenSet kIntegerToken = {tktInt};
constexpr TQBXTokenSet kReservedWordToken = {tktReservedWord};
constexpr TQBXTokenSet kQuotedStringToken = {tktQuotedString};

bool IsKeyword(const TToken& token, std::uint16_t id) { return IsTokenKeyword(token, id); }

// The "*" of all columns (a quoted '*' is a text).
bool IsStar(const TToken& token) {
  return token.type != tktNone && token.type != tktQuotedString && token.text == "*";
}

// The value of an integer token; code when it does not fit an int32.
std::int32_t TokenInteger(const TToken& token, std::int32_t code, const char* message) {
  // std::stoi throws out_of_range for digits beyond the int range, such as 2147483648, and
  // invalid_argument for text without digits. Both derive from std::exception, so the caller's
  // code and the token's position replace either one.
  try {
    return std::stoi(token.text);
  } catch (const std::exception&) {
    throw EQBXException::CreateFmt(code, message, {token.text, token.line, token.column});
  }
}

}  // namespace

TQBXSQLSelect::TQBXSQLSelect(TQBXLexer& lexer, const TQBXSQLContext& query)
    : TQBXSQLCursorCommand(lexer, query) {
  // The lexer already stands on the statement's first token, so that token is loaded without
  // advancing. Parse tests Token at once and relies on this.
  ReadCurrentToken();
  // A virtual call from a constructor reaches this class's own Parse; the class is final, so no
  // override can be missed.
  Parse();
}

TQBXSQLSelect::~TQBXSQLSelect() = default;

void TQBXSQLSelect::RaiseTokenExpected(std::int32_t code, const char* expected) const {
  throw EQBXException::CreateFmt(code, kTokenExpected,
                                 {std::string(expected), Token.text, Token.line, Token.column});
}

// Select items and the WHERE, HAVING and ON conditions all get their expressions here. The factory
// must be set before parsing starts, because subqueries are parsed together with the expression
// around them.
std::unique_ptr<TQBXExpression> TQBXSQLSelect::NewStatementExpression() const {
  std::unique_ptr<TQBXExpression> expression = NewExpression();
  expression->SubQueryFactory = SelectSubQueryFactory();
  return expression;
}

// Expects the lexer to be past the introducing keyword: WHERE, HAVING and ON are skipped by the
// callers.
std::unique_ptr<TQBXExpression> TQBXSQLSelect::ParseCondition() {
  std::unique_ptr<TQBXExpression> condition = NewStatementExpression();
  condition->ParseSearchCondition(Lexer);
  // The expression advances the lexer itself, so Token still holds the condition's first token.
  // Without this reload the caller would look for the next clause in the wrong place.
  ReadCurrentToken();
  return condition;
}

// Each clause method is entered with Token on the clause's first word and leaves Token on the
// first token after the clause. That is why an absent optional clause needs only a failed keyword
// test, and why the order of the tests is the grammar's order.
void TQBXSQLSelect::Parse() {
  if (!IsKeyword(Token, kw::kSelect)) {
    throw EQBXException::CreateFmt(30156,
                                   "SQL token expected, but '%s' found at line %d, column %d",
                                   {Token.text, Token.line, Token.column});
  }
  ReadNextToken();
  // ALL is the default, so it is skipped and leaves no trace; Distinct stays false.
  if (IsKeyword(Token, kw::kAll)) {
    ReadNextToken();
  } else if (IsKeyword(Token, kw::kDistinct)) {
    Distinct = true;
    ReadNextToken();
  }
  if (IsKeyword(Token, kw::kTop)) ParseTop();
  ParseSelectList();
  if (IsKeyword(Token, kw::kInto)) ParseInto();
  if (!IsKeyword(Token, kw::kFrom)) RaiseTokenExpected(30184, "FROM");
  ParseFrom();
  if (IsKeyword(Token, kw::kWhere)) {
    ReadNextToken();
    WhereCondition = ParseCondition();
  }
  // An INTO that follows FROM or WHERE gets a message of its own here, as the valid position was
  // already passed above.
  if (IsKeyword(Token, kw::kInto)) {
    throw EQBXException::CreateFmt(11337, "INTO clause should be before FROM, line %d, column %d",
                                   {Token.line, Token.column});
  }
  if (IsKeyword(Token, kw::kGroup)) {
    ReadNextToken();
    if (!IsKeyword(Token, kw::kBy)) RaiseTokenExpected(30185, "BY");
    ReadNextToken();
    ParseColumnList(GroupByColumns);
  }
  if (IsKeyword(Token, kw::kHaving)) {
    ReadNextToken();
    HavingCondition = ParseCondition();
  }
  if (IsKeyword(Token, kw::kOrder)) ParseOrderBy();
  // A lone "*" leaves SelectItems empty, so there are no aliases to bind. A "t.*" item does not
  // set this member, only the flag of the same name in its item.
  if (AllColumns) return;
  BindAliases(WhereCondition.get());
  BindAliases(HavingCondition.get());
  // ON conditions sit inside the join trees, so each FROM item is walked for them.
  for (const auto& item : FromItems) BindAliasesInJoins(*item);
}

void TQBXSQLSelect::BindAliases(TQBXExpression* condition) {
  if (condition == nullptr || SelectItems.empty()) return;
  // The second argument is the index of the last item: three items give 2. The empty test above
  // keeps it from becoming -1.
  condition->BindSelectListAliases(SelectItems, static_cast<std::int32_t>(SelectItems.size()) - 1);
}

// Visits a join node's own condition, then both sides. A plain table has neither side, which ends
// the recursion.
void TQBXSQLSelect::BindAliasesInJoins(TQBXTableReference& reference) {
  BindAliases(reference.OnCondition.get());
  if (reference.Left) BindAliasesInJoins(*reference.Left);
  if (reference.Right) BindAliasesInJoins(*reference.Right);
}

// "TOP 10, 5" gives TopCount 10 and TopFirstRow 5, while "TOP 10" leaves TopFirstRow at -1. A
// comma after the count always announces the first row, so "TOP 10, name" is refused with 30159.
void TQBXSQLSelect::ParseTop() {
  ExpectNextToken(kIntegerToken, 30158, kIntegerExpected);
  TopCount = TokenInteger(Token, 30158, kIntegerExpected);
  ReadNextToken();
  if (Token.text != ",") return;
  ExpectNextToken(kIntegerToken, 30159, kIntegerExpected);
  TopFirstRow = TokenInteger(Token, 30159, kIntegerExpected);
  ReadNextToken();
}

void TQBXSQLSelect::ParseSelectList() {
  if (IsStar(Token)) {
    // The star must stand alone. In "*, a" the comma stays in Token, and Parse then raises 30184
    // because it finds no FROM.
    AllColumns = true;
    ReadNextToken();
    return;
  }
  for (;;) {
    ParseSelectItem();
    if (Token.type != tktComma) return;
    ReadNextToken();
  }
}

// Looks ahead in the token list without moving the lexer, so on false the caller can parse the
// same tokens as a value expression.
bool TQBXSQLSelect::ParseAllColumnsOfTable() {
  // "t.*" is no value expression: it is recognised by its three tokens.
  const std::vector<TToken>& tokens = Lexer.Tokens();
  const auto at = static_cast<std::size_t>(Lexer.GetTokenPosition());
  // The bound is tested before the two tokens ahead are indexed. With three tokens and the name at
  // 0, 0 + 2 is below 3 and the last one may be read.
  if (!kTableNameTokens.Contains(Token.type) || at + 2 >= tokens.size() ||
      tokens[at + 1].type != tktDot || !IsStar(tokens[at + 2])) {
    return false;
  }
  TQBXSelectListItem item;
  item.TableName = Token.text;
  item.FieldName.assign(1, '*');
  item.AllColumns = true;
  SelectItems.push_back(std::move(item));
  // Three reads pass the name, the dot and the star, leaving Token on what follows the item.
  ReadNextToken();
  ReadNextToken();
  ReadNextToken();
  return true;
}

void TQBXSQLSelect::ParseSelectItem() {
  if (ParseAllColumnsOfTable()) return;
  const TToken start = Token;
  std::unique_ptr<TQBXExpression> expression = NewStatementExpression();
  expression->ParseValueExpression(Lexer);
  if (expression->IsEmpty()) {
    throw EQBXException::CreateFmt(30160,
                                   "Expression expected, but '%s' found at line %d, column %d",
                                   {start.text, start.line, start.column});
  }
  // The expression moved the lexer but not Token; the alias tests below need the token after the
  // expression.
  ReadCurrentToken();
  TQBXSelectListItem item;
  if (IsKeyword(Token, kw::kAs)) {
    ExpectNextToken(kNameTokens, 30162,
                    "Field pseudonym expected, but '%s' found at line %d, column %d");
    item.Alias = Token.text;
    // With or without AS the alias ends up in the same member. Without AS, a token that is not of
    // a name type, such as the comma before the next item, simply means there is no alias.
    ReadNextToken();
  } else if (kNameTokens.Contains(Token.type)) {
    item.Alias = Token.text;
    ReadNextToken();
  }
  // A plain column is reduced to its table and field names and its expression is dropped. Anything
  // else keeps the parsed tree, shared so that copies of the item refer to the same one.
  if (expression->IsFieldReference()) {
    auto [table_name, field_name] = expression->GetFieldName();
    item.TableName = std::move(table_name);
    item.FieldName = std::move(field_name);
    item.AllColumns = item.FieldName == "*";
  } else {
    item.IsExpression = true;
    item.Expression = std::shared_ptr<TQBXExpression>(std::move(expression));
  }
  SelectItems.push_back(std::move(item));
}

// The first name is taken as the table until a dot shows that it was the database. For "INTO d.t"
// IntoTableName is first d, then d moves to IntoDatabaseName and t takes its place.
void TQBXSQLSelect::ParseInto() {
  ExpectNextToken(kTableNameTokens, 30165, kTableNameExpected);
  if (IsKeyword(Token, kw::kMemory)) {
    MemoryTable = true;
    ExpectNextToken(kTableNameTokens, 30165, kTableNameExpected);
  }
  IntoTableName = Token.text;
  ReadNextToken();
  if (Token.type != tktDot) return;
  IntoDatabaseName = IntoTableName;
  ExpectNextToken(kNameTokens, 30166, kTableNameExpected);
  IntoTableName = Token.text;
  ReadNextToken();
}

void TQBXSQLSelect::ParseFrom() {
  ExpectNextToken(kFromItemTokens, 30180, kTableNameExpected);
  FromItems.push_back(ParseFromItem());
  while (Token.type == tktComma) {
    // A comma must be followed by another item, so a trailing comma is refused here, with a code
    // that differs from that of a missing first item.
    ExpectNextToken(kFromItemTokens, 30181, kTableNameExpected);
    FromItems.push_back(ParseFromItem());
  }
}

// ParseJoins turns the node into a join in place, so the pointer returned is the root of the tree
// however many joins follow.
std::unique_ptr<TQBXTableReference> TQBXSQLSelect::ParseFromItem() {
  std::unique_ptr<TQBXTableReference> reference = ParseTablePrimary();
  ParseJoins(*reference);
  return reference;
}

std::unique_ptr<TQBXTableReference> TQBXSQLSelect::ParseTablePrimary() {
  // Parentheses produce no node of their own. The joins inside are complete before the caller sees
  // the result, so "(a JOIN b ON x)" enters an outer join as one operand.
  if (Token.type == tktLeftParenthesis) {
    ExpectNextToken(kAnyToken, 0, kUnexpectedToken);
    if (!kFromItemTokens.Contains(Token.type)) RaiseAtToken(30179, kFieldNameExpected);
    std::unique_ptr<TQBXTableReference> inner = ParseFromItem();
    if (Token.type == tktRightParenthesis) ReadNextToken();
    return inner;
  }
  if (!kTableNameTokens.Contains(Token.type)) RaiseAtToken(30180, kTableNameExpected);
  auto reference = std::make_unique<TQBXTableReference>();
  // The query's settings are the defaults; MEMORY and a database qualifier override them for this
  // table alone.
  reference->InMemory = Query.InMemory;
  if (IsKeyword(Token, kw::kMemory)) {
    reference->InMemory = true;
    ExpectNextToken(kTableNameTokens, 30180, kTableNameExpected);
  }
  reference->TableName = Token.text;
  reference->DatabaseName = Query.DatabaseName;
  reference->SessionName = Query.SessionName;
  // A false result ends the reference here, with its alias and password empty.
  if (!ReadNextToken()) return reference;
  if (Token.type == tktDot) {
    // The name read first was the database; the table name follows the dot.
    reference->DatabaseName = reference->TableName;
    ExpectNextToken(kTableNameTokens, 30180, kTableNameExpected);
    reference->TableName = Token.text;
    ReadNextToken();
  }
  if (IsKeyword(Token, kw::kAs)) {
    ExpectNextToken(kNameTokens, 30177,
                    "Field pseudonym expected, but '%s' found at line %d, column %d");
    reference->Alias = Token.text;
    ReadNextToken();
  } else if (Token.type == tktString || Token.type == tktBracketedString) {
    reference->Alias = Token.text;
    ReadNextToken();
  }
  if (IsKeyword(Token, kw::kPassword)) {
    ExpectNextToken(kQuotedStringToken, 30178,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at "
                    "line %d, column %d");
    reference->Password = Token.text;
    ReadNextToken();
  }
  return reference;
}

// On true, Token is on the word where the caller demands JOIN. "LEFT OUTER JOIN" gives type 2
// after passing two words; a bare "JOIN" gives type 1 and passes none. On false nothing was read,
// so the word is still there for the next clause.
bool TQBXSQLSelect::ParseJoinType(std::uint8_t& join_type, bool& natural) {
  // The words that may follow NATURAL, each with its join type and the code
  // raised when no reserved word follows it.
  struct JoinWord {
    std::uint16_t keyword;
    std::uint8_t join_type;
    std::int32_t code;
    bool may_be_outer;
  };
  static constexpr JoinWord kJoinWords[] = {
      {kw::kInner, 1, 30170, false},
      {kw::kLeft, 2, 30171, true},
      {kw::kRight, 3, 30172, true},
      {kw::kFull, 4, 30173, true},
  };
  join_type = 1;
  natural = false;
  if (IsKeyword(Token, kw::kCross)) {
    join_type = 0;
    ExpectNextToken(kReservedWordToken, 30168, kUnexpectedToken);
    // Returning at once keeps OUTER out of a cross join: "CROSS OUTER JOIN" fails in ParseJoins,
    // which finds OUTER instead of JOIN.
    return true;
  }
  bool may_be_outer = false;
  if (IsKeyword(Token, kw::kNatural)) {
    natural = true;
    may_be_outer = true;
    ExpectNextToken(kReservedWordToken, 30169, kUnexpectedToken);
  }
  bool typed = false;
  for (const JoinWord& word : kJoinWords) {
    if (!IsKeyword(Token, word.keyword)) continue;
    join_type = word.join_type;
    // Replaces the permission given by NATURAL, so "NATURAL INNER OUTER JOIN" is refused although
    // "NATURAL LEFT OUTER JOIN" is accepted.
    may_be_outer = word.may_be_outer;
    ExpectNextToken(kReservedWordToken, word.code, kUnexpectedToken);
    typed = true;
    break;
  }
  if (!typed && !natural && !IsKeyword(Token, kw::kJoin)) return false;
  if (may_be_outer && IsKeyword(Token, kw::kOuter)) {
    ExpectNextToken(kReservedWordToken, 30174, kUnexpectedToken);
  }
  return true;
}

// Each pass makes the reference a join of everything read so far with the new right side. "a JOIN
// b ON x JOIN c ON y" therefore becomes (a, b) joined with c.
void TQBXSQLSelect::ParseJoins(TQBXTableReference& reference) {
  while (Token.type == tktReservedWord) {
    std::uint8_t join_type = 1;
    bool natural = false;
    if (!ParseJoinType(join_type, natural)) return;
    if (!IsKeyword(Token, kw::kJoin)) RaiseTokenExpected(30175, "JOIN");
    ExpectNextToken(kFromItemTokens, 30176, kTableNameExpected);
    std::unique_ptr<TQBXTableReference> right = ParseTablePrimary();
    // The right side takes joins that follow it before its own ON is read. In "a JOIN b JOIN c ON
    // y ON x", b joins c on y first, and x then joins a with that result.
    ParseJoins(*right);
    std::unique_ptr<TQBXExpression> on_condition;
    std::unique_ptr<std::vector<std::string>> using_columns;
    if (IsKeyword(Token, kw::kOn)) {
      ReadNextToken();
      on_condition = ParseCondition();
    } else if (IsKeyword(Token, kw::kUsing)) {
      ExpectNextToken(kAnyToken, 0, kUnexpectedToken);
      if (Token.type != tktLeftParenthesis) RaiseTokenExpected(30167, "(");
      using_columns = std::make_unique<std::vector<std::string>>();
      ReadNextToken();
      ParseNameList(*using_columns);
      if (Token.type == tktRightParenthesis) ReadNextToken();
    }
    reference.AddJoin(std::move(right), join_type, std::move(on_condition),
                      std::move(using_columns), natural);
  }
}

void TQBXSQLSelect::ParseOrderBy() {
  ReadNextToken();
  if (!IsKeyword(Token, kw::kBy)) RaiseTokenExpected(30188, "BY");
  ReadNextToken();
  // An index name replaces the sort list, so SortSpecifications stays empty and no further items
  // are read.
  if (IsKeyword(Token, kw::kIndex)) {
    ExpectNextToken(kNameTokens, 11244, kUnexpectedToken);
    OrderByIndexName = Token.text;
    ReadNextToken();
    return;
  }
  for (;;) {
    ParseSortSpecification();
    if (Token.type != tktComma) return;
    ExpectNextToken(kSortTokens, 30189, kUnexpectedToken);
  }
}

// An integer is a select-list position, anything else a name: "2 DESC" gives ColumnNumber 2,
// Descending true and an empty ColumnName.
void TQBXSQLSelect::ParseSortSpecification() {
  if (!kSortTokens.Contains(Token.type)) RaiseAtToken(30187, kFieldNameExpected);
  TQBXSortSpecification sort;
  if (Token.type == tktInt) {
    sort.ColumnNumber = TokenInteger(Token, 30187, kFieldNameExpected);
  } else {
    sort.ColumnName = Token.text;
  }
  ReadNextToken();
  if (Token.type == tktDot) {
    // In "t.c" the first token was stored as the column, so it moves to the qualifier before c is
    // read.
    sort.TableName = sort.ColumnName;
    ExpectNextToken(kTableNameTokens, 30186, kUnexpectedToken);
    sort.ColumnName = Token.text;
    sort.ColumnNumber = -1;
    ReadNextToken();
  }
  if (IsKeyword(Token, kw::kAsc) || IsKeyword(Token, kw::kDesc)) {
    sort.Descending = IsKeyword(Token, kw::kDesc);
    ReadNextToken();
  }
  // NOCASE is looked for after the direction only, so "name DESC NOCASE" is the order that is read
  // completely.
  if (IsKeyword(Token, kw::kNoCase)) {
    sort.CaseInsensitive = true;
    ReadNextToken();
  }
  SortSpecifications.push_back(std::move(sort));
}

}  // namespace qbx
