// Little-endian integers in stored layouts, byte by byte so the bytes are
// the same whatever the machine and whatever the alignment.
#pragma once

#include <cstdint>

namespace qbx {

inline std::uint16_t LoadUInt16LE(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline void StoreUInt16LE(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline std::int32_t LoadInt32LE(const std::uint8_t* at) {
  const std::uint32_t value = static_cast<std::uint32_t>(at[0]) |
                              static_cast<std::uint32_t>(at[1]) << 8 |
                              static_cast<std::uint32_t>(at[2]) << 16 |
                              static_cast<std::uint32_t>(at[3]) << 24;
  return static_cast<std::int32_t>(value);
}

inline void StoreInt32LE(std::uint8_t* at, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

inline std::int64_t LoadInt64LE(const std::uint8_t* at) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return static_cast<std::int64_t>(value);
}

inline void StoreInt64LE(std::uint8_t* at, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace qbx
