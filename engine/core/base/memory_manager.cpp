// The guarded allocator (layout drawn in memory_manager.h).
//
// Method 2, the fixed global memory of the original platform, has no Linux
// counterpart of its own and is taken from the run-time heap; method 1 maps
// anonymous read-write pages. All three are honoured when a block is freed.
#include "engine/core/base/memory_manager.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/base/exception.h"
#include "engine/core/base/runtime_errors.h"

namespace qbx {
namespace {

struct MethodRow {
  std::uint64_t largest_size;
  std::uint8_t method;
};

// Scanned from the last row up; the last row admits every size.
constexpr MethodRow kAllocMethods[4] = {
    {726, 0}, {64500, 2}, {1048576, 0}, {4294967295u, 2}};

std::uint32_t LoadWord(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void StoreWord(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

std::uint8_t* BlockStart(const void* p) {
  return static_cast<std::uint8_t*>(const_cast<void*>(p)) - TQBXMemoryManager::kHeaderSize;
}

bool HasLeadingGuard(const void* p) {
  return LoadWord(BlockStart(p) + TQBXMemoryManager::kGuardOffset) == TQBXMemoryManager::kLeadingGuard;
}

}  // namespace

std::uint8_t ChooseAllocMethod(std::uint64_t block_size) {
  std::uint8_t method = kAllocMethods[3].method;
  for (int row = 3; row >= 0; --row) {
    if (kAllocMethods[row].largest_size >= block_size) {
      method = kAllocMethods[row].method;
      break;
    }
  }
  return method;
}

void* TQBXMemoryManager::GetMem(std::size_t n) {
  get_count_.fetch_add(1, std::memory_order_relaxed);
  if (n == 0) throw EQBXException::Create(30286, "Cannot alocate 0 bytes");
  if (limit_ != 0) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (bytes_in_use_ + n > limit_) {
      throw EQBXException::CreateFmt(30004, "Memory limit exceeded (Limit = %d bytes)",
                                     {static_cast<long long>(limit_)});
    }
  }
  try {
    // The stored size is 32 bits and the block n + 20 bytes: refuse what would wrap.
    if (n > std::numeric_limits<std::uint32_t>::max() - kOverhead) throw ERangeError();
    const std::uint64_t block_size = static_cast<std::uint64_t>(n) + kOverhead;
    const std::uint8_t method = ChooseAllocMethod(block_size);
    std::uint8_t* block = nullptr;
    switch (method) {
      case 0:
      case 2:
        block = static_cast<std::uint8_t*>(std::malloc(block_size));
        break;
      case 1: {
        void* mapped = mmap(nullptr, block_size, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        block = mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
        break;
      }
      default:
        throw EQBXException::CreateFmt(30340, "Unknown GetMem method type: %d", {int{method}});
    }
    if (block == nullptr) throw EOutOfMemory();
    StoreWord(block, static_cast<std::uint32_t>(n));
    block[4] = method;
    std::memset(block + 5, 0, kGuardOffset - 5);
    StoreWord(block + kGuardOffset, kLeadingGuard);
    StoreWord(block + kHeaderSize + n, kTrailingGuard);
    {
      std::lock_guard<std::mutex> guard(mutex_);
      bytes_in_use_ += n;
      if (bytes_in_use_ > peak_) peak_ = bytes_in_use_;
    }
    return block + kHeaderSize;
  } catch (const EQBXException& e) {
    throw EQBXException::CreateFmt(30015, "GetMem error: %s", {e.Message()});
  } catch (const std::exception& e) {
    throw EQBXException::CreateFmt(30015, "GetMem error: %s", {e.what()});
  }
}

void* TQBXMemoryManager::AllocMem(std::size_t n) {
  alloc_count_.fetch_add(1, std::memory_order_relaxed);
  void* p = nullptr;
  try {
    p = GetMem(n);
  } catch (...) {
    get_count_.fetch_sub(1, std::memory_order_relaxed);
    throw;
  }
  get_count_.fetch_sub(1, std::memory_order_relaxed);
  std::memset(p, 0, n);
  return p;
}

void TQBXMemoryManager::Release(void* block_start, std::uint8_t method, std::uint32_t size) {
  if (method == 1) {
    munmap(block_start, static_cast<std::size_t>(size) + kOverhead);
  } else {
    std::free(block_start);
  }
}

void TQBXMemoryManager::FreeAndNilMem(void*& p) {
  if (p == nullptr) return;
  free_count_.fetch_add(1, std::memory_order_relaxed);
  if (!HasLeadingGuard(p)) throw EQBXException::Create(30001, "Invalid pointer");
  std::uint8_t* block = BlockStart(p);
  const std::uint32_t n = LoadWord(block);
  const bool overrun = LoadWord(block + kHeaderSize + n) != kTrailingGuard;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    bytes_in_use_ -= n;
  }
  // Clearing the guard makes a second free of the same pointer fail its check
  // instead of freeing twice, as long as the memory was not handed out again.
  StoreWord(block + kGuardOffset, 0);
  Release(block, block[4], n);
  p = nullptr;
  if (overrun) throw EQBXException::Create(30137, "Memory overrun detected");
}

void TQBXMemoryManager::ReallocMem(void*& p, std::size_t m, bool zero_fill) {
  realloc_count_.fetch_add(1, std::memory_order_relaxed);
  try {
    if (p == nullptr) {
      void* fresh = GetMem(m);
      get_count_.fetch_sub(1, std::memory_order_relaxed);
      if (zero_fill) std::memset(fresh, 0, m);
      p = fresh;
      return;
    }
    if (!HasLeadingGuard(p)) throw EQBXException::Create(30002, "Invalid pointer");
    const std::uint32_t n = LoadWord(BlockStart(p));
    if (ResizeInPlace(p, n, m, zero_fill)) return;
    void* fresh = GetMem(m);
    std::memcpy(fresh, p, std::min<std::size_t>(n, m));
    if (zero_fill && m > n) std::memset(static_cast<std::uint8_t*>(fresh) + n, 0, m - n);
    try {
      FreeAndNilMem(p);
    } catch (...) {
      // The old block is gone (p is nil); the new one is not handed out.
      void* unused = fresh;
      FreeAndNilMem(unused);
      get_count_.fetch_sub(1, std::memory_order_relaxed);
      free_count_.fetch_sub(2, std::memory_order_relaxed);
      throw;
    }
    p = fresh;
    get_count_.fetch_sub(1, std::memory_order_relaxed);
    free_count_.fetch_sub(1, std::memory_order_relaxed);
  } catch (const EQBXException& e) {
    throw EQBXException::CreateFmt(30014, "ReallocMem error: %s", {e.Message()});
  } catch (const std::exception& e) {
    throw EQBXException::CreateFmt(30014, "ReallocMem error: %s", {e.what()});
  }
}

bool TQBXMemoryManager::ResizeInPlace(void*& p, std::uint32_t n, std::size_t m, bool zero_fill) {
  // Only an intact block the C heap holds, staying on the C heap, is handed
  // to realloc, which can grow a large block without copying it; anything
  // else takes the copying path and its checks.
  std::uint8_t* block = BlockStart(p);
  if (block[4] == 1 || LoadWord(block + kHeaderSize + n) != kTrailingGuard) return false;
  if (m == 0 || m > std::numeric_limits<std::uint32_t>::max() - kOverhead) return false;
  const std::uint64_t block_size = static_cast<std::uint64_t>(m) + kOverhead;
  if (ChooseAllocMethod(block_size) == 1) return false;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (limit_ != 0 && m > n && bytes_in_use_ + (m - n) > limit_) return false;
  }
  auto* resized = static_cast<std::uint8_t*>(std::realloc(block, block_size));
  if (resized == nullptr) return false;  // the old block is untouched
  StoreWord(resized, static_cast<std::uint32_t>(m));
  StoreWord(resized + kHeaderSize + m, kTrailingGuard);
  if (zero_fill && m > n) std::memset(resized + kHeaderSize + n, 0, m - n);
  {
    std::lock_guard<std::mutex> guard(mutex_);
    bytes_in_use_ = bytes_in_use_ - n + m;
    if (bytes_in_use_ > peak_) peak_ = bytes_in_use_;
  }
  p = resized + kHeaderSize;
  return true;
}

std::uint32_t TQBXMemoryManager::GetMemSize(const void* p) const {
  if (p == nullptr) return 0;
  if (!HasLeadingGuard(p)) throw EQBXException::Create(30005, "Invalid pointer");
  return LoadWord(BlockStart(p));
}

std::uint64_t TQBXMemoryManager::GetAvailableMemory() {
  // Every temporary table asks; reading the system's figure costs a file
  // read, so an answer younger than the interval serves again.
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  const std::int64_t measured_at = available_measured_at_.load();
  std::uint64_t available = available_memory_.load();
  if (measured_at == kNeverMeasured || now - measured_at >= kAvailableMemoryInterval.count()) {
    available = MeasureAvailableMemory();
    available_memory_.store(available);
    available_measured_at_.store(now);
  }
  if (limit_ != 0 && limit_ < available) return limit_;
  return available;
}

std::uint64_t TQBXMemoryManager::MeasureAvailableMemory() {
  // MemAvailable counts reclaimable cache as available, as the memory status
  // of the original platform does; sysinfo's free figure is the fallback.
  std::uint64_t available = 0;
  if (std::FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    unsigned long long kilobytes = 0;
    while (std::fgets(line, sizeof line, meminfo) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1) {
        available = static_cast<std::uint64_t>(kilobytes) * 1024;
        break;
      }
    }
    std::fclose(meminfo);
  }
  if (available == 0) {
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
      available = static_cast<std::uint64_t>(info.freeram + info.bufferram) * info.mem_unit;
    }
  }
  return available;
}

