// Table-driven CRC-32 over the reflected polynomial 0xEDB88320.
#include "engine/core/base/crc32.h"

#include <array>

namespace qbx {
namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> kTable = MakeTable();

}  // namespace

std::uint32_t CalcBlockCRC32(std::uint32_t initial, const void* buffer, std::int64_t count) {
  if (buffer == nullptr || count <= 0) return initial;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t c = initial;
  for (std::int64_t i = 0; i < count; ++i) c = (c >> 8) ^ kTable[(c ^ p[i]) & 0xFF];
  return c;
}

}  // namespace qbx
