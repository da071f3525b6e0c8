// Little-endian integers in stored layouts: the bytes are the same whatever
// the machine and whatever the alignment. On a little-endian machine a value
// is one unaligned copy; the compiler did not merge the byte-by-byte form,
// and rows and data items are read through these on every field.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace qbx {

namespace little_endian_detail {

template <typename Unsigned>
inline Unsigned Load(const std::uint8_t* at) {
  Unsigned value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, at, sizeof value);
  } else {
    for (int i = static_cast<int>(sizeof value) - 1; i >= 0; --i) {
      value = static_cast<Unsigned>(value << 8 | at[i]);
    }
  }
  return value;
}

template <typename Unsigned>
inline void Store(std::uint8_t* at, Unsigned value) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &value, sizeof value);
  } else {
    for (std::size_t i = 0; i < sizeof value; ++i) {
      at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
}

}  // namespace little_endian_detail

inline std::uint16_t LoadUInt16LE(const std::uint8_t* at) {
  return little_endian_detail::Load<std::uint16_t>(at);
}

inline void StoreUInt16LE(std::uint8_t* at, std::uint16_t value) {
  little_endian_detail::Store<std::uint16_t>(at, value);
}

inline std::int32_t LoadInt32LE(const std::uint8_t* at) {
  return static_cast<std::int32_t>(little_endian_detail::Load<std::uint32_t>(at));
}

inline void StoreInt32LE(std::uint8_t* at, std::int32_t value) {
  little_endian_detail::Store<std::uint32_t>(at, static_cast<std::uint32_t>(value));
}

inline std::int64_t LoadInt64LE(const std::uint8_t* at) {
  return static_cast<std::int64_t>(little_endian_detail::Load<std::uint64_t>(at));
}

inline void StoreInt64LE(std::uint8_t* at, std::int64_t value) {
  little_endian_detail::Store<std::uint64_t>(at, static_cast<std::uint64_t>(value));
}

}  // namespace qbx
