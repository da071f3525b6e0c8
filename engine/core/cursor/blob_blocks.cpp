// The process-wide BLOB block table and the in-record slot accessors.
#include "engine/core/cursor/blob_blocks.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/core/schema/field_defs.h"

namespace qbx {

namespace {

// Keeps BLOB blocks in a map from 32-bit handles to owned memory, and reads and writes the handle
// and ownership marker held in a record buffer. The two halves are separate: storing a handle in a
// record neither adds nor frees a block, so callers must keep slot, marker and table in step
// themselves.
class ProcessBlobBlockTable : public TQBXBlobBlocks {
 public:
  // The lock covers only the lookup; the returned pointer is good until FreeBlock removes this
  // handle.
  std::uint8_t* Block(std::uint32_t handle) override {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : it->second.get();
  }
  std::uint32_t AddBlock(QBXMemPtr block) override {
    std::lock_guard<std::mutex> guard(lock_);
    // Handles wrap after 2^32 - 1 blocks; skip 0 and those still in use.
    do {
      ++next_;
    } while (next_ == 0 || blocks_.count(next_) > 0);
    blocks_.emplace(next_, std::move(block));
    return next_;
  }
  void FreeBlock(std::uint32_t handle) noexcept override {
    QBXMemPtr freed;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = blocks_.find(handle);
      if (it == blocks_.end()) return;
      // Moved out so that the memory is released when freed goes out of scope, after the lock has
      // been given up.
      freed = std::move(it->second);
      blocks_.erase(it);
    }
  }

 private:
  std::mutex lock_;  // guards blocks_ and next_
  std::unordered_map<std::uint32_t, QBXMemPtr> blocks_;
  std::uint32_t next_ = 0;
};

}  // namespace

TQBXBlobBlocks& ProcessBlobBlocks() {
  static ProcessBlobBlockTable* table = new ProcessBlobBlockTable;  // never freed: used until exit
  return *table;
}

std::uint32_t GetBlobHandle(const std::uint8_t* record, const TQBXFieldDef& field) {
  std::uint32_t handle = 0;
  std::memcpy(&handle, record + field.DataOffset, sizeof handle);
  return handle;
}

void SetBlobHandle(std::uint8_t* record, const TQBXFieldDef& field, std::uint32_t handle) {
  std::memcpy(record + field.DataOffset, &handle, sizeof handle);
}

std::uint16_t GetBlobMarker(const std::uint8_t* record, const TQBXFieldDef& field) {
  std::uint16_t marker = 0;
  // The marker sits right behind the slot: with DataOffset 20 and InRecordSize 4 it is at bytes 24
  // and 25.
  std::memcpy(&marker, record + field.DataOffset + field.InRecordSize, sizeof marker);
  return marker;
}

void SetBlobMarker(std::uint8_t* record, const TQBXFieldDef& field, std::uint16_t marker) {
  std::memcpy(record + field.DataOffset + field.InRecordSize, &marker, sizeof marker);
}

}  // namespace qbx
