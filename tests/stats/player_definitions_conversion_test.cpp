// The player schema through the conversions a table component makes: host
// definitions to the engine's when it creates the table, and the engine's
// back to host definitions when it describes the open table.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dataset/definitions/field_def_conversion.h"
#include "engine/dataset/definitions/index_def_conversion.h"
#include "stats/player_fields.h"
#include "stats/player_schema.h"
#include "tests/stats/player_table_test_support.h"

namespace stats::testing {
namespace {

// Sends the player schema through the conversions between host and engine definitions and checks
// that nothing is lost on the way. PlayerEngineDefs supplies the engine's fields, indexes and
// constraints; the tests inspect them, convert fields and indexes to host form, and take the
// indexes back to the engine again. This helper compares two index lists by position, with flags
// and key columns. A failed ASSERT leaves only the helper, which does no harm as its one call ends
// the test.
void ExpectSameIndexes(const qbx::TQBXIndexDefs& actual, const qbx::TQBXIndexDefs& expected) {
  ASSERT_EQ(actual.GetCount(), expected.GetCount());
  for (int i = 0; i < expected.GetCount(); ++i) {
    const qbx::TQBXIndexDef& a = actual.GetIndexDef(i);
    const qbx::TQBXIndexDef& e = expected.GetIndexDef(i);
    EXPECT_EQ(a.Name, e.Name);
    EXPECT_EQ(a.Primary, e.Primary) << e.Name;
    EXPECT_EQ(a.Unique, e.Unique) << e.Name;
    ASSERT_EQ(a.GetColumnCount(), e.GetColumnCount()) << e.Name;
    for (int c = 0; c < e.GetColumnCount(); ++c) {
      EXPECT_EQ(a.Columns[c].FieldName, e.Columns[c].FieldName) << e.Name;
      EXPECT_EQ(a.Columns[c].Descending, e.Columns[c].Descending) << e.Name;
      EXPECT_EQ(a.Columns[c].CaseInsensitive, e.Columns[c].CaseInsensitive) << e.Name;
    }
  }
}

TEST(PlayerDefinitionsConversionTest, EngineFieldsKeepNameTypeAndSizeAndComeBackUnchanged) {
  const PlayerEngineDefs defs;
  const std::vector<PlayerFieldRow>& rows = PlayerFieldRows();
  ASSERT_EQ(defs.fields.GetCount(), kPlayerFieldCount);
  struct Case {
    const char* field;
    qbx::AdvancedFieldType type;
    int size;
  };
  const std::vector<Case> cases = {
      {player_fields::ID, qbx::kAdvAutoInc, 0},
      {player_fields::PlayerName, qbx::kAdvVarchar, 32},
      {player_fields::PlayerPassword, qbx::kAdvVarchar, 16},
      {player_fields::TimesLoggedOn, qbx::kAdvInteger, 0},
      {player_fields::LastTimeLoggedOn, qbx::kAdvLargeInt, 0},
      {player_fields::AdminWarn, qbx::kAdvBoolean, 0},
      {player_fields::WeeklyKDRatio, qbx::kAdvDouble, 0},
  };
  for (const Case& c : cases) {
    // A missing field gives a negative position, so this is checked before the position is used.
    const int n = defs.fields.IndexOfName(c.field);
    ASSERT_GE(n, 0) << c.field;
    EXPECT_EQ(defs.fields.GetFieldDef(n).AdvancedType, c.type) << c.field;
    // A size of 0 in the table means the engine's size is not compared; the loop over the
    // converted fields below compares every size with the schema.
    if (c.size != 0) {
      EXPECT_EQ(defs.fields.GetFieldDef(n).Size, c.size) << c.field;
    }
  }

  host::TFieldDefs back(nullptr);
  qbx::EngineDefsToFieldDefs(defs.fields, defs.constraints, back);
  // The loop indexes the converted list by schema position, so the counts have to agree first.
  ASSERT_EQ(back.Count(), kPlayerFieldCount);
  for (int i = 0; i < kPlayerFieldCount; ++i) {
    EXPECT_EQ(back[i].Name, rows[i].Name);
    EXPECT_EQ(back[i].DataType, rows[i].Type) << rows[i].Name;
    EXPECT_EQ(back[i].Size, rows[i].Size) << rows[i].Name;
    EXPECT_FALSE(back[i].Required) << rows[i].Name;
  }
}

TEST(PlayerDefinitionsConversionTest, IndexesKeepTheirKeysThroughHostDefinitionsAndBack) {
  const PlayerEngineDefs defs;
  // The positions are fixed by the schema: the primary key comes first and the unique player name
  // is at position 2.
  const qbx::TQBXIndexDef& primary = defs.indexes.GetIndexDef(0);
  EXPECT_TRUE(primary.Primary);
  const qbx::TQBXIndexDef& unique = defs.indexes.GetIndexDef(2);
  EXPECT_TRUE(unique.Unique);
  EXPECT_FALSE(unique.Columns[0].CaseInsensitive);
  for (int i = 3; i < defs.indexes.GetCount(); ++i) {
    const qbx::TQBXIndexDef& index = defs.indexes.GetIndexDef(i);
    // From position 3 on the indexes alternate. Position 3 is ascending and ignores case, position
    // 4 is descending and respects it, and so on, so an index inserted in the middle would break
    // the pattern.
    const bool ascending = i % 2 == 1;
    EXPECT_FALSE(index.Primary || index.Unique) << index.Name;
    EXPECT_EQ(index.Columns.at(0).Descending, !ascending) << index.Name;
    EXPECT_EQ(index.Columns.at(0).CaseInsensitive, ascending) << index.Name;
  }

  host::TIndexDefs host_indexes(nullptr);
  qbx::EngineIndexDefsToIndexDefs(defs.indexes, host_indexes);
  // Turning host indexes back into engine ones also needs the field definitions in both host and
  // advanced form, so those are built before the call.
  host::TFieldDefs host_fields(nullptr);
  DefinePlayerFields(host_fields);
  qbx::TQBXAdvFieldDefs adv_fields;
  qbx::FieldDefsToAdvFieldDefs(host_fields, adv_fields);
  qbx::TQBXIndexDefs again;
  qbx::IndexDefsToEngineIndexDefs(host_indexes, host_fields, adv_fields, again);
  // Comparing with the starting definitions shows that direction, case handling and key flags
  // survive both conversions.
  ExpectSameIndexes(again, defs.indexes);
}

TEST(PlayerDefinitionsConversionTest, OnlyTheKeyIndexesBecomeConstraints) {
  const PlayerEngineDefs defs;
  // Of all the indexes only the primary key and the unique name become constraints; the rest
  // merely sort.
  ASSERT_EQ(defs.constraints.GetCount(), 2);
  const qbx::TQBXConstraintDef& primary = defs.constraints.GetConstraintDef(0);
  EXPECT_EQ(primary.Kind, qbx::kConstraintPrimaryKey);
  // The constraint carries the name of the index it comes from.
  EXPECT_EQ(primary.Name, kByPrimaryKeyAsc);
  const qbx::TQBXConstraintDef& unique = defs.constraints.GetConstraintDef(1);
  EXPECT_EQ(unique.Kind, qbx::kConstraintUnique);
  EXPECT_EQ(unique.Name, kByPlayerNameUnique);
}

}  // namespace
}  // namespace stats::testing
