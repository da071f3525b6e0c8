// The guarded allocator: guard checks, counters, the limit and resizing.
#include "engine/core/base/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "engine/core/base/exception.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using testing_support::Raised;
using testing_support::RaisedCode;
using testing_support::RaisedError;

// GoogleTest builds a new fixture for each test, so the counters start at zero and a limit set in
// one test does not reach the next.
class MemoryManagerTest : public ::testing::Test {
 protected:
  TQBXMemoryManager manager_;
};

TEST_F(MemoryManagerTest, GetMemOfZeroBytesIsRefused) {
  EXPECT_EQ(Raised([&] { manager_.GetMem(0); }).message, "Cannot alocate 0 bytes - Native error: 30286");
}

// The counters see the requested bytes without the guards: 100 and 50 give 150. The peak stays at
// 150 when the first block goes, while the bytes in use fall to 50.
TEST_F(MemoryManagerTest, BlocksCarryTheirSizeAndCountBytes) {
  void* p = manager_.GetMem(100);
  EXPECT_EQ(manager_.GetMemSize(p), 100u);
  EXPECT_EQ(manager_.BytesInUse(), 100u);
  void* q = manager_.GetMem(50);
  EXPECT_EQ(manager_.PeakBytes(), 150u);
  // The pointer goes in by reference and comes back null.
  manager_.FreeAndNilMem(p);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(manager_.BytesInUse(), 50u);
  EXPECT_EQ(manager_.PeakBytes(), 150u);
  manager_.FreeAndNilMem(q);
  EXPECT_EQ(manager_.BytesInUse(), 0u);
  EXPECT_EQ(manager_.GetMemCount(), 2u);
  EXPECT_EQ(manager_.FreeMemCount(), 2u);
}

// AllocMem zeroes the block, so the bytes around p + 20 are known and no leftover data can pass
// for the start of a block.
TEST_F(MemoryManagerTest, GetMemSizeOfNilIsZeroAndOfAMiddlePointerRaises) {
  EXPECT_EQ(manager_.GetMemSize(nullptr), 0u);
  auto* p = static_cast<std::uint8_t*>(manager_.AllocMem(64));
  EXPECT_EQ(RaisedCode([&] { manager_.GetMemSize(p + 20); }), 30005);
  manager_.FreeAndNilMem(p);
}

// A pointer that fails the check is left as it was: it keeps its value and the 64 bytes stay
// counted. The real start of the block can still be freed afterwards.
TEST_F(MemoryManagerTest, FreeOfForeignPointerRaisesAndFreesNothing) {
  auto* p = static_cast<std::uint8_t*>(manager_.AllocMem(64));
  void* middle = p + 20;
  EXPECT_EQ(RaisedCode([&] { manager_.FreeAndNilMem(middle); }), 30001);
  EXPECT_NE(middle, nullptr);
  EXPECT_EQ(manager_.BytesInUse(), 64u);
  manager_.FreeAndNilMem(p);
}

// Unlike a foreign pointer, a damaged block is released before the error is raised. The pointer is
// null by then and the bytes are off the count, so a caller that catches the error has nothing
// left to free.
TEST_F(MemoryManagerTest, OverrunIsReportedAfterTheBlockIsFreed) {
  auto* p = static_cast<std::uint8_t*>(manager_.GetMem(16));
  p[16] = 0xAB;  // one byte past the end: the trailing guard
  EXPECT_EQ(Raised([&] { manager_.FreeAndNilMem(p); }).message,
            "Memory overrun detected - Native error: 30137");
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(manager_.BytesInUse(), 0u);
}

// AllocMem has a counter of its own, so gets and zeroed allocations can be told apart.
TEST_F(MemoryManagerTest, AllocMemZeroesAndLeavesGetCounterUnchanged) {
  auto* p = static_cast<std::uint8_t*>(manager_.AllocMem(300));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(p[i], 0) << i;
  EXPECT_EQ(manager_.GetMemCount(), 0u);
  EXPECT_EQ(manager_.AllocMemCount(), 1u);
  manager_.FreeAndNilMem(p);
}

