// The type tables (first match wins), sizes, names, predicates and the small
// text helpers of the field types.
#include "engine/core/values/field_types.h"

#include <gtest/gtest.h>

#include "engine/core/base/runtime_errors.h"
#include "engine/core/values/sql_keywords.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;

// Text sizes include the terminator: 10 characters take 11 bytes, and 10 wide ones take (10 + 1) *
// 2 = 22. Byte types 23 and 24 take exactly their length. The other types ignore the length, so an
// Int32 with length 9 still takes 4 bytes.
TEST(FieldTypes, DataTypeSizeFollowsTheStorageTable) {
  struct Case { BaseFieldType type; std::int32_t length; std::int32_t size; };
  const Case cases[] = {
      {1, 10, 11}, {2, 10, 22}, {3, 0, 1},  {4, 3, 8},  {5, 9, 1},   {6, 9, 2},
      {7, 9, 4},   {8, 9, 8},   {9, 9, 1},  {10, 9, 2}, {11, 9, 4},  {12, 9, 4},
      {13, 9, 8},  {14, 0, 10}, {15, 9, 4}, {16, 9, 4}, {17, 9, 8},  {18, 9, 8},
      {19, 99, 8}, {20, 9, 8},  {21, 50, 2}, {22, 9, 8}, {23, 10, 10}, {24, 7, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DataTypeSize(c.type, c.length), c.size) << "type " << int(c.type);
  }
}

TEST(FieldTypes, DataTypeSizeOfUnknownTypeRaises30050) {
  // These are the values just outside the declared range 1 to 24, and the largest a byte can hold.
  for (BaseFieldType type : {0, 25, 255}) {
    auto e = Raised([&] { DataTypeSize(type, 1); });
    EXPECT_EQ(e.code, 30050);
    EXPECT_EQ(e.message, "Unknown DataType: 'Unknown' - Native error: 30050");
  }
}

TEST(FieldTypes, BaseToAdvancedTakesTheFirstRow) {
  // The index is the base type. Types 2 and 3 change places, because the two numberings order wide
  // characters and strings differently.
  const AdvancedFieldType expected[25] = {0,  1,  3,  2,  4,  5,  6,  7,  8,  9,  10, 11, 20,
                                          21, 22, 25, 26, 27, 31, 33, 35, 23, 24, 29, 30};
  for (int t = 0; t <= 24; ++t) EXPECT_EQ(BaseToAdvancedType(t), expected[t]) << t;
  // An unknown type gives 0 here and raises nothing, unlike DataTypeSize.
  EXPECT_EQ(BaseToAdvancedType(25), 0);
}

// Several advanced types share one base type, so the way back can lose detail. Type 12 maps to
// base 7, and base 7 maps back to 7, no longer an auto-increment type. Likewise 28 comes back as
// 27, 32 as 31 and 34 as 33.
TEST(FieldTypes, AdvancedToBaseMapsEveryDeclaredType) {
  const BaseFieldType expected[37] = {0,  1,  3,  2,  4,  5,  6,  7,  8,  9,  10, 11, 7,
                                      5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 21, 22, 15,
                                      16, 17, 17, 23, 24, 18, 18, 19, 19, 20, 0};
  for (int t = 0; t <= 36; ++t) EXPECT_EQ(AdvancedToBaseType(t), expected[t]) << t;
}

TEST(FieldTypes, HostTypeLookupsTakeTheFirstRow) {
  struct Case { TFieldType host; AdvancedFieldType advanced; };
  const Case cases[] = {
      {ftFixedChar, 1}, {ftString, 2},    {ftWideString, 3}, {ftSmallint, 6},
      {ftInteger, 7},   {ftLargeint, 8},  {ftWord, 10},      {ftAutoInc, 12},
      {ftFloat, 21},    {ftBoolean, 23},  {ftCurrency, 24},  {ftDate, 25},
      {ftTime, 26},     {ftDateTime, 27}, {ftTimeStamp, 28}, {ftBytes, 29},
      {ftVarBytes, 30}, {ftBlob, 31},     {ftParadoxOle, 31}, {ftTypedBinary, 31},
      {ftDBaseOle, 31}, {ftGraphic, 32},  {ftMemo, 33},      {ftFmtMemo, 34},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldTypeToAdvancedType(c.host), c.advanced) << c.host;
  // The reverse lookup is not an exact inverse. Type 35 gives ftMemo, which leads back to 33, and
  // type 11 gives ftLargeint, which leads back to 8.
  EXPECT_EQ(AdvancedToFieldType(35), ftMemo);
  EXPECT_EQ(AdvancedToFieldType(11), ftLargeint);
  EXPECT_EQ(AdvancedToFieldType(12), ftAutoInc);
  // Types without a host type give ftUnknown, while the opposite direction raises an error.
  EXPECT_EQ(AdvancedToFieldType(0), ftUnknown);
  EXPECT_EQ(AdvancedToFieldType(36), ftUnknown);
}

// These host types exist but have no row in the table. The message carries the ordinal, not a
// name.
TEST(FieldTypes, HostTypeWithoutRowRaises30289WithItsOrdinal) {
  for (TFieldType host : {ftUnknown, ftBCD, ftFMTBcd, ftFixedWideChar, ftWideMemo}) {
    auto e = Raised([&] { FieldTypeToAdvancedType(host); });
    EXPECT_EQ(e.code, 30289);
    EXPECT_EQ(e.message, "Unknown DataType: '" + std::to_string(int(host)) +
                             "' - Native error: 30289");
  }
}

