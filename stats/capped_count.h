// Counts that must fit a 32-bit integer field: a result outside its range is
// held at the nearest end instead of wrapping round to the other sign.
#pragma once

#include <cstdint>
#include <limits>

namespace stats {

inline std::int32_t CapToInt32(std::int64_t value) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
}

}  // namespace stats
