// The engine-specific field and foreign-key lists themselves.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/schema/constraint_defs.h"
#include "engine/dataset/definitions/adv_field_defs.h"
#include "engine/dataset/definitions/foreign_key_defs.h"
#include "tests/engine/dataset/definitions/adv_field_def_expect.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

TEST(AdvFieldDefs, ANewDefinitionHasTheEngineDefaults) {
  TQBXAdvFieldDefs defs;
  const TQBXAdvFieldDef& def = defs.Add();
  EXPECT_EQ(def.DataType, 0);
  EXPECT_FALSE(def.Required);
  EXPECT_TRUE(def.DefaultValue.IsNull());
  EXPECT_TRUE(def.CheckMinValue.IsNull());
  EXPECT_TRUE(def.CheckMaxValue.IsNull());
  // The defaults are not all zero: the step is 1, the upper limit INT64_MAX and the block size
  // 102400. Code that resets a definition by zeroing its members would therefore fail here.
  EXPECT_EQ(def.Increment, 1);
  EXPECT_EQ(def.InitialValue, 0);
  EXPECT_EQ(def.MinValue, 0);
  EXPECT_EQ(def.MaxValue, INT64_MAX);
  EXPECT_FALSE(def.Cycled);
  EXPECT_EQ(def.BlobCompressionAlgorithm, caNone);
  EXPECT_EQ(def.BlobBlockSize, 102400);
}

TEST(AdvFieldDefs, FindIgnoresCaseAndDeleteRemovesTheFirstMatch) {
  TQBXAdvFieldDefs defs;
  // The accented first letter makes the case folding go beyond ASCII: "élan" has to match "Élan".
  defs.Add().Name = "Élan";
  defs.Add().Name = "Team";
  defs.Add().Name = "TEAM";
  EXPECT_EQ(defs.Find("élan"), &defs.GetItem(0));
  // Items 1 and 2 both match "team", and the lower index wins.
  EXPECT_EQ(defs.Find("team"), &defs.GetItem(1));
  EXPECT_EQ(defs.Find("Teams"), nullptr);
  // Delete picks the same item as Find, index 1. "TEAM" then moves from index 2 to 1 and the count
  // drops from 3 to 2.
  defs.Delete("team");
  ASSERT_EQ(defs.GetCount(), 2);
  EXPECT_EQ(defs.GetItem(1).Name, "TEAM");

  // Deleting an unknown name raises an error that quotes the name and leaves the list as it was.
  const auto raised = Raised([&] { defs.Delete("Deaths"); });
  EXPECT_EQ(raised.code, 30349);
  EXPECT_NE(raised.message.find("Field 'Deaths' not found"), std::string::npos) << raised.message;
  EXPECT_EQ(defs.GetCount(), 2);
}

