// Page buffer pool: distinct aligned buffers cut from blocks that double
// from their first size up to 64, then from regions, within the pool's
// most, reuse after a give-back, blocks freed when empty or with the pool,
// guard words, and the memory manager's count of bytes in use.
#include "engine/storage/pages/page_buffer_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {

using testing_support::RaisedCode;

constexpr std::size_t kSize = 4096;

// Takes count buffers, each filled with its own byte.
std::vector<std::uint8_t*> TakeFilled(PageBufferPool& pool, int count) {
  std::vector<std::uint8_t*> buffers;
  for (int i = 0; i < count; ++i) {
    std::uint8_t* buffer = pool.Take();
    EXPECT_NE(buffer, nullptr);
    if (buffer == nullptr) break;
    std::memset(buffer, 0x10 + static_cast<int>(buffers.size()), kSize);
    buffers.push_back(buffer);
  }
  return buffers;
}

// Whether each buffer still holds the byte TakeFilled wrote.
bool StillFilled(const std::vector<std::uint8_t*>& buffers) {
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    const auto expected = static_cast<std::uint8_t>(0x10 + i);
    if (buffers[i][0] != expected || buffers[i][kSize - 1] != expected) return false;
  }
  return true;
}

TEST(PageBufferPool, BuffersAreDistinctAlignedAndFillABlockBeforeTheNextIsAdded) {
  PageBufferPool pool(kSize, 4, 100);
  EXPECT_EQ(pool.BlockCount(), 0u) << "nothing is held before the first take";
  std::vector<std::uint8_t*> buffers = TakeFilled(pool, 4);
  EXPECT_EQ(pool.BlockCount(), 1u);
  buffers.push_back(pool.Take());
  std::memset(buffers.back(), 0x14, kSize);
  EXPECT_EQ(pool.BlockCount(), 2u);
  EXPECT_EQ(pool.BuffersTaken(), 5u);

  std::set<std::uintptr_t> starts;
  for (std::uint8_t* buffer : buffers) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 16, 0u) << "aligned as a GetMem block";
    starts.insert(reinterpret_cast<std::uintptr_t>(buffer));
  }
  ASSERT_EQ(starts.size(), buffers.size());
  for (auto at = starts.begin(); std::next(at) != starts.end(); ++at) {
    EXPECT_GE(*std::next(at) - *at, kSize) << "buffers overlap";
  }
  EXPECT_TRUE(StillFilled(buffers)) << "filling one buffer overwrote another";
  for (std::uint8_t* buffer : buffers) EXPECT_TRUE(pool.GiveBack(buffer));
}

// Blocks double from the first size up to 64, then come as regions while
// more than 64 slots may still be added, the last one cut to the pool's
// most: a short run holds a few buffers, a long one few blocks.
TEST(PageBufferPool, BlocksDoubleFromTheFirstSizeUpTo64ThenComeAsRegionsWithinTheMost) {
  const std::size_t region = PageBufferPool(kSize, 8, 1000).RegionBuffers();
  ASSERT_GT(region, PageBufferPool::kMaxBuffersPerBlock) << "a 2 MB region holds many 4 KB pages";
  ASSERT_LT(region * kSize, PageBufferPool::kRegionBytes);
  struct Case {
    std::size_t first_block;
    std::size_t most;
    std::size_t takes;
    std::size_t blocks;
    std::size_t held;
  };
  const Case cases[] = {
      {8, 1000, 1, 1, 8},
      {8, 1000, 8, 1, 8},
      {8, 1000, 9, 2, 24},
      {8, 1000, 56, 3, 56},
      {8, 1000, 57, 4, 56 + region},
      {8, 1000, 56 + region + 1, 5, 1000},  // the second region cut to the most
      {8, 20, 20, 2, 20},
      {8, 120, 120, 4, 120},                // 64 left: a heap block, not a region
      {8, 121, 121, 4, 121},                // 65 left: a region of 65
      {1, 1000, 7, 3, 7},
      {64, 1000, 65, 2, 64 + region},       // the first block is never a region
  };
  for (const Case& c : cases) {
    PageBufferPool pool(kSize, c.first_block, c.most);
    std::vector<std::uint8_t*> buffers = TakeFilled(pool, static_cast<int>(c.takes));
    EXPECT_EQ(pool.BlockCount(), c.blocks) << c.first_block << " " << c.most << " " << c.takes;
    EXPECT_EQ(pool.BuffersHeld(), c.held) << c.first_block << " " << c.most << " " << c.takes;
    EXPECT_TRUE(StillFilled(buffers)) << c.first_block << " " << c.most << " " << c.takes;
    for (std::uint8_t* buffer : buffers) EXPECT_TRUE(pool.GiveBack(buffer));
    EXPECT_EQ(pool.BuffersTaken(), 0u);
  }
}

