// Unit allocation of the PPM model memory. Blocks come from a free list of
// their size class, else from the gap between LoUnit and HiUnit, else (the
// rare path) from a larger free block that is split, after gluing adjacent
// free blocks once every 255 rare allocations, and finally from the top of
// the text area.
#include "engine/storage/codecs/ppm_sub_allocator.h"

namespace qbx::ppm {
namespace {

// Hands out and takes back 12-byte units by 32-bit ref, so the result depends on the sequence of
// calls and not on machine addresses. The constructor fills the two size-class tables; Start must
// then succeed before units are requested, and Reset restores the empty layout. A free block
// stores its list link in its own bytes, so content has to be copied out before the block is
// freed. Splitting and gluing cut leftovers into pieces that fit a size class exactly.
constexpr std::uint16_t kFreeStamp = 0xFFFF;

}  // namespace

SubAllocator::SubAllocator() {
  unsigned k = 0;
  // Class sizes grow by 1 unit four times, by 2 four times, by 3 four times, then by 4 up to 128.
  // A count between two classes maps to the larger: 5 units get index 4, which holds 6.
  for (unsigned i = 0; i < kNumIndexes; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    do {
      units_to_index_[k++] = static_cast<std::uint8_t>(i);
    } while (--step);
    index_to_units_[i] = static_cast<std::uint8_t>(k);
  }
}

bool SubAllocator::Start(std::uint32_t memoryMB) {
  base_.reset();
  size_ = memoryMB << 20;
  end_ = kAlignOffset + size_;
  void* p = std::calloc(static_cast<std::size_t>(end_) + kUnitSize, 1);
  if (!p) return false;
  base_.reset(static_cast<std::uint8_t*>(p));
  Reset();
  return true;
}

void SubAllocator::Reset() {
  free_list_.fill(0);
  text_ = kAlignOffset;
  hi_unit_ = end_;
  // Rounded to whole units so that blocks tile exactly up to the sentinel: 1 MB gives 10922 * 7
  // units, or 917448 bytes, and leaves 131128 for text.
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;
  Store16(end_, 0);  // the sentinel never looks free
}

void SubAllocator::InsertNode(std::uint32_t node, unsigned indx) {
  Store32(node + 4, free_list_[indx]);
  free_list_[indx] = node;
}

std::uint32_t SubAllocator::RemoveNode(unsigned indx) {
  const std::uint32_t node = free_list_[indx];
  free_list_[indx] = Load32(node + 4);
  return node;
}

void SubAllocator::SplitBlock(std::uint32_t ptr, unsigned oldIndx, unsigned newIndx) {
  unsigned uDiff = IndexToUnits(oldIndx) - IndexToUnits(newIndx);
  std::uint32_t p = ptr + IndexToUnits(newIndx) * kUnitSize;
  unsigned i = UnitsToIndex(uDiff);
  // Neighbouring classes differ by at most 4 units, so an inexact remainder leaves 1 to 3 units
  // after the next smaller class, again an exact class. Cutting 1 unit from 24 leaves 23, freed as
  // 21 and 2.
  if (IndexToUnits(i) != uDiff) {
    --i;
    InsertNode(p, i);
    p += IndexToUnits(i) * kUnitSize;
    uDiff -= IndexToUnits(i);
  }
  InsertNode(p, UnitsToIndex(uDiff));
}

void SubAllocator::GlueFreeBlocks() {
  // Every free block goes into one doubly linked list headed by the sentinel.
  const std::uint32_t head = end_;
  auto next = [this](std::uint32_t n) { return Load32(n + 4); };
  auto prev = [this](std::uint32_t n) { return Load32(n + 8); };
  auto units = [this](std::uint32_t n) { return static_cast<unsigned>(Load16(n + 2)); };
  auto unlink = [&](std::uint32_t n) {
    Store32(prev(n) + 4, next(n));
    Store32(next(n) + 8, prev(n));
  };
  Store16(head, 0);
  Store32(head + 4, head);
  Store32(head + 8, head);
  if (lo_unit_ != hi_unit_) Store16(lo_unit_, 0);  // stops gluing at the gap
  for (unsigned i = 0; i < kNumIndexes; ++i) {
    while (free_list_[i]) {
      const std::uint32_t p = RemoveNode(i);
      const std::uint32_t first = next(head);
      Store32(p + 8, head);
      Store32(p + 4, first);
      Store32(first + 8, p);
      Store32(head + 4, p);
      Store16(p, kFreeStamp);
      Store16(p + 2, static_cast<std::uint16_t>(IndexToUnits(i)));
    }
  }
  for (std::uint32_t p = next(head); p != head; p = next(p)) {
    for (;;) {
      const std::uint32_t p1 = p + units(p) * kUnitSize;
      // The merged count must still fit the 16-bit units field. The zero stamp on the sentinel
      // ends the scan at the top of memory.
      if (Load16(p1) != kFreeStamp || units(p) + units(p1) >= 0x10000) break;
      unlink(p1);
      Store16(p + 2, static_cast<std::uint16_t>(units(p) + units(p1)));
    }
  }
  std::uint32_t p;
  while ((p = next(head)) != head) {
    // Unlinked before reinsertion, because InsertNode overwrites the forward link at offset 4.
    unlink(p);
    unsigned sz = units(p);
    for (; sz > 128; sz -= 128, p += 128 * kUnitSize) InsertNode(p, kNumIndexes - 1);
    unsigned i = UnitsToIndex(sz);
    // A run of 22 units becomes 21 plus 1; k is 1 to 3, whose class index is k - 1.
    if (IndexToUnits(i) != sz) {
      const unsigned k = sz - IndexToUnits(--i);
      InsertNode(p + (sz - k) * kUnitSize, k - 1);
    }
    InsertNode(p, i);
  }
}

std::uint32_t SubAllocator::AllocUnitsRare(unsigned indx) {
  if (glue_count_ == 0) {
    glue_count_ = 255;
    GlueFreeBlocks();
    if (free_list_[indx]) return RemoveNode(indx);
  }
  unsigned i = indx;
  do {
    if (++i == kNumIndexes) {
      const std::uint32_t numBytes = IndexToUnits(indx) * kUnitSize;
      // Counted only when no larger class has a block; requests met by a split do not bring the
      // next glue closer.
      --glue_count_;
      if (units_start_ - text_ > numBytes) {
        units_start_ -= numBytes;
        return units_start_;
      }
      return 0;
    }
  } while (!free_list_[i]);
  const std::uint32_t block = RemoveNode(i);
  SplitBlock(block, i, indx);
  return block;
}

std::uint32_t SubAllocator::AllocContext() {
  if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnitSize;
  if (free_list_[0]) return RemoveNode(0);
  return AllocUnitsRare(0);
}

std::uint32_t SubAllocator::AllocUnitsIndex(unsigned indx) {
  if (free_list_[indx]) return RemoveNode(indx);
  const std::uint32_t numBytes = IndexToUnits(indx) * kUnitSize;
  if (numBytes <= hi_unit_ - lo_unit_) {
    const std::uint32_t block = lo_unit_;
    lo_unit_ += numBytes;
    return block;
  }
  return AllocUnitsRare(indx);
}

std::uint32_t SubAllocator::ExpandUnits(std::uint32_t oldPtr, unsigned oldNU) {
  const unsigned i0 = UnitsToIndex(oldNU);
  const unsigned i1 = UnitsToIndex(oldNU + 1);
  if (i0 == i1) return oldPtr;
  const std::uint32_t ptr = AllocUnitsIndex(i1);
  if (ptr) {
    // Copied before InsertNode writes its link into the old block. When allocation fails, the old
    // block stays valid and still belongs to the caller.
    std::memmove(At(ptr), At(oldPtr), oldNU * kUnitSize);
    InsertNode(oldPtr, i0);
  }
  return ptr;
}

std::uint32_t SubAllocator::ShrinkUnits(std::uint32_t oldPtr, unsigned oldNU, unsigned newNU) {
  const unsigned i0 = UnitsToIndex(oldNU);
  const unsigned i1 = UnitsToIndex(newNU);
  if (i0 == i1) return oldPtr;
  if (free_list_[i1]) {
    const std::uint32_t ptr = RemoveNode(i1);
    std::memmove(At(ptr), At(oldPtr), newNU * kUnitSize);
    InsertNode(oldPtr, i0);
    return ptr;
  }
  // With no free block of the smaller class, the tail is cut off in place, so shrinking cannot
  // fail.
  SplitBlock(oldPtr, i0, i1);
  return oldPtr;
}

}  // namespace qbx::ppm