TEST(AdvFieldDefs, AssignCopiesEveryFieldAndOwnsItsValues) {
  TQBXAdvFieldDefs source;
  // This reference points into source and must not be used after source.Clear() below, which is
  // why the expectations repeat literal numbers instead of reading def.
  TQBXAdvFieldDef& def = source.Add();
  def.Name = "Score";
  def.DataType = kAdvInteger;
  def.Size = 4;
  def.Required = true;
  def.DefaultValue.SetAsInteger(7);
  def.CheckMinValue.SetAsInteger(0);
  def.CheckMaxValue.SetAsInteger(99);
  // Neighbouring sequence members get different numbers, 2, 3, 4 and 5, so a copy that swaps two
  // of them is noticed.
  def.Increment = 2;
  def.InitialValue = 3;
  def.MinValue = 4;
  def.MaxValue = 5;
  def.Cycled = true;
  def.BlobCompressionAlgorithm = caZLIB;
  def.BlobCompressionMode = 6;
  def.BlobBlockSize = 512;

  TQBXAdvFieldDefs copy;
  // Assign has to replace this entry, not append to it; appending would give a count of 2.
  copy.Add().Name = "stale";
  copy.Assign(source);
  source.Clear();  // the copy's values are its own
  ASSERT_EQ(copy.GetCount(), 1);
  const TQBXAdvFieldDef& got = copy.GetItem(0);
  EXPECT_EQ(got.Name, "Score");
  EXPECT_EQ(got.DataType, kAdvInteger);
  EXPECT_EQ(got.Size, 4);
  EXPECT_TRUE(got.Required);
  EXPECT_EQ(got.DefaultValue.GetAsInteger(), 7);
  EXPECT_EQ(got.CheckMinValue.GetAsInteger(), 0);
  EXPECT_EQ(got.CheckMaxValue.GetAsInteger(), 99);
  EXPECT_EQ(got.Increment, 2);
  EXPECT_EQ(got.InitialValue, 3);
  EXPECT_EQ(got.MinValue, 4);
  EXPECT_EQ(got.MaxValue, 5);
  EXPECT_TRUE(got.Cycled);
  EXPECT_EQ(got.BlobCompressionAlgorithm, caZLIB);
  EXPECT_EQ(got.BlobCompressionMode, 6);
  EXPECT_EQ(got.BlobBlockSize, 512);
}

// A definition whose every member differs from a new one's, told apart by seed.
void FillDistinct(TQBXAdvFieldDef& def, int seed) {
  // With a one-digit seed the name has 5 + 1 + 24 = 30 characters.
  def.Name = "Field" + std::to_string(seed) + std::string(24, 'x');  // beyond the short-string buffer
  def.DataType = seed % 2 == 0 ? kAdvInteger : kAdvVarchar;
  def.Required = true;
  def.Size = 10 + seed;
  // For seed 0 the default and the lower bound become the number 0, which still differs from the
  // NULL of a new definition.
  def.DefaultValue.SetAsInteger(seed);
  def.CheckMinValue.SetAsInteger(-seed);
  def.CheckMaxValue.SetAsInteger(100 + seed);
  def.Increment = 2 + seed;
  def.InitialValue = 3 + seed;
  def.MinValue = 4 + seed;
  def.MaxValue = 5 + seed;
  def.Cycled = true;
  def.BlobCompressionAlgorithm = caZLIB;
  def.BlobCompressionMode = static_cast<std::uint8_t>(seed);
  def.BlobBlockSize = 512 + seed;
}

// A list assigned over one already filled ends exactly as a copy into an empty
// list, whatever the two lengths; new definitions in the source stay at their
// defaults (NULL bounds) even where the old ones had values.
TEST(AdvFieldDefs, AssignOverAFilledListEndsAsAFreshCopy) {
  const struct {
    int held;
    // The pairs cover an empty target, equal lengths, a target that must shrink (5 to 2), one that
    // must grow (2 to 5) and one that must end up empty (4 to 0).
    int source;
  } cases[] = {{0, 3}, {3, 3}, {5, 2}, {2, 5}, {4, 0}, {1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held << " held, " << c.source << " in the source");
    TQBXAdvFieldDefs source;
    for (int i = 0; i < c.source; ++i) {
      // Every other source definition keeps the defaults of a new one.
      if (i % 2 == 0) FillDistinct(source.Add(), i); else source.Add().Name = "Plain" + std::to_string(i);
    }
    TQBXAdvFieldDefs target;
    // Held seeds start at 50 and source seeds stay below 5, so a leftover value cannot pass for a
    // copied one.
    for (int i = 0; i < c.held; ++i) FillDistinct(target.Add(), 50 + i);
    TQBXAdvFieldDefs fresh;
    // The copy into an empty list serves as the yardstick. Comparing with it instead of with
    // source allows source to be cleared before the check.
    fresh.Assign(source);
    target.Assign(source);
    source.Clear();  // the copies' values are their own
    // These two checks stop the test on a wrong count, because the loop below indexes both lists
    // up to c.source.
    ASSERT_EQ(target.GetCount(), fresh.GetCount());
    ASSERT_EQ(target.GetCount(), c.source);
    for (int i = 0; i < c.source; ++i) ExpectSameAdvFieldDef(target.GetItem(i), fresh.GetItem(i));
  }
}

