// The one output-growing loop behind the zlib and bzip2 whole-buffer
// compressions: the libraries differ only in how a call is made and what it
// reports, so each hands an adapter to CompressIntoGrowingBuffer.
//
// An adapter `Stream` provides:
//   bool FinishStep();            // one library call asked to finish the
//                                 // stream; true once it has ended; raises
//                                 // its codec's error for a failed call
//   std::size_t TotalOut() const; // bytes produced so far
//   void PointOutput(std::uint8_t*, std::size_t room);
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/storage/codecs/heap_buffer.h"

namespace qbx {

// Output size a compression call starts from: n + n/10 + 12, rounded up to 256.
inline std::size_t InitialCompressBufferSize(std::size_t n) {
  return (n + n / 10 + 12 + 255) / 256 * 256;
}

// Room added each time a compression call fills its output.
constexpr std::size_t kCompressGrowth = 256;

// Compresses the input already attached to the stream into buffer, starting
// from InitialCompressBufferSize(n) and growing by kCompressGrowth, and
// returns the size produced; buffer is then exactly that size. Raises
// std::bad_alloc when the heap refuses, and whatever FinishStep raises.
template <class Stream>
std::size_t CompressIntoGrowingBuffer(Stream& stream, std::size_t n, HeapBuffer& buffer) {
  std::size_t capacity = InitialCompressBufferSize(n);
  buffer = AllocateHeapBuffer(capacity, false);
  stream.PointOutput(buffer.get(), capacity);
  while (!stream.FinishStep()) GrowStreamOutput(stream, buffer, capacity, kCompressGrowth);
  return FitToStreamOutput(stream, buffer);
}

}  // namespace qbx
