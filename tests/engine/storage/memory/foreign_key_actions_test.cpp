// What a parent row's delete or update does to the rows that reference it:
// every rule on delete and on update, key-preserving updates, cascades over
// several tables and within one table, and the match types of the child's
// parent-row test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/support/foreign_key_test_support.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::foreign_key_testing {
namespace {

using Rows = std::vector<std::string>;
using testing_support::RaisedCode;

// Every test body runs on each storage engine.
class ForeignKeyActions : public ::testing::TestWithParam<engine_testing::EngineKind> {};
INSTANTIATE_TEST_SUITE_P(Engines, ForeignKeyActions, ::testing::ValuesIn(engine_testing::AllEngines()),
                         engine_testing::EngineName);

// Parent(ID, Name) with rows 1, 2, 9; Child(ID, P default 9) whose key P
// references Parent by the rules given; children 10 and 11 reference 1,
// child 12 references 2.
void MakeParentAndChildren(Schema& schema, std::uint8_t on_delete, std::uint8_t on_update) {
  schema.Create("Parent", {{{"ID"}, {"Name"}}, {"ID"}});
  schema.Create("Child", {{{"ID"}, {"P"}}, {"ID"}, {{"FK", "Parent", {"P"}, on_delete, on_update}}});
  // Row 9 has no children at the start. It is there so that the default value 9 names an existing
  // parent when a set-default rule applies it.
  schema.InsertAll("Parent", {{{"ID", 1}, {"Name", 100}}, {{"ID", 2}, {"Name", 200}}, {{"ID", 9}, {"Name", 900}}});
  schema.InsertAll("Child", {{{"ID", 10}, {"P", 1}}, {{"ID", 11}, {"P", 1}}, {{"ID", 12}, {"P", 2}}});
  // The default is set after the inserts, and all three children were given their own P, so 9 can
  // reach a child only through the set-default rule.
  schema.SetDefault("Child", "P", 9);
}

TEST_P(ForeignKeyActions, EveryRuleOnDeleteOfAReferencedRow) {
  struct Case {
    std::uint8_t rule;
    std::int32_t code;
    Rows parents;
    Rows children;
  };
  const Rows untouched_children = {"10:1", "11:1", "12:2"};
  const Rows untouched_parents = {"1:100", "2:200", "9:900"};
  // Row 1 is deleted, so children 10 and 11 are concerned, while child 12, which references 2,
  // must be the same under each rule. No action lets the delete through and leaves 10:1 and 11:1
  // pointing at a row that is gone.
  const Case cases[] = {
      {kRuleRestrict, 11455, untouched_parents, untouched_children},
      {kRuleCascade, 0, {"2:200", "9:900"}, {"12:2"}},
      {kRuleSetNull, 0, {"2:200", "9:900"}, {"10:-", "11:-", "12:2"}},
      {kRuleSetDefault, 0, {"2:200", "9:900"}, {"10:9", "11:9", "12:2"}},
      {kRuleNoAction, 0, {"2:200", "9:900"}, untouched_children},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rule " + std::to_string(c.rule));
    // A fresh schema for each case keeps the rows changed under one rule out of the next.
    Schema schema(GetParam());
    // Just the on-delete rule varies. The on-update rule is fixed at restrict, so a delete that
    // wrongly consulted it would be refused in the cases that expect 0.
    MakeParentAndChildren(schema, c.rule, kRuleRestrict);
    EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 1); }), c.code);
    EXPECT_EQ(schema.Rows("Parent"), c.parents);
    EXPECT_EQ(schema.Rows("Child"), c.children);
  }
}

TEST_P(ForeignKeyActions, EveryRuleOnUpdateOfAReferencedKey) {
  struct Case {
    std::uint8_t rule;
    std::int32_t code;
    Rows parents;
    Rows children;
  };
  const Rows untouched_children = {"10:1", "11:1", "12:2"};
  // Key 1 becomes 5. A refused key update has its own code, 11454, apart from the 11455 of a
  // refused delete. The changed parent is expected in its old place at the head of the list.
  const Case cases[] = {
      {kRuleRestrict, 11454, {"1:100", "2:200", "9:900"}, untouched_children},
      // The children take the new key without being tested against the
      // parent row, which is written only afterwards.
      {kRuleCascade, 0, {"5:100", "2:200", "9:900"}, {"10:5", "11:5", "12:2"}},
      {kRuleSetNull, 0, {"5:100", "2:200", "9:900"}, {"10:-", "11:-", "12:2"}},
      {kRuleSetDefault, 0, {"5:100", "2:200", "9:900"}, {"10:9", "11:9", "12:2"}},
      {kRuleNoAction, 0, {"5:100", "2:200", "9:900"}, untouched_children},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("rule " + std::to_string(c.rule));
    Schema schema(GetParam());
    // Here the on-delete rule is the fixed one, so an update handled as a delete followed by an
    // insert would be refused by restrict.
    MakeParentAndChildren(schema, kRuleRestrict, c.rule);
    EXPECT_EQ(RaisedCode([&] { schema.Update("Parent", 1, {{"ID", 5}}); }), c.code);
    EXPECT_EQ(schema.Rows("Parent"), c.parents);
    EXPECT_EQ(schema.Rows("Child"), c.children);
  }
}

