// ALTER TABLE and RENAME TABLE on both kinds of database: columns added,
// dropped, modified and renamed with the records kept, the table renamed,
// keys added and dropped; a failure is wrapped and leaves the table as it was.
#include <string>

#include "engine/core/values/field_types.h"
#include "tests/engine/sql/definitions/definitions_test_support.h"

namespace qbx::definitions_testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each test starts from a freshly built t and runs once per database kind. The handle that appends
// the records is local to SetUp, so it is gone before a test alters the table.
class AlterTableTest : public BothDatabasesTest {
 protected:
  // t (a INTEGER, b VARCHAR(10) NOT NULL DEFAULT 'b', c INTEGER) with two records.
  void SetUp() override {
    Run("CREATE TABLE t (a INTEGER, b VARCHAR(10) NOT NULL DEFAULT 'b', c INTEGER)");
    auto table = OpenTable("t");
    table->AppendRecord({host::Variant(1), host::Variant("one"), host::Variant(10)});
    table->AppendRecord({host::Variant(2), host::Variant("two"), host::Variant(20)});
  }
};

TEST_P(AlterTableTest, AddColumnsKeepsTheRecords) {
  Run("ALTER TABLE t ADD (d INTEGER, e VARCHAR(5) DEFAULT 'e')");
  // The new column takes its default in the records kept.
  EXPECT_THAT(FieldNames("t"), ElementsAre("a", "b", "c", "d", "e"));
  // Column d has no default and reads as NULL in both records, while e is filled with 'e'.
  EXPECT_THAT(Records("t"), ElementsAre("1|one|10|<null>|e", "2|two|20|<null>|e"));
  Run("ALTER TABLE t ADD COLUMN (f DOUBLE)");
  EXPECT_EQ(FieldNames("t").back(), "f");
  // A unique column gets its index (two NULLs would already clash in t).
  Run("CREATE TABLE empty (a INTEGER)");
  Run("ALTER TABLE empty ADD (u VARCHAR(5) UNIQUE)");
  // Only the start of the index text is compared, so the rest of the generated name is free to
  // vary.
  EXPECT_THAT(Indexes("empty"), ElementsAre(StartsWith("C_Unique$u")));
}

TEST_P(AlterTableTest, DropColumnsWithOrWithoutParentheses) {
  Run("ALTER TABLE t DROP b, c");
  EXPECT_THAT(FieldNames("t"), ElementsAre("a"));
  // Putting b and c back gives the parenthesised form the same columns to drop as the bare list
  // had. The final records hold a alone, so its values came through all three restructures.
  Run("ALTER TABLE t ADD (b INTEGER, c INTEGER)");
  Run("ALTER TABLE t DROP (b, c)");
  EXPECT_THAT(FieldNames("t"), ElementsAre("a"));
  EXPECT_THAT(Records("t"), ElementsAre("1", "2"));
}

// The statement names only a new size for b, so the size goes from 10 to 50 while NOT NULL and the
// default 'b' must carry over from the old definition.
TEST_P(AlterTableTest, ModifyChangesOnlyTheGivenSettings) {
  Run("ALTER TABLE t MODIFY (b VARCHAR(50))");
  auto table = OpenTable("t");
  const TQBXAdvFieldDef& b = *table->AdvFieldDefs().Find("b");
  EXPECT_EQ(b.Size, 50);
  EXPECT_TRUE(b.Required);
  EXPECT_EQ(b.DefaultValue.GetAsString(), "b");
  // The reference b points into this table's definitions and must not be used from here on.
  // Releasing the handle also keeps the test itself from holding t open during the next ALTER.
  table.reset();
  Run("ALTER TABLE t ALTER COLUMN (c VARCHAR(4) NULL)");
  // The stored numbers 10 and 20 read back as the same text whether c is an integer or a string,
  // so the records alone could not show that the type changed; the definition is checked as well.
  EXPECT_EQ(OpenTable("t")->AdvFieldDefs().Find("c")->DataType, kAdvVarchar);
  EXPECT_THAT(Records("t"), ElementsAre("1|one|10", "2|two|20"));
}

// Each rename starts from the name the previous one produced: the column goes a, z, then "new
// name", where the brackets allow the space, and the table goes t, u, v, w. Reading the records
// once under w therefore covers the whole chain.
TEST_P(AlterTableTest, RenameColumnAndTable) {
  Run("ALTER TABLE t RENAME a TO z");
  EXPECT_THAT(FieldNames("t"), ElementsAre("z", "b", "c"));
  Run("ALTER TABLE t RENAME COLUMN z TO [new name]");
  EXPECT_THAT(FieldNames("t"), ElementsAre("new name", "b", "c"));
  Run("ALTER TABLE t RENAME TO u");
  EXPECT_FALSE(TableExists("t"));
  Run("RENAME TABLE u TO v");
  Run("RENAME v TO w");
  EXPECT_THAT(Records("w"), ElementsAre("1|one|10", "2|two|20"));
}

