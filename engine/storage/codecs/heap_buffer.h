// Output buffers of the whole-buffer compression calls.
//
// These buffers come from the run-time heap (malloc/realloc/free), not from
// the engine memory manager, because the codecs grow them in place while they
// run; HeapBuffer owns one and frees it with the run-time heap's free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace qbx {

struct HeapFree {
  void operator()(void* p) const noexcept { std::free(p); }
};

using HeapBuffer = std::unique_ptr<std::uint8_t, HeapFree>;

// Allocates n bytes (at least 1) from the run-time heap, zeroed when asked.
// Raises std::bad_alloc when the heap refuses.
inline HeapBuffer AllocateHeapBuffer(std::size_t n, bool zeroed) {
  void* p = zeroed ? std::calloc(n ? n : 1, 1) : std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return HeapBuffer(static_cast<std::uint8_t*>(p));
}

// Resizes buffer to n bytes (at least 1), keeping its leading bytes.
// Raises std::bad_alloc and leaves the buffer untouched when the heap refuses.
inline void ResizeHeapBuffer(HeapBuffer& buffer, std::size_t n) {
  void* p = std::realloc(buffer.get(), n ? n : 1);
  if (!p) throw std::bad_alloc();
  buffer.release();
  buffer.reset(static_cast<std::uint8_t*>(p));
}

// Adds growth bytes to a codec's output buffer and points the stream past
// what it has produced. Stream gives TotalOut() and PointOutput(at, room).
template <class Stream>
void GrowStreamOutput(Stream& stream, HeapBuffer& buffer, std::size_t& capacity,
                      std::size_t growth) {
  capacity += growth;
  ResizeHeapBuffer(buffer, capacity);
  stream.PointOutput(buffer.get() + stream.TotalOut(), capacity - stream.TotalOut());
}

// Shrinks a codec's output buffer to what the stream produced; returns that size.
template <class Stream>
std::size_t FitToStreamOutput(Stream& stream, HeapBuffer& buffer) {
  const std::size_t produced = stream.TotalOut();
  ResizeHeapBuffer(buffer, produced);
  return produced;
}

}  // namespace qbx
