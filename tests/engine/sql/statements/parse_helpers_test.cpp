// The parse helpers every statement shares: name lists, column lists and the
// expected next token, with the errors that name the token at fault.
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/sql/statements/local_sql_processor.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using ::testing::ElementsAre;
using testing_support::Raised;

// Shared between the statement classes and the tests, because the processor creates the statements
// itself and a test has no object to ask. Whatever Parse collects must land here, and the fixture
// empties it before each test.
std::vector<std::string> names;
std::vector<std::string> columns;

// "UPDATE a, b, c": a name list.
class NameListStatement : public TQBXSQLCommand {
 public:
  NameListStatement(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}
  void Parse() override {
    // Parse begins with the opening word as the current token, so one read is needed to reach the
    // first name.
    ReadNextToken();
    ParseNameList(names);
  }
  void Execute(const TQBXSQLContext&, TQBXStatementRun&) override {}
};

// "DELETE t.a, b": a column list.
class ColumnListStatement : public TQBXSQLCommand {
 public:
  ColumnListStatement(TQBXLexer& lexer, const TQBXSQLContext& query)
      : TQBXSQLCommand(lexer, query) {}
  void Parse() override {
    ReadNextToken();
    TQBXFields fields;
    ParseColumnList(fields);
    for (std::size_t i = 0; i < fields.Count(); ++i) {
      // A column written without a table has an empty TableName, so y is noted as ".y" and t.x as
      // "t.x".
      columns.push_back(fields[i].TableName + "." + fields[i].FieldName);
    }
  }
  void Execute(const TQBXSQLContext&, TQBXStatementRun&) override {}
};

// "START word": a second word of the name kinds must follow.
class TwoWordStatement : public TQBXSQLCommand {
 public:
  TwoWordStatement(TQBXLexer& lexer, const TQBXSQLContext& query) : TQBXSQLCommand(lexer, query) {}
  void Parse() override {
    ExpectNextToken(kNameTokens, 30999, "Name expected, but '%s' found at line %d, column %d");
    ReadNextToken();
  }
  void Execute(const TQBXSQLContext&, TQBXStatementRun&) override {}
};

class ParseHelpersTest : public ::testing::Test {
 protected:
  ParseHelpersTest() {
    names.clear();
    columns.clear();
    // The class is bound to an opening word only for these tests: UPDATE, DELETE and START merely
    // select which helper runs.
    statements_.Register<NameListStatement>(TQBXStatementKind::kUpdate);
    statements_.Register<ColumnListStatement>(TQBXStatementKind::kDelete);
    statements_.Register<TwoWordStatement>(TQBXStatementKind::kStartTransaction);
  }
  // Runs the text and returns the message of the error it raised, or an empty string when nothing
  // was raised.
  std::string Refusal(const std::string& text) {
    processor_.SetSQLText(text.c_str());
    return Raised([&] { processor_.Execute(); }).message;
  }

  // Must stay above processor_, which is built from it. The registrations follow in the
  // constructor body, so the processor has to see entries added to this table after its own
  // construction.
  TQBXStatementTable statements_;
  TQBXLocalSQLProcessor processor_{nullptr, statements_};
};

TEST_F(ParseHelpersTest, NameAndColumnListsTakeEveryItem) {
  // Quotes and brackets delimit a name without being part of it, so "b c" keeps its space and [d]
  // becomes d. One text carries both statements, which fills both lists in a single run.
  EXPECT_EQ(Refusal("UPDATE a, \"b c\", [d]; DELETE t.x, y"), "");
  EXPECT_THAT(names, ElementsAre("a", "b c", "d"));
  EXPECT_THAT(columns, ElementsAre("t.x", ".y"));
}

TEST_F(ParseHelpersTest, ItemsThatAreNoNamesAreRefusedAtTheirToken) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A bad first item and a bad later one have different codes: 10408 and 10406 for names. Text
  // that ends too early is reported at its last token, so "UPDATE a," names column 9, the comma.
  // An expression such as a + 1 is refused at its first token, column 8, not at the plus.
  const std::vector<Case> cases = {
      {"UPDATE 5", "Field name expected, but '5' found at line 1, column 8 - Native error: 10408"},
      {"UPDATE a, 7", "Unexpected token '7' found at line 1, column 11 - Native error: 10406"},
      {"UPDATE a,", "Unexpected end of SQL command found at line 1, column 9 - Native error: 30161"},
      {"DELETE a + 1", "Field name expected, but 'a' found at line 1, column 8 - Native error: 10409"},
      {"DELETE a, 2", "Unexpected token '2' found at line 1, column 11 - Native error: 10410"},
      {"START 7", "Name expected, but '7' found at line 1, column 7 - Native error: 30999"},
      {"START", "Unexpected end of SQL command found at line 1, column 1 - Native error: 30161"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Refusal(c.text), c.message);
  }
}

}  // namespace
}  // namespace qbx