// The block goes from 4 to 8 and then to 2 bytes. The first step keeps the content and zeroes the
// four new bytes, the second keeps what still fits. Both count as reallocations, and the frees
// stay at zero although old blocks were given up on the way.
TEST_F(MemoryManagerTest, ReallocKeepsBytesAndZeroFillsGrowth) {
  auto* p = static_cast<std::uint8_t*>(manager_.GetMem(4));
  std::memcpy(p, "abcd", 4);
  manager_.ReallocMemZeroed(p, 8);
  EXPECT_EQ(std::memcmp(p, "abcd\0\0\0\0", 8), 0);
  EXPECT_EQ(manager_.GetMemSize(p), 8u);
  manager_.ReallocMem(p, 2);
  EXPECT_EQ(std::memcmp(p, "ab", 2), 0);
  EXPECT_EQ(manager_.BytesInUse(), 2u);
  EXPECT_EQ(manager_.ReallocMemCount(), 2u);
  EXPECT_EQ(manager_.GetMemCount(), 1u);  // the reallocations' own gets are not counted
  EXPECT_EQ(manager_.FreeMemCount(), 0u);
  manager_.FreeAndNilMem(p);
}

// Large blocks grow through the C heap in place where it can: contents,
// size, guards and counters must come out as from the copying path.
TEST_F(MemoryManagerTest, LargeReallocKeepsBytesGuardsAndTheLimit) {
  auto* p = static_cast<std::uint8_t*>(manager_.GetMem(1000));
  // The pattern wraps at 256, so byte 999 holds 6993 mod 256 = 81, a value that zero filling could
  // not produce.
  for (int i = 0; i < 1000; ++i) p[i] = static_cast<std::uint8_t>(i * 7);
  // The first step grows a small block to a large one, the second grows a block that is large
  // already. Byte 1000 is new in the first step and must survive as zero in the second.
  for (std::size_t size : {std::size_t{3'000'000}, std::size_t{9'000'000}}) {
    manager_.ReallocMemZeroed(p, size);
    ASSERT_EQ(manager_.GetMemSize(p), size);
    EXPECT_EQ(p[999], static_cast<std::uint8_t>(999 * 7));
    EXPECT_EQ(p[1000], 0);
    EXPECT_EQ(p[size - 1], 0);
    p[size - 1] = 0xAB;  // writable to its last byte; the guard lies behind it
  }
  EXPECT_EQ(manager_.BytesInUse(), 9'000'000u);
  // Growing to 12,000,000 bytes passes the limit of 10,000,000. The refusal carries the
  // reallocation's code 30014, and pointer, size and content must be untouched, since the caller
  // still owns the block.
  manager_.SetLimit(10'000'000);
  EXPECT_EQ(RaisedCode([&] { manager_.ReallocMem(p, 12'000'000); }), 30014);
  ASSERT_NE(p, nullptr) << "a refused growth leaves the block";
  EXPECT_EQ(manager_.GetMemSize(p), 9'000'000u);
  EXPECT_EQ(p[999], static_cast<std::uint8_t>(999 * 7));
  manager_.FreeAndNilMem(p);  // raises on a damaged guard
  EXPECT_EQ(manager_.BytesInUse(), 0u);
}

// The inner error's full text, with its code 30137, becomes part of the outer message, which adds
// 30014. That is why two code suffixes stand in a row. The old block is gone afterwards and the
// pointer null.
TEST_F(MemoryManagerTest, ReallocOfDamagedBlockWrapsTheInnerError) {
  auto* p = static_cast<std::uint8_t*>(manager_.GetMem(4));
  p[4] = 0;  // damage the trailing guard
  EXPECT_EQ(Raised([&] { manager_.ReallocMem(p, 8); }),
            (RaisedError{30014,
                         "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: 30014"}));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(manager_.BytesInUse(), 0u);  // the new block was not leaked
}

// A block of 500 would fit on its own; it is refused because 600 bytes are in use and 1100 would
// pass 1000.
TEST_F(MemoryManagerTest, LimitRefusesBlocksBeyondIt) {
  manager_.SetLimit(1000);
  void* p = manager_.GetMem(600);
  EXPECT_EQ(Raised([&] { manager_.GetMem(500); }).message,
            "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004");
  // The answer is the limit itself, not the 400 bytes still free under it.
  EXPECT_EQ(manager_.GetAvailableMemory(), 1000u);
  manager_.FreeAndNilMem(p);
}

