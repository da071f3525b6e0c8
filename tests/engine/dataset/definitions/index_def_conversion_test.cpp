/*
 * Checks how index definitions of the host's form, with field lists and option bits, become engine
 * definitions with flags per column, and how they are read back. Most cases call BuildIndexDef
 * through the fixture's Build helper and compare columns with ExpectColumns; the last test sends a
 * whole list through both directions. Field names are looked up in the two lists the fixture
 * fills, so a test that needs another field must add it there first.
 */
#include "engine/dataset/definitions/index_def_conversion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::ExpectRaises;
using testing_support::Raised;

// Fills both field lists before each test. "Kills (week)" has a blank and parentheses, so it shows
// that such a name is kept whole and not split.
class IndexDefConversion : public ::testing::Test {
 protected:
  IndexDefConversion() {
    host_fields_.Add("PlayerName", host::ftString, 64);
    host_fields_.Add("Team", host::ftInteger);
    host_fields_.Add("Kills (week)", host::ftInteger);
    adv_fields_.Add().Name = "Élan";  // known to the engine-specific list only
  }

  // Names the index "Idx" and returns a fresh definition on each call, so no column of an earlier
  // case can remain. A refusal by BuildIndexDef passes through to the caller.
  std::unique_ptr<TQBXIndexDef> Build(const std::string& fields, host::TIndexOptions options,
                                      const std::string& descending = "",
                                      const std::string& case_insensitive = "") {
    auto index = std::make_unique<TQBXIndexDef>();
    BuildIndexDef("Idx", fields, options, descending, case_insensitive, host_fields_, adv_fields_,
                  *index);
    return index;
  }

  host::TFieldDefs host_fields_{nullptr};
  TQBXAdvFieldDefs adv_fields_;
};

struct ColumnFlags {
  std::string name;
  bool descending;
  bool case_insensitive;
};

// The count is asserted first because the loop indexes both lists by the wanted size. A failed
// assertion leaves just this helper, and the calling test goes on.
void ExpectColumns(const TQBXIndexDef& index, const std::vector<ColumnFlags>& want) {
  ASSERT_EQ(index.GetColumnCount(), static_cast<std::int32_t>(want.size()));
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(index.Columns[i].FieldName, want[i].name);
    EXPECT_EQ(index.Columns[i].Descending, want[i].descending);
    EXPECT_EQ(index.Columns[i].CaseInsensitive, want[i].case_insensitive);
  }
}