TEST_P(AlterTableTest, AddPrimaryKeyIndexesTheKeptRecords) {
  Run("ALTER TABLE t ADD PRIMARY KEY pk (a)");
  // The text gives the index name, its column and a mark for primary.
  EXPECT_THAT(Indexes("t"), ElementsAre("pk:a:P"));
  EXPECT_THAT(Records("t"), ElementsAre("1|one|10", "2|two|20"));
  auto table = OpenTable("t");
  // The value 1 is already in a, so this append fails only if the new key is really enforced over
  // the records that were there before it.
  EXPECT_ANY_THROW(table->AppendRecord({host::Variant(1), host::Variant("dup"), host::Variant(0)}));
}

// All cases run against the same t, so a failure that left a change behind would also spoil the
// cases after it. The code is the same whatever went wrong; only the reason inside the message
// tells the causes apart.
TEST_P(AlterTableTest, FailuresAreWrappedAndKeepTheTable) {
  struct Case {
    const char* sql;
    const char* reason;
  };
  const Case cases[] = {
      {"ALTER TABLE nosuch ADD (d INTEGER)", ""},
      {"ALTER TABLE t ADD (a INTEGER)", "Field by name 'a' already exists"},
      {"ALTER TABLE t DROP nosuch", "Field 'nosuch' not found"},
      {"ALTER TABLE t MODIFY (nosuch INTEGER)", "Field 'nosuch' not found"},
      // A record that does not fit the new definitions fails the restructure.
      {"ALTER TABLE t ADD (d INTEGER NOT NULL)", "Restructure table error"},
      {"ALTER TABLE t RENAME nosuch TO z", ""},
  };
  for (const Case& test : cases) {
    const auto raised = Raised([&] { Run(test.sql); });
    EXPECT_EQ(raised.code, 30265) << test.sql << ": " << raised.message;
    EXPECT_THAT(raised.message, StartsWith("Error altering teble: '")) << test.sql;
    EXPECT_THAT(raised.message, HasSubstr(test.reason)) << test.sql;
    EXPECT_THAT(FieldNames("t"), ElementsAre("a", "b", "c")) << test.sql;
    EXPECT_THAT(Records("t"), ElementsAre("1|one|10", "2|two|20")) << test.sql;
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, AlterTableTest,
                         ::testing::Values(DatabaseKind::kMemory, DatabaseKind::kDisk), KindName);

// Foreign keys live in disk tables.
class AlterForeignKeyTest : public DefinitionTest {};

TEST_F(AlterForeignKeyTest, ForeignKeyIsAddedAndDroppedAndSurvivesARestructure) {
  Run("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
  Run("CREATE TABLE child (id INTEGER, pid INTEGER)");
  Run("ALTER TABLE child ADD FOREIGN KEY fk (pid) REFERENCES parent ON DELETE CASCADE");
  // Adding an unrelated column restructures child, and the key defined just before must still be
  // there afterwards.
  Run("ALTER TABLE child ADD (note VARCHAR(10))");
  auto child = OpenTable("child");
  ASSERT_EQ(child->ForeignKeyDefs().GetCount(), 1);
  EXPECT_EQ(child->ForeignKeyDefs().GetItem(0)->Name, "fk");
  // The parent table has no records, so pid 9 refers to nothing and the key refuses the row.
  EXPECT_ANY_THROW(child->AppendRecord({host::Variant(1), host::Variant(9), host::Variant("x")}));
  // The refused record is abandoned first, then the handle is released so that child is not held
  // open when the constraint is dropped.
  child->Cancel();
  child.reset();

  Run("ALTER TABLE child DROP CONSTRAINT fk RESTRICT");
  child = OpenTable("child");
  EXPECT_EQ(child->ForeignKeyDefs().GetCount(), 0);
  // This is the same record that was refused above; it is accepted now because the key is gone,
  // not because the parent gained a match.
  child->AppendRecord({host::Variant(1), host::Variant(9), host::Variant("x")});
  EXPECT_THAT(Records("child"), ElementsAre("1|9|x"));
}

TEST_F(AlterForeignKeyTest, ATableAnotherSessionHoldsCannotBeAltered) {
  Run("CREATE TABLE t (a INTEGER)");
  SecondDatabase();
  // The handle stays in scope to the end of the test, so t is open through the second database
  // while the first one tries to alter it. The refusal carries the same wrapping code as other
  // ALTER failures, and column b must not appear.
  auto held = OpenTable("t", "DB2");
  EXPECT_EQ(RaisedCode([&] { Run("ALTER TABLE t ADD (b INTEGER)"); }), 30265);
  EXPECT_THAT(FieldNames("t"), ElementsAre("a"));
}

}  // namespace
}  // namespace qbx::definitions_testing
