/*
 * Checks how index and field definitions are listed, searched, copied and turned into fields. The
 * lists are constructed with nullptr, so no dataset takes part, and definitions are added by hand
 * before they are looked up. Lookups ignore case, and a miss shows up as null, -1 or a
 * DatabaseError depending on the method asked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset_base/database_error.h"
#include "dataset_base/field.h"
#include "dataset_base/field_defs.h"
#include "dataset_base/index_defs.h"

namespace host {
namespace {

TEST(IndexDefs, IndexForFieldsMatchesLeadingColumnsIgnoringCase) {
  TIndexDefs defs(nullptr);
  defs.Add("ByKey", "ID", ixPrimary);
  defs.Add("ByNameTeam", "PlayerName; Team", ixUnique);
  defs.Add("ByNameNoCase", "PlayerName", ixCaseInsensitive);
  struct Case {
    const char* fields;
    bool case_insensitive;
    const char* found;  // null: none
  };
  // PlayerName leads both ByNameTeam and ByNameNoCase; the case flag decides between them. Team
  // stands second in ByNameTeam, so alone it matches nothing, and a third field asks for more than
  // that index holds.
  const Case cases[] = {
      {"id", false, "ByKey"},
      {"PLAYERNAME", false, "ByNameTeam"},
      {"playername;team", false, "ByNameTeam"},
      {"PlayerName", true, "ByNameNoCase"},
      {"Team", false, nullptr},
      {"PlayerName;Team;ID", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : cases) {
    const TIndexDef* def = defs.GetIndexForFields(c.fields, c.case_insensitive);
    if (c.found == nullptr) {
      EXPECT_EQ(def, nullptr) << c.fields;
    } else {
      // ASSERT leaves the test here, before a null def is dereferenced below.
      ASSERT_NE(def, nullptr) << c.fields;
      EXPECT_EQ(def->Name, c.found) << c.fields;
    }
  }
  try {
    defs.FindIndexForFields("Team");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_STREQ(e.what(), "No index for fields 'Team'");
  }
  EXPECT_EQ(defs.IndexOf("bynameteam"), 1);
}

TEST(IndexDefs, AssignCopiesEveryDefinition) {
  TIndexDefs source(nullptr);
  // Add returns a reference to the listed definition, so DescFields set through it must turn up in
  // the copy.
  TIndexDef& def = source.Add("ByScore", "Score", ixDescending);
  def.DescFields = "Score";
  TIndexDefs copy(nullptr);
  copy.Assign(source);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy[0].DescFields, "Score");
  EXPECT_EQ(copy[0].Options, static_cast<TIndexOptions>(ixDescending));
}

TEST(FieldNames, SplitTrimsBlanksAndSkipsEmptyNames) {
  EXPECT_EQ(SplitFieldNames(" A ;B;; C"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(SplitFieldNames("").empty());
}

TEST(FieldDefs, NumbersFollowTheOrderAndFindIgnoresCase) {
  TFieldDefs defs(nullptr);
  defs.Add("Name", ftString, 20, true);
  defs.Add("Kills", ftInteger);
  // Positions count from 0 but field numbers from 1, so position 1 carries number 2.
  EXPECT_EQ(defs[1].FieldNo, 2);
  EXPECT_EQ(defs.Find("KILLS").DataType, ftInteger);
  EXPECT_EQ(defs.IndexOf("nope"), -1);
  auto field = defs[0].CreateField();
  EXPECT_EQ(field->FieldName(), "Name");
  EXPECT_EQ(field->Size(), 20);
  EXPECT_TRUE(field->Required);
  EXPECT_EQ(field->FieldNo(), 1);
}

TEST(FieldDefs, TypeWithoutFieldClassIsRefused) {
  TFieldDefs defs(nullptr);
  // Adding the definition succeeds; the refusal comes when a field is asked for.
  defs.Add("Amount", ftBCD);
  EXPECT_THROW(defs[0].CreateField(), DatabaseError);
}

}  // namespace
}  // namespace host
