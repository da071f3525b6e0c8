// The engine's one process-wide allocator. Every engine buffer (record and
// page buffers, typed values, BLOB blocks, memory streams) comes from here,
// wrapped in a header and two guard words so that freeing a foreign pointer
// or writing past a block's end is caught and reported as an engine error.
//
// Block layout (user pointer = block start + 16):
//
//   offset   width  content
//   0        4      requested size n (uint32, little-endian)
//   4        1      allocation method: 0 run-time heap, 1 mapped pages,
//                   2 fixed global memory (the heap on this platform)
//   5        7      padding, so that the caller's bytes are 16-byte aligned
//   12       4      leading guard word  (kLeadingGuard), right before the bytes
//   16       n      the caller's bytes
//   16 + n   4      trailing guard word (kTrailingGuard)
//
// A block occupies n + 20 bytes; n + 20 must fit the 32-bit size field.
// Engine buffers hold 8- and 16-byte values, hence the alignment.
//
// Thread safety: any thread may call any method.
//   1. bytes_in_use_ and peak_ change together under mutex_;
//   2. the call counters and the available-memory figure are atomics;
//   3. the limit is set once before use (tests only) and read without a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qbx {

class TQBXMemoryManager {
 public:
  static constexpr std::uint32_t kLeadingGuard = 0x51425847;   // "GXBQ"
  static constexpr std::uint32_t kTrailingGuard = 0x7E4D454D;  // "MEM~"
  static constexpr std::uint32_t kHeaderSize = 16;
  static constexpr std::uint32_t kGuardOffset = 12;  // leading guard, from the block start
  static constexpr std::uint32_t kOverhead = 20;  // header + trailing guard

  TQBXMemoryManager() = default;
  TQBXMemoryManager(const TQBXMemoryManager&) = delete;
  TQBXMemoryManager& operator=(const TQBXMemoryManager&) = delete;

  // n uninitialised bytes. Raises 30286 for n = 0, 30004 over the limit,
  // 30015 when the block cannot be taken (also when n + 20 exceeds 32 bits).
  void* GetMem(std::size_t n);
  // n zero bytes; errors as GetMem.
  void* AllocMem(std::size_t n);
  // Frees the block and nils the variable; nil does nothing. Raises 30001 for
  // a pointer without the leading guard (nothing freed) and 30137 when the
  // trailing guard was overwritten (the block is freed and p nil all the same).
  void FreeAndNilMem(void*& p);
  template <typename T>
  void FreeAndNilMem(T*& p) {
    void* raw = const_cast<void*>(static_cast<const void*>(p));
    try {
      FreeAndNilMem(raw);
    } catch (...) {
      p = static_cast<T*>(raw);
      throw;
    }
    p = static_cast<T*>(raw);
  }
  // Moves the block to one of m bytes; with zero_fill the bytes past the old
  // size are zeroed. A nil p takes a new block. Every failure raises 30014
  // wrapping the inner message.
  void ReallocMem(void*& p, std::size_t m, bool zero_fill = false);
  template <typename T>
  void ReallocMem(T*& p, std::size_t m, bool zero_fill = false) {
    void* raw = p;
    try {
      ReallocMem(raw, m, zero_fill);
    } catch (...) {
      p = static_cast<T*>(raw);
      throw;
    }
    p = static_cast<T*>(raw);
  }
  void ReallocMemZeroed(void*& p, std::size_t m) { ReallocMem(p, m, true); }
  template <typename T>
  void ReallocMemZeroed(T*& p, std::size_t m) { ReallocMem(p, m, true); }
  // Requested size of the block; 0 for nil. Raises 30005 without the leading guard.
  std::uint32_t GetMemSize(const void* p) const;
  // Bytes the system can still give (physical memory available), capped by the
  // limit; measured at most once per kAvailableMemoryInterval.
  std::uint64_t GetAvailableMemory();
  static constexpr std::chrono::nanoseconds kAvailableMemoryInterval = std::chrono::seconds(1);

  std::uint32_t Limit() const { return limit_; }
  void SetLimit(std::uint32_t limit) { limit_ = limit; }  // 0 = no limit
  std::uint64_t BytesInUse() const;
  // Counts n bytes that another allocator hands out of memory it holds (a
  // page buffer pool) as in use, as a GetMem of n would; false, and nothing
  // counted, when the limit leaves no room for them.
  bool CountBytesInUse(std::size_t n);
  // Takes back n bytes counted by CountBytesInUse.
  void UncountBytesInUse(std::size_t n);
  std::uint64_t PeakBytes() const;
  std::uint64_t AvailableMemory() const { return available_memory_.load(); }
  std::uint64_t GetMemCount() const { return get_count_.load(); }
  std::uint64_t AllocMemCount() const { return alloc_count_.load(); }
  std::uint64_t FreeMemCount() const { return free_count_.load(); }
  std::uint64_t ReallocMemCount() const { return realloc_count_.load(); }

 private:
  void Release(void* block_start, std::uint8_t method, std::uint32_t size);
  // Resizes block p of n bytes to m through the C heap's realloc; false
  // (p untouched) when the block or the size does not allow it.
  bool ResizeInPlace(void*& p, std::uint32_t n, std::size_t m, bool zero_fill);

  std::uint32_t limit_ = 0;                      // bytes; 0 = none
  mutable std::mutex mutex_;                     // guards the next two
  std::uint64_t bytes_in_use_ = 0;               // sum of live requested sizes
  std::uint64_t peak_ = 0;                       // highest bytes_in_use_ seen
  static std::uint64_t MeasureAvailableMemory();

  static constexpr std::int64_t kNeverMeasured = -1;
  std::atomic<std::uint64_t> available_memory_{0};  // last measured system figure
  std::atomic<std::int64_t> available_measured_at_{kNeverMeasured};  // steady-clock ns
  std::atomic<std::uint64_t> get_count_{0};
  std::atomic<std::uint64_t> alloc_count_{0};
  std::atomic<std::uint64_t> free_count_{0};
  std::atomic<std::uint64_t> realloc_count_{0};
};

// The allocation method for a block of block_size bytes (header included).
std::uint8_t ChooseAllocMethod(std::uint64_t block_size);

// The process-wide instance; it lives until the process ends.
TQBXMemoryManager& MemoryManager();

// Copies count bytes; correct for overlapping ranges.
void MoveBuffer(const void* source, void* destination, std::size_t count);

// Frees an engine block through the process-wide manager; never throws
// (a damaged guard found here is swallowed: a destructor cannot report it).
struct QBXMemDeleter {
  void operator()(void* p) const noexcept;
};

// Owner of one engine memory block.
using QBXMemPtr = std::unique_ptr<std::uint8_t, QBXMemDeleter>;

// A new owned block of n bytes (zeroed when zeroed is set); errors as GetMem.
QBXMemPtr MakeQBXMem(std::size_t n, bool zeroed = false);

}  // namespace qbx
