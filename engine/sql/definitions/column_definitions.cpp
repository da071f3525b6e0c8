// Column lists of CREATE TABLE and ALTER TABLE ... ADD / MODIFY: each column's
// name, type (with its size or AutoInc sequence options) and constraints.
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/core/expressions/expr_functions.h"
#include "engine/core/expressions/expression.h"
#include "engine/core/schema/declared_size.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/sql/definitions/ddl_errors.h"
#include "engine/sql/definitions/ddl_table_manipulation.h"

namespace qbx {

using namespace ddl_messages;

namespace {

constexpr const char* kNotNullExpected =
    "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d";

// Types declared with a size: CHAR(n) to WIDEVARCHAR(n), BYTES(n), VARBYTES(n).
bool IsSizedType(AdvancedFieldType type) {
  // Relies on the order of the enumeration: a type inserted between kAdvChar and kAdvWideVarchar
  // would from then on require a size in parentheses.
  return (type >= kAdvChar && type <= kAdvWideVarchar) || type == kAdvBytes ||
         type == kAdvVarBytes;
}

bool IsAutoIncType(AdvancedFieldType type) {
  // Also a range over the enumeration, so the AutoInc types must stay next to each other, with
  // kAdvAutoInc first and kAdvAutoIncCardinal last.
  return type >= kAdvAutoInc && type <= kAdvAutoIncCardinal;
}

// The AutoInc type of a width that AUTOINC (type, ...) names; kAdvNone when
// the type has no AutoInc form.
AdvancedFieldType AutoIncOfWidth(AdvancedFieldType type) {
  if (IsAutoIncType(type)) return type;
  switch (type) {
    case kAdvShortInt:
      return kAdvAutoIncShortInt;
    case kAdvSmallInt:
      return kAdvAutoIncSmallInt;
    case kAdvInteger:
      return kAdvAutoInc;
    case kAdvLargeInt:
      return kAdvAutoIncLargeInt;
    case kAdvByte:
      return kAdvAutoIncByte;
    case kAdvWord:
      return kAdvAutoIncWord;
    case kAdvCardinal:
      return kAdvAutoIncCardinal;
    default:
      return kAdvNone;
  }
}

bool IsKeyword(const TToken& token, std::uint16_t id) { return IsTokenKeyword(token, id); }

// The sequence options that take a number, and where it goes.
struct SequenceNumber {
  // The value and its given flag are member pointers, so one loop can fill whichever pair belongs
  // to the keyword. The flag is what later makes CopyFieldDef copy the value.
  std::uint16_t keyword;
  std::int64_t TSQLFieldDef::*value;
  bool TSQLFieldDef::*given;
};

constexpr SequenceNumber kSequenceNumbers[] = {
    {kw::kIncrement, &TSQLFieldDef::Increment, &TSQLFieldDef::IncrementGiven},
    {kw::kInitialValue, &TSQLFieldDef::InitialValue, &TSQLFieldDef::InitialValueGiven},
    {kw::kMinValue, &TSQLFieldDef::MinValue, &TSQLFieldDef::MinValueGiven},
    {kw::kMaxValue, &TSQLFieldDef::MaxValue, &TSQLFieldDef::MaxValueGiven},
};

// Returns a pointer into the constant table, which the caller does not own, or nullptr when the
// token is no numeric option.
const SequenceNumber* FindSequenceNumber(const TToken& token) {
  for (const SequenceNumber& number : kSequenceNumbers) {
    if (IsKeyword(token, number.keyword)) return &number;
  }
  return nullptr;
}

}  // namespace

// Each round starts on the opening parenthesis or a comma and steps past it to the next item. For
// (a INTEGER, b CHAR(5)) the rounds start at "(" and at the comma, and the loop ends on the last
// ")", which stays current for the caller to pass.
void TQBXDDLTableManipulation::ParseColumnDefinitions(TQBXColumnListUse use) {
  if (Token.type != tktLeftParenthesis) {
    RaiseTokenExpected(30226, "(", Token);
  }
  while (Token.type != tktNone && Token.type != tktRightParenthesis) {
    ExpectNextToken(kTableNameTokens, 30227, kFieldNameExpected);
    if (IsKeyword(Token, kw::kPrimary) || IsKeyword(Token, kw::kForeign)) {
      // ALTER TABLE adds keys through ADD PRIMARY and ADD FOREIGN only.
      if (use != TQBXColumnListUse::kCreateTable) RaiseNotSupported();
      if (IsKeyword(Token, kw::kPrimary)) {
        ParsePrimaryKey();
      } else {
        ParseForeignKey();
      }
      // The next item starts after a comma; a word here would be passed over.
      CheckNotEnded(30161);
      if (!kCloseOrCommaTokens.Contains(Token.type)) RaiseAtToken(30229, kCloseOrCommaExpected);
      continue;
    }
    if (IsKeyword(Token, kw::kPassword)) {
      // The next token is only peeked at, so when it is no quoted string the column's type is
      // still there to be read.
      TToken next;
      // PASSWORD 'text' is an item no table definition can take; a column
      // named Password is still a column.
      if (Lexer.PeekNextToken(next) && next.type == tktQuotedString) RaiseNotSupported();
    }
    TSQLFieldDef& column = Columns.Add();
    column.Name = Token.text;
    ExpectNextToken(kTypeNameTokens, 30228,
                    "Field type expected, but '%s' found at line %d, column %d");
    // Leaves Token on the first token after the type and its parentheses, which is where
    // ParseColumnConstraints starts.
    ParseFieldType(column);
    ParseColumnConstraints(column, use);
  }
  CheckNotEnded(30161);
}

void TQBXDDLTableManipulation::ParseFieldType(TSQLFieldDef& column) {
  const AdvancedFieldType type = FindAdvancedTypeBySQLName(Token.text);
  if (type == kAdvNone) RaiseAtToken(30232, "Unknown field type '%s' at line %d, column %d");
  column.AdvancedType = type;
  column.AdvancedTypeGiven = true;
  if (IsSizedType(type)) {
    ExpectNextToken({tktLeftParenthesis}, 30233, kLeftParenthesisExpected);
    ExpectNextToken({tktInt}, 30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    std::int64_t size = 0;
    try {
      // A number too large for 64 bits makes stoll throw; -1 then sends it into the range check
      // below, so it raises the same 30235 as CHAR(3000000000), which is over 2147483647.
      size = std::stoll(Token.text);
    } catch (const std::exception&) {
      size = -1;
    }
    if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
      RaiseAtToken(30235, "Decimal constant expected, but '%s' found at line %d, column %d");
    }
    // Refused here, before a record buffer of that size is ever asked for.
    if (size > kMaxDeclaredSize) {
      throw EQBXException::CreateFmt(
          30404, "Size %d of column '%s' is beyond the largest the engine stores, %d",
          {static_cast<std::int32_t>(size), column.Name, kMaxDeclaredSize});
    }
    column.Size = static_cast<std::int32_t>(size);
    column.SizeGiven = true;
    ExpectNextToken({tktRightParenthesis}, 30236, kCloseOrCommaExpected);
  }
  // Token is on the closing parenthesis of a sized type or on the type word itself; one read
  // passes either. A parenthesis after a type that is neither sized nor AutoInc is not consumed
  // here and raises 30229 among the constraints.
  ReadNextToken();
  if (IsAutoIncType(type) && Token.type == tktLeftParenthesis) ParseSequenceOptions(column);
}

// Entered on the opening parenthesis. Every option leaves Token on its own last token, and the
// next round reads on from there. In (SMALLINT, INCREMENT 2) the type word sets the width, the
// comma is skipped, 2 goes into Increment and the closing parenthesis ends the loop.
void TQBXDDLTableManipulation::ParseSequenceOptions(TSQLFieldDef& column) {
  const auto read_token = [&] {
    if (!ReadNextToken()) {
      throw EQBXException::CreateFmt(30290, kUnexpectedEnd, {Token.line, Token.column});
    }
  };
  for (;;) {
    read_token();
    // Commas are optional: one is skipped before an option, and also before the closing
    // parenthesis.
    if (Token.type == tktComma) read_token();
    if (Token.type == tktRightParenthesis) break;
    if (const SequenceNumber* number = FindSequenceNumber(Token)) {
      column.*number->value = ParseInteger();
      column.*number->given = true;
      continue;
    }
    // keyword_id is looked at for reserved words only. Inside the switch, continue goes on to the
    // next option, while the break under default leads to the test for a type word below.
    switch (Token.type == tktReservedWord ? Token.keyword_id : kNoKeyword) {
      case kw::kNoMinValue:
        column.MinValue = 0;
        column.MinValueGiven = true;
        continue;
      case kw::kNoMaxValue:
        // No maximum is kept as the largest 64-bit value and marked as given, so that it replaces
        // a limit an altered column already had.
        column.MaxValue = std::numeric_limits<std::int64_t>::max();
        column.MaxValueGiven = true;
        continue;
      case kw::kCycled:
      case kw::kNoCycled:
        column.Cycled = Token.keyword_id == kw::kCycled ? 1 : 0;
        column.CycledGiven = true;
        continue;
      default:
        break;
    }
    // A width may only refine the plain kAdvAutoInc. Once another width is set, or the column was
    // declared with one, a further type word raises 30294.
    if (column.AdvancedType != kAdvAutoInc) {
      RaiseAtToken(30294, kUnexpectedToken);
    }
    const AdvancedFieldType width = AutoIncOfWidth(FindAdvancedTypeBySQLName(Token.text));
    if (width == kAdvNone) {
      RaiseAtToken(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d");
    }
    column.AdvancedType = width;
  }
  ReadNextToken();
}

// Each case must leave Token on the token after its constraint, or the loop would take a leftover
// for the next one. The comma or closing parenthesis that ends the column stays current for
// ParseColumnDefinitions.
void TQBXDDLTableManipulation::ParseColumnConstraints(TSQLFieldDef& column,
                                                      TQBXColumnListUse use) {
  const auto expect_column_end = [&] {
    ExpectNextToken(kColumnEndTokens, 30229, kCloseOrCommaExpected);
  };
  while (Token.type != tktRightParenthesis && Token.type != tktComma) {
    CheckNotEnded(30161);
    if (Token.type != tktReservedWord) RaiseAtToken(30229, kCloseOrCommaExpected);
    switch (Token.keyword_id) {
      case kw::kNot:
        ExpectNextToken({tktReservedWord}, 30237, kNotNullExpected);
        if (!IsKeyword(Token, kw::kNull)) RaiseAtToken(2011, kNotNullExpected);
        column.Required = 1;
        column.RequiredGiven = true;
        expect_column_end();
        break;
      case kw::kNull:
        // Marked as given although it is 0, so that MODIFY can lift a NOT NULL the column had.
        column.Required = 0;
        column.RequiredGiven = true;
        expect_column_end();
        break;
      case kw::kBlobBlockSize: {
        const std::int64_t size = ParseInteger();
        if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) {
          RaiseAtToken(30291, kIntegerExpected);
        }
        column.BlobBlockSize = static_cast<std::int32_t>(size);
        column.BlobBlockSizeGiven = true;
        expect_column_end();
        break;
      }
      case kw::kBlobCompressionMode: {
        const std::int64_t mode = ParseInteger();
        // Checks only that the mode fits its byte. Whether the algorithm takes it is settled in
        // CopyFieldDef, when both are known, so the two options may come in either order; mode 12
        // passes here and raises 30405 there if the column is compressed.
        if (mode < 0 || mode > 255) RaiseAtToken(30291, kIntegerExpected);
        column.BlobCompressionMode = static_cast<std::uint8_t>(mode);
        column.BlobCompressionModeGiven = true;
        expect_column_end();
        break;
      }
      case kw::kBlobCompressionAlgorithm:
        ExpectNextToken(kAnyToken, 30161, kUnexpectedEnd);
        column.BlobCompressionAlgorithm =
            static_cast<std::uint8_t>(CompressionAlgorithmFromName(Token.text));
        column.BlobCompressionAlgorithmGiven = true;
        expect_column_end();
        break;
      case kw::kDefault:
        ParseDefaultValue(column);
        break;
      case kw::kMinValue:
      case kw::kMaxValue: {
        // As a constraint the word bounds the column's values through CheckMinValue or
        // CheckMaxValue; the sequence limits MinValue and MaxValue are set only inside the AutoInc
        // parentheses.
        const bool minimum = Token.keyword_id == kw::kMinValue;
        ParseCheckBound(minimum ? column.CheckMinValue : column.CheckMaxValue);
        (minimum ? column.CheckMinValueGiven : column.CheckMaxValueGiven) = true;
        ReadNextToken();
        break;
      }
      case kw::kNoMinValue:
      case kw::kNoMaxValue: {
        // A null bound marked as given overwrites the one an altered column had, which leaving the
        // option out would not do.
        const bool minimum = Token.keyword_id == kw::kNoMinValue;
        (minimum ? column.CheckMinValue : column.CheckMaxValue).SetNull();
        (minimum ? column.CheckMinValueGiven : column.CheckMaxValueGiven) = true;
        ReadNextToken();
        break;
      }
      case kw::kPrimary: {
        if (use != TQBXColumnListUse::kCreateTable) RaiseNotSupported();
        // KEY is optional. If another token follows, the lexer goes back to PRIMARY, so the read
        // below finds that token again; after PRIMARY KEY it moves past KEY instead.
        const std::int32_t primary_position = Lexer.GetTokenPosition();
        if (!ReadNextToken() || !IsKeyword(Token, kw::kKey)) {
          Lexer.SetTokenPosition(primary_position, Token);
        }
        TQBXIndexField field;
        field.Name = column.Name;
        if (!ReadNextToken()) CheckNotEnded(30333);
        ParseIndexColumnWords(field, 30333);
        // Columns marked PRIMARY gather in the order declared into one key: a INTEGER PRIMARY, b
        // INTEGER PRIMARY gives a single index on a,b.
        PrimaryKeyColumns.push_back(field);
        column.PrimaryKey = 1;
        break;
      }
      case kw::kUnique:
        // Refused because ApplyColumnChanges adds unique indexes only for ADD; under MODIFY the
        // word would have no effect.
        if (use == TQBXColumnListUse::kModifyColumns) RaiseNotSupported();
        column.Unique = 1;
        UniqueColumns.push_back(column.Name);
        ReadNextToken();
        break;
      default:
        // CHECK, REFERENCES, COLLATE and the like: the engine cannot carry
        // them out, and a column made without them would pass for one made
        // with them.
        RaiseNotSupported();
    }
  }
}

void TQBXDDLTableManipulation::ParseDefaultValue(TSQLFieldDef& column) {
  if (column.DefaultValueGiven) {
    throw EQBXException::CreateFmt(30299, "default value for column '%s' declared twice",
                                   {column.Name});
  }
  if (!ReadNextToken()) {
    throw EQBXException::CreateFmt(30297, kUnexpectedEnd, {Token.line, Token.column});
  }
  column.DefaultValueGiven = true;
  if (IsKeyword(Token, kw::kNull)) {
    column.DefaultValue.SetNull();
    ReadNextToken();
    return;
  }
  std::unique_ptr<TQBXExpression> value = NewExpression();
  value->ParseValueExpression(Lexer);
  if (value->IsEmpty()) RaiseAtToken(30297, kUnexpectedToken);
  // The expression is evaluated once, while the statement is parsed; the column keeps the result
  // and not the expression.
  column.DefaultValue.Assign(value->Evaluate(true));
  // Needs the column's type, which ParseFieldType has set by now. A null result stays null and is
  // not converted.
  if (!column.DefaultValue.IsNull()) {
    column.DefaultValue.ConvertTo(AdvancedToBaseType(column.AdvancedType));
  }
  // The expression parser moved the lexer directly, so Token is out of date until it is fetched
  // again.
  ReadCurrentToken();
}

// The bound is a signed 64-bit integer whatever the column's type. A statement that ends after the
// keyword raises 30300 at the keyword, before ParseInteger would raise its own code. Token is left
// on the number.
void TQBXDDLTableManipulation::ParseCheckBound(TQBXVariant& value) {
  const TToken keyword = Token;
  TToken next;
  if (!Lexer.PeekNextToken(next)) {
    throw EQBXException::CreateFmt(30300, kUnexpectedEnd, {keyword.line, keyword.column});
  }
  value.SetAsLargeInt(ParseInteger());
}

// Takes the order and case words in any sequence and stops, without consuming it, at the first
// other token. A repeated kind overrides the earlier one: ASC DESC leaves Descending at 1. A flag
// whose words do not appear is not touched, and a statement that ends here raises missing_code.
void TQBXDDLTableManipulation::ParseIndexColumnWords(TQBXIndexField& field,
                                                     std::int32_t missing_code) {
  for (;;) {
    if (IsKeyword(Token, kw::kAsc) || IsKeyword(Token, kw::kDesc)) {
      field.Descending = IsKeyword(Token, kw::kDesc) ? 1 : 0;
    } else if (IsKeyword(Token, kw::kCase) || IsKeyword(Token, kw::kNoCase)) {
      field.CaseInsensitive = IsKeyword(Token, kw::kNoCase) ? 1 : 0;
    } else {
      return;
    }
    if (!ReadNextToken()) CheckNotEnded(missing_code);
  }
}

}  // namespace qbx
