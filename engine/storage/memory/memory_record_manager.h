// TQBXMemoryRecordManager: the record store of a memory table. Records are
// fixed-size and live in an array of slots; a bitmap marks the free slots.
//
// Record area: capacity x record size bytes; slot s at s x record size.
// Slot bitmap: ceil(capacity / 8) bytes; bit s (byte s div 8, bit s mod 8,
// least significant first) set = slot s is free. Bytes added when the store
// grows start with every bit set: a slot nobody has used is free.
//
// Invariants (while the store holds records):
//   1. lowest <= highest < capacity, and both slots are occupied;
//   2. new records go to highest + 1, so a slot freed below the highest is
//      never reused until the slots above it are gone;
//   3. while the no-holes flag is set, no record was ever deleted and record
//      number n (1-based) is slot n - 1.
// An empty store has lowest = highest = 0.
//
// Stream form of the store's state (little-endian; the records follow, see
// memory_table_image.h):
//
//   offset  width            field
//   0       4                capacity C, int32
//   4       1                no-holes flag (255 set, 0 clear)
//   5       4                lowest occupied slot, int32
//   9       4                highest occupied slot, int32
//   13      ceil(C / 8)      slot bitmap (only when C > 0)
//
// Thread safety: none of its own; the table object's lock surrounds every
// call. BLOB fields of a stored record hold a 4-byte handle of a block in
// TQBXBlobBlocks; the table owns those blocks, the store only frees the ones
// an update replaces.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/base/memory_manager.h"
#include "engine/core/cursor/blob_blocks.h"
#include "engine/core/cursor/record_manager.h"

namespace qbx {

class TQBXFieldDef;
class TQBXFieldDefs;

class TQBXMemoryRecordManager : public TQBXBaseRecordManager {
 public:
  static constexpr std::uint8_t kNoHoles = 255;

  // An empty store. fields and blobs are borrowed (both may be null for a
  // table without BLOB fields). Raises 10011 for a record size of 0.
  TQBXMemoryRecordManager(std::int32_t allocation_step, std::int32_t record_size,
                          const TQBXFieldDefs* fields = nullptr, TQBXBlobBlocks* blobs = nullptr);
  ~TQBXMemoryRecordManager() override = default;

  // Frees both areas; capacity, count, lowest and highest become 0.
  void EmptyRecords(std::int32_t session) override;
  // Stores the record at highest + 1, growing by the allocation step when full.
  bool InsertRecord(std::int32_t session, const std::uint8_t* record, TQBXRecordID& id) override;
  // Why the last InsertRecord was refused ("" when it was not).
  const std::string& InsertRefusal() const { return insert_refusal_; }
  // Rewrites an occupied slot; a free one is refused. BLOB blocks that the
  // new record replaces are freed and the stored marker cleared.
  bool UpdateRecord(std::int32_t session, const TQBXRecordID& id,
                    const std::uint8_t* record) override;
  bool DeleteRecord(std::int32_t session, const TQBXRecordID& id) override;
  bool RecordExists(std::int32_t session, const TQBXRecordID& id) override;
  // Storage-order walk. Raises 10019 when a found record cannot be copied.
  void GetRecord(TQBXGetRecordRequest& request) override;
  // Estimated 1-based record number of a slot, within 1..count; -1 outside
  // lowest..highest or when empty.
  std::int64_t GetRecNoByPosition(const TQBXRecordID& id) override;
  // Reads the state (10449..10453); damaged figures raise the code of their field.
  void LoadFromStream(TQBXStream& stream) override;
  // Writes the state (10444..10448).
  void SaveToStream(TQBXStream& stream) override;
  // Places the next record of an image; slot starts at -1. Raises 10454 and
  // 10847 when the bitmap gives no slot for it.
  void PutLoadedRecord(const std::uint8_t* record, std::int64_t& slot) override;

  // Frees the BLOB block of every stored record and marks those fields NULL
  // (before the store is emptied: the table owns the blocks).
  void FreeAllBlobBlocks() noexcept;
  // Frees the BLOB blocks that a deleted slot's bytes still name and marks
  // those fields NULL there, so that each block is freed once. An occupied
  // slot, or one outside the capacity, is left alone.
  void FreeDeletedSlotBlobBlocks(std::int32_t slot) noexcept;

  // Slot of the 0-based record number n in storage order, -1 when there is
  // none. Raises 10457 when the bitmap walk runs past the capacity.
  std::int32_t SlotOfRecordNumber(std::int64_t n) const;
  // 1-based record number of slot, -1 for a slot outside the capacity.
  std::int64_t RecordNumberOfSlot(std::int32_t slot) const;
  // Occupied slots in lowest..highest (a consistency check after loading).
  std::int64_t CountOccupiedSlots() const;
  // The bytes of slot. REQUIRES: 0 <= slot < Capacity().
  const std::uint8_t* SlotRecord(std::int32_t slot) const;
  bool IsSlotFree(std::int32_t slot) const;

  std::int32_t Capacity() const { return capacity_; }
  std::int32_t AllocationStep() const { return allocation_step_; }
  std::int32_t RecordSize() const { return record_size_; }
  std::int32_t LowestSlot() const { return lowest_; }
  std::int32_t HighestSlot() const { return highest_; }
  bool NoHoles() const { return no_holes_ != 0; }
  std::int32_t BitmapSize() const { return (capacity_ + 7) / 8; }

 private:
  bool Occupied(std::int32_t slot) const;
  // Grows both areas by the allocation step, or by as many slots as
  // kMostGrowthBytes hold (at least one) for wide records; false when it
  // cannot.
  bool Grow();
  static constexpr std::int64_t kMostGrowthBytes = std::int64_t{64} << 20;
  // Next occupied slot at or above from (up to highest), -1 when none.
  std::int32_t NextOccupied(std::int32_t from) const;
  // Previous occupied slot at or below from (down to lowest), -1 when none.
  std::int32_t PriorOccupied(std::int32_t from) const;
  void FreeReplacedBlobs(std::uint8_t* stored, const std::uint8_t* record);
  void FreeRecordBlobBlocks(std::uint8_t* record) noexcept;

  std::int32_t allocation_step_;       // slots added per growth
  std::int32_t record_size_;           // the table's record data size
  const TQBXFieldDefs* fields_;        // borrowed: BLOB fields of the records
  TQBXBlobBlocks* blobs_;              // borrowed: where BLOB handles lead
  QBXMemPtr records_;                  // capacity_ x record_size_ bytes
  QBXMemPtr bitmap_;                   // BitmapSize() bytes, bit set = free
  std::int32_t capacity_ = 0;          // slots allocated
  std::int32_t lowest_ = 0;            // lowest occupied slot (0 when empty)
  std::int32_t highest_ = 0;           // highest occupied slot (0 when empty)
  std::uint8_t no_holes_ = kNoHoles;   // cleared by the first delete
  std::string insert_refusal_;         // why the last insert was refused
};

}  // namespace qbx
