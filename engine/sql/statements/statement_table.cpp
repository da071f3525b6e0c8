/*
 * Turns the opening words of a statement into a parsed statement object. ChooseStatement looks at
 * the first token and, for ALTER, CREATE, DROP and RENAME, moves the lexer on to the second; the
 * resulting kind indexes the factories filled by Register. The factory then parses from wherever
 * the lexer was left, so the number of words consumed while choosing is part of the contract with
 * the statement classes.
 */
#include "engine/sql/statements/statement_table.h"

#include <utility>

#include "engine/core/base/exception.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/sql/statements/sql_messages.h"

namespace qbx {

namespace {

using sql_messages::kUnexpectedEnd;
constexpr const char* kObjectTypeExpected =
    "Object type keyword expected, but '%s' found at line %d, column %d";
using sql_messages::kSQLTokenExpected;

[[noreturn]] void RaiseAt(std::int32_t code, const char* message, const TToken& token) {
  throw EQBXException::CreateFmt(code, message, {token.text, token.line, token.column});
}

// Moves on to the second word; raises missing_code at the first word's
// place when the text ends there.
TToken ReadSecondWord(TQBXLexer& lexer, const TToken& first, std::int32_t missing_code) {
  // With no second word there is no token to blame, so the error takes the first word's line and
  // column.
  TToken second;
  if (!lexer.GetNextToken(second)) {
    throw EQBXException::CreateFmt(missing_code, kUnexpectedEnd, {first.line, first.column});
  }
  return second;
}

// The statement a first word and, where it needs one, the second word choose.
TQBXStatementKind ChooseStatement(TQBXLexer& lexer, const TToken& first) {
  // A parenthesis is no reserved word, so it has to be handled before the type test below.
  if (first.type == tktLeftParenthesis) return TQBXStatementKind::kQueryExpression;
  if (first.type != tktReservedWord) RaiseAt(30154, kSQLTokenExpected, first);
  switch (first.keyword_id) {
    case kw::kAlter: {
      const TToken second = ReadSecondWord(lexer, first, 30152);
      if (IsTokenKeyword(second, kw::kTable)) return TQBXStatementKind::kAlterTable;
      // RaiseAt never returns, so control cannot fall into the next case.
      RaiseAt(30151, kObjectTypeExpected, second);
    }
    case kw::kCreate: {
      const TToken second = ReadSecondWord(lexer, first, 30148);
      if (IsTokenKeyword(second, kw::kTable)) return TQBXStatementKind::kCreateTable;
      if (IsTokenKeyword(second, kw::kUnique) || IsTokenKeyword(second, kw::kIndex)) {
        return TQBXStatementKind::kCreateIndex;
      }
      RaiseAt(30147, kObjectTypeExpected, second);
    }
    case kw::kDrop: {
      const TToken second = ReadSecondWord(lexer, first, 30150);
      if (IsTokenKeyword(second, kw::kTable)) return TQBXStatementKind::kDropTable;
      if (IsTokenKeyword(second, kw::kIndex)) return TQBXStatementKind::kDropIndex;
      RaiseAt(30149, kObjectTypeExpected, second);
    }
    case kw::kRename: {
      const TToken second = ReadSecondWord(lexer, first, 30353);
      // RENAME TABLE a TO b and RENAME a TO b are one statement.
      if (IsTokenKeyword(second, kw::kTable)) {
        // Moves the lexer past TABLE to the table name. The copy is not needed, because the
        // statement reads the current token again when it is created; a text that ends here is
        // left for its parse to find.
        TToken name;
        lexer.GetNextToken(name);
      }
      return TQBXStatementKind::kRenameTable;
    }
    case kw::kCommit:
      return TQBXStatementKind::kCommit;
    case kw::kDelete:
      return TQBXStatementKind::kDelete;
    case kw::kInsert:
      return TQBXStatementKind::kInsert;
    case kw::kRollback:
      return TQBXStatementKind::kRollback;
    case kw::kSelect:
      return TQBXStatementKind::kQueryExpression;
    case kw::kStart:
      return TQBXStatementKind::kStartTransaction;
    case kw::kUpdate:
      return TQBXStatementKind::kUpdate;
    default:
      RaiseAt(30153, kSQLTokenExpected, first);
  }
}

}  // namespace

// The kind's numeric value is its slot, so the enumerators have to stay below kStatementKindCount.
void TQBXStatementTable::Register(TQBXStatementKind kind, TQBXStatementFactory factory) {
  factories_[static_cast<std::size_t>(kind)] = std::move(factory);
}

std::unique_ptr<TQBXSQLCommand> TQBXStatementTable::CreateStatement(
    TQBXLexer& lexer, const TQBXSQLContext& query) const {
  TToken first;
  lexer.GetCurrentToken(first);
  const TQBXStatementKind kind = ChooseStatement(lexer, first);
  const TQBXStatementFactory& factory = factories_[static_cast<std::size_t>(kind)];
  // A statement this engine has no class for opens nothing.
  if (!factory) RaiseAt(30153, kSQLTokenExpected, first);
  // The lexer now stands on the second word for the two-word statements, on the name after RENAME
  // TABLE, and on the first word otherwise.
  return factory(lexer, query);
}

}  // namespace qbx
