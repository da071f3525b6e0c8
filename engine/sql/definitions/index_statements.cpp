// CREATE INDEX and DROP INDEX.
#include "engine/sql/definitions/index_statements.h"

#include <memory>

#include "engine/core/values/sql_keyword_ids.h"
#include "engine/dataset/table/table.h"
#include "engine/sql/definitions/ddl_errors.h"

namespace qbx {

using namespace ddl_messages;

namespace {

// Each template takes the found token's text, line and column, in that order. One text serves two
// codes: a token of the wrong type, and a reserved word that is the wrong one.
constexpr const char* kIndexExpected =
    "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kNotExpected = "'NOT' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kExistsExpected =
    "'EXISTS' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kOnExpected = "'ON' keyword expected, but '%s' found at line %d, column %d";

// An open, exclusively held table component for one index change; closed
// again (also on failure) when it goes.
std::unique_ptr<TQBXTable> OpenForIndexChange(const TQBXSQLContext& query,
                                              const std::string& table_name, bool memory_table) {
  auto table = std::make_unique<TQBXTable>();
  table->SetDatabaseName(query.DatabaseName);
  table->SetSessionName(query.SessionName);
  // The statement's MEMORY alone chooses the in-memory database.
  if (memory_table) table->SetInMemory(true);
  table->SetTableName(table_name);
  // Set before Open, so a table another session holds fails here, before any index is touched.
  table->Exclusive = true;
  table->Open();
  return table;
}

}  // namespace

// Starts with UNIQUE or the INDEX word current. Without UNIQUE nothing is checked here, and the
// token after the current one is taken as IF or the index name.
void TQBXDDLCreateIndex::Parse() {
  if (IsTokenKeyword(Token, kw::kUnique)) {
    Unique = 1;
    ExpectNextToken({tktReservedWord}, 30267, kIndexExpected);
    if (!IsTokenKeyword(Token, kw::kIndex)) RaiseAtToken(30268, kIndexExpected);
  }
  TToken next;
  // Only peeks, because the index name is read below with ExpectNextToken, which moves on first.
  // Reading here would skip the name in a statement without IF.
  if (Lexer.PeekNextToken(next) && IsTokenKeyword(next, kw::kIf)) {
    ReadNextToken();
    ExpectNextToken({tktReservedWord}, 11236, kNotExpected);
    if (!IsTokenKeyword(Token, kw::kNot)) RaiseAtToken(11237, kNotExpected);
    ExpectNextToken({tktReservedWord}, 11238, kExistsExpected);
    if (!IsTokenKeyword(Token, kw::kExists)) RaiseAtToken(11239, kExistsExpected);
    IfNotExists = 1;
  }
  ExpectNextToken(kTableNameTokens, 30269,
                  "index name expected, but '%s' found at line %d, column %d");
  IndexName = Token.text;
  // Any word in ON's place is answered with ON's own error.
  ExpectNextToken(kAnyToken, 30270, kOnExpected);
  if (!IsTokenKeyword(Token, kw::kOn)) RaiseAtToken(30271, kOnExpected);
  ExpectNextToken(kTableNameTokens, 30272, kTableNameExpected);
  // MEMORY is a prefix, not the table's name; the name is then the token after it.
  if (IsTokenKeyword(Token, kw::kMemory)) {
    MemoryTable = true;
    ExpectNextToken(kTableNameTokens, 11301, kTableNameExpected);
  }
  TableName = Token.text;
  ExpectNextToken({tktLeftParenthesis}, 30273, kLeftParenthesisExpected);
  ParseColumns();
}

// Entered with "(" current. Each pass reads one column or PASSWORD item and ends on "," or ")",
// which the loop condition tests. For "(a DESC, b NOCASE)" Columns gets a with Descending 1 and b
// with CaseInsensitive 1.
void TQBXDDLCreateIndex::ParseColumns() {
  while (Token.type != tktRightParenthesis) {
    ExpectNextToken(kTableNameTokens, 30274, kFieldNameExpected);
    if (IsTokenKeyword(Token, kw::kPassword)) {
      ExpectNextToken({tktQuotedString}, 30275, kQuotedPasswordExpected);
      Password = Token.text;
      ExpectNextToken(kCloseOrCommaTokens, 30276, kCloseOrCommaExpected);
      continue;
    }
    TQBXIndexField& column = Columns.emplace_back();
    column.Name = Token.text;
    // The words may come in any order and number. The last of ASC and DESC wins, as does the last
    // of CASE and NOCASE; with none, both flags stay 0.
    for (;;) {
      ExpectNextToken(kAnyToken, 30277, kUnexpectedEnd);
      if (Token.type == tktRightParenthesis || Token.type == tktComma) break;
      if (IsTokenKeyword(Token, kw::kAsc) || IsTokenKeyword(Token, kw::kDesc)) {
        column.Descending = IsTokenKeyword(Token, kw::kDesc) ? 1 : 0;
      } else if (IsTokenKeyword(Token, kw::kCase) || IsTokenKeyword(Token, kw::kNoCase)) {
        column.CaseInsensitive = IsTokenKeyword(Token, kw::kNoCase) ? 1 : 0;
      } else {
        // A second name or a word this engine has no meaning for would
        // otherwise make an index other than the one asked for.
        RaiseAtToken(30360, kNotSupported);
      }
    }
  }
  // Moves past ")", so whatever follows the statement is the current token when Parse returns.
  ReadNextToken();
}

void TQBXDDLCreateIndex::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  std::unique_ptr<TQBXTable> table = OpenForIndexChange(query, TableName, MemoryTable);
  // The name alone decides: an index of that name with other columns or options also counts as
  // existing, and the statement ends without a change.
  if (IfNotExists != 0 && table->IndexDefs().IndexOf(IndexName) >= 0) return;
  // The column list is passed as three ";" lists: all names, the descending ones and the
  // case-insensitive ones. "(a DESC, b NOCASE)" gives "a;b", "a" and "b".
  table->AddIndex(IndexName, JoinIndexFieldNames(Columns, AnyIndexField, ";"),
                  Unique != 0 ? host::TIndexOptions{host::ixUnique} : host::TIndexOptions{0},
                  JoinIndexFieldNames(Columns, IsDescendingField, ";"),
                  JoinIndexFieldNames(Columns, IsCaseInsensitiveField, ";"));
  table->Close();
}

