// One bit of a byte buffer, as every NULL bitmap and bit array lays it out:
// bit n is bit (n mod 8), least significant first, of byte (n div 8).
#pragma once

#include <cstdint>

namespace qbx {

inline bool IsNullBit(std::int64_t n, const void* buffer) {
  return (static_cast<const std::uint8_t*>(buffer)[n >> 3] >> (n & 7)) & 1;
}

inline void SetNullBit(bool value, std::int64_t n, void* buffer) {
  std::uint8_t& byte = static_cast<std::uint8_t*>(buffer)[n >> 3];
  const std::uint8_t mask = static_cast<std::uint8_t>(1u << (n & 7));
  byte = value ? (byte | mask) : (byte & ~mask);
}

}  // namespace qbx
