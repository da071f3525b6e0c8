// Table-lock entries.
#include "engine/core/tables/table_lock_entry.h"

#include <cstring>

#include "engine/core/base/name_case.h"
#include "platform/collation.h"

namespace qbx {

// Stores a table's name in a lock entry, upper-cased and cut to fit, and gives lock modes their
// short names.
void TQBXTableLockEntry::SetTableName(std::string_view name) {
  const std::string upper = UpperName(name);
  const std::string_view kept = platform::Utf8Prefix(upper, sizeof(NameChars));
  // Clears what a longer earlier name would leave behind the new one.
  std::memset(NameChars, 0, sizeof(NameChars));
  std::memcpy(NameChars, kept.data(), kept.size());
  NameLength = static_cast<std::uint8_t>(kept.size());
}

// An unknown mode gives an empty name, not an error.
std::string_view TableLockModeName(std::uint8_t mode) {
  switch (mode) {
    case kLockIntentShared: return "IS";
    case kLockShared: return "S";
    case kLockIntentReadWrite: return "IRW";
    case kLockReadWrite: return "RW";
    case kLockRecord: return "U";
    case kLockExclusive: return "X";
    default: return "";
  }
}

}  // namespace qbx
