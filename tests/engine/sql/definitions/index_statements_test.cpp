// CREATE INDEX and DROP INDEX on both kinds of database: the index's columns,
// order and case read back, IF [NOT] EXISTS, and the table component's own
// refusals passed through unchanged.
#include <string>

#include "tests/engine/sql/definitions/definitions_test_support.h"

namespace qbx::definitions_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class IndexStatementTest : public BothDatabasesTest {
 protected:
  void SetUp() override {
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(10), c INTEGER)");
    auto table = OpenTable("t");
    table->AppendRecord({host::Variant(1), host::Variant("B"), host::Variant(5)});
    table->AppendRecord({host::Variant(2), host::Variant("a"), host::Variant(5)});
  }
};

TEST_P(IndexStatementTest, UniqueIndexKeepsItsOrderAndCase) {
  Run("CREATE UNIQUE INDEX ix ON t (a DESC, b NOCASE)");
  auto table = OpenTable("t");
  ASSERT_EQ(table->IndexDefs().Count(), 1);
  const host::TIndexDef& index = table->IndexDefs()[0];
  EXPECT_EQ(index.Name, "ix");
  EXPECT_EQ(index.Fields, "a;b");
  EXPECT_TRUE(index.Options & host::ixUnique);
  EXPECT_EQ(index.DescFields, "a");
  EXPECT_EQ(index.CaseInsFields, "b");
  // The index orders the records: a descending.
  table->SetIndexName("ix");
  table->First();
  EXPECT_EQ(table->FieldByName("a")->AsInteger(), 2);
}

TEST_P(IndexStatementTest, CaseInsensitiveColumnOrdersWithoutCase) {
  Run("CREATE INDEX byb ON t (b NOCASE, PASSWORD 'unused')");
  auto table = OpenTable("t");
  table->SetIndexName("byb");
  table->First();
  EXPECT_EQ(table->FieldByName("b")->AsString(), "a");
}

TEST_P(IndexStatementTest, IfNotExistsLeavesAnExistingIndexAlone) {
  Run("CREATE INDEX ix ON t (a)");
  EXPECT_EQ(RaisedCode([&] { Run("CREATE INDEX IF NOT EXISTS ix ON t (b)"); }), 0);
  EXPECT_THAT(Indexes("t"), ElementsAre("ix:a:"));
  // Without IF NOT EXISTS the table component refuses the name.
  EXPECT_NE(RaisedCode([&] { Run("CREATE INDEX ix ON t (b)"); }), 0);
  EXPECT_THAT(Indexes("t"), ElementsAre("ix:a:"));
}

TEST_P(IndexStatementTest, DropIndexRemovesItAndIfExistsToleratesAMissingOne) {
  Run("CREATE INDEX ix ON t (a); CREATE INDEX [odd ]]ix] ON t (b)");
  Run("DROP INDEX t.ix");
  Run("DROP INDEX t.[odd ]]ix] PASSWORD 'unused'");
  EXPECT_THAT(Indexes("t"), IsEmpty());
  EXPECT_EQ(RaisedCode([&] { Run("DROP INDEX IF EXISTS t.nosuch"); }), 0);
  EXPECT_NE(RaisedCode([&] { Run("DROP INDEX t.nosuch"); }), 0);
}

TEST_P(IndexStatementTest, AMissingTableIsRefused) {
  EXPECT_NE(RaisedCode([&] { Run("CREATE INDEX ix ON nosuch (a)"); }), 0);
  EXPECT_NE(RaisedCode([&] { Run("DROP INDEX IF EXISTS nosuch.ix"); }), 0);
}

// Columns whose values already repeat get no unique index: the refusal names
// the index, leaves no index and no key check behind, and the table takes
// the indexes asked for after it as if it never happened.
TEST_P(IndexStatementTest, AUniqueIndexOverRepeatedValuesIsRefusedAndLeavesNothing) {
  OpenTable("t")->AppendRecord({host::Variant(3), host::Variant("b"), host::Variant(5)});
  struct Case {
    const char* statement;
    const char* name;
  };
  const Case cases[] = {
      {"CREATE UNIQUE INDEX uc ON t (c)", "uc"},
      {"CREATE UNIQUE INDEX ucd ON t (c DESC)", "ucd"},
      {"CREATE UNIQUE INDEX ub ON t (b NOCASE)", "ub"},
      {"CREATE UNIQUE INDEX ucb ON t (c, b NOCASE)", "ucb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const testing_support::RaisedError raised = testing_support::Raised([&] { Run(c.statement); });
    EXPECT_EQ(raised.code, 30320);
    EXPECT_NE(raised.message.find(std::string("'") + c.name + "'"), std::string::npos)
        << raised.message;
    EXPECT_THAT(Indexes("t"), IsEmpty());
    EXPECT_EQ(Records("t").size(), 3U);
    // The indexes that follow are built over clean state: a unique one over
    // distinct values is taken, and it holds its own key check only.
    Run("CREATE INDEX byc ON t (c); CREATE UNIQUE INDEX ua ON t (a)");
    EXPECT_THAT(Indexes("t"), ElementsAre("byc:c:", "ua:a:U"));
    auto table = OpenTable("t");
    EXPECT_ANY_THROW(table->AppendRecord({host::Variant(3), host::Variant("x"), host::Variant(7)}));
    table->Cancel();
    EXPECT_NO_THROW(table->AppendRecord({host::Variant(4), host::Variant("B"), host::Variant(5)}));
    table->Last();
    table->Delete();
    table->Close();
    Run("DROP INDEX t.byc; DROP INDEX t.ua");
  }
  // A case-sensitive index tells "B" from "b" and so is taken.
  Run("CREATE UNIQUE INDEX ub ON t (b)");
  EXPECT_THAT(Indexes("t"), ElementsAre("ub:b:U"));
}

INSTANTIATE_TEST_SUITE_P(Databases, IndexStatementTest,
                         ::testing::Values(DatabaseKind::kMemory, DatabaseKind::kDisk), KindName);

class DiskIndexStatementTest : public DefinitionTest {};

TEST_F(DiskIndexStatementTest, ATableAnotherSessionHoldsGetsNoIndex) {
  Run("CREATE TABLE t (a INTEGER)");
  SecondDatabase();
  auto held = OpenTable("t", "DB2");
  EXPECT_NE(RaisedCode([&] { Run("CREATE INDEX ix ON t (a)"); }), 0);
  held.reset();
  EXPECT_THAT(Indexes("t"), IsEmpty());
}

TEST_F(DiskIndexStatementTest, MemoryNamesTheInMemoryTable) {
  Run("CREATE TABLE MEMORY m (a INTEGER); CREATE INDEX ix ON MEMORY m (a)");
  auto table = OpenTable("m", "MEMORY");
  EXPECT_EQ(table->IndexDefs().Count(), 1);
  table.reset();
  Run("DROP INDEX MEMORY m.ix; DROP TABLE MEMORY m");
  EXPECT_FALSE(TableExists("m"));
}

}  // namespace
}  // namespace qbx::definitions_testing
