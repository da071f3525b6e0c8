// Table-list records.
#include "engine/storage/disk/files/table_list_record.h"

#include <cstring>

#include "platform/collation.h"

namespace qbx {

// Fits table names into the record's fixed field: StoredPart cuts a name to the bytes that fit,
// and SetTableName zeroes the field before storing that part and its length.
std::string_view TQBXTableListRecord::StoredPart(std::string_view name) {
  return platform::Utf8Prefix(name, sizeof(NameChars));
}

void TQBXTableListRecord::SetTableName(std::string_view name) {
  const std::string_view kept = StoredPart(name);
  std::memset(NameChars, 0, sizeof(NameChars));
  std::memcpy(NameChars, kept.data(), kept.size());
  NameLength = static_cast<std::uint8_t>(kept.size());
}

}  // namespace qbx
