/*
 * Checks how field definitions convert between the host's list, the engine's own definitions and
 * the engine-specific list. One table of host types drives two round trips, one through each
 * engine list, and each row gives the type expected in the middle and the host type expected at
 * the end. Separate tests cover what a round trip cannot show: host types that are refused, engine
 * types that share a host type, and long names. The last ones check that a conversion empties its
 * target and that names are looked up without regard to case.
 */
#include "engine/dataset/definitions/field_def_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::ExpectRaises;
using testing_support::Raised;

// The host type and size go in, advanced is expected in the middle and host_back at the end. The
// two host types differ for ftParadoxOle, ftDBaseOle and ftTypedBinary, which all become kAdvBlob
// and so read back as ftBlob.
struct HostTypeCase {
  host::TFieldType host_type;
  std::int32_t size;
  AdvancedFieldType advanced;
  host::TFieldType host_back;  // what the engine's type reads back as
};

// Every host type the engine has a declared type for.
const HostTypeCase kMappedHostTypes[] = {
    {host::ftString, 32, kAdvVarchar, host::ftString},
    {host::ftSmallint, 0, kAdvSmallInt, host::ftSmallint},
    {host::ftInteger, 0, kAdvInteger, host::ftInteger},
    {host::ftWord, 0, kAdvWord, host::ftWord},
    {host::ftBoolean, 0, kAdvBoolean, host::ftBoolean},
    {host::ftFloat, 0, kAdvDouble, host::ftFloat},
    {host::ftCurrency, 0, kAdvCurrency, host::ftCurrency},
    {host::ftDate, 0, kAdvDate, host::ftDate},
    {host::ftTime, 0, kAdvTime, host::ftTime},
    {host::ftDateTime, 0, kAdvDateTime, host::ftDateTime},
    {host::ftBytes, 16, kAdvBytes, host::ftBytes},
    {host::ftVarBytes, 300, kAdvVarBytes, host::ftVarBytes},
    {host::ftAutoInc, 0, kAdvAutoInc, host::ftAutoInc},
    {host::ftBlob, 0, kAdvBlob, host::ftBlob},
    {host::ftMemo, 0, kAdvMemo, host::ftMemo},
    {host::ftGraphic, 0, kAdvGraphic, host::ftGraphic},
    {host::ftFmtMemo, 0, kAdvFormattedMemo, host::ftFmtMemo},
    {host::ftParadoxOle, 0, kAdvBlob, host::ftBlob},
    {host::ftDBaseOle, 0, kAdvBlob, host::ftBlob},
    {host::ftTypedBinary, 0, kAdvBlob, host::ftBlob},
    {host::ftFixedChar, 10, kAdvChar, host::ftFixedChar},
    {host::ftWideString, 20, kAdvWideChar, host::ftWideString},
    {host::ftLargeint, 0, kAdvLargeInt, host::ftLargeint},
    {host::ftTimeStamp, 0, kAdvTimeStamp, host::ftTimeStamp},
};

// The name carries the host type's number, so a failed comparison shows which row it came from.
std::string NameOf(const HostTypeCase& c) { return "F" + std::to_string(c.host_type); }

// Holds no state; it exists to hand each table row to the two tests below.
class HostTypeRoundTrip : public ::testing::TestWithParam<HostTypeCase> {};

TEST_P(HostTypeRoundTrip, ThroughTheEngineFieldDefinitions) {
  const HostTypeCase& c = GetParam();
  host::TFieldDefs source(nullptr);
  source.Add(NameOf(c), c.host_type, c.size);
  TQBXFieldDefs engine;
  FieldDefsToEngineFieldDefs(source, engine);
  ASSERT_EQ(engine.GetCount(), 1);
  EXPECT_EQ(engine.GetFieldDef(0).AdvancedType, c.advanced);
  // The expected base type comes from AdvancedToBaseType, so this checks that the conversion
  // agrees with that function, not the mapping itself.
  EXPECT_EQ(engine.GetFieldDef(0).BaseType, AdvancedToBaseType(c.advanced));
  EXPECT_EQ(engine.GetFieldDef(0).Size, c.size);

  host::TFieldDefs back(nullptr);
  // An empty constraint list means no NOT NULL, so Required is expected to be false below.
  EngineDefsToFieldDefs(engine, TQBXConstraintDefs(), back);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0].Name, NameOf(c));
  EXPECT_EQ(back[0].DataType, c.host_back);
  EXPECT_EQ(back[0].Size, c.size);
  EXPECT_FALSE(back[0].Required);
}