std::uint64_t TQBXMemoryManager::BytesInUse() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return bytes_in_use_;
}

bool TQBXMemoryManager::CountBytesInUse(std::size_t n) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (limit_ != 0 && bytes_in_use_ + n > limit_) return false;
  bytes_in_use_ += n;
  if (bytes_in_use_ > peak_) peak_ = bytes_in_use_;
  return true;
}

void TQBXMemoryManager::UncountBytesInUse(std::size_t n) {
  std::lock_guard<std::mutex> guard(mutex_);
  bytes_in_use_ -= n;
}

std::uint64_t TQBXMemoryManager::PeakBytes() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return peak_;
}

TQBXMemoryManager& MemoryManager() {
  // Built in static storage and never destroyed: engine objects with static
  // lifetime may still free blocks while the process exits.
  alignas(TQBXMemoryManager) static unsigned char storage[sizeof(TQBXMemoryManager)];
  static TQBXMemoryManager* const instance = ::new (storage) TQBXMemoryManager();
  return *instance;
}

void MoveBuffer(const void* source, void* destination, std::size_t count) {
  if (count > 0) std::memmove(destination, source, count);
}

void QBXMemDeleter::operator()(void* p) const noexcept {
  try {
    MemoryManager().FreeAndNilMem(p);
  } catch (...) {
    // A damaged guard cannot be reported from here; the block is freed anyway.
  }
}

QBXMemPtr MakeQBXMem(std::size_t n, bool zeroed) {
  TQBXMemoryManager& manager = MemoryManager();
  return QBXMemPtr(static_cast<std::uint8_t*>(zeroed ? manager.AllocMem(n) : manager.GetMem(n)));
}

}  // namespace qbx
