// Page buffers cut from blocks of several buffers, mapped and populated in
// one call: a cold read then fills memory that is already there, instead of
// paying the first touch of fresh heap memory for every page it reads.
//
// A block is one anonymous mapping of up to 64 slots; each slot wraps its
// buffer as TQBXMemoryManager wraps a block (memory_manager.h), with a
// leading guard of the pool's own, so that a pooled buffer handed to the
// memory manager's FreeAndNilMem is refused (30001) rather than freed:
//
//   offset   width  content
//   0        4      buffer size n (uint32)
//   4        4      slot index in its block (uint32)
//   8        4      zero
//   12       4      leading guard (kPooledGuard), right before the bytes
//   16       n      the buffer, 16-byte aligned as the memory manager's
//   16 + n   4      trailing guard (TQBXMemoryManager::kTrailingGuard)
//   ...             padding up to the slot stride, a multiple of 16
//
// A buffer taken counts its n bytes in the memory manager's BytesInUse, as
// a GetMem of n bytes would; the free slots of the blocks count nothing.
// Memory stays bounded: at most max_blocks blocks, the emptied block kept
// as a spare only while no other empty block is, every block unmapped with
// the pool.
//
// Thread safety: any thread may call any method; mutex_ guards blocks_.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qbx {

class PageBufferPool {
 public:
  static constexpr std::uint32_t kPooledGuard = 0x4C4F4F50;  // "POOL"
  static constexpr std::size_t kMaxBuffersPerBlock = 64;

  // Pools buffers of buffer_size bytes, buffers_per_block (1 to 64) to a
  // block, in at most max_blocks blocks.
  PageBufferPool(std::size_t buffer_size, std::size_t buffers_per_block, std::size_t max_blocks);
  // Unmaps every block. REQUIRES: every buffer given back.
  ~PageBufferPool();
  PageBufferPool(const PageBufferPool&) = delete;
  PageBufferPool& operator=(const PageBufferPool&) = delete;

  // A buffer of BufferSize() bytes, left as it comes; null when every block
  // is taken and no other may be mapped, the mapping fails or the memory
  // manager's limit leaves no room: the caller then takes heap memory.
  std::uint8_t* Take();
  // Gives the buffer back to its block's free slots, unmapping the block
  // when it is empty and another empty one is kept. Answers whether the
  // buffer's guards were intact (the slot is freed either way); false, and
  // nothing freed, for a buffer the pool did not give.
  bool GiveBack(std::uint8_t* buffer) noexcept;

  std::size_t BufferSize() const { return buffer_size_; }
  std::size_t BuffersTaken() const;
  std::size_t BlockCount() const;

  // Gives a pooled buffer back when its owner lets go of it.
  struct Returner {
    PageBufferPool* pool = nullptr;
    void operator()(std::uint8_t* buffer) const noexcept { pool->GiveBack(buffer); }
  };

 private:
  struct Block {
    std::uint8_t* start;      // the mapping
    std::uint64_t free_mask;  // bit i set: slot i is free
  };

  std::size_t BlockBytes() const { return stride_ * buffers_per_block_; }
  std::uint64_t AllFree() const;
  // Maps, populates and formats a block; false when the system refuses.
  bool AddBlock();
  std::uint8_t* SlotBuffer(const Block& block, std::size_t slot) const;
  void Unmap(const Block& block) const noexcept;

  const std::size_t buffer_size_;        // bytes of each buffer
  const std::size_t buffers_per_block_;  // slots of each block
  const std::size_t max_blocks_;         // blocks mapped at most at once
  const std::size_t stride_;             // bytes from one slot to the next
  mutable std::mutex mutex_;             // guards the next two
  std::vector<Block> blocks_;            // in the order they were mapped
  std::size_t taken_ = 0;                // buffers out
};

// Owner of one pooled buffer: gives it back when it lets go.
using PooledBufferPtr = std::unique_ptr<std::uint8_t, PageBufferPool::Returner>;

}  // namespace qbx
