// TQBXSQLCommand: the base of every SQL statement, and the parse helpers all
// statements share. A statement is made by Create, which parses it at once;
// the processor then runs it and reads what it affected and returned.
//
// Parse convention: a statement's parse begins at the lexer's current token
// and leaves the lexer on the first token after the statement, so the
// processor can tell the statement's own text from what follows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/cursor.h"
#include "engine/core/expressions/expr_sql_interfaces.h"
#include "engine/core/sql_text/sql_lexer.h"
#include "engine/sql/statements/sql_token_sets.h"

namespace qbx {

class TQBXExpression;
class TQBXQuery;
class TQBXSQLParams;
class TQBXTable;

// What statements take from the query that runs them.
struct TQBXSQLContext {
  TQBXQuery* Query = nullptr;             // borrowed; null outside a query component
  std::string DatabaseName;
  std::string SessionName;
  bool InMemory = false;
  const TQBXSQLParams* Params = nullptr;  // borrowed: the host parameter list
  TQBXAutoIncTableFactory AutoIncTables = nullptr;  // opens the tables LASTAUTOINC reads
  TQBXDistinctSpillFactory DistinctSpills = nullptr;  // makes the tables DISTINCT aggregates spill to
};

// How one statement is run, and what it reports back.
struct TQBXStatementRun {
  bool BuildResult = true;      // the caller reads the statement's result
  bool RequestLive = false;     // the query asks for a result it can edit
  bool ResultReadOnly = false;  // in and out: statements running a query expression set it
  // The caller reads the result from its first row on: a result seen in
  // place may read its first rows ahead while the run's read still holds.
  bool ReaderStartsAtFirst = false;
};

class TQBXSQLCommand {
 public:
  TQBXSQLCommand(const TQBXSQLCommand&) = delete;
  TQBXSQLCommand& operator=(const TQBXSQLCommand&) = delete;
  virtual ~TQBXSQLCommand() = default;

  // A statement of class Statement, parsed from the lexer's current token. A
  // parse error leaves by exception, so no half-parsed statement exists.
  template <typename Statement>
  static std::unique_ptr<TQBXSQLCommand> Create(TQBXLexer& lexer, const TQBXSQLContext& query) {
    std::unique_ptr<TQBXSQLCommand> statement(new Statement(lexer, query));
    statement->ReadCurrentToken();
    statement->Parse();
    return statement;
  }

  // Runs the statement; sets RowsAffected.
  virtual void Execute(const TQBXSQLContext& query, TQBXStatementRun& run) = 0;
  // Hands over a cursor on the statement's result; base: none. The result
  // table stays the statement's, so the cursor is valid while it lives.
  virtual std::unique_ptr<TQBXCursor> GetResultCursor() { return nullptr; }
  // Whether GetResultCursor would hand over a cursor; base: asks it for one.
  virtual bool HasResultCursor() { return GetResultCursor() != nullptr; }
  // The table component holding the result; base: none.
  virtual TQBXTable* GetResultDataSet() { return nullptr; }

  std::int32_t RowsAffected = 0;  // set by Execute
  bool MemoryTable = false;       // the statement named its table after MEMORY

 protected:
  TQBXSQLCommand(TQBXLexer& lexer, const TQBXSQLContext& query) : Lexer(lexer), Query(query) {}

  // Reads the statement's tokens (see the parse convention). Base: moves past
  // the one word the statement starts at.
  virtual void Parse();

  // Copies the lexer's current token into Token; false past the end.
  bool ReadCurrentToken();
  // Moves the lexer on and copies the new current token into Token; past the
  // end false, and Token keeps its text, line and column with type tktNone.
  bool ReadNextToken();
  // Reads the next token. With code -1 nothing is checked. Otherwise no token
  // raises 30161 at the last token's place, and (allowed not empty) a token
  // whose type is not allowed raises code with message formatted with its
  // text, line and column. Whether a token was read.
  bool ExpectNextToken(const TQBXTokenSet& allowed, std::int32_t code, const char* message);
  // A comma-separated list of names from the current token into list. Raises
  // 10408 when the first is no name, 10406 for what follows a comma. Leaves
  // the first token after the list current.
  void ParseNameList(std::vector<std::string>& list);
  // A comma-separated list of column references into fields. Raises 10409
  // for an item that is no plain column, 10410 for what follows a comma.
  void ParseColumnList(TQBXFields& fields);
  // A new expression with the query's parameters, database, session, the
  // LASTAUTOINC table opener and the DISTINCT spill tables, for a parse from
  // the lexer's current token.
  std::unique_ptr<TQBXExpression> NewExpression() const;
  // The statement's error at Token: code with message formatted with the
  // token's text, line and column.
  [[noreturn]] void RaiseAtToken(std::int32_t code, const char* message) const;

  TQBXLexer& Lexer;            // borrowed: the run's lexer; never used after the run
  TToken Token;                // the statement's copy of the current token
  const TQBXSQLContext Query;  // the query's settings when the statement was made
};

}  // namespace qbx
