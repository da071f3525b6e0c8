// UPDATE on a file and a memory database: the rows the condition picks are
// changed once each, in bulk or row by row, and every refusal changes
// nothing.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dataset_base/database_error.h"
#include "tests/engine/sql/changes/change_test_support.h"

namespace qbx::change_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

class UpdateTest : public ChangeTest {};

INSTANTIATE_TEST_SUITE_P(BothDatabases, UpdateTest,
                         BothDatabaseKinds(), KindName);

TEST_P(UpdateTest, TheChosenRowsChangeOnceEach) {
  const std::vector<ChangeCase> cases = {
      {"UPDATE T SET B = 0", 4,
       {"1|0|a|<null>", "2|0|b|<null>", "3|0|c|<null>", "4|0|d|<null>"}},
      {"update t set b = b + a", 4,
       {"1|11|a|<null>", "2|22|b|<null>", "3|33|c|<null>", "4|44|d|<null>"}},
      {"UPDATE T SET S = 'x', B = A * 2 WHERE S = 'b'", 1,
       {"1|10|a|<null>", "2|4|x|<null>", "3|30|c|<null>", "4|40|d|<null>"}},
      // Each changed row leaves the result; the rest are still reached.
      {"UPDATE T SET A = 0 WHERE A > 2", 2,
       {"1|10|a|<null>", "2|20|b|<null>", "0|30|c|<null>", "0|40|d|<null>"}},
      {"UPDATE T SET A = A - 2 WHERE A > 2", 2,
       {"1|10|a|<null>", "2|20|b|<null>", "1|30|c|<null>", "2|40|d|<null>"}},
      {"UPDATE T SET M = 'memo text' WHERE A = 1", 1,
       {"1|10|a|memo text", "2|20|b|<null>", "3|30|c|<null>", "4|40|d|<null>"}},
      {"UPDATE T SET S = NULL, B = NULL WHERE A = 4", 1,
       {"1|10|a|<null>", "2|20|b|<null>", "3|30|c|<null>", "4|<null>|<null>|<null>"}},
      {"UPDATE T SET B = 5 WHERE A = 99", 0, kFourRecords},
      {"UPDATE T SET S = 'it''s; DELETE FROM T' WHERE A = 1; UPDATE T SET B = 7 WHERE A = 2", 2,
       {"1|10|it's; DELETE FROM T|<null>", "2|7|b|<null>", "3|30|c|<null>", "4|40|d|<null>"}},
  };
  for (const auto& c : cases) {
    Empty("T");
    FillFour();
    ExpectChange(c);
  }
}

TEST_P(UpdateTest, ARowMovedWithinItsIndexIsChangedOnlyOnce) {
  MakeTable("K", KeyOnA::kPrimary);
  FillFour("K");
  EXPECT_EQ(Run("UPDATE K SET A = A + 10 WHERE A > 0"), 4);
  EXPECT_THAT(Records("K"), ElementsAre("11|10|a|<null>", "12|20|b|<null>", "13|30|c|<null>",
                                        "14|40|d|<null>"));
}

