// Foreign keys as definitions: adding one (checked against the rows and the
// parent's primary key), making the actions of a new table's keys, deleting
// a key, an action or a primary key with the pairs in the other tables,
// deleting a referenced table, and renaming one.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/base/name_case.h"
#include "engine/core/tables/table_data.h"
#include "tests/engine/support/foreign_key_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::foreign_key_testing {
namespace {

using Names = std::vector<std::string>;
using testing_support::RaisedCode;

// Parent(ID) with rows 1 and 2; Child(ID, P) with rows referencing 1, NULL
// and the given value.
void MakeUnrelatedTables(Schema& schema, std::optional<std::int64_t> third_reference) {
  schema.Create("Parent", {{{"ID"}}, {"ID"}});
  schema.Create("Child", {{{"ID"}, {"P"}}, {"ID"}});
  schema.InsertAll("Parent", {{{"ID", 1}}, {{"ID", 2}}});
  schema.InsertAll("Child", {{{"ID", 10}, {"P", 1}}, {{"ID", 11}, {"P", std::nullopt}},
                             {{"ID", 12}, {"P", third_reference}}});
}

// The key goes in through an open cursor, so rows already in the table take part in the check.
// Keys passed to Schema::Create arrive with a table that has no rows yet.
void AddKey(Schema& schema, const std::string& table, const KeyLayout& layout) {
  TQBXConstraintDefForeignKey key;
  FillForeignKey(layout, key);
  schema.Open(table)->AddForeignKey(key);
}

// Follows one key to its action and back. Both halves have the same type and differ in Kind. In
// either half Reference1 names the other table and Reference2 the other constraint.
TEST(AddForeignKey, ChecksEveryRowAndPairsTheKeyWithAnAction) {
  Schema schema;
  // Child now references 1, NULL and 2, and Parent holds 1 and 2, so no row stands in the way of
  // the key.
  MakeUnrelatedTables(schema, 2);  // the NULL row needs no parent under match simple
  AddKey(schema, "Child", {"FK", "Parent", {"P"}, kRuleCascade});
  const TQBXConstraintDefForeignKeyAction* key = schema.FindPairing("Child", "FK");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Kind, kConstraintForeignKey);
  EXPECT_EQ(key->Reference2.Name, "FK_Action");
  const TQBXConstraintDefForeignKeyAction* action = schema.FindPairing("Parent", "FK_Action");
  ASSERT_NE(action, nullptr);
  // The halves are tied by object ID as well as by name, so code that recreates one of them has to
  // carry the new ID over to the other.
  EXPECT_EQ(key->Reference2.ID, action->ObjectID);
  EXPECT_EQ(action->Reference1.Name, "Child");
  EXPECT_EQ(action->DeleteRule, kRuleCascade);
  // The layout gave the column by name alone. Adding the key must resolve it to the object ID of
  // the field.
  EXPECT_EQ(key->Columns[0].ID, schema.Table("Child")->FieldDefs().FindFieldDef("P")->ObjectID);
  EXPECT_TRUE(schema.Constraints("Child").HasForeignKeys);
  EXPECT_TRUE(schema.Constraints("Parent").HasForeignKeyActions);
}

// Adding a key changes two tables. A refusal at any of the checks below must leave both constraint
// lists and both Has flags as they were, or one table would point at a pair that does not exist.
TEST(AddForeignKey, ARefusedKeyLeavesNeitherTheKeyNorTheActionBehind) {
  struct Case {
    const char* what;
    KeyLayout key;
    std::int32_t code;
  };
  // The row without a parent is present in all five cases, yet the other four raise their own
  // codes. The name in use, for example, gives 11588 and not 11586, so it is found before the rows
  // are checked.
  const Case cases[] = {
      {"a row without parent", {"FK", "Parent", {"P"}}, 11586},
      {"an unknown column", {"FK", "Parent", {"Q"}}, 11587},
      {"a name in use", {"PK_Child", "Parent", {"P"}}, 11588},
      {"a missing parent table", {"FK", "Nowhere", {"P"}}, 11435},
      {"a parent key of another length", {"FK", "Parent", {"P", "ID"}}, 11443},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Schema schema;
    // The third child row references 3, which Parent, holding 1 and 2, lacks. The schema is built
    // anew for each case, so a leftover cannot hide in the next one.
    MakeUnrelatedTables(schema, 3);
    EXPECT_EQ(RaisedCode([&] { AddKey(schema, "Child", c.key); }), c.code);
    EXPECT_EQ(schema.ConstraintNames("Child", kConstraintForeignKey), Names{});
    EXPECT_EQ(schema.ConstraintNames("Parent", kConstraintForeignKeyAction), Names{});
    EXPECT_FALSE(schema.Constraints("Child").HasForeignKeys);
    EXPECT_FALSE(schema.Constraints("Parent").HasForeignKeyActions);
  }
}

