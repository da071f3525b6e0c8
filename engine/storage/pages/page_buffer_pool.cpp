// Blocks of page buffers (layout drawn in page_buffer_pool.h).
#include "engine/storage/pages/page_buffer_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "engine/core/base/memory_manager.h"

namespace qbx {
namespace {

constexpr std::size_t kHeaderSize = TQBXMemoryManager::kHeaderSize;
constexpr std::size_t kGuardOffset = TQBXMemoryManager::kGuardOffset;
constexpr std::size_t kSlotIndexOffset = 4;
constexpr std::size_t kZeroOffset = 8;
constexpr std::size_t kSlotAlignment = 16;

std::uint32_t LoadWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StoreWord(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

std::size_t SlotStride(std::size_t buffer_size) {
  const std::size_t bytes = buffer_size + TQBXMemoryManager::kOverhead;
  return (bytes + kSlotAlignment - 1) / kSlotAlignment * kSlotAlignment;
}

// Slots of a region; none when a region holds no more than a heap block.
std::size_t RegionSlots(std::size_t stride) {
  const std::size_t slots = PageBufferPool::kRegionBytes / stride;
  return slots > PageBufferPool::kMaxBuffersPerBlock ? slots : 0;
}

// A mapping of kRegionBytes aligned to its size, with huge pages asked
// for; null when the kernel refuses. More is mapped than needed and the
// ends cut off, since mmap aligns only to the system page.
std::uint8_t* MapRegion() {
  constexpr std::size_t bytes = PageBufferPool::kRegionBytes;
  void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (first + bytes - 1) & ~(bytes - 1);
  if (aligned > first) munmap(mapped, aligned - first);
  const std::uintptr_t tail = first + 2 * bytes - (aligned + bytes);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  auto* region = reinterpret_cast<std::uint8_t*>(aligned);
  // Best effort: without huge pages the region is backed by small ones.
  madvise(region, bytes, MADV_HUGEPAGE);
  return region;
}

// Has the kernel fill the system pages under [start, start + bytes) in one
// pass, rather than one fault per page at each buffer's first read; pages
// already present cost only the walk. Best effort: a kernel without it
// leaves the faults to come.
void MakePresent(std::uint8_t* start, std::size_t bytes) {
  static const auto system_page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(start) & ~(system_page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(start) + bytes;
  madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace

PageBufferPool::PageBufferPool(std::size_t buffer_size, std::size_t first_block_buffers,
                               std::size_t max_buffers)
    : buffer_size_(buffer_size),
      max_buffers_(max_buffers),
      stride_(SlotStride(buffer_size)),
      region_slots_(RegionSlots(stride_)),
      next_block_slots_(std::clamp<std::size_t>(first_block_buffers, 1, kMaxBuffersPerBlock)) {}

PageBufferPool::~PageBufferPool() {
  for (const Block& block : blocks_) Free(block);
}

std::uint8_t* PageBufferPool::SlotBuffer(const Block& block, std::size_t slot) const {
  return block.start + slot * stride_ + kHeaderSize;
}

void PageBufferPool::FormatSlot(const Block& block, std::size_t slot) const {
  std::uint8_t* buffer = SlotBuffer(block, slot);
  std::uint8_t* header = buffer - kHeaderSize;
  StoreWord(header, static_cast<std::uint32_t>(buffer_size_));
  StoreWord(header + kSlotIndexOffset, static_cast<std::uint32_t>(slot));
  StoreWord(header + kZeroOffset, 0);
  StoreWord(header + kGuardOffset, kPooledGuard);
  StoreWord(buffer + buffer_size_, TQBXMemoryManager::kTrailingGuard);
}

void PageBufferPool::Free(const Block& block) noexcept {
  held_ -= block.slots;
  if (block.region) {
    munmap(block.start, kRegionBytes);
  } else {
    std::free(block.start);
  }
}

bool PageBufferPool::AddBlock(std::size_t slots, bool region) {
  // malloc's 16-byte alignment, a region's alignment and a stride of a
  // multiple of 16 keep every buffer aligned as a GetMem block.
  Block block;
  block.start = region ? MapRegion() : static_cast<std::uint8_t*>(std::malloc(stride_ * slots));
  if (block.start == nullptr) return false;
  block.region = region;
  block.slots = slots;
  block.free.assign((slots + 63) / 64, ~std::uint64_t{0});
  if (slots % 64 != 0) block.free.back() = (std::uint64_t{1} << (slots % 64)) - 1;
  block.free_count = slots;
  MakePresent(block.start, BlockBytes(block));
  blocks_.push_back(std::move(block));
  held_ += slots;
  if (!region) next_block_slots_ = std::min(slots * 2, kMaxBuffersPerBlock);
  return true;
}

std::uint8_t* PageBufferPool::Take() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!MemoryManager().CountBytesInUse(buffer_size_)) return nullptr;
  // The blocks added first fill first, so that those added last empty out
  // and go when the cache shrinks.
  auto block = std::find_if(blocks_.begin(), blocks_.end(),
                            [](const Block& b) { return b.free_count != 0; });
  if (block == blocks_.end()) {
    const std::size_t room = max_buffers_ - std::min(held_, max_buffers_);
    // A region once the heap blocks have grown to their most, while more
    // than a heap block may still be added (the last one cut to the most);
    // a region refused falls back to a heap block.
    const bool region = held_ != 0 && next_block_slots_ == kMaxBuffersPerBlock && region_slots_ != 0 &&
                        room > kMaxBuffersPerBlock;
    const std::size_t slots = std::min(next_block_slots_, room);
    if (!(region && AddBlock(std::min(region_slots_, room), true)) && (slots == 0 || !AddBlock(slots, false))) {
      MemoryManager().UncountBytesInUse(buffer_size_);
      return nullptr;
    }
    block = blocks_.end() - 1;
  }
  const auto word = static_cast<std::size_t>(
      std::find_if(block->free.begin(), block->free.end(), [](std::uint64_t w) { return w != 0; }) -
      block->free.begin());
  const std::size_t slot = word * 64 + static_cast<std::size_t>(std::countr_zero(block->free[word]));
  // Slots are formatted as they are first taken, lowest first: a slot
  // never taken leaves its memory untouched, and a virtual machine's first
  // touch of a page costs more than making it present did.
  if (slot == block->formatted) {
    FormatSlot(*block, slot);
    ++block->formatted;
  }
  block->free[word] &= ~(std::uint64_t{1} << (slot % 64));
  --block->free_count;
  ++taken_;
  return SlotBuffer(*block, slot);
}

bool PageBufferPool::GiveBack(std::uint8_t* buffer) noexcept {
  if (buffer == nullptr) return true;
  std::lock_guard<std::mutex> guard(mutex_);
  auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) {
    return buffer >= b.start && buffer < b.start + BlockBytes(b);
  });
  if (block == blocks_.end()) return false;
  const auto offset = static_cast<std::size_t>(buffer - block->start);
  if (offset % stride_ != kHeaderSize) return false;
  const std::size_t slot = offset / stride_;
  std::uint64_t& word = block->free[slot / 64];
  const std::uint64_t bit = std::uint64_t{1} << (slot % 64);
  if ((word & bit) != 0) return false;  // given back twice

  std::uint8_t* header = buffer - kHeaderSize;
  const bool intact = LoadWord(header) == buffer_size_ &&
                      LoadWord(header + kGuardOffset) == kPooledGuard &&
                      LoadWord(buffer + buffer_size_) == TQBXMemoryManager::kTrailingGuard;
  // Formatted again, so that the next taker finds a sound slot.
  if (!intact) FormatSlot(*block, slot);
  word |= bit;
  ++block->free_count;
  --taken_;
  MemoryManager().UncountBytesInUse(buffer_size_);

  // One empty block stays as a spare: a cache hovering at a block's edge
  // would otherwise add and make present a block for every other read.
  if (block->AllFree()) {
    const bool other_empty = std::any_of(blocks_.begin(), blocks_.end(), [&](const Block& b) {
      return &b != &*block && b.AllFree();
    });
    if (other_empty) {
      Free(*block);
      blocks_.erase(block);
    }
  }
  return intact;
}

std::size_t PageBufferPool::BuffersTaken() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return taken_;
}

std::size_t PageBufferPool::BlockCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return blocks_.size();
}

std::size_t PageBufferPool::BuffersHeld() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return held_;
}

}  // namespace qbx