TEST_P(ForeignKeyActions, AnUpdateThatKeepsTheKeyLeavesTheReferencingRowsAlone) {
  // No action is left out because it spares the children even when the key does change, so it
  // could not show a difference here.
  for (const std::uint8_t rule : {kRuleRestrict, kRuleCascade, kRuleSetNull, kRuleSetDefault}) {
    SCOPED_TRACE("rule " + std::to_string(rule));
    Schema schema(GetParam());
    MakeParentAndChildren(schema, kRuleRestrict, rule);
    // Row 1 has two children. If the rule were applied although ID stays 1, restrict would raise
    // 11454, set null would give 10:- and set default 10:9.
    EXPECT_EQ(RaisedCode([&] { schema.Update("Parent", 1, {{"Name", 101}}); }), 0);
    // Writing the key's own value again is no change either.
    EXPECT_EQ(RaisedCode([&] { schema.Update("Parent", 2, {{"ID", 2}, {"Name", 201}}); }), 0);
    EXPECT_EQ(schema.Rows("Parent"), (Rows{"1:101", "2:201", "9:900"}));
    EXPECT_EQ(schema.Rows("Child"), (Rows{"10:1", "11:1", "12:2"}));
  }
}

// Deleting A 1 takes B 10 and 11, then C 100 and 110, then D 1000, 1100 and 1101. The chain from A
// 2 runs through the same tables and must survive at each level: 20, 200, 2000.
TEST_P(ForeignKeyActions, DeleteCascadesThreeLevelsDeep) {
  Schema schema(GetParam());
  schema.Create("A", {{{"ID"}}, {"ID"}});
  schema.Create("B", {{{"ID"}, {"A"}}, {"ID"}, {{"FK_B", "A", {"A"}, kRuleCascade}}});
  schema.Create("C", {{{"ID"}, {"B"}}, {"ID"}, {{"FK_C", "B", {"B"}, kRuleCascade}}});
  schema.Create("D", {{{"ID"}, {"C"}}, {"ID"}, {{"FK_D", "C", {"C"}, kRuleCascade}}});
  schema.InsertAll("A", {{{"ID", 1}}, {{"ID", 2}}});
  schema.InsertAll("B", {{{"ID", 10}, {"A", 1}}, {{"ID", 11}, {"A", 1}}, {{"ID", 20}, {"A", 2}}});
  schema.InsertAll("C", {{{"ID", 100}, {"B", 10}}, {{"ID", 110}, {"B", 11}}, {{"ID", 200}, {"B", 20}}});
  schema.InsertAll("D", {{{"ID", 1000}, {"C", 100}}, {{"ID", 1100}, {"C", 110}},
                         {{"ID", 1101}, {"C", 110}}, {{"ID", 2000}, {"C", 200}}});
  schema.Delete("A", 1);
  EXPECT_EQ(schema.Rows("A"), (Rows{"2"}));
  EXPECT_EQ(schema.Rows("B"), (Rows{"20:2"}));
  EXPECT_EQ(schema.Rows("C"), (Rows{"200:20"}));
  EXPECT_EQ(schema.Rows("D"), (Rows{"2000:200"}));
}

// The rule between A and B allows the delete, but B 10 is still referenced by C 100 under
// restrict. That refusal has to travel back up to the delete on A, which fails with 11455 and
// keeps row 1.
TEST_P(ForeignKeyActions, RestrictDeeperInACascadeStopsTheWholeDelete) {
  Schema schema(GetParam());
  schema.Create("A", {{{"ID"}}, {"ID"}});
  schema.Create("B", {{{"ID"}, {"A"}}, {"ID"}, {{"FK_B", "A", {"A"}, kRuleCascade}}});
  schema.Create("C", {{{"ID"}, {"B"}}, {"ID"}, {{"FK_C", "B", {"B"}, kRuleRestrict}}});
  schema.InsertAll("A", {{{"ID", 1}}});
  schema.InsertAll("B", {{{"ID", 10}, {"A", 1}}});
  schema.InsertAll("C", {{{"ID", 100}, {"B", 10}}});
  EXPECT_EQ(RaisedCode([&] { schema.Delete("A", 1); }), 11455);
  EXPECT_EQ(schema.Rows("A"), (Rows{"1"}));
  EXPECT_EQ(schema.Rows("C"), (Rows{"100:10"}));
}

