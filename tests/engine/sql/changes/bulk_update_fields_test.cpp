// A bulk UPDATE on a file database, by the kind of field it sets: fixed-size
// fields alone are patched into the stored rows, a string or BLOB field
// rewrites them. Either way the untouched strings and memos stay, every
// index follows the new values, a rollback brings the rows back and
// foreign-key rules still hold.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/engine/sql/changes/change_test_support.h"

namespace qbx::change_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Storage order after the fill below.
const std::vector<std::string> kFilled = {"1|10|x|memo one", "2|20|y|<null>", "3|30|x|<null>",
                                          "4|40|y|memo four"};
// "S/B" of the rows in the order of the index on (S, B), and B in the order
// of the index on B, after the fill.
const std::vector<std::string> kFilledBySB = {"x/10", "x/30", "y/20", "y/40"};
const std::vector<std::string> kFilledByB = {"10", "20", "30", "40"};

class BulkUpdateFieldsTest : public ChangeTest {
 protected:
  BulkUpdateFieldsTest() {
    Run("CREATE INDEX ByB ON T (B)");
    Run("CREATE INDEX BySB ON T (S, B)");
  }

  // T as kFilled: strings shared by two rows each, so that B orders the
  // rows inside each string of the (S, B) index.
  void FillStrings() {
    Empty("T");
    Fill("T", {{host::Variant(1), host::Variant(10), host::Variant("x")},
               {host::Variant(2), host::Variant(20), host::Variant("y")},
               {host::Variant(3), host::Variant(30), host::Variant("x")},
               {host::Variant(4), host::Variant(40), host::Variant("y")}});
    // A BLOB value goes row by row, past the path under test.
    Run("UPDATE T SET M = 'memo one' WHERE A = 1");
    Run("UPDATE T SET M = 'memo four' WHERE A = 4");
  }

  // The named fields of every row in the order of the index, joined by "/".
  std::vector<std::string> InIndexOrder(const std::string& index,
                                        const std::vector<std::string>& fields) {
    auto table = Table("T");
    table->SetIndexName(index);
    table->Open();
    std::vector<std::string> rows;
    for (table->First(); !table->Eof(); table->Next()) {
      std::string row;
      for (const std::string& name : fields) {
        const host::TField* field = table->FieldByName(name);
        if (!row.empty()) row += "/";
        row += field->IsNull() ? "<null>" : field->AsString();
      }
      rows.push_back(row);
    }
    return rows;
  }

  void ExpectIndexes(const std::vector<std::string>& by_sb, const std::vector<std::string>& by_b) {
    EXPECT_THAT(InIndexOrder("BySB", {"S", "B"}), ElementsAreArray(by_sb));
    EXPECT_THAT(InIndexOrder("ByB", {"B"}), ElementsAreArray(by_b));
  }
};

INSTANTIATE_TEST_SUITE_P(File, BulkUpdateFieldsTest, ::testing::Values(DatabaseKind::kFile),
                         KindName);

