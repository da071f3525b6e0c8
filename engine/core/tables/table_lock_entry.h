// TQBXTableLockEntry: one session's locks on one table, as the database
// object reports them and a transaction keeps them. The lock manager raises
// and lowers the counters when LockTable / UnlockTable is given the entry.
//
// Layout (packed, little-endian, 283 bytes):
//
//   offset  width  field
//   0       1      table name length n (0..255)
//   1       255    table name, upper case (n bytes used, the rest zero)
//   256     4      X count     (int32) exclusive locks held
//   260     4      IS count    (int32) intent-shared locks held
//   264     4      S count     (int32) shared locks held
//   268     4      IRW count   (int32) intent read-write locks held
//   272     4      RW count    (int32) read-write locks held
//   276     1      record lock (uint8) a record of the table is locked
//   277     4      record PageNo     (int32) } the locked record's TQBXRecordID
//   281     2      record PageItemNo (uint16)}
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

// Table lock modes.
enum TQBXTableLockMode : std::uint8_t {
  kLockIntentShared = 0,     // "IS"
  kLockShared = 1,           // "S"
  kLockIntentReadWrite = 2,  // "IRW"
  kLockReadWrite = 3,        // "RW"
  kLockRecord = 4,           // "U"
  kLockExclusive = 5,        // "X"
};

#pragma pack(push, 1)
struct TQBXTableLockEntry {
  std::uint8_t NameLength = 0;
  char NameChars[255] = {};
  std::int32_t XCount = 0;
  std::int32_t ISCount = 0;
  std::int32_t SCount = 0;
  std::int32_t IRWCount = 0;
  std::int32_t RWCount = 0;
  std::uint8_t RecordLocked = 0;
  std::int32_t RecordPageNo = 0;
  std::uint16_t RecordPageItemNo = 0;

  // Stores the name upper-cased, cut to 255 bytes on a character boundary.
  void SetTableName(std::string_view name);
  // The stored name (never more than the length byte allows).
  std::string TableName() const { return std::string(NameChars, NameLength); }
};
#pragma pack(pop)
static_assert(sizeof(TQBXTableLockEntry) == 283, "a table-lock entry is 283 packed bytes");

// The name of a lock mode as messages write it ("IS", "S", "IRW", "RW", "U", "X").
std::string_view TableLockModeName(std::uint8_t mode);

}  // namespace qbx
