// INSERT on a file and a memory database: the values land in the named
// columns or by position, text is stored as it was written, and every
// refusal changes nothing.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/sql/changes/change_test_support.h"

namespace qbx::change_testing {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class InsertTest : public ChangeTest {};

INSTANTIATE_TEST_SUITE_P(BothDatabases, InsertTest,
                         BothDatabaseKinds(), KindName);

TEST_P(InsertTest, ValuesLandInTheNamedColumnsOrByPosition) {
  const std::vector<ChangeCase> cases = {
      {"INSERT INTO T (B, A) VALUES (2, 1)", 1, {"1|2|<null>|<null>"}},
      {"INSERT INTO T VALUES (1, NULL, 'x')", 1, {"1|<null>|x|<null>"}},
      {"insert into t (s, m) values ('memo', 'long text')", 1, {"<null>|<null>|memo|long text"}},
      {"INSERT INTO T (M) VALUES ('')", 1, {"<null>|<null>|<null>|<null>"}},
      {"INSERT INTO T", 1, {"<null>|<null>|<null>|<null>"}},
      {"INSERT INTO T (A) VALUES (2 * 3 + 1)", 1, {"7|<null>|<null>|<null>"}},
      {"INSERT INTO T (A) VALUES (1); INSERT INTO T (A) VALUES (2);", 2,
       {"1|<null>|<null>|<null>", "2|<null>|<null>|<null>"}},
  };
  for (const auto& c : cases) {
    Empty("T");
    ExpectChange(c);
  }
}

TEST_P(InsertTest, HostileTextIsStoredAsText) {
  const std::vector<std::string> texts = {
      "it's", "a\"b", "x'); DELETE FROM T; --", "[T]", ":p", "1; DROP TABLE T"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    Empty("T");
    std::string quoted;
    for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    EXPECT_EQ(Run("INSERT INTO T (S) VALUES ('" + quoted + "')"), 1);
    // The same text handed over as a parameter value.
    TQBXSQLParam& param = processor_->Params.AddParam();
    param.SetName("P");
    param.SetAsString(text);
    EXPECT_EQ(Run("INSERT INTO T (S) VALUES (:P)"), 1);
    processor_->Params.Clear();
    const std::string stored = "<null>|<null>|" + text + "|<null>";
    EXPECT_THAT(Records(), ElementsAreArray({stored, stored}));
  }
}

TEST_P(InsertTest, RefusalsRaiseTheirCodeAndInsertNothing) {
  const std::vector<RefusalCase> cases = {
      {"INSERT", 30205},
      {"INSERT T VALUES (1)", 30206},
      {"INSERT INTO", 30161},
      {"INSERT INTO (A)", 30207},
      {"INSERT INTO MEMORY", 30161},
      {"INSERT INTO T PASSWORD secret", 30210},
      {"INSERT INTO T (1) VALUES (1)", 2156},
      {"INSERT INTO T (A B) VALUES (1)", 30212},
      {"INSERT INTO T VALUES 1", 30214},
      // The lexer already refuses an open parenthesis left unclosed.
      {"INSERT INTO T VALUES (1,", 30059},
      {"INSERT INTO T VALUES ()", 30357},
      {"INSERT INTO T VALUES (1, )", 30357},
      // A missing separator would shift later values into other columns.
      {"INSERT INTO T VALUES (1 2)", 30216},
      {"INSERT INTO T (A, B) VALUES (1 2)", 30216},
      // More or fewer values than named columns.
      {"INSERT INTO T (B) VALUES (2, 1)", 30215},
      {"INSERT INTO T (A, B) VALUES (1)", 30215},
      {"INSERT INTO T VALUES (1, 2, 'x', 'y', 5)", 30215},
      // Words after the statement are refused, not dropped.
      {"INSERT INTO T VALUS (1)", 30155},
      {"INSERT INTO T VALUES (1) (2)", 30155},
      {"INSERT INTO T (A) VALUES (1); INSERT INTO T (A) VALUES (2) 3", 30155},
      // A value has no row to read a column from; the record is cancelled.
      {"INSERT INTO T (A) VALUES (B)", 30196},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Empty("T");
    ExpectRefusal(c);
    // A statement that failed to parse never ran, nor did any after it.
    if (c.sql.find(';') == std::string::npos) { EXPECT_THAT(Records(), IsEmpty()); }
  }
}

TEST_P(InsertTest, AnUnknownColumnOrTableLeavesNoRecordBehind) {
  EXPECT_FALSE(table_testing::RaisedDatabaseError([&] {
                 Run("INSERT INTO T (A, NOSUCH) VALUES (1, 2)");
               }).empty());
  EXPECT_NE(RaisedCode([&] { Run("INSERT INTO NOSUCH (A) VALUES (1)"); }), 0);
  EXPECT_THAT(Records(), IsEmpty());
}

}  // namespace
}  // namespace qbx::change_testing
