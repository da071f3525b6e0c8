// Field types: the storage types every value is held in, the declared types
// of fields, the tables that name them and map them onto each other and onto
// the host's field types, the type-class predicates, the stored form of dates
// and times and the LIKE pattern matcher.
//
// Stored forms (little-endian):
//   DATE      4 bytes  int32 day number, 0001-01-01 is day 1; INT32_MIN = no date
//   TIME      4 bytes  int32 milliseconds since midnight 0..86399999; -1 = no time
//   DATETIME  8 bytes  +0 int32 day number, +4 int32 milliseconds
//   LOGICAL   2 bytes  int16, 0 false, anything else true (true written as -1)
//
// Everything here is constants and pure functions: safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "dataset_base/field_type.h"

namespace qbx {

// Storage type of a value (codes 1 to 24; 0 means none or incompatible).
using BaseFieldType = std::uint8_t;
// Declared type of a field (codes 1 to 35; 0 means none).
using AdvancedFieldType = std::uint8_t;

enum BaseFieldTypeCode : BaseFieldType {
  kBaseNone = 0,
  kBaseChar = 1,
  kBaseWideChar = 2,
  kBaseString = 3,
  kBaseWideString = 4,
  kBaseInt8 = 5,
  kBaseInt16 = 6,
  kBaseInt32 = 7,
  kBaseInt64 = 8,
  kBaseUInt8 = 9,
  kBaseUInt16 = 10,
  kBaseUInt32 = 11,
  kBaseSingle = 12,
  kBaseFloat = 13,
  kBaseExtended = 14,
  kBaseDate = 15,
  kBaseTime = 16,
  kBaseDateTime = 17,
  kBaseBlob = 18,
  kBaseMemo = 19,
  kBaseWideMemo = 20,
  kBaseLogical = 21,
  kBaseCurrency = 22,
  kBaseBytes = 23,
  kBaseVarBytes = 24,
};
inline constexpr BaseFieldType kMaxBaseFieldType = 24;

enum AdvancedFieldTypeCode : AdvancedFieldType {
  kAdvNone = 0,
  kAdvChar = 1,
  kAdvVarchar = 2,
  kAdvWideChar = 3,
  kAdvWideVarchar = 4,
  kAdvShortInt = 5,
  kAdvSmallInt = 6,
  kAdvInteger = 7,
  kAdvLargeInt = 8,
  kAdvByte = 9,
  kAdvWord = 10,
  kAdvCardinal = 11,
  kAdvAutoInc = 12,
  kAdvAutoIncShortInt = 13,
  kAdvAutoIncSmallInt = 14,
  kAdvAutoIncInteger = 15,
  kAdvAutoIncLargeInt = 16,
  kAdvAutoIncByte = 17,
  kAdvAutoIncWord = 18,
  kAdvAutoIncCardinal = 19,
  kAdvSingle = 20,
  kAdvDouble = 21,
  kAdvExtended = 22,
  kAdvBoolean = 23,
  kAdvCurrency = 24,
  kAdvDate = 25,
  kAdvTime = 26,
  kAdvDateTime = 27,
  kAdvTimeStamp = 28,
  kAdvBytes = 29,
  kAdvVarBytes = 30,
  kAdvBlob = 31,
  kAdvGraphic = 32,
  kAdvMemo = 33,
  kAdvFormattedMemo = 34,
  kAdvWideMemo = 35,
};
inline constexpr AdvancedFieldType kMaxAdvancedFieldType = 35;

// The host class library's field types (ordinals): one enumeration, which
// the dataset base declares and the engine names as its own.
using TFieldType = host::TFieldType;
using enum host::TFieldType;

// The host's date-time: days since 1899-12-30, the fraction the time of day.
using TDateTime = double;

// The stored date-time: day number first, then milliseconds.
struct TimeStampRec {
  std::int32_t date = 0;  // day number, kNullDateNumber for no date
  std::int32_t time = 0;  // milliseconds since midnight, kNoTime for no time
};
static_assert(sizeof(TimeStampRec) == 8);

inline constexpr std::int32_t kNullDateNumber = INT32_MIN;
inline constexpr std::int32_t kNoTime = -1;
inline constexpr std::int32_t kDateDelta = 693594;  // day number of 1899-12-30
inline constexpr std::int32_t kMSecsPerDay = 86400000;

// One row of the SQL type-name table.
struct TSQLFieldType {
  std::string_view name;
  AdvancedFieldType advanced;
  BaseFieldType base;
  TFieldType host;
};

// One row of the display-name table of declared types.
struct FieldTypeDescRow {
  std::string_view name;
  AdvancedFieldType advanced;
};

inline constexpr int kSQLFieldTypeCount = 58;
inline constexpr int kFieldTypeDescCount = 35;
// The 58 rows in lookup order (index 0 is row 1); the first match wins.
extern const TSQLFieldType SQLFieldTypes[kSQLFieldTypeCount];
// The 35 display names of the declared types.
extern const FieldTypeDescRow TQBXFieldTypeDesc[kFieldTypeDescCount];

// Data size of a storage type for a declared length. Raises 30050 for a type
// outside 1..24.
std::int32_t DataTypeSize(BaseFieldType type, std::int32_t length);
AdvancedFieldType BaseToAdvancedType(BaseFieldType type);      // 0 when none
BaseFieldType AdvancedToBaseType(AdvancedFieldType type);      // 0 when none
// Raises 30289 when no row has that host type.
AdvancedFieldType FieldTypeToAdvancedType(TFieldType type);
TFieldType AdvancedToFieldType(AdvancedFieldType type);        // ftUnknown when none
std::string_view AdvancedTypeName(AdvancedFieldType type);     // "Unknown" when none
std::string_view BaseTypeName(BaseFieldType type);             // "Unknown" when none

// Type-class predicates.
constexpr bool IsStringBaseType(BaseFieldType t) {
  return (t >= kBaseChar && t <= kBaseWideString) || t == kBaseMemo || t == kBaseWideMemo;
}
constexpr bool IsWideBaseType(BaseFieldType t) {
  return t == kBaseWideChar || t == kBaseWideString || t == kBaseWideMemo;
}
constexpr bool IsWideStringBaseType(BaseFieldType t) { return t == kBaseWideChar || t == kBaseWideString; }
constexpr bool IsVarStringBaseType(BaseFieldType t) { return t == kBaseString || t == kBaseWideString; }
constexpr bool IsBlobBaseType(BaseFieldType t) { return t >= kBaseBlob && t <= kBaseWideMemo; }
constexpr bool IsNumericBaseType(BaseFieldType t) {
  return (t >= kBaseInt8 && t <= kBaseExtended) || t == kBaseCurrency;
}
constexpr bool IsIntegerBaseType(BaseFieldType t) { return t >= kBaseInt8 && t <= kBaseUInt32; }
// The integers and the two binary floating types (SINGLE, FLOAT).
constexpr bool IsBinaryNumberBaseType(BaseFieldType t) { return t >= kBaseInt8 && t <= kBaseFloat; }
constexpr bool IsDateTimeBaseType(BaseFieldType t) { return t >= kBaseDate && t <= kBaseDateTime; }
constexpr bool IsStringAdvancedType(AdvancedFieldType t) { return t >= kAdvChar && t <= kAdvWideVarchar; }
constexpr bool IsWideAdvancedType(AdvancedFieldType t) {
  return t == kAdvWideChar || t == kAdvWideVarchar || t == kAdvWideMemo;
}
constexpr bool IsBytesAdvancedType(AdvancedFieldType t) { return t == kAdvBytes || t == kAdvVarBytes; }
constexpr bool IsAutoIncAdvancedType(AdvancedFieldType t) {
  return t >= kAdvAutoInc && t <= kAdvAutoIncCardinal;
}
constexpr bool IsBlobAdvancedType(AdvancedFieldType t) { return t >= kAdvBlob && t <= kAdvWideMemo; }
constexpr bool IsScalarAdvancedType(AdvancedFieldType t) { return t >= kAdvChar && t <= kAdvTimeStamp; }

// Bytes before the terminator of a text held in data (16-bit steps for the
// wide declared types); 0 for no data.
std::int32_t DataStrLen(const void* data, AdvancedFieldType type);

}  // namespace qbx
