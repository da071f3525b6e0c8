// The memory table's slot store: insert, update, delete, storage-order walks,
// record numbers and the store's part of the table image.
#include "engine/storage/memory/memory_record_manager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/base/bit_functions.h"
#include "engine/core/base/exception.h"
#include "engine/core/base/stream_io.h"
#include "engine/core/schema/field_defs.h"

namespace qbx {

namespace {

// Zero bits (occupied slots) of each bitmap byte value.
constexpr std::array<std::uint8_t, 256> MakeOccupiedCounts() {
  std::array<std::uint8_t, 256> counts{};
  for (int value = 0; value < 256; ++value) {
    int zeros = 0;
    for (int bit = 0; bit < 8; ++bit) zeros += ((value >> bit) & 1) == 0 ? 1 : 0;
    counts[value] = static_cast<std::uint8_t>(zeros);
  }
  return counts;
}
// Built at compile time; lets the record number walks count eight slots with one lookup. Byte 0xFE
// has one zero bit, so it counts 1; 0xFF counts 0.
constexpr std::array<std::uint8_t, 256> kOccupiedCounts = MakeOccupiedCounts();


// A stored figure that cannot be right is reported as a failed read of its field.
[[noreturn]] void RaiseBadStateField(TQBXStream& stream, std::int32_t code, std::int32_t width) {
  const std::int64_t position = stream.GetPosition();
  RaiseStreamReadError(code, position - width, stream.GetSize(), width, 0);
}

}  // namespace

TQBXMemoryRecordManager::TQBXMemoryRecordManager(std::int32_t allocation_step,
                                                 std::int32_t record_size,
                                                 const TQBXFieldDefs* fields, TQBXBlobBlocks* blobs)
    : allocation_step_(allocation_step), record_size_(record_size), fields_(fields), blobs_(blobs) {
  if (record_size == 0) throw EQBXException::Create(10011, "Invalid record size = 0");
}

// The blobs_ blocks are not touched here, so FreeAllBlobBlocks has to run first, while the handles
// can still be read. no_holes_ keeps its value; when it is clear, record numbers go on being
// worked out from the bitmap.
void TQBXMemoryRecordManager::EmptyRecords(std::int32_t /*session*/) {
  records_.reset();
  bitmap_.reset();
  capacity_ = 0;
  record_count_ = 0;
  lowest_ = 0;
  highest_ = 0;
}

// The range test comes before the bitmap read because bitmap_ is null while the capacity is 0. A
// slot outside the capacity therefore counts as free.
bool TQBXMemoryRecordManager::Occupied(std::int32_t slot) const {
  return slot >= 0 && slot < capacity_ && !IsNullBit(slot, bitmap_.get());
}

bool TQBXMemoryRecordManager::IsSlotFree(std::int32_t slot) const { return !Occupied(slot); }

const std::uint8_t* TQBXMemoryRecordManager::SlotRecord(std::int32_t slot) const {
  return records_.get() + static_cast<std::size_t>(slot) * static_cast<std::size_t>(record_size_);
}

// Enlarges the record area first, then the bitmap, and raises capacity_ last. If the bitmap cannot
// grow, the record area is merely larger than capacity_ says and the store still works with its
// old slots.
bool TQBXMemoryRecordManager::Grow() {
  if (allocation_step_ <= 0 || record_size_ <= 0) return false;
  // Wide records grow by fewer slots: a step of a thousand records of
  // megabytes each reserved gigabytes for the first row.
  const std::int64_t step =
      std::clamp<std::int64_t>(kMostGrowthBytes / record_size_, 1, allocation_step_);
  const std::int64_t new_capacity = static_cast<std::int64_t>(capacity_) + step;
  if (new_capacity > std::numeric_limits<std::int32_t>::max()) return false;
  const std::size_t old_bitmap = static_cast<std::size_t>(BitmapSize());
  const std::size_t new_bitmap = static_cast<std::size_t>((new_capacity + 7) / 8);
  const std::size_t area = static_cast<std::size_t>(new_capacity) * static_cast<std::size_t>(record_size_);
  try {
    // ReallocMem works on a raw pointer, so ownership leaves the smart pointer for the call and is
    // put back on both paths; without that a failed call would lose the existing records.
    std::uint8_t* records = records_.release();
    try {
      MemoryManager().ReallocMem(records, area);
    } catch (...) {
      records_.reset(records);
      throw;
    }
    records_.reset(records);
    std::uint8_t* bitmap = bitmap_.release();
    try {
      MemoryManager().ReallocMem(bitmap, new_bitmap);
    } catch (...) {
      bitmap_.reset(bitmap);
      throw;
    }
    bitmap_.reset(bitmap);
  } catch (const std::exception& error) {
    insert_refusal_ = error.what();
    return false;
  } catch (...) {
    insert_refusal_ = "no memory for more records";
    return false;
  }
  // Slots nobody has used yet are free, whatever the new bytes held.
  std::memset(bitmap_.get() + old_bitmap, 0xFF, new_bitmap - old_bitmap);
  // The old last byte may be only partly in use. With capacity 10, bits 0 and 1 of byte 1 belong
  // to slots 8 and 9, and 0xFF << 2 marks bits 2 to 7 free.
  if (capacity_ % 8 != 0) {
    bitmap_.get()[old_bitmap - 1] |= static_cast<std::uint8_t>(0xFF << (capacity_ % 8));
  }
  capacity_ = static_cast<std::int32_t>(new_capacity);
  return true;
}

bool TQBXMemoryRecordManager::InsertRecord(std::int32_t /*session*/, const std::uint8_t* record,
                                           TQBXRecordID& id) {
  insert_refusal_.clear();
  if (record == nullptr) return false;
  // An empty store starts again at slot 0, since highest_ is 0 then and would otherwise give slot
  // 1. The sum is 64-bit so that the highest slot number cannot overflow before the check.
  const std::int64_t next = record_count_ == 0 ? 0 : static_cast<std::int64_t>(highest_) + 1;
  if (next > std::numeric_limits<std::int32_t>::max()) {
    insert_refusal_ = "the table holds as many records as it can number";
    return false;
  }
  const auto slot = static_cast<std::int32_t>(next);
  // One growth is enough: next is at most capacity_, and Grow adds at least one slot.
  if (slot >= capacity_ && !Grow()) return false;
  std::memcpy(records_.get() + static_cast<std::size_t>(slot) * record_size_, record,
              static_cast<std::size_t>(record_size_));
  SetNullBit(false, slot, bitmap_.get());
  if (record_count_ == 0) lowest_ = slot;
  highest_ = slot;
  ++record_count_;
  id = TQBXRecordID{slot, 0};
  return true;
}

// Must run before the new record is copied over the stored one, as it reads the old handles from
// the stored bytes. A BLOB field counts as replaced when the new record has it NULL or its marker
// is set; with a clear marker the old block stays.
void TQBXMemoryRecordManager::FreeReplacedBlobs(std::uint8_t* stored, const std::uint8_t* record) {
  for (std::int32_t n = 0; n < fields_->GetCount(); ++n) {
    const TQBXFieldDef& field = fields_->GetFieldDef(n);
    if (!IsBlobBaseType(field.BaseType)) continue;
    const bool replaced = IsNullBit(n, record) || GetBlobMarker(record, field) == kBlobCopyMarkerSet;
    // A stored NULL field has no block to give back.
    if (replaced && !IsNullBit(n, stored) && blobs_ != nullptr) {
      const std::uint32_t old_handle = GetBlobHandle(stored, field);
      // A record that brings back the same handle keeps the block; freeing it would leave the
      // updated record naming a freed block.
      if (IsNullBit(n, record) || GetBlobHandle(record, field) != old_handle) {
        blobs_->FreeBlock(old_handle);
      }
    }
  }
}

bool TQBXMemoryRecordManager::UpdateRecord(std::int32_t /*session*/, const TQBXRecordID& id,
                                           const std::uint8_t* record) {
  const std::int32_t slot = id.PageNo;
  if (record == nullptr || slot < lowest_ || slot > highest_ || !Occupied(slot)) return false;
  try {
    std::uint8_t* stored = records_.get() + static_cast<std::size_t>(slot) * record_size_;
    const bool with_blobs = fields_ != nullptr;
    if (with_blobs) FreeReplacedBlobs(stored, record);
    std::memcpy(stored, record, static_cast<std::size_t>(record_size_));
    if (with_blobs) {
      // The store now owns the blocks the record brought along.
      for (std::int32_t n = 0; n < fields_->GetCount(); ++n) {
        const TQBXFieldDef& field = fields_->GetFieldDef(n);
        if (IsBlobBaseType(field.BaseType)) SetBlobMarker(stored, field, kBlobCopyMarkerClear);
      }
    }
  } catch (...) {
    return false;
  }
  return true;
}

// The start is raised to lowest_, so a walk from below the occupied span skips straight to it.
std::int32_t TQBXMemoryRecordManager::NextOccupied(std::int32_t from) const {
  for (std::int32_t slot = std::max(from, lowest_); slot <= highest_ && slot < capacity_; ++slot) {
    if (Occupied(slot)) return slot;
  }
  return -1;
}

std::int32_t TQBXMemoryRecordManager::PriorOccupied(std::int32_t from) const {
  for (std::int32_t slot = std::min(from, highest_); slot >= lowest_ && slot >= 0; --slot) {
    if (Occupied(slot)) return slot;
  }
  return -1;
}

// Only the bitmap bit changes; the record's bytes stay in the slot. Its BLOB handles can thus
// still be freed through FreeDeletedSlotBlobBlocks, until an insert reuses the slot and overwrites
// them.
bool TQBXMemoryRecordManager::DeleteRecord(std::int32_t /*session*/, const TQBXRecordID& id) {
  const std::int32_t slot = id.PageNo;
  if (record_count_ == 0 || slot < lowest_ || slot > highest_ || !Occupied(slot)) return false;
  SetNullBit(true, slot, bitmap_.get());
  --record_count_;
  no_holes_ = 0;
  if (record_count_ == 0) {
    lowest_ = 0;
    highest_ = 0;
    return true;
  }
  // At least one record is left here, so each search finds a slot. With slots 2, 5 and 9 occupied,
  // deleting 9 moves highest_ to 5, and the next insert goes to slot 6.
  if (slot == lowest_) lowest_ = NextOccupied(slot + 1);
  if (slot == highest_) highest_ = PriorOccupied(slot - 1);
  return true;
}

bool TQBXMemoryRecordManager::RecordExists(std::int32_t /*session*/, const TQBXRecordID& id) {
  return record_count_ > 0 && id.PageNo >= lowest_ && id.PageNo <= highest_ && Occupied(id.PageNo);
}

// Direction 1 steps forward, 2 steps back and 0 asks for the slot in PageNo itself. Result is 0
// for a record found, 1 when there is none before, 2 when there is none after or the store is
// empty, and 3 when the position names no record. PageNo changes only when a record is found.
void TQBXMemoryRecordManager::GetRecord(TQBXGetRecordRequest& request) {
  request.PageItemNo = 0;
  if (record_count_ == 0) {
    request.Result = 2;
    return;
  }
  std::int32_t found = -1;
  if (request.AtBOF) {
    if (request.Direction == 1) {
      found = lowest_;
      request.AtBOF = 0;
    } else {
      request.Result = request.Direction == 2 ? 1 : 3;
      return;
    }
  } else if (request.AtEOF) {
    if (request.Direction == 2) {
      found = highest_;
      request.AtEOF = 0;
    } else {
      request.Result = request.Direction == 1 ? 2 : 3;
      return;
    }
  } else {
    const std::int32_t slot = request.PageNo;
    if (request.Direction == 0) {
      if (slot < lowest_ || slot > highest_ || !Occupied(slot)) {
        request.Result = 3;
        return;
      }
      found = slot;
    } else if (request.Direction == 1) {
      // The starting slot need not be occupied, so a walk can go on from a record that has just
      // been deleted. Comparing with highest_ first also keeps slot + 1 from overflowing.
      found = slot >= highest_ ? -1 : NextOccupied(slot + 1);
      if (found < 0) {
        request.Result = 2;
        return;
      }
    } else {
      found = slot <= lowest_ ? -1 : PriorOccupied(slot - 1);
      if (found < 0) {
        request.Result = 1;
        return;
      }
    }
  }
  request.PageNo = found;
  if (request.RecordBuffer == nullptr) throw EQBXException::Create(10019, "Error retreiving record");
  std::memcpy(request.RecordBuffer, SlotRecord(found), static_cast<std::size_t>(record_size_));
  request.Result = 0;
}

// Takes constant time by interpolating instead of counting bits, so with holes the number may be
// off; without holes it is exact. A free slot inside the span gets an estimate too.
std::int64_t TQBXMemoryRecordManager::GetRecNoByPosition(const TQBXRecordID& id) {
  const std::int32_t slot = id.PageNo;
  if (record_count_ == 0 || slot < lowest_ || slot > highest_) return -1;
  if (record_count_ == 1 || highest_ == lowest_) return 1;
  // The slot's share of the occupied span, spread over the records.
  const double share = static_cast<double>(slot - lowest_) / static_cast<double>(highest_ - lowest_);
  // The lowest slot gives 1 and the highest gives the record count. With span 0 to 9 and 4
  // records, slot 6 has share 0.667, times 3 is 2, plus 1 gives record 3.
  const auto estimate = static_cast<std::int64_t>(std::llround(share * static_cast<double>(record_count_ - 1))) + 1;
  return std::clamp<std::int64_t>(estimate, 1, record_count_);
}

// REQUIRES: fields_ and blobs_ are not null; both callers check this. Clearing the handle and
// marking the field NULL makes a second pass over the same bytes skip the block.
void TQBXMemoryRecordManager::FreeRecordBlobBlocks(std::uint8_t* record) noexcept {
  for (std::int32_t n = 0; n < fields_->GetCount(); ++n) {
    const TQBXFieldDef& field = fields_->GetFieldDef(n);
    if (!IsBlobBaseType(field.BaseType) || IsNullBit(n, record)) continue;
    blobs_->FreeBlock(GetBlobHandle(record, field));
    SetBlobHandle(record, field, 0);
    SetNullBit(true, n, record);
  }
}

void TQBXMemoryRecordManager::FreeAllBlobBlocks() noexcept {
  if (fields_ == nullptr || blobs_ == nullptr || record_count_ == 0) return;
  for (std::int32_t slot = lowest_; slot <= highest_; ++slot) {
    if (!Occupied(slot)) continue;
    FreeRecordBlobBlocks(records_.get() + static_cast<std::size_t>(slot) * record_size_);
  }
}

void TQBXMemoryRecordManager::FreeDeletedSlotBlobBlocks(std::int32_t slot) noexcept {
  // An occupied slot is refused because its record still uses its blocks.
  if (fields_ == nullptr || blobs_ == nullptr || slot < 0 || slot >= capacity_ || Occupied(slot)) {
    return;
  }
  FreeRecordBlobBlocks(records_.get() + static_cast<std::size_t>(slot) * record_size_);
}

// Skips whole bitmap bytes by their occupied count, then walks the bits of the byte that holds
// record n. If byte 0 is 0x05, slots 0 and 2 are free: n = 2 passes slots 1 and 3 and returns 4,
// while n = 6 moves on to byte 1 with running at 6.
std::int32_t TQBXMemoryRecordManager::SlotOfRecordNumber(std::int64_t n) const {
  if (n < 0 || n >= record_count_) return -1;
  if (no_holes_ != 0) return static_cast<std::int32_t>(n);
  std::int64_t running = 0;
  for (std::int32_t byte = 0;; ++byte) {
    const std::int64_t first = static_cast<std::int64_t>(byte) * 8;
    // Reached only when the bitmap shows fewer occupied slots than record_count_ promises.
    if (first >= capacity_) {
      throw EQBXException::CreateFmt(10457, "Invalid bit no = %d, number of bits = %d",
                                     {first, capacity_});
    }
    const std::uint8_t bits = bitmap_.get()[byte];
    // The last byte may cover fewer than 8 slots: with capacity 10, byte 1 has width 2, and the
    // table, which counts all eight bits, is not used for it.
    const int width = static_cast<int>(std::min<std::int64_t>(8, capacity_ - first));
    int occupied = 0;
    if (width == 8) {
      occupied = kOccupiedCounts[bits];
    } else {
      for (int bit = 0; bit < width; ++bit) occupied += ((bits >> bit) & 1) == 0 ? 1 : 0;
    }
    if (running + occupied <= n) {
      running += occupied;
      continue;
    }
    for (int bit = 0; bit < width; ++bit) {
      if (((bits >> bit) & 1) != 0) continue;
      if (running == n) return static_cast<std::int32_t>(first + bit);
      ++running;
    }
  }
}

// Counts the occupied slots up to and including slot. The result is 1-based while
// SlotOfRecordNumber takes a 0-based number, so record n's slot gives n + 1 here. With holes, a
// free slot gets the number of the last record before it.
std::int64_t TQBXMemoryRecordManager::RecordNumberOfSlot(std::int32_t slot) const {
  if (slot < 0 || slot >= capacity_) return -1;
  if (no_holes_ != 0) return static_cast<std::int64_t>(slot) + 1;
  std::int64_t number = 0;
  const std::int32_t whole = slot / 8;
  for (std::int32_t byte = 0; byte < whole; ++byte) number += kOccupiedCounts[bitmap_.get()[byte]];
  for (std::int32_t s = whole * 8; s <= slot; ++s) number += Occupied(s) ? 1 : 0;
  return number;
}

// Counts from the bitmap, not from record_count_, which is 0 after LoadFromStream and rises with
// each PutLoadedRecord; the two can be compared once the records are in.
std::int64_t TQBXMemoryRecordManager::CountOccupiedSlots() const {
  if (capacity_ == 0) return 0;
  std::int64_t count = 0;
  for (std::int32_t slot = lowest_; slot <= highest_; ++slot) count += Occupied(slot) ? 1 : 0;
  return count;
}

// The order and widths must match LoadFromStream. The record count is not written; loading builds
// it up again record by record.
void TQBXMemoryRecordManager::SaveToStream(TQBXStream& stream) {
  WriteInt32(stream, capacity_, 10444);
  WriteUInt8(stream, no_holes_, 10445);
  WriteInt32(stream, lowest_, 10446);
  WriteInt32(stream, highest_, 10447);
  if (capacity_ > 0) WriteStreamBuffer(bitmap_.get(), BitmapSize(), stream, 10448);
}

// Everything is read and checked in local variables and the members change only at the end, so an
// error on the way leaves the store as it was. The records themselves are then placed by
// PutLoadedRecord.
void TQBXMemoryRecordManager::LoadFromStream(TQBXStream& stream) {
  const std::int32_t capacity = ReadInt32(stream, 10449);
  // Every slot needs its bitmap bit in the stream: this bounds the areas.
  if (capacity < 0 || (static_cast<std::int64_t>(capacity) + 7) / 8 > RemainingBytes(stream)) {
    RaiseBadStateField(stream, 10449, 4);
  }
  const std::uint8_t no_holes = ReadUInt8(stream, 10450);
  const std::int32_t lowest = ReadInt32(stream, 10451);
  // An image with capacity 0 has no slot to name, so both bounds must be 0 there.
  if (lowest < 0 || (capacity > 0 ? lowest >= capacity : lowest != 0)) RaiseBadStateField(stream, 10451, 4);
  const std::int32_t highest = ReadInt32(stream, 10452);
  if (highest < lowest || (capacity > 0 ? highest >= capacity : highest != 0)) {
    RaiseBadStateField(stream, 10452, 4);
  }
  QBXMemPtr records;
  QBXMemPtr bitmap;
  const std::int32_t bitmap_size = (capacity + 7) / 8;
  if (capacity > 0) {
    records = MakeQBXMem(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(record_size_), true);
    bitmap = MakeQBXMem(static_cast<std::size_t>(bitmap_size));
    ReadStreamBuffer(bitmap.get(), bitmap_size, stream, 10453);
    // Slots above the highest are free whatever the image says.
    for (std::int32_t slot = highest + 1; slot < bitmap_size * 8; ++slot) SetNullBit(true, slot, bitmap.get());
  }
  records_ = std::move(records);
  bitmap_ = std::move(bitmap);
  capacity_ = capacity;
  no_holes_ = no_holes;
  lowest_ = lowest;
  highest_ = highest;
  record_count_ = 0;
}

// The caller passes the same slot variable each time; it moves on only after a record is stored.
// If the bitmap has slots 1 and 3 occupied, the first record goes to 1 and the second to 3. With
// the no-holes flag set, the bitmap is not consulted and records fill slots 0, 1, 2 in turn.
void TQBXMemoryRecordManager::PutLoadedRecord(const std::uint8_t* record, std::int64_t& slot) {
  std::int64_t next = slot < 0 ? 0 : slot + 1;
  if (no_holes_ == 0) {
    // Walk the bitmap past the free slots; a walk beyond its last byte means
    // the image holds more records than its bitmap has room for.
    while (true) {
      if (next / 8 >= BitmapSize()) {
        throw EQBXException::CreateFmt(10454, "Invalid record No = %d", {next});
      }
      if (!IsNullBit(next, bitmap_.get())) break;
      ++next;
    }
  }
  // Catches what the bitmap walk does not: the no-holes path has had no bound check yet, and an
  // occupied bit may lie below lowest_.
  if (next >= capacity_ || next < lowest_ || next > highest_) {
    throw EQBXException::CreateFmt(10847, "Invalid record No = %d", {next});
  }
  const auto target = static_cast<std::int32_t>(next);
  std::memcpy(records_.get() + static_cast<std::size_t>(target) * record_size_, record,
              static_cast<std::size_t>(record_size_));
  SetNullBit(false, target, bitmap_.get());
  ++record_count_;
  slot = next;
}

}  // namespace qbx