// A region's slots behave as a heap block's: distinct aligned buffers past
// the first 64 slots' word of free bits, taken again after a give-back, the
// emptied region kept only as the one spare and freed with the pool.
TEST(PageBufferPool, ARegionsSlotsAreTakenGivenBackAndFreedAsABlocksAre) {
  PageBufferPool pool(kSize, 64, 64 + 200);
  std::vector<std::uint8_t*> buffers = TakeFilled(pool, 64 + 200);
  ASSERT_EQ(pool.BlockCount(), 2u);
  ASSERT_EQ(pool.BuffersHeld(), 64u + 200u);
  EXPECT_EQ(pool.Take(), nullptr) << "no slot past the most";
  std::set<std::uintptr_t> starts;
  for (std::uint8_t* buffer : buffers) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % 16, 0u);
    starts.insert(reinterpret_cast<std::uintptr_t>(buffer));
  }
  EXPECT_EQ(starts.size(), buffers.size());
  EXPECT_TRUE(StillFilled(buffers)) << "filling one buffer overwrote another";

  // Slots in the second and fourth words of the region's free bits.
  for (std::size_t at : {64 + 70, 64 + 199, 64 + 0}) {
    std::uint8_t* given = buffers[at];
    ASSERT_TRUE(pool.GiveBack(given));
    EXPECT_FALSE(pool.GiveBack(given)) << "given back twice";
    EXPECT_EQ(pool.Take(), given) << "the slot given back is taken again";
  }
  EXPECT_FALSE(pool.GiveBack(buffers[64 + 5] + 8)) << "not a slot's start";

  for (std::size_t i = 64; i < buffers.size(); ++i) EXPECT_TRUE(pool.GiveBack(buffers[i]));
  EXPECT_EQ(pool.BlockCount(), 2u) << "the emptied region stays as the spare";
  for (std::size_t i = 0; i < 64; ++i) EXPECT_TRUE(pool.GiveBack(buffers[i]));
  EXPECT_EQ(pool.BlockCount(), 1u) << "a second empty block goes";
  EXPECT_EQ(pool.BuffersTaken(), 0u);
}

// Pages too large for a region to hold more than a heap block go in heap
// blocks only.
TEST(PageBufferPool, LargePagesTakeNoRegion) {
  PageBufferPool pool(32768, 64, 1000);
  EXPECT_EQ(pool.RegionBuffers(), 0u);
  std::vector<std::uint8_t*> buffers;
  for (int i = 0; i < 65; ++i) buffers.push_back(pool.Take());
  EXPECT_EQ(pool.BlockCount(), 2u);
  EXPECT_EQ(pool.BuffersHeld(), 128u);
  for (std::uint8_t* buffer : buffers) EXPECT_TRUE(pool.GiveBack(buffer));
}

TEST(PageBufferPool, ABufferGivenBackIsTakenAgainBeforeAnyNewBlock) {
  PageBufferPool pool(kSize, 2, 8);
  std::vector<std::uint8_t*> buffers = TakeFilled(pool, 2);
  ASSERT_TRUE(pool.GiveBack(buffers[0]));
  EXPECT_EQ(pool.BuffersTaken(), 1u);
  EXPECT_EQ(pool.Take(), buffers[0]);
  EXPECT_EQ(pool.BlockCount(), 1u);
  for (std::uint8_t* buffer : buffers) EXPECT_TRUE(pool.GiveBack(buffer));
}

TEST(PageBufferPool, AnEmptiedBlockStaysOnlyAsTheOneSpare) {
  PageBufferPool pool(kSize, 2, 16);
  std::vector<std::uint8_t*> buffers = TakeFilled(pool, 8);  // blocks of 2, 4 and 2 of 8, in order
  ASSERT_EQ(pool.BlockCount(), 3u);

  for (int i = 6; i < 8; ++i) EXPECT_TRUE(pool.GiveBack(buffers[i]));
  EXPECT_EQ(pool.BlockCount(), 3u) << "the first block emptied is kept as a spare";
  for (int i = 2; i < 5; ++i) EXPECT_TRUE(pool.GiveBack(buffers[i]));
  EXPECT_EQ(pool.BlockCount(), 3u) << "a block with a buffer out stays";
  EXPECT_TRUE(pool.GiveBack(buffers[5]));
  EXPECT_EQ(pool.BlockCount(), 2u) << "a second empty block goes";
  EXPECT_EQ(pool.BuffersHeld(), 10u);

  buffers.resize(2);
  EXPECT_TRUE(StillFilled(buffers)) << "the block still in use was freed or reused";
  std::uint8_t* again = pool.Take();
  EXPECT_NE(again, buffers[0]);
  EXPECT_NE(again, buffers[1]);
  EXPECT_TRUE(StillFilled(buffers));
  for (std::uint8_t* buffer : {buffers[0], buffers[1], again}) EXPECT_TRUE(pool.GiveBack(buffer));
}

