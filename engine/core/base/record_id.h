// The address of one record in a table's record store, and the form it
// takes inside record and key buffers and bookmarks:
//
//   offset  width  field
//   0       4      PageNo      int32, little-endian
//   4       2      PageItemNo  uint16, little-endian
//
// What the two numbers mean is the storage engine's affair. A record keeps
// its ID from insert to delete.
#pragma once

#include <cstdint>
#include <cstring>

namespace qbx {

#pragma pack(push, 1)
struct TQBXRecordID {
  std::int32_t PageNo = 0;
  std::uint16_t PageItemNo = 0;

  friend bool operator==(const TQBXRecordID& a, const TQBXRecordID& b) {
    return a.PageNo == b.PageNo && a.PageItemNo == b.PageItemNo;
  }
};
#pragma pack(pop)
static_assert(sizeof(TQBXRecordID) == 6, "a record ID is 6 packed bytes");

inline constexpr std::size_t kRecordIDSize = 6;

// Reads / writes the 6-byte form at p (no alignment needed).
inline TQBXRecordID LoadRecordID(const void* p) {
  TQBXRecordID id;
  std::memcpy(&id, p, kRecordIDSize);
  return id;
}
inline void StoreRecordID(void* p, const TQBXRecordID& id) { std::memcpy(p, &id, kRecordIDSize); }

}  // namespace qbx