// Key and action end up in the same constraint list here, and the rows are looked up in the
// primary key of the table that is being changed.
TEST(AddForeignKey, ASelfReferenceIsCheckedAgainstTheTableItself) {
  Schema schema;
  schema.Create("T", {{{"ID"}, {"Up"}}, {"ID"}});
  // Row 1 has no parent, row 2 finds row 1, and row 3 asks for 7, which does not exist. That one
  // row is enough for 11586.
  schema.InsertAll("T", {{{"ID", 1}, {"Up", std::nullopt}}, {{"ID", 2}, {"Up", 1}}, {{"ID", 3}, {"Up", 7}}});
  EXPECT_EQ(RaisedCode([&] { AddKey(schema, "T", {"FK_T", "T", {"Up"}}); }), 11586);
  EXPECT_EQ(schema.Constraints("T").GetCount(), 1);  // the primary key alone
  // Pointing row 3 at row 2 repairs the data. The same key is then accepted under the same name,
  // which also shows that the refused attempt did not keep the name occupied.
  schema.Update("T", 3, {{"Up", 2}});
  AddKey(schema, "T", {"FK_T", "T", {"Up"}});
  EXPECT_EQ(schema.ConstraintNames("T", kConstraintForeignKey), Names{"FK_T"});
  EXPECT_EQ(schema.ConstraintNames("T", kConstraintForeignKeyAction), Names{"FK_T_Action"});
}

// Checks the message as well as the code, since the text has to name the key, the child table and
// the parent in the right places.
TEST(AddForeignKey, OneColumnCannotReferenceATwoColumnPrimaryKey) {
  Schema schema;
  schema.Create("Parent", {{{"A"}, {"B"}}, {"A", "B"}});
  schema.Create("Child", {{{"ID"}, {"X"}}, {"ID"}});
  try {
    AddKey(schema, "Child", {"FK", "Parent", {"X"}});
    FAIL() << "added";
  } catch (const EQBXException& error) {
    EXPECT_EQ(error.NativeError(), 11443);
    // Searches for a part of the text, so the engine may put more before or after it without
    // breaking the test.
    EXPECT_NE(std::string(error.what())
                  .find("Invalid foreign key 'FK' definition in table 'Child' - referenced table "
                        "'Parent' has primary key that does not correspond foreign key by number "
                        "of fields"),
              std::string::npos);
  }
}

// A memory database whose tables can be told to fail when their
// definitions are saved, as a disk table does when it cannot write.
class FailingSaveTable : public TQBXMemoryTableData {
 public:
  using TQBXMemoryTableData::TQBXMemoryTableData;
  // While fail_save is off this does nothing, so creating tables works. Once it is on, a save
  // throws a plain runtime_error, the kind of failure that does not come from a check of the
  // definitions.
  void SaveMetadata(std::int32_t /*session*/) override {
    if (fail_save) throw std::runtime_error("cannot write the definitions");
  }
  bool fail_save = false;
};

// Every table made through a cursor of this database is a FailingSaveTable. The static_cast in the
// test below depends on that.
class FailingSaveDatabase : public TQBXMemoryDatabaseData {
 public:
  TQBXTableData* CreateTableData(TQBXCursor& cursor) override {
    // The database receives the table through the unique_ptr. The returned pointer is borrowed and
    // must not be deleted by the cursor's side.
    return &AddTableData(std::make_unique<FailingSaveTable>(
        this, TQBXMemoryTableData::kDefaultAllocationStep, cursor.TableName));
  }
};