TEST(PageBufferPool, NoBlockIsAddedPastTheMost) {
  PageBufferPool pool(kSize, 2, 4);
  std::vector<std::uint8_t*> buffers = TakeFilled(pool, 4);
  EXPECT_EQ(pool.Take(), nullptr) << "the caller takes heap memory instead";
  EXPECT_EQ(pool.BlockCount(), 2u) << "the second block is cut to the most";
  EXPECT_EQ(pool.BuffersHeld(), 4u);
  EXPECT_EQ(pool.BuffersTaken(), 4u);
  ASSERT_TRUE(pool.GiveBack(buffers[1]));
  buffers[1] = pool.Take();
  EXPECT_NE(buffers[1], nullptr);
  for (std::uint8_t* buffer : buffers) EXPECT_TRUE(pool.GiveBack(buffer));
}

TEST(PageBufferPool, BuffersOutCountAsBytesInUseAndTheLimitHolds) {
  TQBXMemoryManager& memory = MemoryManager();
  const std::uint64_t before = memory.BytesInUse();
  {
    PageBufferPool pool(kSize, 4, 8);
    std::vector<std::uint8_t*> buffers = TakeFilled(pool, 3);
    EXPECT_EQ(memory.BytesInUse(), before + 3 * kSize) << "free slots count nothing";
    EXPECT_GE(memory.PeakBytes(), before + 3 * kSize);

    memory.SetLimit(static_cast<std::uint32_t>(memory.BytesInUse() + kSize));
    buffers.push_back(pool.Take());
    EXPECT_NE(buffers.back(), nullptr);
    EXPECT_EQ(pool.Take(), nullptr) << "over the limit the pool gives nothing";
    memory.SetLimit(0);
    EXPECT_EQ(memory.BytesInUse(), before + 4 * kSize);

    for (std::uint8_t* buffer : buffers) EXPECT_TRUE(pool.GiveBack(buffer));
    EXPECT_EQ(memory.BytesInUse(), before);
    buffers = TakeFilled(pool, 2);  // left out when the pool goes
    for (std::uint8_t* buffer : buffers) EXPECT_TRUE(pool.GiveBack(buffer));
  }
  EXPECT_EQ(memory.BytesInUse(), before);
}

TEST(PageBufferPool, GuardsCatchAnOverrunAndForeignOrRepeatedGiveBacks) {
  PageBufferPool pool(kSize, 2, 2);
  std::uint8_t* buffer = pool.Take();
  buffer[kSize] = 0;  // one byte past the end
  EXPECT_FALSE(pool.GiveBack(buffer)) << "the trailing guard was overwritten";
  EXPECT_EQ(pool.BuffersTaken(), 0u) << "the slot is freed all the same";
  EXPECT_EQ(pool.Take(), buffer);
  EXPECT_TRUE(pool.GiveBack(buffer)) << "the slot's guards were written again";

  EXPECT_FALSE(pool.GiveBack(buffer)) << "given back twice";
  std::uint8_t* other = pool.Take();
  std::uint8_t foreign[kSize + 32] = {};
  EXPECT_FALSE(pool.GiveBack(foreign + 16));
  EXPECT_FALSE(pool.GiveBack(other + 8)) << "not the start of a buffer";
  EXPECT_EQ(pool.BuffersTaken(), 1u);
  EXPECT_TRUE(pool.GiveBack(other));
}

// A pooled buffer is not a heap block: the memory manager refuses to free it
// or size it rather than hand the heap a pointer into a block.
TEST(PageBufferPool, TheMemoryManagerRefusesAPooledBuffer) {
  PageBufferPool pool(kSize, 1, 1);
  void* buffer = pool.Take();
  void* same = buffer;
  EXPECT_EQ(RaisedCode([&] { MemoryManager().FreeAndNilMem(same); }), 30001);
  EXPECT_EQ(same, buffer);
  EXPECT_EQ(RaisedCode([&] { MemoryManager().GetMemSize(buffer); }), 30005);
  EXPECT_TRUE(pool.GiveBack(static_cast<std::uint8_t*>(buffer)));
}

}  // namespace
}  // namespace qbx::testing
