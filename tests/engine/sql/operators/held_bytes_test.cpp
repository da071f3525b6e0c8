#include "engine/sql/operators/held_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qbx {
namespace {

// Copies of every size, small ones filling a block and ones larger than a
// block, keep their bytes and alignment while later copies are made.
TEST(HeldBytesTest, CopiesStayIntactAndAlignedAcrossBlocks) {
  const std::size_t sizes[] = {1, 7, 16, 17, 1000, 64 * 1024, 64 * 1024 + 1, 200 * 1024, 3};
  TQBXHeldBytes bytes;
  std::vector<std::string> originals;
  std::vector<const std::uint8_t*> copies;
  for (int round = 0; round < 40; ++round) {
    for (const std::size_t size : sizes) {
      std::string original(size, '\0');
      for (std::size_t i = 0; i < size; ++i) original[i] = static_cast<char>('a' + (i + round) % 26);
      copies.push_back(bytes.Copy(original.data(), original.size()));
      originals.push_back(std::move(original));
    }
  }
  for (std::size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(copies[i]) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(copies[i]), originals[i].size()),
              originals[i]);
  }
}

}  // namespace
}  // namespace qbx
