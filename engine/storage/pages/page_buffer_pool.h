// Page buffers cut from blocks of several buffers whose memory is made
// present in one call: a cold read then fills memory that is already there,
// instead of paying the first touch of fresh memory for every page it reads.
//
// A block is one allocation of slots; each slot wraps its buffer as
// TQBXMemoryManager wraps a block (memory_manager.h), with a leading guard
// of the pool's own, so that a pooled buffer handed to the memory manager's
// FreeAndNilMem is refused (30001) rather than freed:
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
// Blocks grow as the pool is used: the first holds first_block_buffers
// slots, each next one twice the last, up to 64, so a file that reads a few
// pages pays for a few. These come from the heap: memory a closed file gave
// back is taken again as the heap would for single buffers. Past them, a
// pool that may still grow by more than a heap block adds regions: a
// mapping of kRegionBytes aligned to its size, with transparent huge pages
// asked for, so that the kernel may back the region with one large page.
// Each first touch of a small system page is a fault of its own, and on a
// virtual machine one costs some microseconds even after the memory was
// made present; a cache of a few thousand pages paid that for each of them.
// A kernel that gives no huge pages backs the region with small ones,
// made present in one pass as a heap block is. A slot's header and guards
// are written when it is first taken, so that slots never used leave their
// memory untouched.
//
// A buffer taken counts its n bytes in the memory manager's BytesInUse, as
// a GetMem of n bytes would; the free slots of the blocks count nothing.
// Memory stays bounded: at most max_buffers slots in the blocks, the
// emptied block kept as a spare only while no other empty block is, every
// block freed with the pool.
//
// Thread safety: any thread may call any method; mutex_ guards blocks_ and
// the counts below it.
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
  // Slots of the largest heap block.
  static constexpr std::size_t kMaxBuffersPerBlock = 64;
  // Bytes of a region, the size of a transparent huge page on x86-64 and
  // arm64 with 4 KB system pages.
  static constexpr std::size_t kRegionBytes = std::size_t{2} << 20;
  // A file's cache starts here: a short run pays for eight buffers at most.
  static constexpr std::size_t kFirstBlockBuffers = 8;

  // Pools buffers of buffer_size bytes in blocks of first_block_buffers (1
  // to 64) slots, then twice as many each time up to 64, then in regions
  // of RegionBuffers() slots while more than 64 may still be added (the
  // last cut to the most), holding at most max_buffers slots at once.
  PageBufferPool(std::size_t buffer_size, std::size_t first_block_buffers, std::size_t max_buffers);
  // Frees every block. REQUIRES: every buffer given back.
  ~PageBufferPool();
  PageBufferPool(const PageBufferPool&) = delete;
  PageBufferPool& operator=(const PageBufferPool&) = delete;

  // A buffer of BufferSize() bytes, left as it comes; null when every slot
  // is taken and no other block fits under max_buffers, the heap refuses a
  // block or the memory manager's limit leaves no room: the caller then
  // takes heap memory.
  std::uint8_t* Take();
  // Gives the buffer back to its block's free slots, freeing the block
  // when it is empty and another empty one is kept. Answers whether the
  // buffer's guards were intact (the slot is freed either way); false, and
  // nothing freed, for a buffer the pool did not give.
  bool GiveBack(std::uint8_t* buffer) noexcept;

  std::size_t BufferSize() const { return buffer_size_; }
  std::size_t BuffersTaken() const;
  std::size_t BlockCount() const;
  // Slots of every block held, taken or free.
  std::size_t BuffersHeld() const;
  // Slots of a region; 0 when a region would hold no more than a heap
  // block, and the pool adds none.
  std::size_t RegionBuffers() const { return region_slots_; }

  // Gives a pooled buffer back when its owner lets go of it.
  struct Returner {
    PageBufferPool* pool = nullptr;
    void operator()(std::uint8_t* buffer) const noexcept { pool->GiveBack(buffer); }
  };

 private:
  struct Block {
    std::uint8_t* start = nullptr;     // the heap allocation or the region's mapping
    bool region = false;               // a mapping of kRegionBytes of its own
    std::size_t slots = 0;             // 1 to 64, or up to RegionBuffers() in a region
    std::vector<std::uint64_t> free;   // bit i % 64 of word i / 64 set: slot i is free
    std::size_t free_count = 0;        // bits set in free
    std::size_t formatted = 0;         // slots below it have their header and guards written
    bool AllFree() const { return free_count == slots; }
  };

  std::size_t BlockBytes(const Block& block) const { return stride_ * block.slots; }
  // Allocates a block of slots (a region when region is true) and makes it
  // present; false when the heap or the kernel refuses.
  bool AddBlock(std::size_t slots, bool region);
  std::uint8_t* SlotBuffer(const Block& block, std::size_t slot) const;
  void FormatSlot(const Block& block, std::size_t slot) const;
  void Free(const Block& block) noexcept;

  const std::size_t buffer_size_;  // bytes of each buffer
  const std::size_t max_buffers_;  // slots held at most at once
  const std::size_t stride_;       // bytes from one slot to the next
  const std::size_t region_slots_; // slots of a region, 0 for none
  mutable std::mutex mutex_;       // guards the next four
  std::vector<Block> blocks_;      // in the order they were added
  std::size_t next_block_slots_;   // slots of the next heap block, doubling up to 64
  std::size_t held_ = 0;           // slots of blocks_
  std::size_t taken_ = 0;          // buffers out
};

// Owner of one pooled buffer: gives it back when it lets go.
using PooledBufferPtr = std::unique_ptr<std::uint8_t, PageBufferPool::Returner>;

}  // namespace qbx