// Blanks around a name are trimmed while those inside it stay, and pieces that are empty after
// trimming are dropped. A list of separators and blanks therefore gives no names, the same as
// empty text.
TEST(ParseFieldList, CommasAndSemicolonsSeparateAndBlanksAreDropped) {
  EXPECT_EQ(ParseFieldList("PlayerName, Team"), (std::vector<std::string>{"PlayerName", "Team"}));
  EXPECT_EQ(ParseFieldList(" A ;B,C ; D"), (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(ParseFieldList("Kills (week)"), (std::vector<std::string>{"Kills (week)"}));
  EXPECT_TRUE(ParseFieldList("").empty());
  EXPECT_TRUE(ParseFieldList(" ; , ").empty());
}

TEST_F(IndexDefConversion, OptionsAndPerColumnListsSetTheColumnFlags) {
  // Each row gives the two option bits, the two lists and the flags expected per column. An option
  // bit applies to all columns, even where a list names one: ixDescending with the list "Team"
  // still makes PlayerName descending. Without the bit, just the listed columns are flagged, and
  // "team" matches "Team". Letter case is ignored for accented letters too, as "élan" finds
  // "Élan".
  const struct {
    const char* label;
    std::string fields;
    host::TIndexOptions options;
    std::string descending;
    std::string case_insensitive;
    std::vector<ColumnFlags> columns;
  } cases[] = {
      {"plain", "PlayerName;Team", 0, "", "", {{"PlayerName", false, false}, {"Team", false, false}}},
      {"all descending", "PlayerName;Team", host::ixDescending, "", "",
       {{"PlayerName", true, false}, {"Team", true, false}}},
      {"all descending, list names one", "PlayerName;Team", host::ixDescending, "Team", "",
       {{"PlayerName", true, false}, {"Team", true, false}}},
      {"descending list only", "PlayerName;Team", 0, "team", "",
       {{"PlayerName", false, false}, {"Team", true, false}}},
      {"all case-insensitive", "PlayerName,Team", host::ixCaseInsensitive, "", "",
       {{"PlayerName", false, true}, {"Team", false, true}}},
      {"case-insensitive list only", "PlayerName;Team", 0, "", "PLAYERNAME",
       {{"PlayerName", false, true}, {"Team", false, false}}},
      {"both lists", "Team;PlayerName;Kills (week)", 0, "Kills (week), Team", "PlayerName",
       {{"Team", true, false}, {"PlayerName", false, true}, {"Kills (week)", true, false}}},
      {"lists name a field in other letter cases", "Élan;Team", 0, "élan", "TEAM",
       {{"Élan", true, false}, {"Team", false, true}}},
      {"field of the engine-specific list", "Élan", host::ixDescending | host::ixCaseInsensitive,
       "", "", {{"Élan", true, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectColumns(*Build(c.fields, c.options, c.descending, c.case_insensitive), c.columns);
  }
}

TEST_F(IndexDefConversion, PrimaryAndUniqueOptionsSetTheIndexFlags) {
  // The two flags are independent: a primary index is not marked unique unless ixUnique is given
  // as well.
  const auto primary = Build("Team", host::ixPrimary);
  EXPECT_TRUE(primary->Primary);
  EXPECT_FALSE(primary->Unique);
  EXPECT_EQ(primary->Kind, 0);
  const auto unique = Build("Team", host::ixUnique);
  EXPECT_FALSE(unique->Primary);
  EXPECT_TRUE(unique->Unique);
  const auto both = Build("Team", host::ixPrimary | host::ixUnique);
  EXPECT_TRUE(both->Primary);
  EXPECT_TRUE(both->Unique);
}

TEST_F(IndexDefConversion, BadNamesAndFieldListsAreRefused) {
  // One definition serves all the refused calls, as its contents are not looked at afterwards.
  TQBXIndexDef index;
  ExpectRaises(20048, [&] { BuildIndexDef("", "Team", 0, "", "", host_fields_, adv_fields_, index); });
  ExpectRaises(20049, [&] { BuildIndexDef("Idx", "", 0, "", "", host_fields_, adv_fields_, index); });
  // "Team" is found and "Deaths" is in neither list, so one unknown name refuses the whole index,
  // and the message gives that name without the blank before it.
  const auto missing = Raised([&] {
    BuildIndexDef("Idx", "Team; Deaths", 0, "", "", host_fields_, adv_fields_, index);
  });
  EXPECT_EQ(missing.code, 20050);
  EXPECT_NE(missing.message.find("Cannot find index field 'Deaths'"), std::string::npos)
      << missing.message;
}

TEST_F(IndexDefConversion, LongIndexNamesAreCutTo255Bytes) {
  TQBXIndexDef index;
  // An overlong name is shortened without an error: of 300 letters the first 255 remain.
  BuildIndexDef(std::string(300, 'x'), "Team", 0, "", "", host_fields_, adv_fields_, index);
  EXPECT_EQ(index.Name, std::string(255, 'x'));
}

TEST_F(IndexDefConversion, PlayerTableStyleIndexesRoundTripThroughTheEngine) {
  host::TIndexDefs source(nullptr);
  source.Add("ByPrimaryKeyAsc", "PlayerName", host::ixPrimary);
  source.Add("ByPlayerNameUnique", "PlayerName", host::ixUnique);
  source.Add("ByTeamAsc", "Team", host::ixCaseInsensitive);
  source.Add("ByKillsDesc", "Kills (week)", host::ixDescending);
  // A comma and brackets in the index name must survive, since just the field lists are split at
  // separators.
  host::TIndexDef& mixed = source.Add("By Team, Name [mixed]", "Team, PlayerName", 0);
  mixed.DescFields = "Team";
  mixed.CaseInsFields = "PlayerName";

  TQBXIndexDefs engine;
  // Both conversions replace their target's contents, so this entry and the one put into the host
  // list below must be gone; otherwise each count would be 6.
  engine.AddIndexDef().Name = "stale";
  IndexDefsToEngineIndexDefs(source, host_fields_, adv_fields_, engine);
  ASSERT_EQ(engine.GetCount(), 5);

  host::TIndexDefs back(nullptr);
  back.Add("stale", "Team", 0);
  EngineIndexDefsToIndexDefs(engine, back);
  ASSERT_EQ(back.Count(), 5);
  // The descending and case-insensitive options do not come back as bits. ByKillsDesc went in with
  // ixDescending and returns with options 0 and its field in DescFields; ByTeamAsc likewise
  // returns "Team" in CaseInsFields. The comma list of the last index comes back joined with a
  // semicolon.
  const struct {
    std::string name, fields, desc, case_ins;
    host::TIndexOptions options;
  } want[] = {
      {"ByPrimaryKeyAsc", "PlayerName", "", "", host::ixPrimary},
      {"ByPlayerNameUnique", "PlayerName", "", "", host::ixUnique},
      {"ByTeamAsc", "Team", "", "Team", 0},
      {"ByKillsDesc", "Kills (week)", "Kills (week)", "", 0},
      {"By Team, Name [mixed]", "Team;PlayerName", "Team", "PlayerName", 0},
  };
  for (int i = 0; i < back.Count(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(back[i].Name, want[i].name);
    EXPECT_EQ(back[i].Fields, want[i].fields);
    EXPECT_EQ(back[i].DescFields, want[i].desc);
    EXPECT_EQ(back[i].CaseInsFields, want[i].case_ins);
    EXPECT_EQ(back[i].Options, want[i].options);
  }

  // Read back and converted again, the engine gets the same columns.
  TQBXIndexDefs again;
  // The texts differ after one trip, so equality is checked on the engine side, where an option
  // bit and a list naming every column give the same flags.
  IndexDefsToEngineIndexDefs(back, host_fields_, adv_fields_, again);
  for (std::int32_t i = 0; i < engine.GetCount(); ++i) {
    EXPECT_EQ(again.GetIndexDef(i).Primary, engine.GetIndexDef(i).Primary);
    EXPECT_EQ(again.GetIndexDef(i).Unique, engine.GetIndexDef(i).Unique);
    // Asserted, as the inner loop reads columns of both indexes up to the engine's count.
    ASSERT_EQ(again.GetIndexDef(i).GetColumnCount(), engine.GetIndexDef(i).GetColumnCount());
    for (std::int32_t c = 0; c < engine.GetIndexDef(i).GetColumnCount(); ++c) {
      const TQBXIndexColumn& a = again.GetIndexDef(i).GetColumn(c);
      const TQBXIndexColumn& b = engine.GetIndexDef(i).GetColumn(c);
      EXPECT_EQ(a.FieldName, b.FieldName);
      EXPECT_EQ(a.Descending, b.Descending);
      EXPECT_EQ(a.CaseInsensitive, b.CaseInsensitive);
    }
  }
}

}  // namespace
}  // namespace qbx
