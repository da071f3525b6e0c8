// The constant type tables and the lookups over them. Every lookup scans the
// SQL type table from its first row and takes the first match, so the row
// order below is part of the behaviour.
#include "engine/core/values/field_types.h"

#include <cstring>

#include "engine/core/base/bounded_text.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"

namespace qbx {

// Translates between storage codes, declared codes, host field types and names by way of one
// shared table of constant rows. Each row ties a name to one code of each kind, and the lookups
// differ in the column they match and the column they return. Several rows share a code, so going
// there and back can change a type: declared type 20 maps to ftFloat, and ftFloat maps back to 21,
// because the FLOAT row stands before SINGLE. Data sizes come from a switch instead of the table,
// and text lengths are measured on the data itself.
const TSQLFieldType SQLFieldTypes[kSQLFieldTypeCount] = {
    {"CHAR", 1, 1, ftFixedChar},
    {"FIXEDCHAR", 1, 1, ftFixedChar},
    {"STRING", 2, 3, ftString},
    {"VARCHAR", 2, 3, ftString},
    {"VARCHAR2", 2, 3, ftString},
    {"WIDECHAR", 3, 2, ftWideString},
    {"FIXEDWIDECHAR", 3, 2, ftWideString},
    {"WIDESTRING", 4, 4, ftWideString},
    {"WIDEVARCHAR", 4, 4, ftWideString},
    {"SIGNEDINT16", 6, 6, ftSmallint},
    {"SMALLINT", 6, 6, ftSmallint},
    {"SIGNEDINT8", 5, 5, ftSmallint},
    {"SHORTINT", 5, 5, ftSmallint},
    {"SIGNEDINT32", 7, 7, ftInteger},
    {"INTEGER", 7, 7, ftInteger},
    {"SIGNEDINT64", 8, 8, ftLargeint},
    {"LARGEINT", 8, 8, ftLargeint},
    {"INT64", 8, 8, ftLargeint},
    {"UNSIGNEDINT16", 10, 10, ftWord},
    {"WORD", 10, 10, ftWord},
    {"UNSIGNEDINT8", 9, 9, ftWord},
    {"BYTE", 9, 9, ftWord},
    {"UNSIGNEDINT32", 11, 11, ftLargeint},
    {"CARDINAL", 11, 11, ftLargeint},
    {"AUTOINC", 12, 7, ftAutoInc},
    {"AUTOINCSHORTINT", 13, 5, ftAutoInc},
    {"AUTOINCSMALLINT", 14, 6, ftAutoInc},
    {"AUTOINCINTEGER", 15, 7, ftAutoInc},
    {"AUTOINCLARGEINT", 16, 8, ftLargeint},
    {"AUTOINCBYTE", 17, 9, ftAutoInc},
    {"AUTOINCWORD", 18, 10, ftAutoInc},
    {"AUTOINCCARDINAL", 19, 11, ftAutoInc},
    {"FLOAT", 21, 13, ftFloat},
    {"SINGLE", 20, 12, ftFloat},
    {"DOUBLE", 21, 13, ftFloat},
    {"EXTENDED", 22, 14, ftFloat},
    {"LOGICAL", 23, 21, ftBoolean},
    {"BOOLEAN", 23, 21, ftBoolean},
    {"BOOL", 23, 21, ftBoolean},
    {"BIT", 23, 21, ftBoolean},
    {"CURRENCY", 24, 22, ftCurrency},
    {"MONEY", 24, 22, ftCurrency},
    {"DATE", 25, 15, ftDate},
    {"TIME", 26, 16, ftTime},
    {"DATETIME", 27, 17, ftDateTime},
    {"TIMESTAMP", 28, 17, ftTimeStamp},
    {"BYTES", 29, 23, ftBytes},
    {"VARBYTES", 30, 24, ftVarBytes},
    {"BLOB", 31, 18, ftBlob},
    {"BLOB", 31, 18, ftParadoxOle},
    {"BLOB", 31, 18, ftTypedBinary},
    {"BLOB", 31, 18, ftDBaseOle},
    {"GRAPHIC", 32, 18, ftGraphic},
    {"MEMO", 33, 19, ftMemo},
    {"CLOB", 33, 19, ftMemo},
    {"FORMATTEDMEMO", 34, 19, ftFmtMemo},
    {"WIDEMEMO", 35, 20, ftMemo},
    {"WIDECLOB", 35, 20, ftMemo},
};

// Holds one row for each declared code 1 to 35, but the rows follow the codes only up to 28. After
// that come 33, 35, 34, 31, 32, 29 and 30, so a row must be found by its code and not by using the
// code as an index.
const FieldTypeDescRow TQBXFieldTypeDesc[kFieldTypeDescCount] = {
    {"Char", 1},          {"Varchar", 2},         {"WideChar", 3},
    {"WideVarchar", 4},   {"ShortInt", 5},        {"SmallInt", 6},
    {"Integer", 7},       {"LargeInt", 8},        {"Byte", 9},
    {"Word", 10},         {"Cardinal", 11},       {"AutoInc", 12},
    {"AutoIncShortInt", 13}, {"AutoIncSmallInt", 14}, {"AutoIncInteger", 15},
    {"AutoIncLargeInt", 16}, {"AutoIncByte", 17},  {"AutoIncWord", 18},
    {"AutoIncCardinal", 19}, {"Single", 20},       {"Double", 21},
    {"Extended", 22},     {"Boolean", 23},        {"Currency", 24},
    {"Date", 25},         {"Time", 26},           {"DateTime", 27},
    {"TimeStamp", 28},    {"Memo", 33},           {"WideMemo", 35},
    {"FormattedMemo", 34}, {"BLOB", 31},          {"Graphic", 32},
    {"Bytes", 29},        {"VarBytes", 30},
};

namespace {

// Returned by both name lookups when no row matches, so their callers get printable text and need
// no null check.
constexpr std::string_view kUnknown = "Unknown";

// Returns a pointer into the constant table, so it stays valid and must not be freed. Null means
// that no row matched, and each caller picks its own answer for that case.
template <typename Pred>
const TSQLFieldType* FirstRow(Pred pred) {
  for (const TSQLFieldType& row : SQLFieldTypes) {
    if (pred(row)) return &row;
  }
  return nullptr;
}

}  // namespace

// The length counts characters without the terminator and matters just for the text and byte
// types. A length of 10 gives 11 bytes for kBaseString, 22 for kBaseWideString and 10 for
// kBaseBytes.
std::int32_t DataTypeSize(BaseFieldType type, std::int32_t length) {
  switch (type) {
    case kBaseChar:
    case kBaseString:
      return length + 1;
    case kBaseWideChar:
    case kBaseWideString:
      return (length + 1) * 2;
    case kBaseInt8:
    case kBaseUInt8:
      return 1;
    case kBaseInt16:
    case kBaseUInt16:
    case kBaseLogical:
      return 2;
    case kBaseInt32:
    case kBaseUInt32:
    case kBaseSingle:
    case kBaseDate:
    case kBaseTime:
      return 4;
    case kBaseInt64:
    case kBaseFloat:
    case kBaseDateTime:
    case kBaseBlob:
    case kBaseMemo:
    case kBaseWideMemo:
    case kBaseCurrency:
      return 8;
    case kBaseExtended:
      return 10;
    case kBaseBytes:
    case kBaseVarBytes:
      return length;
    default:
      // The switch covers all codes from 1 to 24, so this is reached by 0 or a code above 24.
      // BaseTypeName has no row for those either and supplies "Unknown" for the message.
      throw EQBXException::CreateFmt(30050, "Unknown DataType: '%s'", {BaseTypeName(type)});
  }
}

// Where several declared types share a storage type, the earliest row decides: kBaseInt32 gives 7
// and not one of the auto-increment types, whose rows come later, and kBaseBlob gives 31 and not
// 32.
AdvancedFieldType BaseToAdvancedType(BaseFieldType type) {
  const TSQLFieldType* row = FirstRow([type](const TSQLFieldType& r) { return r.base == type; });
  return row ? row->advanced : AdvancedFieldType{kAdvNone};
}

// Auto-increment types fall back to their plain integer storage, for example 12 to kBaseInt32, and
// both 27 and 28 give kBaseDateTime.
BaseFieldType AdvancedToBaseType(AdvancedFieldType type) {
  const TSQLFieldType* row =
      FirstRow([type](const TSQLFieldType& r) { return r.advanced == type; });
  return row ? row->base : BaseFieldType{kBaseNone};
}

// Row order settles the ambiguous host types: ftSmallint gives 6 although the 8-bit rows carry it
// too, and ftWideString gives 3 and not 4.
AdvancedFieldType FieldTypeToAdvancedType(TFieldType type) {
  const TSQLFieldType* row = FirstRow([type](const TSQLFieldType& r) { return r.host == type; });
  if (row == nullptr) {
    // Unlike the other lookups this one raises on a miss. The message carries the ordinal, as the
    // tables hold no names for host types.
    throw EQBXException::CreateFmt(30289, "Unknown DataType: '%s'",
                                   {std::to_string(static_cast<int>(type))});
  }
  return row->advanced;
}

// Code 31 has four rows with different host types, and the first of them makes the answer ftBlob.
TFieldType AdvancedToFieldType(AdvancedFieldType type) {
  const TSQLFieldType* row =
      FirstRow([type](const TSQLFieldType& r) { return r.advanced == type; });
  return row ? row->host : ftUnknown;
}

// Gives the SQL name of the first row, not the display name: code 7 yields "SIGNEDINT32" and not
// "INTEGER". The view points at static text and needs no copy to outlive the call.
std::string_view AdvancedTypeName(AdvancedFieldType type) {
  const TSQLFieldType* row =
      FirstRow([type](const TSQLFieldType& r) { return r.advanced == type; });
  return row ? row->name : kUnknown;
}

std::string_view BaseTypeName(BaseFieldType type) {
  const TSQLFieldType* row = FirstRow([type](const TSQLFieldType& r) { return r.base == type; });
  return row ? row->name : kUnknown;
}


// The result is in bytes for both widths and leaves out the terminator: "ab" gives 2 as narrow
// text and 4 as wide text. The type must match the real width of the data, since it alone decides
// how the terminator is searched for.
std::int32_t DataStrLen(const void* data, AdvancedFieldType type) {
  if (data == nullptr) return 0;
  if (IsWideAdvancedType(type)) return static_cast<std::int32_t>(BoundedWideUnits(data, kTerminatedText) * 2);
  return static_cast<std::int32_t>(BoundedNarrowLength(data, kTerminatedText));
}

}  // namespace qbx