// Rows sharing the condition's value: each row's new value is computed from
// that row itself, never from a row read before it.
TEST_P(UpdateTest, EachRowsValuesComeFromThatRow) {
  const std::vector<ChangeCase> cases = {
      {"UPDATE T SET B = B - 2 WHERE A = 1", 3,
       {"1|8|a|<null>", "2|20|b|<null>", "1|28|c|<null>", "1|38|d|<null>"}},
      // The third row no longer matches after its own change: it is still
      // changed once and counted once.
      {"UPDATE T SET B = B + 1 WHERE B < 31", 3,
       {"1|11|a|<null>", "2|21|b|<null>", "1|31|c|<null>", "1|40|d|<null>"}},
      {"UPDATE T SET B = A * 100 + B WHERE A = 1 AND B > 10", 2,
       {"1|10|a|<null>", "2|20|b|<null>", "1|130|c|<null>", "1|140|d|<null>"}},
      // Every value reads the row as it was before the first assignment.
      {"UPDATE T SET A = B, B = A WHERE S <> 'b'", 3,
       {"10|1|a|<null>", "2|20|b|<null>", "30|1|c|<null>", "40|1|d|<null>"}},
      // A value that reads a text of its row: the text is read with it.
      {"UPDATE T SET B = B + LENGTH(S || S) WHERE A = 1", 3,
       {"1|12|a|<null>", "2|20|b|<null>", "1|32|c|<null>", "1|42|d|<null>"}},
      // A value the field converts (a real into a whole number) on a later
      // row: the rows changed before it are changed once, not twice.
      {"UPDATE T SET B = B + ISNULL(NULL, B * 0.5) WHERE A = 1", 3,
       {"1|15|a|<null>", "2|20|b|<null>", "1|45|c|<null>", "1|60|d|<null>"}},
      {"UPDATE T SET B = B * 2.0 WHERE B > 10", 3,
       {"1|10|a|<null>", "2|40|b|<null>", "1|60|c|<null>", "1|80|d|<null>"}},
  };
  for (const auto& c : cases) {
    Empty("T");
    Fill("T", {{host::Variant(1), host::Variant(10), host::Variant("a")},
               {host::Variant(2), host::Variant(20), host::Variant("b")},
               {host::Variant(1), host::Variant(30), host::Variant("c")},
               {host::Variant(1), host::Variant(40), host::Variant("d")}});
    ExpectChange(c);
  }
}