// T(ID, Parent) whose Parent references T's own ID, cascading deletes.
void MakeTree(Schema& schema) {
  // Parent and child are the same table here, so a cascade deletes from the table whose delete is
  // still under way.
  schema.Create("T", {{{"ID"}, {"Parent"}}, {"ID"}, {{"FK_T", "T", {"Parent"}, kRuleCascade}}});
}

TEST_P(ForeignKeyActions, ARowThatReferencesItselfIsDeletedOnceWithItsSubtree) {
  Schema schema(GetParam());
  MakeTree(schema);
  // A row cannot name itself before it is stored: it is pointed at itself afterwards.
  schema.InsertAll("T", {{{"ID", 1}, {"Parent", std::nullopt}}, {{"ID", 2}, {"Parent", 1}},
                         {{"ID", 3}, {"Parent", 2}}, {{"ID", 4}, {"Parent", std::nullopt}}});
  // Row 1 is now among its own referencing rows. Deleting it finds 1 and 2, and 2 leads to 3; the
  // cascade must not try to delete row 1 a second time.
  schema.Update("T", 1, {{"Parent", 1}});
  // ASSERT ends the test here if the rows are not linked as intended, since the results below
  // would then prove nothing.
  ASSERT_EQ(schema.Rows("T"), (Rows{"1:1", "2:1", "3:2", "4:-"}));
  auto cursor = schema.Open("T");
  ASSERT_TRUE(Schema::GoTo(*cursor, 1));
  cursor->DeleteRecord();
  // The delete runs through a cursor held by the test, so that its status can be read afterwards:
  // meeting the row itself in the cascade must not leave it in an error state.
  EXPECT_EQ(cursor->Status, kCursorStatusOk);
  EXPECT_EQ(schema.Rows("T"), (Rows{"4:-"}));
}

TEST_P(ForeignKeyActions, ACycleOfRowsIsDeletedWithoutEndlessCascades) {
  Schema schema(GetParam());
  MakeTree(schema);
  schema.InsertAll("T", {{{"ID", 5}, {"Parent", std::nullopt}}, {{"ID", 6}, {"Parent", 5}},
                         {{"ID", 7}, {"Parent", 6}}, {{"ID", 8}, {"Parent", std::nullopt}}});
  // This closes the cycle 5 -> 7 -> 6 -> 5. Deleting 6 takes 7 (Parent 6), then 5 (Parent 7),
  // whose own referencing row is 6 again; the cascade must stop there. Row 8 is outside the cycle
  // and stays.
  schema.Update("T", 5, {{"Parent", 7}});
  schema.Delete("T", 6);
  EXPECT_EQ(schema.Rows("T"), (Rows{"8:-"}));
}

TEST_P(ForeignKeyActions, ARowReferencingItselfUnderRestrictCanStillBeDeleted) {
  Schema schema(GetParam());
  schema.Create("T", {{{"ID"}, {"Parent"}}, {"ID"}, {{"FK_T", "T", {"Parent"}, kRuleRestrict}}});
  schema.InsertAll("T", {{{"ID", 1}, {"Parent", std::nullopt}}, {{"ID", 2}, {"Parent", 1}}});
  // Row 2 now references itself and has no other row pointing at it. Its own reference does not
  // count against it, so the delete passes.
  schema.Update("T", 2, {{"Parent", 2}});
  EXPECT_EQ(RaisedCode([&] { schema.Delete("T", 2); }), 0);
  schema.Update("T", 1, {{"Parent", 1}});
  // Row 1 references itself as well, but row 3 does too. Leaving out the self-reference must not
  // hide that second one, so the delete is refused.
  schema.Insert("T", {{"ID", 3}, {"Parent", 1}});
  EXPECT_EQ(RaisedCode([&] { schema.Delete("T", 1); }), 11455);
  EXPECT_EQ(schema.Rows("T"), (Rows{"1:1", "3:1"}));
}

