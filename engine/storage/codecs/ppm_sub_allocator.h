// Fixed-size memory of the PPM model: a text area and 12-byte units.
//
// The model memory is one zero-filled block of exactly the stream header's
// number of MB. Everything in it is addressed by 32-bit offsets ("refs") from
// the block start, 0 meaning none. Encoder and decoder must run out of units
// at the same symbol, so every allocation decision here is part of the
// stream format.
//
//   offset 0                 kAlignOffset     UnitsStart          LoUnit  HiUnit            End
//   | unused (keeps refs>0)  | text, upward -> | units, upward -> | gap   | <- contexts     | sentinel unit
//
// The text area takes the first eighth of the memory, the units the rest;
// free unit blocks are kept in 38 lists by size class (1, 2, 3, 4, 6, 8, 10,
// 12, 15, 18, 21, 24, 28, 32, ... 128 units).
//
// A free block carries a node while it waits in a list:
//   offset 0  uint16  stamp (0xFFFF while gluing; a used block never starts so)
//   offset 2  uint16  number of units
//   offset 4  uint32  next free block
//   offset 8  uint32  previous block (gluing only)
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/storage/codecs/heap_buffer.h"

namespace qbx::ppm {

constexpr std::uint32_t kUnitSize = 12;
constexpr int kNumIndexes = 38;

class SubAllocator {
 public:
  SubAllocator();
  SubAllocator(const SubAllocator&) = delete;
  SubAllocator& operator=(const SubAllocator&) = delete;

  // Takes memoryMB × 2^20 bytes, zero-filled. Returns false when the memory
  // cannot be had. REQUIRES: 1 <= memoryMB <= 256.
  bool Start(std::uint32_t memoryMB);
  // Empties the memory: all free lists, the text area and the units.
  void Reset();

  std::uint8_t* At(std::uint32_t ref) { return base_.get() + ref; }
  const std::uint8_t* At(std::uint32_t ref) const { return base_.get() + ref; }

  std::uint16_t Load16(std::uint32_t ref) const {
    std::uint16_t v;
    std::memcpy(&v, At(ref), 2);
    return v;
  }
  std::uint32_t Load32(std::uint32_t ref) const {
    std::uint32_t v;
    std::memcpy(&v, At(ref), 4);
    return v;
  }
  void Store16(std::uint32_t ref, std::uint16_t v) { std::memcpy(At(ref), &v, 2); }
  void Store32(std::uint32_t ref, std::uint32_t v) { std::memcpy(At(ref), &v, 4); }

  // Units in size class i, and the smallest class of at least nu units.
  unsigned IndexToUnits(unsigned i) const { return index_to_units_[i]; }
  unsigned UnitsToIndex(unsigned nu) const { return units_to_index_[nu - 1]; }

  // One unit for a context: from the top of the gap, a free list or the rare path; 0 when none.
  std::uint32_t AllocContext();
  // A block of size class indx; 0 when the memory is exhausted.
  std::uint32_t AllocUnitsIndex(unsigned indx);
  // A block of at least nu units.
  std::uint32_t AllocUnits(unsigned nu) { return AllocUnitsIndex(UnitsToIndex(nu)); }
  // Grows a block of oldNU units by one unit, moving it when its class changes; 0 when out of memory.
  std::uint32_t ExpandUnits(std::uint32_t oldPtr, unsigned oldNU);
  // Shrinks a block from oldNU to newNU units, moving it to a free block of the smaller class when there is one.
  std::uint32_t ShrinkUnits(std::uint32_t oldPtr, unsigned oldNU, unsigned newNU);
  // Returns a block of size class indx to its free list.
  void FreeUnitsIndex(std::uint32_t ptr, unsigned indx) { InsertNode(ptr, indx); }

  // Text area: the raw symbols the model keeps for contexts not yet built.
  std::uint32_t Text() const { return text_; }
  void SetText(std::uint32_t text) { text_ = text; }
  std::uint32_t UnitsStart() const { return units_start_; }

 private:
  void InsertNode(std::uint32_t node, unsigned indx);
  std::uint32_t RemoveNode(unsigned indx);
  void SplitBlock(std::uint32_t ptr, unsigned oldIndx, unsigned newIndx);
  void GlueFreeBlocks();
  std::uint32_t AllocUnitsRare(unsigned indx);

  static constexpr std::uint32_t kAlignOffset = 4;  // keeps every ref above 0 and units 4-aligned

  HeapBuffer base_;              // the model memory, plus one sentinel unit
  std::uint32_t size_ = 0;       // model memory in bytes
  std::uint32_t end_ = 0;        // ref of the sentinel unit just past the units
  std::uint32_t text_ = 0;       // next free byte of the text area
  std::uint32_t units_start_ = 0;  // lowest unit; the text area ends here
  std::uint32_t lo_unit_ = 0;    // bottom of the gap between block and context allocation
  std::uint32_t hi_unit_ = 0;    // top of that gap
  std::uint32_t glue_count_ = 0; // rare-path allocations left before the next glue
  std::array<std::uint32_t, kNumIndexes> free_list_{};  // head of each size class's list
  std::array<std::uint8_t, kNumIndexes> index_to_units_{};
  std::array<std::uint8_t, 128> units_to_index_{};
};

}  // namespace qbx::ppm