// Builds its tables by hand because they must come from FailingSaveDatabase. The key is valid
// here, so the failure strikes only when the definitions are saved, after the checks have passed.
TEST(AddForeignKey, AParentThatCannotBeSavedTakesBothConstraintsBack) {
  engine_testing::ScopedTestCursorFactory factory;
  FailingSaveDatabase database;
  EngineTestSession session(database);
  TQBXFieldDefs fields;
  fields.AddFieldDef().Name = "ID";
  fields.GetFieldDef(0).SetDataType(kAdvInteger, 0);
  TQBXIndexDefs parent_indexes;
  TQBXIndexDef& primary = parent_indexes.AddIndexDef();
  primary.Name = "PK";
  // The parent gets its primary key as an index alone and no constraint definitions. Its
  // constraint count therefore starts at 0, which lets the last check ask for exactly 0.
  primary.Primary = primary.Unique = true;
  primary.Columns.push_back(TQBXIndexColumn{"ID"});
  TQBXIndexDefs no_indexes;
  TQBXConstraintDefs no_constraints;
  EngineTestCursor(session, "Parent").CreateTable(fields, parent_indexes, no_constraints);
  EngineTestCursor(session, "Child").CreateTable(fields, no_indexes, no_constraints);
  // Switched on after both tables exist, since creating a table may save its definitions too. Only
  // Parent fails; Child could still be saved.
  static_cast<FailingSaveTable*>(database.FindTableByName("Parent"))->fail_save = true;

  EngineTestCursor child(session, "Child");
  child.Exclusive = true;
  child.Open();
  TQBXConstraintDefForeignKey key;
  FillForeignKey({"FK", "Parent", {"ID"}}, key);
  // The error of the save must reach the caller, and by then the key in Child and the action in
  // Parent must both be gone.
  EXPECT_THROW(child.AddForeignKey(key), std::runtime_error);
  EXPECT_FALSE(database.FindTableByName("Child")->ConstraintManager()->ConstraintDefs().HasForeignKeys);
  const TQBXConstraintDefs& parent = database.FindTableByName("Parent")->ConstraintManager()->ConstraintDefs();
  EXPECT_FALSE(parent.HasForeignKeyActions);
  EXPECT_EQ(parent.GetCount(), 0);
}

// P1 is a valid parent and is listed first, P2 is not valid. An action already placed in P1 has to
// be taken out again when FK_B is refused with 11442, because Child never comes into being.
TEST(CreateForeignKeyActions, ATableWhoseSecondKeyIsRefusedLeavesNoActionInTheFirstParent) {
  Schema schema;
  schema.Create("P1", {{{"ID"}}, {"ID"}});
  schema.Create("P2", {{{"ID"}}, {}});  // no primary key to reference
  EXPECT_EQ(RaisedCode([&] {
              schema.Create("Child", {{{"ID"}, {"A"}, {"B"}},
                                      {"ID"},
                                      {{"FK_A", "P1", {"A"}}, {"FK_B", "P2", {"B"}}}});
            }),
            11442);
  EXPECT_EQ(schema.ConstraintNames("P1", kConstraintForeignKeyAction), Names{});
  EXPECT_FALSE(schema.Constraints("P1").HasForeignKeyActions);
}

// Covers two keys to one parent, a parent written in another case ("p" for "P"), and a key to
// Child itself, whose action can be placed only in the table being created.
TEST(CreateForeignKeyActions, EveryKeyOfANewTableGetsItsActionOnceEachParentIsOpen) {
  Schema schema;
  schema.Create("P", {{{"ID"}}, {"ID"}});
  schema.Create("Child", {{{"ID"}, {"A"}, {"B"}, {"Up"}},
                          {"ID"},
                          {{"FK_A", "P", {"A"}}, {"FK_B", "p", {"B"}}, {"FK_Up", "Child", {"Up"}}}});
  // The parentheses keep the comma inside the braces from splitting the macro's argument. The
  // names are expected in the order in which the keys were listed.
  EXPECT_EQ(schema.ConstraintNames("P", kConstraintForeignKeyAction),
            (Names{"FK_A_Action", "FK_B_Action"}));
  EXPECT_EQ(schema.ConstraintNames("Child", kConstraintForeignKeyAction), Names{"FK_Up_Action"});
  EXPECT_EQ(schema.FindPairing("Child", "FK_B")->Reference2.Name, "FK_B_Action");
  EXPECT_EQ(schema.FindPairing("Child", "FK_Up")->Reference2.Name, "FK_Up_Action");
}

