// Blocks of page buffers (layout drawn in page_buffer_pool.h).
#include "engine/storage/pages/page_buffer_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/base/memory_manager.h"

namespace qbx {
namespace {

constexpr std::size_t kHeaderSize = TQBXMemoryManager::kHeaderSize;
constexpr std::size_t kGuardOffset = TQBXMemoryManager::kGuardOffset;
constexpr std::size_t kSlotIndexOffset = 4;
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

}  // namespace

PageBufferPool::PageBufferPool(std::size_t buffer_size, std::size_t buffers_per_block,
                               std::size_t max_blocks)
    : buffer_size_(buffer_size),
      buffers_per_block_(std::clamp<std::size_t>(buffers_per_block, 1, kMaxBuffersPerBlock)),
      max_blocks_(max_blocks),
      stride_(SlotStride(buffer_size)) {}

PageBufferPool::~PageBufferPool() {
  for (const Block& block : blocks_) Unmap(block);
}

std::uint64_t PageBufferPool::AllFree() const {
  return buffers_per_block_ == kMaxBuffersPerBlock ? ~std::uint64_t{0}
                                                   : (std::uint64_t{1} << buffers_per_block_) - 1;
}

std::uint8_t* PageBufferPool::SlotBuffer(const Block& block, std::size_t slot) const {
  return block.start + slot * stride_ + kHeaderSize;
}

void PageBufferPool::Unmap(const Block& block) const noexcept { munmap(block.start, BlockBytes()); }

bool PageBufferPool::AddBlock() {
  // Populated at once: the kernel fills the block's pages in one pass rather
  // than one fault per page at each buffer's first read.
  void* mapped = mmap(nullptr, BlockBytes(), PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mapped == MAP_FAILED) return false;
  Block block{static_cast<std::uint8_t*>(mapped), AllFree()};
  for (std::size_t slot = 0; slot < buffers_per_block_; ++slot) {
    std::uint8_t* buffer = SlotBuffer(block, slot);
    std::uint8_t* header = buffer - kHeaderSize;
    StoreWord(header, static_cast<std::uint32_t>(buffer_size_));
    StoreWord(header + kSlotIndexOffset, static_cast<std::uint32_t>(slot));
    StoreWord(header + kGuardOffset, kPooledGuard);
    StoreWord(buffer + buffer_size_, TQBXMemoryManager::kTrailingGuard);
  }
  blocks_.push_back(block);
  return true;
}

std::uint8_t* PageBufferPool::Take() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!MemoryManager().CountBytesInUse(buffer_size_)) return nullptr;
  // The blocks mapped first fill first, so that those mapped last empty out
  // and go when the cache shrinks.
  auto block = std::find_if(blocks_.begin(), blocks_.end(),
                            [](const Block& b) { return b.free_mask != 0; });
  if (block == blocks_.end()) {
    if (blocks_.size() >= max_blocks_ || !AddBlock()) {
      MemoryManager().UncountBytesInUse(buffer_size_);
      return nullptr;
    }
    block = blocks_.end() - 1;
  }
  const int slot = std::countr_zero(block->free_mask);
  block->free_mask &= ~(std::uint64_t{1} << slot);
  ++taken_;
  return SlotBuffer(*block, static_cast<std::size_t>(slot));
}

bool PageBufferPool::GiveBack(std::uint8_t* buffer) noexcept {
  if (buffer == nullptr) return true;
  std::lock_guard<std::mutex> guard(mutex_);
  auto block = std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) {
    return buffer >= b.start && buffer < b.start + BlockBytes();
  });
  if (block == blocks_.end()) return false;
  const auto offset = static_cast<std::size_t>(buffer - block->start);
  if (offset % stride_ != kHeaderSize) return false;
  const std::size_t slot = offset / stride_;
  const std::uint64_t bit = std::uint64_t{1} << slot;
  if ((block->free_mask & bit) != 0) return false;  // given back twice

  std::uint8_t* header = buffer - kHeaderSize;
  const bool intact = LoadWord(header) == buffer_size_ &&
                      LoadWord(header + kGuardOffset) == kPooledGuard &&
                      LoadWord(buffer + buffer_size_) == TQBXMemoryManager::kTrailingGuard;
  if (!intact) {
    // Formatted again, so that the next taker finds a sound slot.
    StoreWord(header, static_cast<std::uint32_t>(buffer_size_));
    StoreWord(header + kSlotIndexOffset, static_cast<std::uint32_t>(slot));
    StoreWord(header + kGuardOffset, kPooledGuard);
    StoreWord(buffer + buffer_size_, TQBXMemoryManager::kTrailingGuard);
  }
  block->free_mask |= bit;
  --taken_;
  MemoryManager().UncountBytesInUse(buffer_size_);

  // One empty block stays as a spare: a cache hovering at a block's edge
  // would otherwise map and populate a block for every other read.
  if (block->free_mask == AllFree()) {
    const std::uint64_t all_free = AllFree();
    const bool other_empty = std::any_of(blocks_.begin(), blocks_.end(), [&](const Block& b) {
      return &b != &*block && b.free_mask == all_free;
    });
    if (other_empty) {
      Unmap(*block);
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

}  // namespace qbx