TEST(FieldTypes, NamesComeFromTheFirstMatchingRow) {
  // The position in this list is the type number. Entries 0 and 25 lie outside the declared types
  // and must both read "Unknown".
  const char* base_names[] = {"Unknown",       "CHAR",          "WIDECHAR",    "STRING",
                              "WIDESTRING",    "SIGNEDINT8",    "SIGNEDINT16", "SIGNEDINT32",
                              "SIGNEDINT64",   "UNSIGNEDINT8",  "UNSIGNEDINT16", "UNSIGNEDINT32",
                              "SINGLE",        "FLOAT",         "EXTENDED",    "DATE",
                              "TIME",          "DATETIME",      "BLOB",        "MEMO",
                              "WIDEMEMO",      "LOGICAL",       "CURRENCY",    "BYTES",
                              "VARBYTES",      "Unknown"};
  for (int t = 0; t <= 25; ++t) EXPECT_EQ(BaseTypeName(t), base_names[t]) << t;
  EXPECT_EQ(AdvancedTypeName(2), "STRING");
  EXPECT_EQ(AdvancedTypeName(21), "FLOAT");
  EXPECT_EQ(AdvancedTypeName(23), "LOGICAL");
  EXPECT_EQ(AdvancedTypeName(31), "BLOB");
  EXPECT_EQ(AdvancedTypeName(6), "SIGNEDINT16");
  EXPECT_EQ(AdvancedTypeName(0), "Unknown");
}

// Lookups take the first matching row, so row order decides their results. These spot checks
// notice a row that was inserted, removed or moved before them.
TEST(FieldTypes, TablesHaveTheirRowsInOrder) {
  EXPECT_EQ(SQLFieldTypes[0].name, "CHAR");
  EXPECT_EQ(SQLFieldTypes[32].name, "FLOAT");
  EXPECT_EQ(SQLFieldTypes[57].name, "WIDECLOB");
  EXPECT_EQ(TQBXFieldTypeDesc[27].name, "TimeStamp");
  EXPECT_EQ(TQBXFieldTypeDesc[28].name, "Memo");
  // A row's index is not its type code: row 28 holds advanced type 33.
  EXPECT_EQ(TQBXFieldTypeDesc[28].advanced, 33);
  EXPECT_EQ(TQBXFieldTypeDesc[34].name, "VarBytes");
}

TEST(FieldTypes, PredicatesCoverTheirCodes) {
  // Lists every code from 0 to 40 that the predicate accepts, so an extra member fails the
  // comparison just as a missing one does. The range runs past the last declared type on purpose.
  auto members = [](bool (*pred)(std::uint8_t)) {
    std::string s;
    for (int t = 0; t <= 40; ++t) {
      if (pred(static_cast<std::uint8_t>(t))) s += std::to_string(t) + " ";
    }
    return s;
  };
  EXPECT_EQ(members(IsStringBaseType), "1 2 3 4 19 20 ");
  EXPECT_EQ(members(IsWideBaseType), "2 4 20 ");
  EXPECT_EQ(members(IsWideStringBaseType), "2 4 ");
  EXPECT_EQ(members(IsVarStringBaseType), "3 4 ");
  EXPECT_EQ(members(IsBlobBaseType), "18 19 20 ");
  EXPECT_EQ(members(IsNumericBaseType), "5 6 7 8 9 10 11 12 13 14 22 ");
  EXPECT_EQ(members(IsDateTimeBaseType), "15 16 17 ");
  // The two string predicates differ on memos: base types 19 and 20 count as strings, but advanced
  // types 33 to 35 do not.
  EXPECT_EQ(members(IsStringAdvancedType), "1 2 3 4 ");
  EXPECT_EQ(members(IsWideAdvancedType), "3 4 35 ");
  EXPECT_EQ(members(IsBytesAdvancedType), "29 30 ");
  EXPECT_EQ(members(IsAutoIncAdvancedType), "12 13 14 15 16 17 18 19 ");
  EXPECT_EQ(members(IsBlobAdvancedType), "31 32 33 34 35 ");
  EXPECT_EQ(members(IsScalarAdvancedType),
            "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 ");
}

TEST(FieldTypes, DataStrLenCountsBytesBeforeTheTerminator) {
  const char16_t wide[] = u"ab";
  // The result is in bytes, not characters: two units of two bytes each.
  EXPECT_EQ(DataStrLen(wide, kAdvWideChar), 4);
  EXPECT_EQ(DataStrLen(wide, kAdvWideMemo), 4);
  EXPECT_EQ(DataStrLen("ab", kAdvVarchar), 2);
  EXPECT_EQ(DataStrLen(nullptr, kAdvVarchar), 0);
  // A wide text whose first unit has a zero low byte is not cut there.
  const char16_t high[] = {0x4100, 0};
  EXPECT_EQ(DataStrLen(high, kAdvWideVarchar), 2);
}

// Valid indexes run from 0 to 271. An index on either side raises an error before the table is
// read.
TEST(FieldTypes, KeywordTextIndexesTheKeywordTable) {
  EXPECT_FALSE(KeywordText(0).empty());
  EXPECT_FALSE(KeywordText(271).empty());
  EXPECT_THROW(KeywordText(272), ERangeError);
  EXPECT_THROW(KeywordText(-1), ERangeError);
}

}  // namespace
}  // namespace qbx
