// The record a player gets on first connecting.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "stats/new_player.h"
#include "stats/player_fields.h"
#include "stats/player_schema.h"

namespace stats {
namespace {

namespace f = player_fields;

// Checks the list of field and value pairs that NewPlayerValues builds from one fixed set of
// inputs. The first test looks up chosen fields by name and compares exact values. The second
// walks the whole list beside the schema rows, checking order, type and that the remaining fields
// start empty, false or zero.
const NewPlayerInputs kInputs = {"[UFLL]Tank", "172.16.4.2", "7731-ab", 1'760'000'123};

TEST(NewPlayerTest, ValuesFromTheConsoleAndTheClockLandInTheirFields) {
  const std::map<std::string, host::Variant> expected = {
      {f::PlayerName, host::Variant("[UFLL]Tank")},
      {f::PlayerIP, host::Variant("172.16.4.2")},
      {f::PlayerAccountNumber, host::Variant("7731-ab")},
      {f::LastTimeLoggedOn, host::Variant(std::int64_t{1'760'000'123})},
      {f::TimesLoggedOn, host::Variant(std::int64_t{1})},
      {f::PlayerID, host::Variant(std::int64_t{0})},
      {f::PlayerPing, host::Variant(std::int64_t{0})},
      {f::Team, host::Variant(std::string())},
      {f::PlayerPassword, host::Variant(std::string())},
      {f::AdminLoggedIn, host::Variant(false)},
      {f::AdminSpecial, host::Variant(false)},
      {f::WeeklyKDRatio, host::Variant(0.0)},
      {f::CustomFloat_4, host::Variant(0.0)},
      {f::BanStatus, host::Variant(std::int64_t{0})},
      {"Week6TeamLeader_3", host::Variant(std::int64_t{0})},
  };
  std::map<std::string, host::Variant> actual;
  // Keyed by field name, so the order of the list plays no part here; the next test checks it.
  for (const PlayerFieldValue& value : NewPlayerValues(kInputs)) actual[value.FieldName] = value.Value;
  for (const auto& [field, value] : expected) {
    // Must come before the lookup below, because operator[] on a map would insert a default value
    // for a missing field.
    ASSERT_EQ(actual.count(field), 1u) << field;
    EXPECT_EQ(actual[field], value) << field;
  }
}

TEST(NewPlayerTest, EveryFieldButIdGetsAValueOfItsTypeInFieldOrder) {
  const std::vector<PlayerFieldValue> values = NewPlayerValues(kInputs);
  const std::vector<PlayerFieldRow>& rows = PlayerFieldRows();
  // The first schema row is the ID, which gets no value, so values[i] belongs to rows[i + 1]. A
  // wrong size has to stop the test before that indexing runs past the end.
  ASSERT_EQ(values.size(), rows.size() - 1);
  const std::map<host::TFieldType, host::Variant::Kind> kind_of = {
      {host::ftString, host::Variant::Kind::String},   {host::ftInteger, host::Variant::Kind::Integer},
      {host::ftLargeint, host::Variant::Kind::Integer}, {host::ftBoolean, host::Variant::Kind::Boolean},
      {host::ftFloat, host::Variant::Kind::Float},
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    const PlayerFieldRow& row = rows[i + 1];
    EXPECT_EQ(values[i].FieldName, row.Name);
    // A type without an entry stops the test here, since at() would throw.
    ASSERT_EQ(kind_of.count(row.Type), 1u) << row.Name;
    EXPECT_EQ(values[i].Value.kind(), kind_of.at(row.Type)) << row.Name;
  }
  // Beyond the inputs and TimesLoggedOn, a new player starts from nothing.
  for (const PlayerFieldValue& value : values) {
    const std::string& name = value.FieldName;
    if (name == f::PlayerName || name == f::PlayerIP || name == f::PlayerAccountNumber ||
        name == f::LastTimeLoggedOn || name == f::TimesLoggedOn) {
      continue;
    }
    switch (value.Value.kind()) {
      case host::Variant::Kind::String: EXPECT_EQ(value.Value.AsString(), "") << name; break;
      case host::Variant::Kind::Boolean: EXPECT_FALSE(value.Value.AsBoolean()) << name; break;
      // Takes the integer and float kinds together, reading both as a double.
      default: EXPECT_EQ(value.Value.AsDouble(), 0.0) << name; break;
    }
  }
}

}  // namespace
}  // namespace stats
