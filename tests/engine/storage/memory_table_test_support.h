// Helpers of the memory engine tests: a BLOB block table, a field list with
// a BLOB field, record buffers, and catching engine codes.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/exception.h"
#include "engine/core/field_defs.h"
#include "engine/core/memory_manager.h"
#include "engine/storage/memory_record_manager.h"

namespace qbx::memory_testing {

// Blocks by handle, as the table layer keeps them; frees what is left.
class FakeBlobBlocks : public TQBXBlobBlocks {
 public:
  std::uint8_t* Block(std::uint32_t handle) override {
    auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : it->second.get();
  }
  std::uint32_t AddBlock(QBXMemPtr block) override {
    blocks_[next_] = std::move(block);
    return next_++;
  }
  void FreeBlock(std::uint32_t handle) noexcept override { blocks_.erase(handle); }

  std::size_t Count() const { return blocks_.size(); }
  // A block of a BLOB value: block count 1, the size, then the bytes.
  std::uint32_t AddValue(const std::string& bytes) {
    QBXMemPtr block = MakeQBXMem(12 + bytes.size(), true);
    const std::int32_t count = 1;
    const std::int64_t size = static_cast<std::int64_t>(bytes.size());
    std::memcpy(block.get(), &count, 4);
    std::memcpy(block.get() + 4, &size, 8);
    std::memcpy(block.get() + 12, bytes.data(), bytes.size());
    return AddBlock(std::move(block));
  }
  // The value bytes of a handle's block (after its 12-byte header).
  std::string Value(std::uint32_t handle) {
    std::uint8_t* block = Block(handle);
    if (block == nullptr) return "<none>";
    const std::uint32_t size = MemoryManager().GetMemSize(block);
    return std::string(reinterpret_cast<const char*>(block + 12), size - 12);
  }

 private:
  std::map<std::uint32_t, QBXMemPtr> blocks_;  // owned blocks by handle
  std::uint32_t next_ = 1;
};

// Fields: ID (int32), Name (string 10), Data (BLOB); offsets computed.
inline void MakeBlobFields(TQBXFieldDefs& fields, bool with_blob = true) {
  TQBXFieldDef& id = fields.AddFieldDef();
  id.Name = "ID";
  id.SetDataType(kAdvInteger, 0);
  TQBXFieldDef& name = fields.AddFieldDef();
  name.Name = "Name";
  name.SetDataType(kAdvChar, 10);
  if (with_blob) {
    TQBXFieldDef& data = fields.AddFieldDef();
    data.Name = "Data";
    data.SetDataType(kAdvBlob, 0);
  }
  fields.CalcFieldOffsets();
}

inline std::vector<std::uint8_t> MakeRecord(const TQBXFieldDefs& fields, std::int32_t id,
                                            const char* name = "x") {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(fields.RecordDataSize()), 0);
  std::memcpy(record.data() + fields.GetFieldDef(0).DataOffset, &id, 4);
  std::strncpy(reinterpret_cast<char*>(record.data() + fields.GetFieldDef(1).DataOffset), name, 10);
  if (fields.GetCount() > 2) record[0] |= 4;  // the BLOB starts NULL
  return record;
}

// Puts a block handle into field n (not NULL, marker as given).
inline void SetBlob(const TQBXFieldDefs& fields, std::vector<std::uint8_t>& record, std::int32_t n,
                    std::uint32_t handle, std::uint16_t marker) {
  const TQBXFieldDef& field = fields.GetFieldDef(n);
  record[n / 8] = static_cast<std::uint8_t>(record[n / 8] & ~(1u << (n % 8)));
  SetBlobHandle(record.data(), field, handle);
  SetBlobMarker(record.data(), field, marker);
}

inline std::int32_t RecordIDField(const std::uint8_t* record, const TQBXFieldDefs& fields) {
  std::int32_t id = 0;
  std::memcpy(&id, record + fields.GetFieldDef(0).DataOffset, 4);
  return id;
}

inline int NativeErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQBXException& error) {
    return error.NativeError();
  }
  return 0;
}

}  // namespace qbx::memory_testing