void TQBXDDLDropIndex::Parse() {
  // Kept because at the end of the text there is no further token to point at; the error then
  // gives the position of the last word read.
  const TToken index_word = Token;
  if (!ReadNextToken()) {
    throw EQBXException::CreateFmt(30278, kUnexpectedEnd, {index_word.line, index_word.column});
  }
  if (IsTokenKeyword(Token, kw::kIf)) {
    ExpectNextToken({tktReservedWord}, 11241, kExistsExpected);
    if (!IsTokenKeyword(Token, kw::kExists)) RaiseAtToken(11242, kExistsExpected);
    const TToken exists_word = Token;
    if (!ReadNextToken()) {
      throw EQBXException::CreateFmt(11243, kUnexpectedEnd, {exists_word.line, exists_word.column});
    }
    IfExists = 1;
  }
  if (IsTokenKeyword(Token, kw::kMemory)) {
    MemoryTable = true;
    ExpectNextToken(kTableNameTokens, 11302, kTableNameExpected);
  }
  // The name is already current here, read after INDEX, EXISTS or MEMORY, so its type is tested
  // without moving on.
  if (!kTableNameTokens.Contains(Token.type)) RaiseAtToken(30279, kTableNameExpected);
  TableName = Token.text;
  // The dot is asked for even where the text ends, so "DROP INDEX ix"
  // names what is missing.
  ReadNextToken();
  if (Token.type != tktDot) RaiseTokenExpected(30280, ".", Token);
  ExpectNextToken(kTableNameTokens, 30281, "index name expected, but '%s' found at line %d, column %d");
  IndexName = Token.text;
  // PASSWORD is optional. Any other token is left current, not consumed, for whoever reads after
  // this statement.
  if (ReadNextToken() && IsTokenKeyword(Token, kw::kPassword)) {
    ExpectNextToken({tktQuotedString}, 30282, kQuotedPasswordExpected);
    Password = Token.text;
    ReadNextToken();
  }
}

void TQBXDDLDropIndex::Execute(const TQBXSQLContext& query, TQBXStatementRun&) {
  std::unique_ptr<TQBXTable> table = OpenForIndexChange(query, TableName, MemoryTable);
  // IF EXISTS covers the index only. The table has been opened by now, so a failure to open it is
  // raised even with the flag set.
  if (IfExists != 0 && table->IndexDefs().IndexOf(IndexName) < 0) return;
  table->DeleteIndex(IndexName);
  table->Close();
}

}  // namespace qbx