TEST_P(HostTypeRoundTrip, ThroughTheEngineSpecificList) {
  const HostTypeCase& c = GetParam();
  // The engine-specific list holds Required in the definition itself, so the flag has to survive
  // both ways without a constraint list.
  for (const bool required : {false, true}) {
    host::TFieldDefs source(nullptr);
    source.Add(NameOf(c), c.host_type, c.size, required);
    TQBXAdvFieldDefs adv;
    FieldDefsToAdvFieldDefs(source, adv);
    ASSERT_EQ(adv.GetCount(), 1);
    EXPECT_EQ(adv.GetItem(0).DataType, c.advanced);
    EXPECT_EQ(adv.GetItem(0).Size, c.size);
    EXPECT_EQ(adv.GetItem(0).Required, required);

    host::TFieldDefs back(nullptr);
    AdvFieldDefsToFieldDefs(adv, back);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back[0].Name, NameOf(c));
    EXPECT_EQ(back[0].DataType, c.host_back);
    EXPECT_EQ(back[0].Size, c.size);
    EXPECT_EQ(back[0].Required, required);
  }
}

INSTANTIATE_TEST_SUITE_P(MappedHostTypes, HostTypeRoundTrip, ::testing::ValuesIn(kMappedHostTypes),
                         [](const ::testing::TestParamInfo<HostTypeCase>& info) {
                           // GoogleTest wants parameter names that are unique and made of letters,
                           // digits or underscores; the type's number meets both, as each host
                           // type has one row.
                           return "HostType" + std::to_string(info.param.host_type);
                         });

TEST(FieldDefConversion, HostTypesWithoutDeclaredTypeAreRefusedWithTheirNumber) {
  // The last entry is a bare number cast to the host type, so the refusal also covers values
  // without a name in this test.
  for (const host::TFieldType type :
       {host::ftUnknown, host::ftBCD, static_cast<host::TFieldType>(22)}) {
    host::TFieldDefs source(nullptr);
    source.Add("Amount", type, 0);
    TQBXFieldDefs engine;
    TQBXAdvFieldDefs adv;
    const auto to_engine = Raised([&] { FieldDefsToEngineFieldDefs(source, engine); });
    EXPECT_EQ(to_engine.code, 30289);
    // The message gives the type as its number, not as a name.
    EXPECT_NE(to_engine.message.find("Unknown DataType: '" + std::to_string(type) + "'"),
              std::string::npos)
        << to_engine.message;
    ExpectRaises(30289, [&] { FieldDefsToAdvFieldDefs(source, adv); });
  }
}