// Parent(ID) referenced by C1.FK1 and C2.FK2.
void MakeTwoChildren(Schema& schema) {
  // Two children let a test tell the removal of one pair from the removal of all pairs.
  schema.Create("Parent", {{{"ID"}}, {"ID"}});
  schema.Create("C1", {{{"ID"}, {"P"}}, {"ID"}, {{"FK1", "Parent", {"P"}}}});
  schema.Create("C2", {{{"ID"}, {"P"}}, {"ID"}, {{"FK2", "Parent", {"P"}}}});
}

// The delete may start at either end. Whichever half is named, the pair of C1 must vanish from
// both tables while the pair of C2 stays.
TEST(DeleteConstraint, AKeyOrAnActionTakesItsPairWithIt) {
  for (const bool from_the_child : {true, false}) {
    SCOPED_TRACE(from_the_child ? "the key" : "the action");
    Schema schema;
    MakeTwoChildren(schema);
    if (from_the_child) {
      // Written in lower case on purpose: constraint names are found whatever their case.
      schema.Open("C1")->DeleteConstraint("fk1", {});
    } else {
      schema.Open("Parent")->DeleteConstraint("FK1_Action", {});
    }
    EXPECT_EQ(schema.ConstraintNames("C1", kConstraintForeignKey), Names{});
    EXPECT_EQ(schema.ConstraintNames("Parent", kConstraintForeignKeyAction), Names{"FK2_Action"});
    EXPECT_EQ(schema.ConstraintNames("C2", kConstraintForeignKey), Names{"FK2"});
  }
  Schema schema;
  MakeTwoChildren(schema);
  // An unknown name raises 11482 instead of being passed over in silence.
  EXPECT_EQ(RaisedCode([&] { schema.Open("C1")->DeleteConstraint("Nothing", {}); }), 11482);
}

TEST(DeleteConstraint, APrimaryKeyOthersReferenceGoesOnlyWithForceAndTakesTheirKeys) {
  Schema schema;
  MakeTwoChildren(schema);
  // One cursor serves both attempts, so the refused delete must leave it open and usable for the
  // forced one.
  auto parent = schema.Open("Parent");
  EXPECT_EQ(RaisedCode([&] { parent->DeleteConstraint("PK_Parent", {}); }), 11483);
  EXPECT_EQ(schema.ConstraintNames("Parent", kConstraintForeignKeyAction).size(), 2u);

  // With force the removal spreads in three directions: the actions in Parent, the keys in C1 and
  // C2, and the primary index that carried the constraint.
  parent->DeleteConstraint("PK_Parent", {.force = true});
  EXPECT_EQ(schema.ConstraintNames("Parent", kConstraintForeignKeyAction), Names{});
  EXPECT_EQ(schema.ConstraintNames("Parent", kConstraintPrimaryKey), Names{});
  EXPECT_EQ(schema.Table("Parent")->IndexDefs().GetPrimaryIndex(), nullptr);
  EXPECT_EQ(schema.ConstraintNames("C1", kConstraintForeignKey), Names{});
  EXPECT_EQ(schema.ConstraintNames("C2", kConstraintForeignKey), Names{});
}

// Both halves sit in the list the delete is working on, so removing the first shifts or shortens
// the very list in which the second must be found.
TEST(DeleteConstraint, ASelfReferenceLosesKeyAndActionTogether) {
  Schema schema;
  schema.Create("T", {{{"ID"}, {"Up"}}, {"ID"}, {{"FK_T", "T", {"Up"}}}});
  schema.Open("T")->DeleteConstraint("FK_T", {});
  EXPECT_EQ(schema.ConstraintNames("T", kConstraintForeignKey), Names{});
  EXPECT_EQ(schema.ConstraintNames("T", kConstraintForeignKeyAction), Names{});
}

