/*
 * Turns the tokens of an UPDATE or DELETE into those of a SELECT *, parses and runs that SELECT
 * for a live result, and holds the table's lock around the change made to it. The two rewriting
 * functions alter the lexer's own token list and parse it again from token 0, so the statement's
 * first tokens are gone once either returns. RunLiveSelect has to come before WithTableIRWLock,
 * which locks through the cursor of the table it is given.
 */
#include "engine/sql/changes/live_result.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/cursor/cursor.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "engine/sql/select/select_statement.h"

namespace qbx {

namespace {

// A made token borrows the line and column of a real one, so a message that quotes its position
// still points into the statement's text.
TToken MadeToken(TTokenType type, std::uint16_t keyword_id, std::string text, const TToken& place) {
  TToken token;
  token.type = type;
  token.keyword_id = keyword_id;
  token.text = std::move(text);
  token.line = place.line;
  token.column = place.column;
  return token;
}

TToken Keyword(std::uint16_t id, const char* text, const TToken& place) {
  return MadeToken(tktReservedWord, id, text, place);
}

std::unique_ptr<TQBXSQLCommand> ParseFromStart(TQBXLexer& lexer, const TQBXSQLContext& query) {
  TToken first;
  lexer.SetTokenPosition(0, first);
  return std::make_unique<TQBXSQLSelect>(lexer, query);  // parses itself
}

}  // namespace

std::unique_ptr<TQBXSQLCommand> ParseSelectOverTable(TQBXLexer& lexer,
                                                     const TQBXSQLContext& query,
                                                     const std::string& table_name,
                                                     bool memory_table,
                                                     std::int32_t where_position) {
  std::vector<TToken>& tokens = lexer.Tokens();
  // Copied, not referenced: the list this token stands in is replaced below.
  const TToken place = tokens.front();
  // UPDATE t SET a = 1 WHERE b = 2 has WHERE at token 6, so tokens 0 to 5 give way to these and
  // the list becomes SELECT * FROM t WHERE b = 2. Without a WHERE the position is the token count,
  // nothing is appended and the SELECT takes every row.
  std::vector<TToken> select = {Keyword(kw::kSelect, "select", place),
                                MadeToken(tktString, kNoKeyword, "*", place),
                                Keyword(kw::kFrom, "from", place)};
  if (memory_table) select.push_back(Keyword(kw::kMemory, "MEMORY", place));
  select.push_back(MadeToken(tktString, kNoKeyword, table_name, place));
  // Parameter values of the tokens dropped here were copied into the
  // expressions already parsed; the new list keeps only the condition's.
  const auto rest = tokens.begin() + std::min<std::size_t>(where_position, tokens.size());
  // The tail is moved out, so nothing may read the old list before the next line replaces it.
  select.insert(select.end(), std::make_move_iterator(rest), std::make_move_iterator(tokens.end()));
  tokens = std::move(select);
  return ParseFromStart(lexer, query);
}

std::unique_ptr<TQBXSQLCommand> ParseSelectAfterStar(TQBXLexer& lexer,
                                                     const TQBXSQLContext& query) {
  std::vector<TToken>& tokens = lexer.Tokens();
  const TToken place = tokens.front();
  tokens.front() = Keyword(kw::kSelect, "SELECT", place);
  // Only the first word changes and one token is added: DELETE FROM t, three tokens, becomes
  // SELECT * FROM t, four.
  tokens.insert(tokens.begin() + 1, MadeToken(tktString, kNoKeyword, "*", place));
  return ParseFromStart(lexer, query);
}

TQBXTable& RunLiveSelect(TQBXSQLCommand& select, const TQBXSQLContext& query,
                         TQBXStatementRun& run, const char* statement) {
  // The SELECT gets a run of its own, so the caller's settings are left alone; only ResultReadOnly
  // is handed back, before the check below can raise.
  TQBXStatementRun live;
  live.BuildResult = true;
  live.RequestLive = true;
  select.Execute(query, live);
  run.ResultReadOnly = live.ResultReadOnly;
  TQBXTable* result = select.GetResultDataSet();
  if (live.ResultReadOnly || result == nullptr || result->Cursor() == nullptr) {
    throw EQBXException::CreateFmt(
        30224,
        "%s cannot change a query result that is a copy of its table (a join, grouping, "
        "DISTINCT or a sort no index serves); no row was changed",
        {statement});
  }
  return *result;
}

void WithTableIRWLock(TQBXTable& result, std::int32_t lock_code, std::int32_t unlock_code,
                      const std::function<void()>& change) {
  TQBXCursor& cursor = *result.Cursor();
  // Taken outside the try: a refused lock raises without an unlock being attempted.
  cursor.LockTableIRW(lock_code);
  try {
    change();
  } catch (...) {
    try {
      cursor.UnlockTableIRW(unlock_code);
    } catch (...) {
      // The change's own failure is the news; the lock goes with the cursor.
    }
    throw;
  }
  // Reached only when the change succeeded, so a failure to unlock is reported here although the
  // rows are already changed.
  cursor.UnlockTableIRW(unlock_code);
}

}  // namespace qbx
