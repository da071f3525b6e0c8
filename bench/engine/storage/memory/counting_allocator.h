// Counts the heap allocations of the whole benchmark program, so that a
// benchmark can report how many one operation costs on each engine.
#pragma once

#include <cstdint>

namespace qbx::bench {

// Allocations made since the program started: operator new and the C
// allocator (our memory manager and SQLite allocate through malloc).
std::uint64_t HeapAllocations();

}  // namespace qbx::bench