// A test cursor that cannot open the tables named in blocked, as an
// exclusive open fails while another session holds the table.
class BlockingCursorFactory : public TQBXLocalCursorFactory {
 public:
  // Registration is global and holds one factory. The destructor leaves none registered and does
  // not bring back the former one, so an instance has to be made after the Schema it overrides and
  // stay until the engine has opened its last cursor.
  BlockingCursorFactory() { RegisterLocalCursorFactory(this); }
  ~BlockingCursorFactory() override { RegisterLocalCursorFactory(nullptr); }

  class Cursor : public EngineTestCursor {
   public:
    explicit Cursor(const BlockingCursorFactory& factory) : factory_(factory) {}
    // The list is consulted before the base class opens anything, so a blocked table is not
    // touched. The error takes the engine's own type and code, which lets the caller's handling of
    // a lock be tested.
    void OpenTable(TQBXFieldDefs* fields, TQBXIndexDefs* indexes,
                   TQBXConstraintDefs* constraints) override {
      for (const std::string& name : factory_.blocked) {
        if (SameName(name, TableName)) {
          throw EQBXException::CreateFmt(10806, "Table '%s' is locked", {TableName});
        }
      }
      EngineTestCursor::OpenTable(fields, indexes, constraints);
    }

   private:
    // Held by reference, so a change to blocked also reaches cursors that exist already, and the
    // factory must outlive them.
    const BlockingCursorFactory& factory_;
  };
  std::unique_ptr<TQBXCursor> NewLocalCursor() override { return std::make_unique<Cursor>(*this); }

  std::vector<std::string> blocked;
};

// Parent stands in the middle: C1 and C2 reference it and it references Grand. A forced delete has
// pairs to remove in both directions, and one table that cannot be opened must stop all of them.
TEST(DeleteTable, AForcedDeleteRemovesEveryPairOrNone) {
  Schema schema;
  MakeTwoChildren(schema);
  schema.Create("Grand", {{{"ID"}, {"P"}}, {"ID"}});
  // Parent also references a table of its own.
  AddKey(schema, "Parent", {"FK_Up", "Grand", {"ID"}, kRuleRestrict});
  BlockingCursorFactory factory;  // replaces the schema's factory for this test
  // With C2 blocked, work on C1 or Grand could already have begun. The checks below demand that
  // nothing of it remains.
  factory.blocked = {"C2"};
  TQBXTableData* parent = schema.Table("Parent");
  EXPECT_EQ(RaisedCode([&] { parent->DeleteTable(&schema.Session(), {.force = true}); }), 10806);
  // Compares the pointers, so the refused delete must keep the same table object and not rebuild
  // it.
  EXPECT_EQ(schema.Table("Parent"), parent);
  EXPECT_EQ(schema.ConstraintNames("C1", kConstraintForeignKey), Names{"FK1"});
  EXPECT_EQ(schema.ConstraintNames("Grand", kConstraintForeignKeyAction), Names{"FK_Up_Action"});
  EXPECT_TRUE(schema.Constraints("Parent").HasForeignKeyActions);

  factory.blocked.clear();
  // The same delete goes through once nothing is blocked. After it the database no longer knows
  // the table, so parent is not used again.
  parent->DeleteTable(&schema.Session(), {.force = true});
  EXPECT_EQ(schema.Table("Parent"), nullptr);
  EXPECT_EQ(schema.ConstraintNames("C1", kConstraintForeignKey), Names{});
  EXPECT_EQ(schema.ConstraintNames("C2", kConstraintForeignKey), Names{});
  EXPECT_EQ(schema.ConstraintNames("Grand", kConstraintForeignKeyAction), Names{});
}

