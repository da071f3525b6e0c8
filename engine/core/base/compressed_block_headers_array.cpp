// Block directory of a compressed BLOB stream.
#include "engine/core/base/compressed_block_headers_array.h"

#include <cstring>

#include "engine/core/base/memory_manager.h"

namespace qbx {

TQBXCompressedStreamBlockHeadersArray::TQBXCompressedStreamBlockHeadersArray() {
  growth_.grow_step = 10;
  growth_.shrink_step = 10;
  growth_.maximum_step = 10000;
}

TQBXCompressedStreamBlockHeadersArray::~TQBXCompressedStreamBlockHeadersArray() {
  // Both buffers are engine memory blocks, so they go back through the engine's deleter; a pointer
  // still null, as in an array that was never filled, is simply skipped.
  QBXMemDeleter()(headers_);
  QBXMemDeleter()(starts_);
}

void TQBXCompressedStreamBlockHeadersArray::SetCount(std::int64_t n) {
  if (n < 0) n = 0;
  // Headers and start positions share one growth plan, so both buffers have room for the same
  // number of entries and one index serves both.
  if (growth_.Plan(count_, n)) {
    TQBXMemoryManager& manager = MemoryManager();
    if (growth_.capacity == 0) {
      manager.FreeAndNilMem(headers_);
      manager.FreeAndNilMem(starts_);
    } else {
      const auto capacity = static_cast<std::size_t>(growth_.capacity);
      manager.ReallocMemZeroed(headers_, capacity * sizeof(TQBXCompressedStreamBlockHeader));
      manager.ReallocMemZeroed(starts_, capacity * sizeof(std::int64_t));
    }
  }
  // A shrink that keeps the buffers leaves old entries behind the new count, so growing again must
  // clear them here, whether or not memory was reallocated.
  if (n > count_) {
    const auto added = static_cast<std::size_t>(n - count_);
    std::memset(static_cast<void*>(headers_ + count_), 0, added * sizeof(TQBXCompressedStreamBlockHeader));
    std::memset(starts_ + count_, 0, added * sizeof(std::int64_t));
  }
  count_ = n;
}

void TQBXCompressedStreamBlockHeadersArray::AddBlock(const TQBXCompressedStreamBlockHeader& header,
                                                     std::int64_t start_position) {
  // Must come first: it may move both buffers, and it makes count_ - 1 the index of the new entry.
  SetCount(count_ + 1);
  headers_[count_ - 1] = header;
  starts_[count_ - 1] = start_position;
}

// Binary search, so blocks must have been added in ascending order of start position. With starts
// 0, 120, 300 and position 200, mid 1 is kept as found, mid 2 lies above, and the answer is 1.
std::int64_t TQBXCompressedStreamBlockHeadersArray::FindBlock(std::int64_t position) const {
  if (count_ == 0) return 0;
  // The last block whose start is not above position.
  std::int64_t lo = 0;
  std::int64_t hi = count_ - 1;
  std::int64_t found = 0;
  while (lo <= hi) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (starts_[mid] <= position) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

}  // namespace qbx