// The request is 4294967290 bytes. It fits in 32 bits, but adding more than 5 bytes for guards and
// size would wrap to a small number and yield a block far too short. Nothing may be counted for
// the refused request.
TEST_F(MemoryManagerTest, SizesThatWouldWrapTheSizeFieldAreRefused) {
  EXPECT_EQ(Raised([&] { manager_.GetMem(std::size_t{0xFFFFFFFF} - 5); }),
            (RaisedError{30015, "GetMem error: Range check error - Native error: 30015"}));
  EXPECT_EQ(manager_.BytesInUse(), 0u);
}

TEST(MemoryManager, CountsStayExactAcrossThreads) {
  TQBXMemoryManager manager;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it while the threads run.
    // The manager is shared by reference and outlives them, since they are joined below.
    threads.emplace_back([&manager, t] {
      for (int i = 0; i < 2000; ++i) {
        // Sizes run from 16 to 68 bytes, so threads often hold blocks of different sizes and a
        // lost update would leave the byte count off zero.
        void* p = manager.GetMem(static_cast<std::size_t>(16 + t + i % 50));
        manager.FreeAndNilMem(p);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(manager.BytesInUse(), 0u);
  EXPECT_EQ(manager.GetMemCount(), 8000u);
  EXPECT_EQ(manager.FreeMemCount(), 8000u);
  // How far the threads overlap is not fixed, so the peak has just a lower bound: the smallest
  // single block.
  EXPECT_GE(manager.PeakBytes(), 16u);
}

TEST(MemoryManager, AvailableMemoryIsMeasured) {
  TQBXMemoryManager manager;
  // The system's figure moves between two measurements: compare the last
  // answer with the one it kept, not with a fresh measurement.
  const std::uint64_t measured = manager.GetAvailableMemory();
  EXPECT_GT(measured, 0u);
  EXPECT_EQ(manager.AvailableMemory(), measured);
}

TEST(MemoryManager, AvailableMemoryIsMeasuredOncePerInterval) {
  TQBXMemoryManager manager;
  // The system's figure moves all the time; within the interval the kept one serves.
  const std::uint64_t first = manager.GetAvailableMemory();
  for (int i = 0; i < 50; ++i) ASSERT_EQ(manager.GetAvailableMemory(), first);
  manager.SetLimit(1000);  // the limit still caps the kept figure at once
  EXPECT_EQ(manager.GetAvailableMemory(), 1000u);
}

TEST(MemoryManager, EveryBlockComesFromTheLastMethodRow) {
  EXPECT_EQ(ChooseAllocMethod(14), 2);
  EXPECT_EQ(ChooseAllocMethod(2000000), 2);
}

// The source comes first, unlike in memcpy. Moving up by two must not read bytes it has already
// overwritten: a plain forward copy would give ababab. Moving down needs the opposite order, as a
// backward copy would give cdcdcd.
TEST(MemoryManager, MoveBufferHandlesOverlap) {
  char text[] = "abcdef";
  MoveBuffer(text, text + 2, 4);
  EXPECT_STREQ(text, "ababcd");
  MoveBuffer(text + 2, text, 4);
  EXPECT_STREQ(text, "abcdcd");
}

TEST(MemoryManager, OwnedBlockIsFreedByItsOwner) {
  // This is the shared manager, where other code may hold blocks, so the test compares with a
  // starting figure and not with zero.
  const std::uint64_t before = MemoryManager().BytesInUse();
  {
    // The second argument asks for zeroed memory, which the last byte, 31, confirms.
    QBXMemPtr block = MakeQBXMem(32, true);
    EXPECT_EQ(block.get()[31], 0);
    EXPECT_EQ(MemoryManager().BytesInUse(), before + 32);
  }
  EXPECT_EQ(MemoryManager().BytesInUse(), before);
}

}  // namespace
}  // namespace qbx
