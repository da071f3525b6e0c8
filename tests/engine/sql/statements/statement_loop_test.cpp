// The statement loop over test-only statement classes: statements are parsed
// and run one at a time, their rows affected add up, the last one's cursor
// comes back before its first row, the opening words choose the class, and
// every refusal names the offending token and its place.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/sql_text/sql_lexer.h"
#include "engine/sql/statements/local_sql_processor.h"
#include "engine/core/values/sql_keyword_ids.h"
#include "tests/engine/support/inert_cursor.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using ::testing::ElementsAre;
using testing_support::Raised;
using testing_support::RaisedCode;

// What the test statements did, in order.
std::vector<std::string> journal;

// "<word> n n :p ...": affects the sum of its numbers and parameters.
class CountStatement : public TQBXSQLCommand {
 public:
  CountStatement(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}

  void Parse() override {
    // Stops at the first token that is neither a number nor a parameter and leaves it current.
    // After "3 extra" the loop therefore still sees 'extra' and can refuse it, while a semicolon
    // or the end of the text closes the statement normally.
    while (ReadNextToken() && (Token.type == tktInt || Token.type == tktParameter)) {
      // A number is converted from its text, whereas a parameter token carries its bound value, so
      // with n set to 4 the token :n adds 4.
      count_ += Token.type == tktInt ? std::stoi(Token.text) : Token.value->GetAsInteger();
    }
    journal.push_back("parse " + std::to_string(count_));
  }
  void Execute(const TQBXSQLContext&, TQBXStatementRun& run) override {
    // Tests run this class through both ExecuteStatements and Execute, so the flag is expected to
    // be set even when the caller takes no cursor.
    EXPECT_TRUE(run.BuildResult);
    // The statement reports only its own rows; adding them up over the text is the processor's
    // work.
    RowsAffected = count_;
    journal.push_back("run " + std::to_string(count_));
  }

 private:
  // Starts at zero for each statement object. "INSERT 2; insert 3" journals 2 and then 3, not 5,
  // which also shows that the two statements do not share an object.
  std::int32_t count_ = 0;
};

// A query that returns a cursor and marks its result read-only.
class CursorStatement : public TQBXSQLCommand {
 public:
  CursorStatement(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}

  void Execute(const TQBXSQLContext&, TQBXStatementRun& run) override {
    // Set during Execute, from where the processor passes it on as its own ResultReadOnly. With no
    // live result requested it becomes true.
    run.ResultReadOnly = !run.RequestLive;
  }
  // Hands over a new cursor that the caller owns; the processor returns it only if this statement
  // is the last one.
  std::unique_ptr<TQBXCursor> GetResultCursor() override {
    return std::make_unique<testing_support::InertCursor>();
  }
};

// Notes the token its parse starts at and takes every token of its statement.
class OpeningStatement : public TQBXSQLCommand {
 public:
  OpeningStatement(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}

  void Parse() override {
    // Token still holds what the loop left there, so this notes the starting point before any read
    // moves it. A type of tktNone means the text ended first, as with "RENAME TABLE".
    journal.push_back(Token.type == tktNone ? "<end>" : Token.text);
    // Everything up to the end of the statement has to be consumed, or the loop would refuse the
    // first leftover token with 30155.
    while (ReadNextToken()) {
    }
  }
  void Execute(const TQBXSQLContext&, TQBXStatementRun&) override {}
};

// Registers only INSERT and query expressions, so any other opening word, even a valid one such as
// DELETE, is refused in these tests.
class StatementLoopTest : public ::testing::Test {
 protected:
  StatementLoopTest() {
    // The journal outlives the fixture, so entries of an earlier test would otherwise show up in
    // this one.
    journal.clear();
    statements_.Register<CountStatement>(TQBXStatementKind::kInsert);
    statements_.Register<CursorStatement>(TQBXStatementKind::kQueryExpression);
  }

  std::unique_ptr<TQBXCursor> Run(const std::string& text) {
    processor_.SetSQLText(text.c_str());
    return processor_.ExecuteStatements();
  }

  TQBXStatementTable statements_;
  TQBXLocalSQLProcessor processor_{nullptr, statements_};
};

