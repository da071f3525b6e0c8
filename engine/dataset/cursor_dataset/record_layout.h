// Where a dataset keeps what it adds to the cursor's record data: in the
// record buffers it hands the host, and in its key buffers.
//
// Record buffer (D = the cursor's RecordDataSize):
//
//   offset   size             content
//   0        D                record data: NULL bitmap, then each field at its offset
//   D        4                record ID, page number (int32, little-endian)
//   D + 4    2                record ID, item number within the page (uint16)
//   D + 6    1                bookmark flag: 0 current, 1 before first,
//                             2 after last, 3 inserted
//   D + 7    CalcFieldsSize   calculated and lookup fields: at each field's
//                             offset a has-value byte, then DataSize bytes
//
// The host sees D + 7 as the record size. A record inserted but not yet
// posted carries page -1, item 0xFFFF and flag 3. A bookmark is 7 bytes: the
// record ID, then one byte never written or read.
//
// Key buffer:
//
//   offset   size   content
//   0        D      key fields in the record layout
//   D        1      Modified: a value was entered since the buffer was cleared
//   D + 1    1      Exclusive: the range bound excludes equal keys
//   D + 2    4      field count (int32): index columns compared, 0 = all
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/base/record_id.h"

namespace qbx {

inline constexpr std::int32_t kRecordIDOffset = 0;        // from D
inline constexpr std::int32_t kBookmarkFlagOffset = 6;    // from D
inline constexpr std::int32_t kCalcFieldsOffset = 7;      // from D
inline constexpr std::int32_t kDataSetBookmarkSize = 7;

inline constexpr std::int32_t kKeyModifiedOffset = 0;     // from D
inline constexpr std::int32_t kKeyExclusiveOffset = 1;    // from D
inline constexpr std::int32_t kKeyFieldCountOffset = 2;   // from D
inline constexpr std::int32_t kKeyTrailerSize = 6;

// The record ID of an inserted record not yet posted.
inline constexpr TQBXRecordID kUnpostedRecordID{-1, 0xFFFF};

// The dataset's view of one record buffer of data size D.
class TQBXRecordLayout {
 public:
  explicit TQBXRecordLayout(std::int32_t data_size) : data_size_(data_size) {}

  std::int32_t DataSize() const { return data_size_; }
  // D + 7: what the host counts as the record.
  std::int32_t RecordSize() const { return data_size_ + kCalcFieldsOffset; }

  TQBXRecordID RecordID(const std::uint8_t* buffer) const {
    return LoadRecordID(buffer + data_size_ + kRecordIDOffset);
  }
  void SetRecordID(std::uint8_t* buffer, const TQBXRecordID& id) const {
    StoreRecordID(buffer + data_size_ + kRecordIDOffset, id);
  }
  std::uint8_t BookmarkFlag(const std::uint8_t* buffer) const {
    return buffer[data_size_ + kBookmarkFlagOffset];
  }
  void SetBookmarkFlag(std::uint8_t* buffer, std::uint8_t flag) const {
    buffer[data_size_ + kBookmarkFlagOffset] = flag;
  }
  std::uint8_t* CalcFields(std::uint8_t* buffer) const { return buffer + data_size_ + kCalcFieldsOffset; }
  const std::uint8_t* CalcFields(const std::uint8_t* buffer) const {
    return buffer + data_size_ + kCalcFieldsOffset;
  }

  bool KeyModified(const std::uint8_t* key) const { return key[data_size_ + kKeyModifiedOffset] != 0; }
  void SetKeyModified(std::uint8_t* key, bool modified) const {
    key[data_size_ + kKeyModifiedOffset] = modified ? 1 : 0;
  }
  bool KeyExclusive(const std::uint8_t* key) const { return key[data_size_ + kKeyExclusiveOffset] != 0; }
  void SetKeyExclusive(std::uint8_t* key, bool exclusive) const {
    key[data_size_ + kKeyExclusiveOffset] = exclusive ? 1 : 0;
  }
  std::int32_t KeyFieldCount(const std::uint8_t* key) const {
    std::int32_t count = 0;
    std::memcpy(&count, key + data_size_ + kKeyFieldCountOffset, sizeof count);
    return count;
  }
  void SetKeyFieldCount(std::uint8_t* key, std::int32_t count) const {
    std::memcpy(key + data_size_ + kKeyFieldCountOffset, &count, sizeof count);
  }

 private:
  std::int32_t data_size_;  // D
};

}  // namespace qbx
