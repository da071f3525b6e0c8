/*
 * Unpacks length-prefixed bytes into a vector, copying the smaller of the stated length and what
 * size leaves: length 10 with size 6 gives 4 bytes.
 */
#include "engine/core/values/var_bytes.h"

#include <algorithm>

namespace qbx {

namespace {
constexpr std::int32_t kLengthBytes = 2;
}  // namespace

std::vector<std::uint8_t> VarBytesContent(const std::uint8_t* stored, std::int32_t size) {
  if (stored == nullptr || size <= kLengthBytes) return {};
  const std::int32_t length = stored[0] | (stored[1] << 8);
  const std::uint8_t* bytes = stored + kLengthBytes;
  return std::vector<std::uint8_t>(bytes, bytes + std::min(length, size - kLengthBytes));
}

}  // namespace qbx
