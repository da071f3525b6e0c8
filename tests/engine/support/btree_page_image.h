// Where B-tree pages lie in the stream forms the engine writes, for tests
// that damage stored index pages: the page header's field offsets
// (btree_page.h) and the first page of a memory page set's stream form
// (page_memory_manager.h) inside a larger image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qbx::btree_testing {

// Header fields of a B-tree page.
inline constexpr std::size_t kRootFlag = 0;
inline constexpr std::size_t kLeafFlag = 1;
inline constexpr std::size_t kPriorPage = 2;
inline constexpr std::size_t kNextPage = 6;
inline constexpr std::size_t kKeySize = 12;
inline constexpr std::size_t kEntryCount = 14;

// Offset of page 0 of the first memory page set in bytes. The set's form
// holds growth step 50, page size and header size 0 side by side after its
// capacity and highest page; the pages follow its bit array.
inline std::size_t FindMemoryPageSet(const std::vector<std::uint8_t>& bytes, std::uint16_t page_size) {
  std::uint8_t marker[8] = {50, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(marker + 4, &page_size, 2);
  const auto found = std::search(bytes.begin(), bytes.end(), marker, marker + 8);
  if (found == bytes.end() || found - bytes.begin() < 8) throw std::logic_error("no memory page set");
  const std::size_t capacity_at = static_cast<std::size_t>(found - bytes.begin()) - 8;
  std::int32_t capacity = 0;
  std::memcpy(&capacity, bytes.data() + capacity_at, 4);
  return capacity_at + 20 + 8 + static_cast<std::size_t>(capacity + 7) / 8;
}

}  // namespace qbx::btree_testing
