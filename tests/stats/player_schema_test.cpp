// The player table's field and index lists and the names the later code
// finds fields and orders by.
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/player_fields.h"
#include "stats/player_schema.h"

namespace stats {
namespace {

// Checks the lists that the player table is built from: sampled rows are compared with literal
// expectations, then loops test the naming and position rules along the lists. Rows come from
// PlayerFieldRows and PlayerIndexRows, whose order is itself under test, because a row's position
// plus one is its number. The last test runs the two Define functions on lists that already hold
// an entry and compares the outcome with the same rows. Names are put in upper case before the
// duplicate checks, so two that differ only in case count as one.
std::string Upper(std::string text) {
  // toupper needs a value in the range of unsigned char, or EOF, so a char that is negative must
  // be converted first; passed as it is, it would be undefined behaviour.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

struct FieldCase {
  int number;  // 1-based, as the table numbers its fields
  const char* name;
  host::TFieldType type;
  int size;
};

// The cases are a sample: numbers 4 and 8, for instance, are left out. Many sit at the edge
// between two runs of fields, such as 26 and 27, where an inserted or dropped row would shift the
// names.
TEST(PlayerFieldsTest, FieldsStandInTableOrderWithTheirTypesAndSizes) {
  const std::vector<FieldCase> cases = {
      {1, "ID", host::ftAutoInc, 0},
      {2, "PlayerName", host::ftString, 32},
      {3, "PlayerIP", host::ftString, 24},
      {5, "PlayerID", host::ftInteger, 0},
      {6, "PlayerAccountNumber", host::ftString, 24},
      {7, "Team", host::ftString, 12},
      {9, "LastTimeLoggedOn", host::ftLargeint, 0},
      {19, "TotalTeamKills", host::ftInteger, 0},
      {26, "TotalTeamLeader_3", host::ftInteger, 0},
      {27, "CurrentMatchLeader_1", host::ftInteger, 0},
      {36, "BanStatus", host::ftInteger, 0},
      {37, "BanReason", host::ftString, 32},
      {38, "PlayerPassword", host::ftString, 16},
      {39, "AdminLoggedIn", host::ftBoolean, 0},
      {44, "AdminReStart", host::ftBoolean, 0},
      {50, "AdminSpecial", host::ftBoolean, 0},
      {53, "AdminBanCnt", host::ftInteger, 0},
      {54, "WeeklyKDRatio", host::ftFloat, 0},
      {64, "WeeklyTotalTeamLeader_3", host::ftInteger, 0},
      {65, "CustomString_1", host::ftString, 32},
      {66, "CustomString_2", host::ftString, 32},
      {70, "CustomInteger_4", host::ftInteger, 0},
      {71, "CustomFloat_1", host::ftFloat, 0},
      {74, "CustomFloat_4", host::ftFloat, 0},
      {75, "Week1Kills", host::ftInteger, 0},
      {80, "Week6Kills", host::ftInteger, 0},
      {81, "Week1Deaths", host::ftInteger, 0},
      {98, "Week6Revives", host::ftInteger, 0},
      {99, "Week1MatchLeader_1", host::ftInteger, 0},
      {117, "Week1TeamLeader_1", host::ftInteger, 0},
      {134, "Week6TeamLeader_3", host::ftInteger, 0},
  };
  const std::vector<PlayerFieldRow>& rows = PlayerFieldRows();
  // A wrong count ends the test here, because the loop below indexes rows without a bounds check.
  ASSERT_EQ(static_cast<int>(rows.size()), kPlayerFieldCount);
  for (const FieldCase& c : cases) {
    // Field numbers start at 1 and the vector at 0, so PlayerID, number 5, is read from rows[4].
    const PlayerFieldRow& row = rows[c.number - 1];
    EXPECT_EQ(row.Name, c.name) << "field " << c.number;
    EXPECT_EQ(row.Type, c.type) << c.name;
    EXPECT_EQ(row.Size, c.size) << c.name;
  }
}

TEST(PlayerFieldsTest, EveryFieldNotNamedOtherwiseIsAnIntegerAndNamesAreDistinct) {
  std::map<host::TFieldType, int> per_type;
  std::set<std::string> names;
  for (const PlayerFieldRow& row : PlayerFieldRows()) {
    ++per_type[row.Type];
    // The second member is false when the upper-cased name is already in the set, so Team and TEAM
    // would be reported as a duplicate.
    EXPECT_TRUE(names.insert(Upper(row.Name)).second) << row.Name << " twice";
    if (row.Type != host::ftString) {
      EXPECT_EQ(row.Size, 0) << row.Name;
    }
  }
  const std::map<host::TFieldType, int> expected = {
      {host::ftAutoInc, 1}, {host::ftString, 8},    {host::ftLargeint, 1},
      {host::ftBoolean, 12}, {host::ftFloat, 5}, {host::ftInteger, 107},
  };
  // Comparing whole maps also catches a type that isn't expected, since it would add an entry. The
  // counts add up to the full table: 1 + 8 + 1 + 12 + 5 + 107 = 134.
  EXPECT_EQ(per_type, expected);
}

TEST(PlayerFieldsTest, WeeklyFieldsAreSixSlotsPerFamilyWithATotalEach) {
  const std::vector<PlayerFieldRow>& rows = PlayerFieldRows();
  int position = 74;  // the first weekly slot, 0-based
  for (int f = 0; f < kWeeklyFamilyCount; ++f) {
    const WeeklyFamily family = kWeeklyFamilies[f];
    // The totals stand at 55 .. 64 in family order.
    EXPECT_EQ(rows[54 + f].Name, WeeklyTotalFieldName(family));
    // The position runs on from family to family, so the six slots of one stand together before
    // the next begins: family 0 takes rows 74 to 79, and family 1 starts at row 80, which is field
    // 81, Week1Deaths.
    for (int slot = 1; slot <= kWeekSlotCount; ++slot) {
      EXPECT_EQ(rows[position++].Name, WeekFieldName(slot, family));
    }
  }
  // Ten families of six slots, counted from 74, end at 134, so no field may follow the weekly
  // slots.
  EXPECT_EQ(position, kPlayerFieldCount);
}

TEST(PlayerFieldsTest, NamesAreMadeFromSlotAndFamily) {
  struct Case {
    int slot;
    WeeklyFamily family;
    const char* week_field;
    const char* total_field;
  };
  const std::vector<Case> cases = {
      {1, WeeklyFamily::Kills, "Week1Kills", "WeeklyTotalKills"},
      {3, WeeklyFamily::Deaths, "Week3Deaths", "WeeklyTotalDeaths"},
      {4, WeeklyFamily::Revives, "Week4Revives", "WeeklyTotalRevives"},
      {2, WeeklyFamily::MatchLeader_2, "Week2MatchLeader_2", "WeeklyTotalMatchLeader_2"},
      {6, WeeklyFamily::TeamLeader_3, "Week6TeamLeader_3", "WeeklyTotalTeamLeader_3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeekFieldName(c.slot, c.family), c.week_field);
    EXPECT_EQ(WeeklyTotalFieldName(c.family), c.total_field);
  }
  EXPECT_EQ(AscendingIndexName(player_fields::TotalKills), "ByTotalKillsAsc");
  EXPECT_EQ(DescendingIndexName(player_fields::WeeklyTotalKills), "ByWeeklyTotalKillsDesc");
}

// The numbers follow from three leading indexes plus two for each of the 133 fields after ID,
// which gives 269.
TEST(PlayerIndexesTest, FirstThreeAreOnIdAndNameThenTwoPerFieldInFieldOrder) {
  const std::vector<PlayerIndexRow>& indexes = PlayerIndexRows();
  ASSERT_EQ(static_cast<int>(indexes.size()), kPlayerIndexCount);
  struct Case {
    int number;  // 1-based
    const char* name;
    const char* field;
    host::TIndexOptions options;
  };
  const std::vector<Case> cases = {
      {1, "ByPrimaryKeyAsc", "ID", host::ixPrimary},
      {2, "ByPrimaryKeyDesc", "ID", host::ixDescending},
      {3, "ByPlayerNameUnique", "PlayerName", host::ixUnique},
      {4, "ByPlayerNameAsc", "PlayerName", host::ixCaseInsensitive},
      {5, "ByPlayerNameDesc", "PlayerName", host::ixDescending},
      {6, "ByPlayerIPAsc", "PlayerIP", host::ixCaseInsensitive},
      {7, "ByPlayerIPDesc", "PlayerIP", host::ixDescending},
      {268, "ByWeek6TeamLeader_3Asc", "Week6TeamLeader_3", host::ixCaseInsensitive},
      {269, "ByWeek6TeamLeader_3Desc", "Week6TeamLeader_3", host::ixDescending},
  };
  for (const Case& c : cases) {
    const PlayerIndexRow& index = indexes[c.number - 1];
    EXPECT_EQ(index.Name, c.name) << "index " << c.number;
    EXPECT_EQ(index.Field, c.field) << c.name;
    EXPECT_EQ(index.Options, c.options) << c.name;
  }

  const std::vector<PlayerFieldRow>& fields = PlayerFieldRows();
  std::set<std::string> names;
  for (const PlayerIndexRow& index : indexes) {
    EXPECT_TRUE(names.insert(Upper(index.Name)).second) << index.Name << " twice";
  }
  // Starts at 1 because ID, row 0, has its indexes among the leading three. PlayerName, k = 1,
  // gives positions 3 and 4; the last field, k = 133, gives 267 and 268, which are numbers 268 and
  // 269 in the cases above.
  for (int k = 1; k < kPlayerFieldCount; ++k) {
    const std::string& field = fields[k].Name;
    const PlayerIndexRow& ascending = indexes[3 + 2 * (k - 1)];
    const PlayerIndexRow& descending = indexes[4 + 2 * (k - 1)];
    EXPECT_EQ(ascending.Name, "By" + field + "Asc");
    EXPECT_EQ(ascending.Field, field);
    EXPECT_EQ(ascending.Options, host::ixCaseInsensitive) << ascending.Name;
    EXPECT_EQ(descending.Name, "By" + field + "Desc");
    EXPECT_EQ(descending.Field, field);
    // The options are compared as a whole, so a descending index that was also case-insensitive
    // would fail.
    EXPECT_EQ(descending.Options, host::ixDescending) << descending.Name;
  }
}

TEST(PlayerDefinitionsTest, DefiningReplacesWhatTheListsHeld) {
  host::TFieldDefs fields(nullptr);
  // This entry is required and has a name outside the schema, so a definition that merely appended
  // would show in the count, in the first name and in Required.
  fields.Add("Old", host::ftBlob, 0, true);
  host::TIndexDefs indexes(nullptr);
  indexes.Add("ByOld", "Old", host::ixUnique);

  DefinePlayerFields(fields);
  DefinePlayerIndexes(indexes);

  const std::vector<PlayerFieldRow>& field_rows = PlayerFieldRows();
  ASSERT_EQ(fields.Count(), kPlayerFieldCount);
  for (int i = 0; i < fields.Count(); ++i) {
    EXPECT_EQ(fields[i].Name, field_rows[i].Name);
    EXPECT_EQ(fields[i].DataType, field_rows[i].Type) << fields[i].Name;
    EXPECT_EQ(fields[i].Size, field_rows[i].Size) << fields[i].Name;
    EXPECT_FALSE(fields[i].Required) << fields[i].Name;
    // Numbering has to start at 1 with the first new field, in spite of the entry that was there
    // before.
    EXPECT_EQ(fields[i].FieldNo, i + 1) << fields[i].Name;
  }
  const std::vector<PlayerIndexRow>& index_rows = PlayerIndexRows();
  ASSERT_EQ(indexes.Count(), kPlayerIndexCount);
  for (int i = 0; i < indexes.Count(); ++i) {
    EXPECT_EQ(indexes[i].Name, index_rows[i].Name);
    EXPECT_EQ(indexes[i].Fields, index_rows[i].Field) << indexes[i].Name;
    EXPECT_EQ(indexes[i].Options, index_rows[i].Options) << indexes[i].Name;
  }
}

}  // namespace
}  // namespace stats