TEST(AdvFieldDefs, OnlyVariableLengthStringsCountAsVarStringFields) {
  for (const AdvancedFieldType type : {kAdvChar, kAdvWideChar, kAdvMemo, kAdvVarBytes}) {
    // Each type gets a list of its own, so a wrong match is pinned to the type printed with the
    // failure.
    TQBXAdvFieldDefs defs;
    defs.Add().DataType = type;
    EXPECT_FALSE(defs.HasVarStringField()) << int(type);
  }
  for (const AdvancedFieldType type : {kAdvVarchar, kAdvWideVarchar}) {
    TQBXAdvFieldDefs defs;
    // The integer comes first, so a search that looked at the first definition alone would miss
    // the string type.
    defs.Add().DataType = kAdvInteger;
    defs.Add().DataType = type;
    EXPECT_TRUE(defs.HasVarStringField()) << int(type);
  }
}

TEST(ForeignKeyDefs, GetItemOutsideTheListIsNull) {
  TQBXForeignKeyDefs defs;
  // GetItem returns a pointer and answers a bad index with null: index 0 of an empty list, -1, and
  // the index equal to the count.
  EXPECT_EQ(defs.GetItem(0), nullptr);
  defs.Add();
  EXPECT_NE(defs.GetItem(0), nullptr);
  EXPECT_EQ(defs.GetItem(-1), nullptr);
  EXPECT_EQ(defs.GetItem(1), nullptr);
}

TEST(ForeignKeyDefs, IndexOfComparesUpperCasedNames) {
  TQBXForeignKeyDefs defs;
  defs.Add().Name = "fk_team";
  // Neither the stored name nor the "FK_ÉLAN" asked for below is in lower case throughout; they
  // meet when both are upper-cased, including the accented letter.
  defs.Add().Name = "Fk_Élan";
  EXPECT_EQ(defs.IndexOf("FK_TEAM"), 0);
  EXPECT_EQ(defs.IndexOf("FK_ÉLAN"), 1);
  EXPECT_EQ(defs.IndexOf("fk_map"), -1);
  // Find gives the item at the position IndexOf reports, and null where IndexOf gives -1.
  EXPECT_EQ(defs.Find("FK_ÉLAN"), defs.GetItem(1));
  EXPECT_EQ(defs.Find("fk_map"), nullptr);
}

TEST(ForeignKeyDefs, AssignCopiesAllSixFields) {
  TQBXForeignKeyDefs source;
  TQBXForeignKeyDef& def = source.Add();
  def.Name = "FK";
  def.MatchType = kMatchPartial;
  def.OnDeleteRule = kRuleSetDefault;
  def.OnUpdateRule = kRuleNoAction;
  def.ReferencedTableName = "Teams";
  def.FieldNames = "A;B";
  TQBXForeignKeyDefs copy;
  // Two entries in the target against one in the source make Assign shrink the list as well as
  // overwrite it.
  copy.Add();
  copy.Add();
  copy.Assign(source);
  ASSERT_EQ(copy.GetCount(), 1);
  // The dereference relies on the count asserted above, since GetItem returns null outside the
  // list.
  const TQBXForeignKeyDef& got = *copy.GetItem(0);
  EXPECT_EQ(got.Name, "FK");
  EXPECT_EQ(got.MatchType, kMatchPartial);
  EXPECT_EQ(got.OnDeleteRule, kRuleSetDefault);
  EXPECT_EQ(got.OnUpdateRule, kRuleNoAction);
  EXPECT_EQ(got.ReferencedTableName, "Teams");
  EXPECT_EQ(got.FieldNames, "A;B");
}

}  // namespace
}  // namespace qbx