// Rows moved backward or forward within the index they are read by keep the
// values computed from themselves, and none is reached twice.
TEST_P(UpdateTest, RowsMovedWithinTheirIndexTakeTheirOwnValues) {
  MakeTable("K", KeyOnA::kPrimary);
  const std::vector<ChangeCase> cases = {
      {"UPDATE K SET A = 10 - A, B = A WHERE A <> 3", 3,
       {"9|1|a|<null>", "8|2|b|<null>", "3|30|c|<null>", "6|4|d|<null>"}},
      {"UPDATE K SET A = A + 4, B = B + A WHERE A < 4", 3,
       {"5|11|a|<null>", "6|22|b|<null>", "7|33|c|<null>", "4|40|d|<null>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Empty("K");
    FillFour("K");
    EXPECT_EQ(Run(c.sql), c.rows);
    EXPECT_THAT(Records("K"), UnorderedElementsAreArray(c.records));
  }
}

TEST_P(UpdateTest, TheMemoryKeywordNamesATableOfTheMemoryDatabase) {
  auto memory_table = std::make_unique<TQBXTable>();
  memory_table->SetInMemory(true);
  memory_table->SetTableName("MT");
  memory_table->FieldDefs().Add("A", host::ftInteger);
  memory_table->CreateTable();
  EXPECT_EQ(Run("INSERT INTO MEMORY MT VALUES (1); INSERT INTO MEMORY MT VALUES (2);"
                "UPDATE MEMORY MT SET A = A * 10 WHERE A = 2; DELETE FROM MEMORY MT WHERE A = 1"),
            4);
  memory_table->Open();
  EXPECT_THAT(testing_support::TableRecordTexts(*memory_table), ElementsAre("20"));
  memory_table->Close();
  memory_table->DeleteTable(true);
}

TEST_P(UpdateTest, AParameterValueIsStoredAsText) {
  FillFour();
  TQBXSQLParam& param = processor_->Params.AddParam();
  param.SetName("P");
  param.SetAsString("x' WHERE 1=1; DROP TABLE T; --");
  EXPECT_EQ(Run("UPDATE T SET S = :P WHERE A = 3"), 1);
  EXPECT_THAT(Records(), ElementsAre("1|10|a|<null>", "2|20|b|<null>",
                                     "3|30|x' WHERE 1=1; DROP TABLE T; --|<null>",
                                     "4|40|d|<null>"));
}

TEST_P(UpdateTest, RefusalsRaiseTheirCodeAndChangeNothing) {
  const std::vector<RefusalCase> cases = {
      {"UPDATE", 30161},
      {"UPDATE (A)", 30217},
      {"UPDATE MEMORY", 30161},
      {"UPDATE T", 30220},
      {"UPDATE T A = 1", 30220},
      {"UPDATE T PASSWORD secret SET A = 1", 30219},
      {"UPDATE T SET", 30223},
      {"UPDATE T SET A 1", 30221},
      {"UPDATE T SET A =", 30223},
      {"UPDATE T SET A = 1,", 30223},
      {"UPDATE T SET A = 1 B = 2", 30222},
      // A misspelled WHERE must never change every row.
      {"UPDATE T SET A = 1 WHER A = 2", 30222},
      {"UPDATE T SET A = 1 WHERE A = 2 B", 30155},
      {"UPDATE T SET NOSUCH = 1", 11590},
      {"UPDATE T SET B = 1, NOSUCH = A + 1", 11590},
      // A sorted result is a copy of the rows: changing it would change nothing.
      {"UPDATE T SET B = 0 WHERE A > 0 ORDER BY S", 30224},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    Empty("T");
    FillFour();
    ExpectRefusal(c);
    EXPECT_THAT(Records(), ElementsAreArray(kFourRecords));
  }
}

// A statement that changes rows one by one on a database file commits them
// together when no transaction is open; inside an open transaction they
// stay the caller's to commit or roll back. A row refused half-way leaves
// every row as it was before the statement.
class RowByRowUpdateTest : public ChangeTest {};

INSTANTIATE_TEST_SUITE_P(File, RowByRowUpdateTest, ::testing::Values(DatabaseKind::kFile), KindName);

TEST_P(RowByRowUpdateTest, CommitsAsOneStatementOrWithTheOpenTransaction) {
  FillFour();
  Run("CREATE UNIQUE INDEX UB ON T (B)");
  const std::vector<std::string> raised = {"1|11|a|<null>", "2|22|b|<null>", "3|33|c|<null>",
                                           "4|44|d|<null>"};
  EXPECT_EQ(Run("UPDATE T SET B = B + A"), 4);
  EXPECT_THAT(Records(), ElementsAreArray(raised));

  Run("START TRANSACTION");
  EXPECT_EQ(Run("UPDATE T SET B = B - A"), 4);
  EXPECT_THAT(Records(), ElementsAreArray(kFourRecords));
  Run("ROLLBACK");
  EXPECT_THAT(Records(), ElementsAreArray(raised));

  // B becomes 100, then 99, then 100 again on the third row: refused there,
  // through the bulk update and through edits of each row (a real value).
  EXPECT_EQ(RaisedCode([&] { Run("UPDATE T SET B = (A - 1) * (A - 3) + 100"); }), 30320);
  EXPECT_THAT(Records(), ElementsAreArray(raised));
  EXPECT_THROW(Run("UPDATE T SET B = (A - 1) * (A - 3) + 100.0"), host::DatabaseError);
  EXPECT_THAT(Records(), ElementsAreArray(raised));
  // Inside a transaction too, a refused statement leaves no row changed.
  Run("START TRANSACTION");
  EXPECT_EQ(RaisedCode([&] { Run("UPDATE T SET B = 7"); }), 30320);
  EXPECT_THROW(Run("UPDATE T SET B = (A - 1) * (A - 3) + 100"), host::DatabaseError);
  EXPECT_THAT(Records(), ElementsAreArray(raised));
  Run("COMMIT");
  EXPECT_THAT(Records(), ElementsAreArray(raised));
  // Nothing of the failed statement stays open: the next one commits alone.
  EXPECT_EQ(Run("UPDATE T SET B = A"), 4);
  EXPECT_THAT(Records(), ElementsAre("1|1|a|<null>", "2|2|b|<null>", "3|3|c|<null>", "4|4|d|<null>"));
}

}  // namespace
}  // namespace qbx::change_testing
