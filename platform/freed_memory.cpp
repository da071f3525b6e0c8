// The C library's thresholds for returning freed memory to the system.
#include "platform/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ under glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

namespace {

constexpr int kLargestHeapBlock = 32 << 20;   // glibc's cap for its adaptive mmap threshold
constexpr int kFreeTopKept = 2 * kLargestHeapBlock;  // the trim threshold it pairs with it

}  // namespace

void KeepFreedMemoryForReuse() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
  mallopt(M_TRIM_THRESHOLD, kFreeTopKept);
#endif
}

}  // namespace platform