TEST_P(ForeignKeyActions, MatchTypesDecideWhichChildRowsNeedAParent) {
  struct Case {
    std::optional<std::int64_t> x, y;
    std::int32_t simple, full, partial;  // code of the insert under each match type
  };
  const std::nullopt_t null = std::nullopt;
  // The parents are (1, 1) and (1, 2). Under partial, (NULL, 2) is accepted because a parent has B
  // = 2, while (3, NULL) is refused because none has A = 3. For (1, 3) the first column alone
  // would match, yet a complete key has to match in both.
  const Case cases[] = {
      {1, 1, 0, 0, 0},
      {null, null, 0, 0, 0},
      // A partly NULL key: simple needs no parent, full is violated without
      // any lookup, partial looks the parent up by its non-NULL part.
      {1, null, 0, 11420, 0},
      {null, 2, 0, 11420, 0},
      {3, null, 0, 11420, 11420},
      {3, 3, 11420, 11420, 11420},
      {1, 3, 11420, 11420, 11420},
  };
  for (const std::uint8_t match : {kMatchSimple, kMatchFull, kMatchPartial}) {
    Schema schema(GetParam());
    schema.Create("Parent", {{{"A"}, {"B"}}, {"A", "B"}});
    schema.InsertAll("Parent", {{{"A", 1}, {"B", 1}}, {{"A", 1}, {"B", 2}}});
    schema.Create("Child", {{{"ID"}, {"X"}, {"Y"}}, {"ID"},
                            {{"FK", "Parent", {"X", "Y"}, kRuleRestrict, kRuleRestrict, match}}});
    // The number goes up even when an insert is refused, so a later row cannot fail on a duplicate
    // ID.
    std::int64_t id = 0;
    for (const Case& c : cases) {
      const std::int32_t expected = match == kMatchSimple ? c.simple
                                    : match == kMatchFull ? c.full
                                                          : c.partial;
      EXPECT_EQ(RaisedCode([&] { schema.Insert("Child", {{"ID", ++id}, {"X", c.x}, {"Y", c.y}}); }),
                expected)
          << "match " << int(match) << " key (" << (c.x ? std::to_string(*c.x) : "NULL") << ", "
          << (c.y ? std::to_string(*c.y) : "NULL") << ")";
    }
  }
}

TEST(ForeignKeyActionsInMemory, AParentTableThatCannotBeOpenedFailsTheCheckWithItsReason) {
  Schema schema;
  schema.Create("Parent", {{{"ID"}}, {"ID"}});
  schema.Create("Child", {{{"ID"}, {"P"}}, {"ID"}, {{"FK", "Parent", {"P"}}}});
  // The parent's table goes while the child's foreign key still names it, so a check that needs
  // the parent row can no longer open it.
  schema.Database().FreeTableData(schema.Table("Parent"));
  // A NULL key needs no parent row, so this insert succeeds although Parent is gone.
  EXPECT_EQ(RaisedCode([&] { schema.Insert("Child", {{"ID", 10}, {"P", std::nullopt}}); }), 0);
  try {
    schema.Insert("Child", {{"ID", 11}, {"P", 1}});
    FAIL() << "inserted";
  } catch (const EQBXException& error) {
    // The code is 11423 and not 11420: being unable to look is reported apart from finding no row.
    // The message carries the inner error as its reason.
    EXPECT_EQ(error.NativeError(), 11423);
    EXPECT_NE(std::string(error.what())
                  .find("Error checking constraint foreign key 'FK' in table 'Child' - cannot open "
                        "referenced table due to error: Invalid foreign key 'FK' definition in "
                        "table 'Child' - referenced table 'Parent' does not exist"),
              std::string::npos);
  }
}

TEST_P(ForeignKeyActions, SetNullIntoAUniqueColumnThatHoldsANullIsRefused) {
  Schema schema(GetParam());
  schema.Create("Parent", {{{"ID"}}, {"ID"}});
  // The last list makes P unique in Child, which sets the rule's own write against the index.
  schema.Create("Child", {{{"ID"}, {"P"}}, {"ID"}, {{"FK", "Parent", {"P"}, kRuleSetNull}}, {"P"}});
  schema.InsertAll("Parent", {{{"ID", 1}}, {{"ID", 2}}});
  schema.InsertAll("Child", {{{"ID", 10}, {"P", 1}}, {{"ID", 11}, {"P", std::nullopt}}});
  // NULLs count as equal keys of a unique index, so the second NULL is a duplicate.
  EXPECT_EQ(RaisedCode([&] { schema.Delete("Parent", 1); }), 30320);
  // The delete set off the failing change, so it must leave nothing behind: parent 1 is still
  // there and child 10 still references it.
  EXPECT_EQ(schema.Rows("Parent"), (Rows{"1", "2"}));
  EXPECT_EQ(schema.Rows("Child"), (Rows{"10:1", "11:-"}));
}

}  // namespace
}  // namespace qbx::foreign_key_testing
