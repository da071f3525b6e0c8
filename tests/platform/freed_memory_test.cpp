// Freed memory kept for reuse: a block of megabytes freed and taken again is
// not faulted in anew. (The platform tests are not built under the sanitizers,
// whose allocators ignore the C library's thresholds.)
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

#include "platform/freed_memory.h"

namespace platform {
namespace {

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Takes, writes and frees a block of size bytes.
void UseBlock(std::size_t size) {
  void* block = std::malloc(size);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0x5A, size);
  // The writes must happen: the block is read back before it goes.
  volatile unsigned char last = static_cast<unsigned char*>(block)[size - 1];
  (void)last;
  std::free(block);
}

TEST(FreedMemory, ABlockOfMegabytesFreedIsTakenAgainWithoutFaultingItIn) {
  constexpr std::size_t kBlock = std::size_t{16} << 20;  // 4096 pages
  KeepFreedMemoryForReuse();
  UseBlock(kBlock);
  const long before = MinorFaults();
  UseBlock(kBlock);
  // The C library's defaults give the block back and fault all of it in again.
  EXPECT_LT(MinorFaults() - before, 256);
}

}  // namespace
}  // namespace platform