// Several engine types share one host type, so these do not survive a round trip: kAdvShortInt
// reads back as ftSmallint, which converts forward to kAdvSmallInt.
TEST(FieldDefConversion, EngineTypesReadBackAsTheHostTypeOfTheirFirstRow) {
  const struct {
    AdvancedFieldType advanced;
    host::TFieldType host_type;
  } cases[] = {
      {kAdvWideVarchar, host::ftWideString}, {kAdvShortInt, host::ftSmallint},
      {kAdvCardinal, host::ftLargeint},      {kAdvAutoIncLargeInt, host::ftLargeint},
      {kAdvByte, host::ftWord},              {kAdvAutoIncByte, host::ftAutoInc},
      {kAdvAutoIncCardinal, host::ftAutoInc}, {kAdvSingle, host::ftFloat},
      {kAdvExtended, host::ftFloat},         {kAdvWideMemo, host::ftMemo},
  };
  for (const auto& c : cases) {
    TQBXFieldDefs engine;
    engine.AddFieldDef().SetDataType(c.advanced, 0);
    engine.GetFieldDef(0).Name = "F";
    host::TFieldDefs back(nullptr);
    EngineDefsToFieldDefs(engine, TQBXConstraintDefs(), back);
    EXPECT_EQ(back[0].DataType, c.host_type) << int(c.advanced);

    TQBXAdvFieldDefs adv;
    adv.Add().DataType = c.advanced;
    // The target still holds the field from the conversion above. Index 0 is the new field because
    // the conversion clears its target first.
    AdvFieldDefsToFieldDefs(adv, back);
    EXPECT_EQ(back[0].DataType, c.host_type) << int(c.advanced);
  }
  TQBXAdvFieldDefs unknown;
  // Towards the host an unknown type number becomes ftUnknown and raises nothing, while the
  // conversion from host types refuses ftUnknown.
  unknown.Add().DataType = 36;
  host::TFieldDefs back(nullptr);
  AdvFieldDefsToFieldDefs(unknown, back);
  EXPECT_EQ(back[0].DataType, host::ftUnknown);
}

TEST(FieldDefConversion, EngineNamesAreCutTo255BytesOnACharacterBoundary) {
  // 200 two-byte characters: the cut may not split the 128th.
  std::string long_name;
  // The two bytes are one "é" in UTF-8, so the name is 400 bytes long.
  for (int i = 0; i < 200; ++i) long_name += "\xC3\xA9";
  host::TFieldDefs source(nullptr);
  source.Add(long_name, host::ftInteger);
  source.Add("odd name; with, marks \"'", host::ftInteger);
  TQBXFieldDefs engine;
  FieldDefsToEngineFieldDefs(source, engine);
  // 127 whole characters take 254 bytes. A cut at 255 would keep half of the 128th, so the name
  // ends one byte short of the limit.
  EXPECT_EQ(engine.GetFieldDef(0).Name, long_name.substr(0, 254));
  // Spaces, separators and quotes are kept as they are; the length is what gets limited.
  EXPECT_EQ(engine.GetFieldDef(1).Name, "odd name; with, marks \"'");

  // The engine-specific list keeps the whole name.
  TQBXAdvFieldDefs adv;
  FieldDefsToAdvFieldDefs(source, adv);
  EXPECT_EQ(adv.GetItem(0).Name, long_name);
}

TEST(FieldDefConversion, ConversionsClearTheirTargetFirst) {
  host::TFieldDefs source(nullptr);
  source.Add("A", host::ftInteger);
  host::TFieldDefs host_target(nullptr);
  // Each target starts with one old entry, so a conversion that appended would end with two.
  host_target.Add("Old", host::ftString, 5);
  TQBXAdvFieldDefs adv;
  adv.Add().Name = "Old";
  TQBXFieldDefs engine;
  engine.AddFieldDef().Name = "Old";

  FieldDefsToAdvFieldDefs(source, adv);
  FieldDefsToEngineFieldDefs(source, engine);
  // This call reads adv, so it has to come after adv has been filled from source; before that, adv
  // holds "Old".
  AdvFieldDefsToFieldDefs(adv, host_target);
  EXPECT_EQ(adv.GetCount(), 1);
  EXPECT_EQ(engine.GetCount(), 1);
  ASSERT_EQ(host_target.Count(), 1);
  EXPECT_EQ(host_target[0].Name, "A");
}

TEST(FieldDefConversion, FieldDefsHasNameComparesUpperCased) {
  host::TFieldDefs defs(nullptr);
  defs.Add("Straße", host::ftString, 10);
  defs.Add("Team", host::ftInteger);
  EXPECT_TRUE(FieldDefsHasName(defs, "TEAM"));
  // Upper-casing turns "ß" into "SS", so both names become "STRASSE". Comparing character by
  // character, or in lower case, would not match them.
  EXPECT_TRUE(FieldDefsHasName(defs, "strasse"));
  EXPECT_FALSE(FieldDefsHasName(defs, "Teams"));
}

}  // namespace
}  // namespace qbx
