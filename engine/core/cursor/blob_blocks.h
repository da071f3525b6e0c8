// In-record BLOB copies: a record buffer may hold a BLOB field's value itself,
// as a block of the engine memory manager (int32 block count, int64
// uncompressed size, then the compressed BLOB stream's bytes). The field's
// 4-byte slot holds the block's handle in the process-wide block table
// (0 for none; a 64-bit pointer does not fit the slot), and a uint16 marker
// after the slot says whether the record buffer owns the block.
#pragma once

#include <cstdint>

#include "engine/core/base/memory_manager.h"

namespace qbx {

class TQBXFieldDef;

// Blocks by handle, as the record stores and record buffers refer to them.
class TQBXBlobBlocks {
 public:
  virtual ~TQBXBlobBlocks() = default;
  // The block of handle (an engine memory block), or null for an unknown handle.
  virtual std::uint8_t* Block(std::uint32_t handle) = 0;
  // Takes the block and gives its new handle (never 0).
  virtual std::uint32_t AddBlock(QBXMemPtr block) = 0;
  // Frees the block of handle; unknown handles and 0 are ignored.
  virtual void FreeBlock(std::uint32_t handle) noexcept = 0;
};

// The process's one block table. Thread-safe; lives until the process ends.
TQBXBlobBlocks& ProcessBlobBlocks();

// Size of a block's header: int32 block count, int64 uncompressed size.
inline constexpr std::int32_t kBlobCopyHeaderSize = 12;

// Marker after a BLOB field's in-record slot: the buffer owns its block, or not.
inline constexpr std::uint16_t kBlobCopyMarkerSet = 0x0F0F;
inline constexpr std::uint16_t kBlobCopyMarkerClear = 0xF0F0;

// Handle in a BLOB field's slot; the marker that follows the slot.
std::uint32_t GetBlobHandle(const std::uint8_t* record, const TQBXFieldDef& field);
void SetBlobHandle(std::uint8_t* record, const TQBXFieldDef& field, std::uint32_t handle);
std::uint16_t GetBlobMarker(const std::uint8_t* record, const TQBXFieldDef& field);
void SetBlobMarker(std::uint8_t* record, const TQBXFieldDef& field, std::uint16_t marker);

}  // namespace qbx
