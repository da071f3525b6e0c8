// START TRANSACTION, COMMIT and ROLLBACK: the transaction belongs to the
// query's database component and outlives the text that started it; what
// it covers shows through other table components only as it ends.
#include <string>

#include "tests/engine/sql/definitions/definitions_test_support.h"

namespace qbx::definitions_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class TransactionTest : public DefinitionTest {
 protected:
  void SetUp() override { Run("CREATE TABLE t (a INTEGER, b VARCHAR(20))"); }

  // Appends a record through a table component of the database "DB".
  void Append(int a, const std::string& b) {
    auto table = OpenTable("t");
    table->AppendRecord({host::Variant(a), host::Variant(b)});
  }
};

TEST_F(TransactionTest, RollbackUndoesWhatTheTransactionCovered) {
  Append(1, "kept");
  Run("START TRANSACTION");
  EXPECT_TRUE(Database().InTransaction());
  Append(2, "undone");
  Run("ROLLBACK");
  EXPECT_FALSE(Database().InTransaction());
  EXPECT_THAT(Records("t"), ElementsAre("1|kept"));
}

TEST_F(TransactionTest, CommitShowsTheChangesToAnotherConnection) {
  for (const char* commit : {"COMMIT", "COMMIT NOFLUSH"}) {
    Run("START TRANSACTION");
    Append(1, commit);
    Run(commit);
    EXPECT_FALSE(Database().InTransaction()) << commit;
    SecondDatabase();
    auto other = OpenTable("t", "DB2");
    other->Last();
    EXPECT_EQ(other->FieldByName("b")->AsString(), commit);
  }
}

TEST_F(TransactionTest, ATransactionOutlivesTheTextThatFailedInsideIt) {
  EXPECT_FALSE(Database().InTransaction());
  // Table changes are refused inside a transaction; the statements before
  // the refusal stay done, so the transaction is still open.
  EXPECT_EQ(RaisedCode([&] { Run("START TRANSACTION; CREATE INDEX ix ON t (a); ROLLBACK"); }),
            10834);
  EXPECT_TRUE(Database().InTransaction());
  Run("ROLLBACK");
  EXPECT_FALSE(Database().InTransaction());
  Run("START TRANSACTION; ROLLBACK");
  EXPECT_FALSE(Database().InTransaction());
}

TEST_F(TransactionTest, SessionRefusalsPassThrough) {
  const auto not_started = Raised([&] { Run("COMMIT"); });
  EXPECT_NE(not_started.code, 0);
  EXPECT_THAT(not_started.message, HasSubstr("Transaction is not started in database"));
  EXPECT_NE(RaisedCode([&] { Run("ROLLBACK"); }), 0);
  Run("START TRANSACTION");
  const auto twice = Raised([&] { Run("START TRANSACTION"); });
  EXPECT_THAT(twice.message, HasSubstr("Transaction already started in database"));
  Run("ROLLBACK");
}

// The in-memory database keeps no transactions.
class MemoryTransactionTest : public DefinitionTest {
 protected:
  MemoryTransactionTest() : DefinitionTest(DatabaseKind::kMemory) {}
};

TEST_F(MemoryTransactionTest, StartTransactionIsRefused) {
  EXPECT_NE(RaisedCode([&] { Run("START TRANSACTION"); }), 0);
}

}  // namespace
}  // namespace qbx::definitions_testing