TEST(DeleteTable, APairWhoseTableIsGoneDoesNotStopAForcedDelete) {
  Schema schema;
  MakeTwoChildren(schema);
  // C1 disappears without its pair being removed.
  schema.Database().FreeTableData(schema.Table("C1"));
  // FreeTableData dropped C1 past the constraint handling, so Parent still holds an action that
  // names it. The forced delete has to skip that pair and still clean up C2.
  schema.Table("Parent")->DeleteTable(&schema.Session(), {.force = true});
  EXPECT_EQ(schema.Table("Parent"), nullptr);
  EXPECT_EQ(schema.ConstraintNames("C2", kConstraintForeignKey), Names{});
}

TEST(RenameTable, AReferencedTableIsRenamedInsideItsChildrensKeys) {
  Schema schema;
  MakeTwoChildren(schema);
  // The parent's name is stored in other tables, so the rename has to reach C1 and C2. The action
  // in the renamed table keeps naming the child, whose name did not change.
  EngineTestCursor(schema.Session(), "Parent").RenameTable("Folks");
  EXPECT_EQ(schema.FindPairing("C1", "FK1")->Reference1.Name, "Folks");
  EXPECT_EQ(schema.FindPairing("C2", "FK2")->Reference1.Name, "Folks");
  EXPECT_EQ(schema.FindPairing("Folks", "FK1_Action")->Reference1.Name, "C1");
  // The pair still works under the new name.
  schema.Insert("Folks", {{"ID", 1}});
  // RaisedCode gives 0 when nothing was raised. Parent row 1 exists and row 2 does not, so the
  // first insert passes and the second is refused with 11420.
  EXPECT_EQ(RaisedCode([&] { schema.Insert("C1", {{"ID", 10}, {"P", 1}}); }), 0);
  EXPECT_EQ(RaisedCode([&] { schema.Insert("C1", {{"ID", 11}, {"P", 2}}); }), 11420);
}

TEST(RenameTable, TemporaryNamePrefixesAreStrippedWhenTheParentIsRenamed) {
  Schema schema;
  schema.Create("Parent", {{{"ID"}}, {"ID"}});
  schema.Create("Child", {{{"ID"}, {"P"}}, {"ID"}, {{"QBXFKTNP_K", "Parent", {"P"}}}});
  // Creating the table leaves the prefix in place and even carries it into the name of the action.
  // It is the rename that removes it.
  ASSERT_NE(schema.FindPairing("Parent", "QBXFKTNP_K_Action"), nullptr);
  EngineTestCursor(schema.Session(), "Parent").RenameTable("Renamed");
  // The prefix must go in four places: the names of key and action, and the Reference2 with which
  // each names the other. Missing one would break the pairing.
  const TQBXConstraintDefForeignKeyAction* key = schema.FindPairing("Child", "K");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Reference1.Name, "Renamed");
  EXPECT_EQ(key->Reference2.Name, "K_Action");
  const TQBXConstraintDefForeignKeyAction* action = schema.FindPairing("Renamed", "K_Action");
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->Reference2.Name, "K");
}

// The prefix is nine characters with its underscore. "QBXFKTNP" has eight and is therefore an
// ordinary name that comes back unchanged, as does an empty one.
TEST(StripForeignKeyTempPrefix, StripsThePrefixWhateverItsCase) {
  EXPECT_EQ(StripForeignKeyTempPrefix("QBXFKTNP_K"), "K");
  EXPECT_EQ(StripForeignKeyTempPrefix("qbxFktnp_Key_Action"), "Key_Action");
  EXPECT_EQ(StripForeignKeyTempPrefix("QBXFKTNP"), "QBXFKTNP");
  EXPECT_EQ(StripForeignKeyTempPrefix("Plain"), "Plain");
  EXPECT_EQ(StripForeignKeyTempPrefix(""), "");
  try {
    // Nothing would be left as a name here, so the call raises 11585 instead of returning an empty
    // string.
    StripForeignKeyTempPrefix("QBXFKTNP_");
    FAIL() << "stripped to nothing";
  } catch (const EQBXException& error) {
    EXPECT_EQ(error.NativeError(), 11585);
    // The text is compared letter by letter with the spelling the engine uses, so the two can only
    // be changed together.
    EXPECT_NE(std::string(error.what()).find("Invalid foreign key tempoaray name = QBXFKTNP_"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace qbx::foreign_key_testing
