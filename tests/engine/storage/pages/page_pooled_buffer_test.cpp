// Pages whose cache takes buffers from a pool: reads and new pages use its
// slots, as do kept stored images, a reused slot starts as a fresh buffer
// does, a grown buffer moves to the heap and gives its slot back, and
// nothing stays counted in use.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/base/memory_manager.h"
#include "tests/engine/support/page_fake_manager.h"
#include "tests/engine/support/raised_error.h"

namespace qbx::testing {
namespace {

using testing_support::RaisedCode;

constexpr std::int32_t kSession = 1;
constexpr std::size_t kPageSize = 4096;

class PooledPageTest : public ::testing::Test {
 protected:
  PooledPageTest() { cache_.TakeBuffersFromBlocks(); }
  PageBufferPool& Pool() { return *cache_.GetBufferPool(); }

  const std::uint64_t bytes_before_ = MemoryManager().BytesInUse();
  FakePageManager cache_{kPageSize};
};

TEST_F(PooledPageTest, NewAndReadPagesTakePooledBuffersAndGiveThemBackWhenDropped) {
  for (int i = 0; i < 3; ++i) {
    TQBXPage* page = cache_.AddNewPage(kSession);
    page->GetBuffer()[100] = static_cast<std::uint8_t>(i + 1);
    cache_.PutPage(page);
  }
  cache_.CommitSessionPages(kSession);
  EXPECT_EQ(Pool().BuffersTaken(), 3u);

  cache_.DiscardUnusedPages();
  EXPECT_EQ(Pool().BuffersTaken(), 0u);
  EXPECT_EQ(MemoryManager().BytesInUse(), bytes_before_);
  for (int i = 0; i < 3; ++i) {
    TQBXPage* page = cache_.GetPage(kSession, i);
    EXPECT_EQ(page->GetBuffer()[100], i + 1);
    cache_.PutPage(page);
  }
  EXPECT_EQ(cache_.reads, 3);
  EXPECT_EQ(Pool().BuffersTaken(), 3u);
  EXPECT_EQ(Pool().BlockCount(), 1u);
  EXPECT_EQ(MemoryManager().BytesInUse(), bytes_before_ + 3 * kPageSize);
}

TEST_F(PooledPageTest, AReusedSlotStartsZeroedWithTheInitialHeader) {
  TQBXPage page(&cache_);
  page.AllocBufferForRead();
  std::uint8_t* const slot = page.GetBuffer();
  std::memset(slot, 0xAB, kPageSize);
  page.FreeBuffer();

  page.AllocBuffer();
  ASSERT_EQ(page.GetBuffer(), slot) << "the slot given back is taken again";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot), 4), "QBSP");
  EXPECT_EQ(slot[40], 0);
  EXPECT_EQ(slot[kPageSize - 1], 0);
}

TEST_F(PooledPageTest, AGrownBufferMovesToTheHeapAndItsSlotGoesBack) {
  TQBXPage page(&cache_);
  page.AllocBufferForRead();
  std::uint8_t* const slot = page.GetBuffer();
  std::memset(slot, 0x5A, kPageSize);

  page.EnlargeBuffer(kPageSize + 100);
  EXPECT_NE(page.GetBuffer(), slot);
  EXPECT_EQ(page.GetBufferSize(), kPageSize + 100);
  EXPECT_EQ(page.GetBuffer()[kPageSize - 1], 0x5A);
  EXPECT_EQ(page.GetBuffer()[kPageSize + 99], 0) << "the bytes past the page are zeroed";
  EXPECT_EQ(Pool().BuffersTaken(), 0u);
  EXPECT_EQ(MemoryManager().BytesInUse(), bytes_before_ + kPageSize + 100);
  EXPECT_EQ(MemoryManager().GetMemSize(page.GetBuffer()), kPageSize + 100) << "a heap block now";

  page.GetBuffer()[kPageSize + 99] = 7;
  page.EnlargeBuffer(kPageSize + 200);
  EXPECT_EQ(page.GetBuffer()[kPageSize + 99], 7);
  page.FreeBuffer();
  EXPECT_EQ(MemoryManager().BytesInUse(), bytes_before_);
}

