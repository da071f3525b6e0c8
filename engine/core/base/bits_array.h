// A bit array with a running count of its set bits, and its stream form
// (little-endian):
//
//   offset  size          field
//   0       4             int32 bit count n
//   4       4             int32 set-bit count
//   8       ceil(n / 8)   the bits (only when n > 0); bit i is bit i mod 8 of byte i div 8
#pragma once

#include <cstdint>

namespace qbx {

class TQBXStream;

class TQBXBitsArray {
 public:
  TQBXBitsArray() = default;
  TQBXBitsArray(const TQBXBitsArray&) = delete;
  TQBXBitsArray& operator=(const TQBXBitsArray&) = delete;
  ~TQBXBitsArray();

  // Resizes to n bits; new bits are clear, and bits cut off are cleared in the
  // last byte so that growing again shows them clear. Raises ERangeError for n < 0.
  void SetBitCount(std::int32_t n);
  std::int32_t BitCount() const { return bit_count_; }
  std::int32_t SetBitsCount() const { return set_bit_count_; }
  // Counts the set bits among the first BitCount() bits.
  std::int32_t CountSetBits() const;
  // Raises 10394 for n outside 0 .. BitCount() - 1.
  bool GetBit(std::int32_t n) const;
  // Raises 10395 for n outside 0 .. BitCount() - 1.
  void SetBit(std::int32_t n, bool value);
  // First bit equal to value from 0; false when none.
  bool FindBit(bool value, std::int32_t* index) const;

  // Raises 10401, 10426, 10402 for a short read of the bit count, the set-bit
  // count or the bits, 10401 for a negative bit count and 10426 for a set-bit
  // count outside 0 .. bit count.
  void LoadFromStream(TQBXStream& stream);
  // Raises 10398, 10427, 10400 for a short write; 10399 for bits without a buffer.
  void SaveToStream(TQBXStream& stream) const;

  const std::uint8_t* Buffer() const { return buffer_; }

 private:
  static std::int64_t ByteCount(std::int64_t bits) { return (bits + 7) / 8; }

  std::uint8_t* buffer_ = nullptr;  // engine block of ceil(bit_count_ / 8) bytes, owned
  std::int32_t bit_count_ = 0;
  std::int32_t set_bit_count_ = 0;  // set bits among the first bit_count_
};

}  // namespace qbx
