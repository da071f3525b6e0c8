// One table of the table list, as stored (packed, little-endian, 544 bytes):
//
//   offset  width  field
//   0       1      name length n (0..255)
//   1       255    table name (n bytes used, the rest zero)
//   256     4      table ID                           int32
//   260     4      first page of the metadata file    int32
//   264     4      first page of the most-updated file int32
//   268     4      first page of the page-map file    int32
//   272     4      first page of the locks file       int32
//   276     268    reserved, zero
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

#pragma pack(push, 1)
struct TQBXTableListRecord {
  std::uint8_t NameLength = 0;
  char NameChars[255] = {};
  std::int32_t TableID = 0;
  std::int32_t MetadataFirstPage = -1;
  std::int32_t MostUpdatedFirstPage = -1;
  std::int32_t PageMapFirstPage = -1;
  std::int32_t LocksFirstPage = -1;
  std::uint8_t Reserved[268] = {};

  // Stores the name as given, cut to 255 bytes on a character boundary.
  void SetTableName(std::string_view name);
  // The part of a name that SetTableName keeps.
  static std::string_view StoredPart(std::string_view name);
  std::string TableName() const { return std::string(NameChars, NameLength); }
};
#pragma pack(pop)
static_assert(sizeof(TQBXTableListRecord) == 544, "a table-list record is 544 packed bytes");

inline constexpr std::int32_t kTableListRecordSize = sizeof(TQBXTableListRecord);

}  // namespace qbx