TEST_F(StatementLoopTest, EachStatementRunsBeforeTheNextIsParsedAndTheRowsAddUp) {
  TQBXSQLParam& param = processor_.Params.AddParam();
  // Named in upper case while the text says :n, so the lookup has to ignore case.
  param.SetName("N");
  param.SetAsInteger(4);
  EXPECT_EQ(Run("INSERT 2; insert 3 ;\n Insert :n;"), nullptr);
  EXPECT_EQ(processor_.RowsAffected, 9);
  // Parse and run alternate. If the whole text were parsed first, the three parse entries would
  // stand before the first run. The rows are 2 + 3 + 4 = 9.
  EXPECT_THAT(journal, ElementsAre("parse 2", "run 2", "parse 3", "run 3", "parse 4", "run 4"));
  // A second run starts counting afresh.
  Run("INSERT 1");
  EXPECT_EQ(processor_.RowsAffected, 1);
}

TEST_F(StatementLoopTest, TheLastStatementsCursorComesBackBeforeItsFirstRow) {
  std::unique_ptr<TQBXCursor> cursor = Run("INSERT 1; SELECT");
  ASSERT_NE(cursor, nullptr);
  // The cursor has not been moved yet, so the caller's first step reaches the first row.
  EXPECT_TRUE(cursor->AtBOF);
  EXPECT_EQ(processor_.RowsAffected, 1);
  EXPECT_TRUE(processor_.ResultReadOnly);
  // The last statement stays reachable after its cursor has been handed out.
  EXPECT_NE(processor_.CurrentStatement(), nullptr);
  // A cursor of an earlier statement is not the result.
  EXPECT_EQ(Run("SELECT; INSERT 2"), nullptr);
  EXPECT_EQ(processor_.RowsAffected, 2);
}

// A run that wants no cursor tells whether the last statement made a
// result as the run handing one over does, and affects the same rows.
TEST_F(StatementLoopTest, ARunWithoutACursorTellsWhetherTheLastStatementMadeAResult) {
  // Covers a query last, a query followed by a count, trailing empty statements and texts with no
  // statement at all. Empty statements after "INSERT 1" neither add rows nor make a result.
  for (const char* text : {"SELECT", "INSERT 1; SELECT", "SELECT; INSERT 2", "INSERT 1;; ;", "", " ;"}) {
    SCOPED_TRACE(text);
    // The cursor is a temporary that is destroyed at the end of this line; only whether there was
    // one is kept.
    const bool with_cursor = Run(text) != nullptr;
    // Saved now because the second run overwrites RowsAffected.
    const std::int64_t rows = processor_.RowsAffected;
    processor_.SetSQLText(text);
    EXPECT_EQ(processor_.Execute(), with_cursor);
    EXPECT_EQ(processor_.RowsAffected, rows);
  }
}

TEST_F(StatementLoopTest, EmptyStatementsAreSkippedAndALastSemicolonEndsNothing) {
  Run("INSERT 1;; ; INSERT 2;");
  // Only the two real statements count, 1 + 2 = 3; the empty ones between them are no error.
  EXPECT_EQ(processor_.RowsAffected, 3);
}

TEST_F(StatementLoopTest, AFailureKeepsWhatEarlierStatementsDidAndRunsNoMore) {
  const auto raised = Raised([&] { Run("INSERT 2; INSERT 3 extra; INSERT 4"); });
  EXPECT_EQ(raised.message,
            "Unexpected token 'extra' found at line 1, column 20 - Native error: 30155");
  EXPECT_EQ(processor_.RowsAffected, 2);
  // "parse 3" without "run 3" shows that the leftover token is checked after Parse and before
  // Execute. "INSERT 4" is not even parsed, and the 2 rows of the first statement stand.
  EXPECT_THAT(journal, ElementsAre("parse 2", "run 2", "parse 3"));
}