// A kept stored image takes a pooled buffer while the pool has room, holds
// the page's bytes as they were when it was kept, and goes back when
// dropped; past the pool's most it is a heap block, as before.
TEST_F(PooledPageTest, AStoredImageTakesAPooledBufferWhileThePoolHasRoom) {
  for (const bool pool_full : {false, true}) {
    std::vector<std::uint8_t*> filler;
    while (pool_full) {
      std::uint8_t* slot = Pool().Take();
      if (slot == nullptr) break;
      filler.push_back(slot);
    }
    const std::size_t taken = Pool().BuffersTaken();
    TQBXPage page(&cache_);
    page.AllocBufferForRead();
    std::memset(page.GetBuffer(), 0x3C, kPageSize);
    page.KeepStoredImage();
    page.GetBuffer()[7] = 0x11;
    page.KeepStoredImage();
    page.GetBuffer()[9] = 0x22;
    const std::uint8_t* image = page.GetStoredImage();
    ASSERT_NE(image, nullptr) << pool_full;
    EXPECT_EQ(image[7], 0x11) << "kept again over the same image " << pool_full;
    EXPECT_EQ(image[9], 0x3C) << "a change after keeping stays out of it " << pool_full;
    EXPECT_EQ(Pool().BuffersTaken(), taken + (pool_full ? 0 : 2)) << pool_full;
    EXPECT_EQ(RaisedCode([&] { MemoryManager().GetMemSize(image); }), pool_full ? 0 : 30005)
        << "a heap block only past the pool";

    page.DropStoredImage();
    EXPECT_EQ(page.GetStoredImage(), nullptr);
    EXPECT_EQ(Pool().BuffersTaken(), taken + (pool_full ? 0 : 1)) << pool_full;
    page.FreeBuffer();
    for (std::uint8_t* slot : filler) EXPECT_TRUE(Pool().GiveBack(slot));
  }
  EXPECT_EQ(Pool().BuffersTaken(), 0u);
  EXPECT_EQ(MemoryManager().BytesInUse(), bytes_before_);
}

TEST_F(PooledPageTest, PastTheCapacitysBlocksBuffersComeFromTheHeap) {
  const std::int32_t capacity = cache_.GetCapacity();
  for (std::int32_t i = 0; i <= capacity; ++i) cache_.PutPage(cache_.AddNewPage(kSession));
  EXPECT_EQ(Pool().BuffersTaken(), static_cast<std::size_t>(capacity));
  EXPECT_EQ(MemoryManager().BytesInUse(), bytes_before_ + (capacity + 1) * kPageSize);
  cache_.RollbackSessionPages(kSession);
  EXPECT_EQ(Pool().BuffersTaken(), 0u);
  EXPECT_EQ(MemoryManager().BytesInUse(), bytes_before_);
}

// Growing a buffer whose end was overwritten raises as the heap's move does
// and leaves the page without a buffer, pooled or not.
TEST(PageBufferGuards, AnOverrunFoundWhenGrowingRaisesAndLeavesNoBuffer) {
  for (const bool pooled : {false, true}) {
    FakePageManager cache(kPageSize);
    if (pooled) cache.TakeBuffersFromBlocks();
    const std::uint64_t before = MemoryManager().BytesInUse();
    TQBXPage page(&cache);
    page.AllocBufferForRead();
    page.GetBuffer()[kPageSize] = 0;
    EXPECT_EQ(RaisedCode([&] { page.EnlargeBuffer(kPageSize + 100); }), 30014) << pooled;
    EXPECT_EQ(page.GetBuffer(), nullptr) << pooled;
    EXPECT_EQ(page.GetBufferSize(), 0u) << pooled;
    EXPECT_EQ(MemoryManager().BytesInUse(), before) << pooled;
  }
}

}  // namespace
}  // namespace qbx::testing
