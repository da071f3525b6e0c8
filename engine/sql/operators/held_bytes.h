// Bytes kept for as long as their owner lives, carved from large blocks: a
// copy of many small values costs one allocation per block rather than one
// per value, and freeing them all is freeing the blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace qbx {

class TQBXHeldBytes {
 public:
  TQBXHeldBytes() = default;
  TQBXHeldBytes(const TQBXHeldBytes&) = delete;
  TQBXHeldBytes& operator=(const TQBXHeldBytes&) = delete;

  // A copy of size bytes of data, aligned as an allocation is; stays put
  // until this object goes.
  const std::uint8_t* Copy(const void* data, std::size_t size) {
    std::uint8_t* copy = Take(size);
    if (size > 0) std::memcpy(copy, data, size);
    return copy;
  }
  // Room for size bytes, aligned as an allocation is, for the caller to
  // fill (its bytes are unset until then); stays put until this object goes.
  std::uint8_t* Take(std::size_t size) {
    const std::size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
    if (rounded > free_) {
      const std::size_t block = std::max(rounded, kBlockSize);
      // Not zeroed: every byte handed out is written by its taker before it
      // is read, and zeroing a fresh block faulted in each of its pages
      // only to overwrite them.
      blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(block));
      next_ = blocks_.back().get();
      free_ = block;
    }
    std::uint8_t* room = next_;
    next_ += rounded;
    free_ -= rounded;
    return room;
  }

 private:
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kBlockSize = 64 * 1024;

  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::uint8_t* next_ = nullptr;
  std::size_t free_ = 0;
};

}  // namespace qbx
