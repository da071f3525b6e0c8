/*
 * Checks the conversion between foreign key definitions, which hold their columns as one text
 * list, and constraint definitions, which hold them as an array. AddKey fills a source list, the
 * forward conversion appends to a constraint list, and the reverse conversion replaces what its
 * target held, so a round trip can be compared entry by entry. Further cases cover a key without
 * usable columns, the renaming of referenced tables and the skipping of other constraint kinds.
 */
#include "engine/dataset/definitions/foreign_key_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

// The last three arguments share one type, so a swapped match type and rule would compile
// unnoticed; the order is match, delete, update.
TQBXForeignKeyDef& AddKey(TQBXForeignKeyDefs& defs, const std::string& name,
                          const std::string& table, const std::string& fields,
                          std::uint8_t match, std::uint8_t on_delete, std::uint8_t on_update) {
  TQBXForeignKeyDef& def = defs.Add();
  def.Name = name;
  def.ReferencedTableName = table;
  def.FieldNames = fields;
  def.MatchType = match;
  def.OnDeleteRule = on_delete;
  def.OnUpdateRule = on_update;
  return def;
}

TEST(ForeignKeyConversion, EveryActionAndMatchTypeRoundTrips) {
  TQBXForeignKeyDefs source;
  AddKey(source, "FK_Team", "Teams", "TeamId", kMatchFull, kRuleCascade, kRuleNoAction);
  // Quotes, brackets and an apostrophe must pass through unchanged, and the list mixes both
  // separators with a blank.
  AddKey(source, "fk \"odd\" [name]", "Clan's Table", "A, B;C", kMatchPartial, kRuleSetNull,
         kRuleSetDefault);
  AddKey(source, "FK_Plain", "Maps", "MapId", kMatchSimple, kRuleRestrict, kRuleCascade);

  TQBXConstraintDefs constraints;
  constraints.AddNotNull();  // appended to, not cleared
  ForeignKeyDefsToConstraints(source, constraints);
  // One not-null constraint and three keys make 4, so key i of the source sits at index i + 1.
  ASSERT_EQ(constraints.GetCount(), 4);
  EXPECT_TRUE(constraints.HasForeignKeys);

  const auto& odd = dynamic_cast<const TQBXConstraintDefForeignKey&>(constraints.GetConstraintDef(2));
  EXPECT_EQ(odd.Name, "fk \"odd\" [name]");
  EXPECT_EQ(odd.ObjectID, -1);
  EXPECT_EQ(odd.Reference1.Name, "Clan's Table");
  ASSERT_EQ(odd.Columns.size(), 3u);
  EXPECT_EQ(odd.Columns[0].Name, "A");
  EXPECT_EQ(odd.Columns[1].Name, "B");
  EXPECT_EQ(odd.Columns[2].Name, "C");
  for (const TQBXConstraintColumn& column : odd.Columns) EXPECT_EQ(column.ID, -1);

  TQBXForeignKeyDefs back;
  // If this entry survived, the count would be 4 and the comparison below would pair the wrong
  // keys.
  back.Add().Name = "stale";
  ConstraintsToForeignKeyDefs(constraints, back);
  ASSERT_EQ(back.GetCount(), 3);
  for (std::int32_t i = 0; i < 3; ++i) {
    const TQBXForeignKeyDef& want = *source.GetItem(i);
    const TQBXForeignKeyDef& got = *back.GetItem(i);
    SCOPED_TRACE(want.Name);
    EXPECT_EQ(got.Name, want.Name);
    EXPECT_EQ(got.ReferencedTableName, want.ReferencedTableName);
    EXPECT_EQ(got.MatchType, want.MatchType);
    EXPECT_EQ(got.OnDeleteRule, want.OnDeleteRule);
    EXPECT_EQ(got.OnUpdateRule, want.OnUpdateRule);
  }
  // Compared apart from the loop because the text is normalised: "A, B;C" is split into three
  // columns and joined again with semicolons.
  EXPECT_EQ(back.GetItem(1)->FieldNames, "A;B;C");
}

TEST(ForeignKeyConversion, AKeyWithoutColumnsIsRefusedWithItsNames) {
  TQBXForeignKeyDef def;
  def.Name = "FK_Empty";
  def.ReferencedTableName = "Teams";
  // The text is not empty, yet no name remains once it is split and the blanks are dropped.
  def.FieldNames = " ; ";
  TQBXConstraintDefForeignKey constraint;
  const auto raised = Raised([&] { ForeignKeyDefToConstraint(def, constraint); });
  EXPECT_EQ(raised.code, 11418);
  EXPECT_NE(raised.message.find("Error - no columns specified in foreign key definition, key name "
                                "= FK_Empty, reference table name = Teams"),
            std::string::npos)
      << raised.message;
}

TEST(ForeignKeyConversion, RetargetRenamesOnlyKeysToTheOldTable) {
  TQBXForeignKeyDefs defs;
  AddKey(defs, "A", "teams", "T", 0, 0, 0);
  AddKey(defs, "B", "Maps", "M", 0, 0, 0);
  AddKey(defs, "C", "TEAMS", "T", 0, 0, 0);
  // "Teams" matches both "teams" and "TEAMS", so table names are compared without regard to letter
  // case.
  RetargetForeignKeyDefs("Teams", "Squads", defs);
  EXPECT_EQ(defs.GetItem(0)->ReferencedTableName, "Squads");
  EXPECT_EQ(defs.GetItem(1)->ReferencedTableName, "Maps");
  EXPECT_EQ(defs.GetItem(2)->ReferencedTableName, "Squads");
}

TEST(ForeignKeyConversion, OnlyForeignKeyConstraintsBecomeDefinitions) {
  TQBXConstraintDefs constraints;
  constraints.AddPrimaryKey();
  constraints.AddForeignKeyAction().Name = "action";
  constraints.AddForeignKey().Name = "key";
  TQBXForeignKeyDefs defs;
  ConstraintsToForeignKeyDefs(constraints, defs);
  ASSERT_EQ(defs.GetCount(), 1);
  EXPECT_EQ(defs.GetItem(0)->Name, "key");
}

}  // namespace
}  // namespace qbx