TEST_F(StatementLoopTest, TheOpeningWordsChooseTheStatementAndWhereItsParseStarts) {
  struct Case {
    const char* text;
    TQBXStatementKind kind;
    const char* starts_at;
  };
  // ALTER, CREATE and DROP need their second word to choose the class, so the parse starts at that
  // word. RENAME also steps over an optional TABLE and starts at the name. The others start at
  // their opening word.
  const std::vector<Case> cases = {
      {"ALTER TABLE t ADD c INTEGER", TQBXStatementKind::kAlterTable, "TABLE"},
      {"COMMIT", TQBXStatementKind::kCommit, "COMMIT"},
      {"create table t (a integer)", TQBXStatementKind::kCreateTable, "table"},
      {"CREATE UNIQUE INDEX i ON t (a)", TQBXStatementKind::kCreateIndex, "UNIQUE"},
      {"Create Index i ON t (a)", TQBXStatementKind::kCreateIndex, "Index"},
      {"DELETE FROM t", TQBXStatementKind::kDelete, "DELETE"},
      {"DROP TABLE t", TQBXStatementKind::kDropTable, "TABLE"},
      {"DROP INDEX t.i", TQBXStatementKind::kDropIndex, "INDEX"},
      {"INSERT INTO t VALUES (1)", TQBXStatementKind::kInsert, "INSERT"},
      {"RENAME TABLE a TO b", TQBXStatementKind::kRenameTable, "a"},
      {"RENAME a TO b", TQBXStatementKind::kRenameTable, "a"},
      {"RENAME TABLE", TQBXStatementKind::kRenameTable, "<end>"},
      {"ROLLBACK", TQBXStatementKind::kRollback, "ROLLBACK"},
      {"select a from t", TQBXStatementKind::kQueryExpression, "select"},
      {"(SELECT a FROM t) UNION (SELECT a FROM u)", TQBXStatementKind::kQueryExpression, "("},
      {"START TRANSACTION", TQBXStatementKind::kStartTransaction, "START"},
      {"UPDATE t SET a = 1", TQBXStatementKind::kUpdate, "UPDATE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Holds just the expected kind, so choosing any other kind finds no class and raises instead
    // of passing unnoticed.
    TQBXStatementTable only;
    only.Register<OpeningStatement>(c.kind);
    TQBXLocalSQLProcessor processor(nullptr, only);
    processor.SetSQLText(c.text);
    // Cleared for each case, since the match below demands exactly one entry.
    journal.clear();
    processor.Execute();
    EXPECT_THAT(journal, ElementsAre(c.starts_at));
  }
}

TEST_F(StatementLoopTest, RefusalsNameTheTokenAndItsPlace) {
  struct Case {
    const char* text;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"CREATE VIEW v",
       "Object type keyword expected, but 'VIEW' found at line 1, column 8 - Native error: 30147"},
      {"  CREATE", "Unexpected end of SQL command found at line 1, column 3 - Native error: 30148"},
      {"DROP VIEW v",
       "Object type keyword expected, but 'VIEW' found at line 1, column 6 - Native error: 30149"},
      {"DROP", "Unexpected end of SQL command found at line 1, column 1 - Native error: 30150"},
      {"ALTER INDEX i",
       "Object type keyword expected, but 'INDEX' found at line 1, column 7 - Native error: 30151"},
      {"ALTER", "Unexpected end of SQL command found at line 1, column 1 - Native error: 30152"},
      {"\nRENAME", "Unexpected end of SQL command found at line 2, column 1 - Native error: 30353"},
      {"WHERE a = 1", "SQL token expected, but 'WHERE' found at line 1, column 1 - Native error: 30153"},
      {"FOO", "SQL token expected, but 'FOO' found at line 1, column 1 - Native error: 30154"},
      {"'text'", "SQL token expected, but 'text' found at line 1, column 1 - Native error: 30154"},
      // A statement no class is registered for opens nothing.
      {"DELETE FROM t", "SQL token expected, but 'DELETE' found at line 1, column 1 - Native error: 30153"},
      {"INSERT 1\n  2 x", "Unexpected token 'x' found at line 2, column 5 - Native error: 30155"},
      {"INSERT :missing", "Value for parameter 'missing' not found - Native error: 30358"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Raised([&] { Run(c.text); }).message, c.message);
    // Each text fails in its first statement before anything runs, and a new run resets the count,
    // so no rows remain from an earlier case.
    EXPECT_EQ(processor_.RowsAffected, 0);
  }
}

TEST(StatementKeywordIdsTest, TheOpeningWordsHaveTheLexersIds) {
  const std::vector<std::pair<std::uint16_t, const char*>> words = {
      {kw::kAlter, "ALTER"},     {kw::kCommit, "COMMIT"}, {kw::kCreate, "CREATE"},
      {kw::kDelete, "DELETE"},   {kw::kDrop, "DROP"},     {kw::kIndex, "INDEX"},
      {kw::kInsert, "INSERT"},   {kw::kRename, "RENAME"}, {kw::kRollback, "ROLLBACK"},
      {kw::kSelect, "SELECT"},   {kw::kStart, "START"},   {kw::kTable, "TABLE"},
      {kw::kUnique, "UNIQUE"},   {kw::kUpdate, "UPDATE"}, {kw::kNoCycled, "NOCYCLED"},
  };
  // The constants have to agree with the lexer's own numbering. If the two drifted apart, an
  // opening word would be taken for a different one.
  for (const auto& [id, text] : words) EXPECT_EQ(KeywordText(id), text);
}

}  // namespace
}  // namespace qbx