TEST_P(BulkUpdateFieldsTest, RowsAndIndexesFollowEveryKindOfField) {
  struct Case {
    ChangeCase change;
    std::vector<std::string> by_sb;
    std::vector<std::string> by_b;
  };
  const std::vector<Case> cases = {
      // A fixed field in two indexes, one of them with a string.
      {{"UPDATE T SET B = 35 WHERE A = 1", 1,
        {"1|35|x|memo one", "2|20|y|<null>", "3|30|x|<null>", "4|40|y|memo four"}},
       {"x/30", "x/35", "y/20", "y/40"},
       {"20", "30", "35", "40"}},
      {{"UPDATE T SET B = NULL WHERE A = 4", 1,
        {"1|10|x|memo one", "2|20|y|<null>", "3|30|x|<null>", "4|<null>|y|memo four"}},
       {"x/10", "x/30", "y/<null>", "y/20"},
       {"<null>", "10", "20", "30"}},
      // A fixed field no index holds, over every row.
      {{"UPDATE T SET A = 7", 4,
        {"7|10|x|memo one", "7|20|y|<null>", "7|30|x|<null>", "7|40|y|memo four"}},
       kFilledBySB,
       kFilledByB},
      // Rows chosen by a string, both fixed fields set.
      {{"UPDATE T SET A = 0, B = 5 WHERE S = 'y'", 2,
        {"1|10|x|memo one", "0|5|y|<null>", "3|30|x|<null>", "0|5|y|memo four"}},
       {"x/10", "x/30", "y/5", "y/5"},
       {"5", "5", "10", "30"}},
      // Values from each row: a field no index holds leaves the indexes as
      // they were; a field of both indexes moves its rows in them.
      {{"UPDATE T SET A = A + B", 4,
        {"11|10|x|memo one", "22|20|y|<null>", "33|30|x|<null>", "44|40|y|memo four"}},
       kFilledBySB,
       kFilledByB},
      {{"UPDATE T SET B = B + A WHERE A > 2", 2,
        {"1|10|x|memo one", "2|20|y|<null>", "3|33|x|<null>", "4|44|y|memo four"}},
       {"x/10", "x/33", "y/20", "y/44"},
       {"10", "20", "33", "44"}},
      {{"UPDATE T SET A = B, B = A WHERE A = 2", 1,
        {"1|10|x|memo one", "20|2|y|<null>", "3|30|x|<null>", "4|40|y|memo four"}},
       {"x/10", "x/30", "y/2", "y/40"},
       {"2", "10", "30", "40"}},
      // A string alone, then a string with a fixed field: the rows are rewritten.
      {{"UPDATE T SET S = 'y' WHERE A = 1", 1,
        {"1|10|y|memo one", "2|20|y|<null>", "3|30|x|<null>", "4|40|y|memo four"}},
       {"x/30", "y/10", "y/20", "y/40"},
       kFilledByB},
      {{"UPDATE T SET B = 1, S = 'w' WHERE A > 2", 2,
        {"1|10|x|memo one", "2|20|y|<null>", "3|1|w|<null>", "4|1|w|memo four"}},
       {"w/1", "w/1", "x/10", "y/20"},
       {"1", "1", "10", "20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change.sql);
    FillStrings();
    ExpectChange(c.change);
    ExpectIndexes(c.by_sb, c.by_b);
    // The untouched items are still whole: a later rewrite of each row frees
    // and replaces them without complaint.
    EXPECT_EQ(Run("UPDATE T SET S = 'z', B = 1"), 4);
  }
}

TEST_P(BulkUpdateFieldsTest, ARollbackBringsBackThePatchedRows) {
  FillStrings();
  Run("START TRANSACTION");
  EXPECT_EQ(Run("UPDATE T SET B = 99, A = 0 WHERE A <= 2"), 2);
  EXPECT_THAT(Records(), ElementsAre("0|99|x|memo one", "0|99|y|<null>", "3|30|x|<null>",
                                     "4|40|y|memo four"));
  Run("ROLLBACK");
  EXPECT_THAT(Records(), ElementsAreArray(kFilled));
  ExpectIndexes(kFilledBySB, kFilledByB);

  Run("START TRANSACTION");
  EXPECT_EQ(Run("UPDATE T SET B = 15 WHERE A = 3"), 1);
  Run("COMMIT");
  EXPECT_THAT(Records(), ElementsAre("1|10|x|memo one", "2|20|y|<null>", "3|15|x|<null>",
                                     "4|40|y|memo four"));
  ExpectIndexes({"x/10", "x/15", "y/20", "y/40"}, {"10", "15", "20", "40"});
}

TEST_P(BulkUpdateFieldsTest, ForeignKeyRulesHoldForFixedFields) {
  Run("CREATE TABLE P (ID INTEGER PRIMARY KEY, NOTE VARCHAR(10))");
  Run("CREATE TABLE C (ID INTEGER, PID INTEGER, NOTE VARCHAR(10))");
  Run("ALTER TABLE C ADD FOREIGN KEY fk (PID) REFERENCES P ON UPDATE CASCADE");
  Run("INSERT INTO P VALUES (1, 'one')");
  Run("INSERT INTO P VALUES (2, 'two')");
  Run("INSERT INTO C VALUES (10, 1, 'ten')");
  Run("INSERT INTO C VALUES (20, 2, 'twenty')");

  // The parent's key changes: the child follows, every string stays.
  EXPECT_EQ(Run("UPDATE P SET ID = 5 WHERE ID = 1"), 1);
  EXPECT_THAT(Records("P"), ElementsAre("5|one", "2|two"));
  EXPECT_THAT(Records("C"), ElementsAre("10|5|ten", "20|2|twenty"));

  // A child row may not point at a parent that is not there.
  ExpectRefusal({"UPDATE C SET PID = 9 WHERE ID = 20", 11420});
  EXPECT_THAT(Records("C"), ElementsAre("10|5|ten", "20|2|twenty"));
  EXPECT_EQ(Run("UPDATE C SET PID = 5, ID = 21 WHERE ID = 20"), 1);
  EXPECT_THAT(Records("C"), ElementsAre("10|5|ten", "21|5|twenty"));
}

}  // namespace
}  // namespace qbx::change_testing
