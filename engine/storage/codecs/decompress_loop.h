// The one output-growing loop behind the zlib and bzip2 whole-buffer
// decompressions: the libraries differ only in how a call is made and what it
// reports, so each hands an adapter to DecompressIntoGrowingBuffer.
//
// An adapter `Stream` provides:
//   DecompressStep Step();                 // one library call
//   std::size_t TotalIn() const;           // bytes consumed so far
//   std::size_t TotalOut() const;          // bytes produced so far
//   std::size_t AvailOut() const;          // room left in the output
//   void PointOutput(std::uint8_t*, std::size_t room);
//   [[noreturn]] void Fail(DecompressFailure, int library_result);
//   static constexpr bool kEmptyFirstCallEndsStream;
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/storage/codecs/heap_buffer.h"

namespace qbx {

// What one library call reported.
enum class DecompressStep { kMore, kEnd };

// Why the loop gave up; the adapter turns it into its codec's error.
enum class DecompressFailure {
  kDamaged,         // the library returned an error result
  kBeyondEstimate,  // the stream would produce more than the expected size
  kTruncated,       // a call moved nothing: the input ended before the stream
};

// The largest input or expected size one library call can be given (both
// libraries count in unsigned 32-bit integers; an expected size needs one
// spare byte on top).
constexpr std::size_t kLargestCodecBlock = std::numeric_limits<std::uint32_t>::max();

inline bool IsOversizedCodecBlock(std::size_t n, std::size_t estimate) {
  return n > kLargestCodecBlock || estimate >= kLargestCodecBlock;
}

// The reason text for a block a single call cannot take.
inline std::string OversizedCodecBlockText(std::size_t n, std::size_t estimate) {
  return "block of " + std::to_string(n) + " bytes (" + std::to_string(estimate) +
         " expected) is beyond the " + std::to_string(kLargestCodecBlock) + " bytes one call takes";
}

// Output grows by the input size rounded up to 256 bytes (256 for no input).
inline std::size_t DecompressGrowth(std::size_t n) { return n ? (n + 255) / 256 * 256 : 256; }

// Decompresses n input bytes (already attached to the stream) into buffer and
// returns the size produced; buffer is then exactly that size. estimate, when
// not 0, is the expected size and also its cap: the first buffer holds it and
// one spare byte, which tells an exact fit from a stream that runs past it.
// Raises std::bad_alloc when the heap refuses, and whatever Fail raises.
template <class Stream>
std::size_t DecompressIntoGrowingBuffer(Stream& stream, std::size_t n, std::size_t estimate,
                                        HeapBuffer& buffer) {
  const std::size_t growth = DecompressGrowth(n);
  std::size_t capacity = estimate ? estimate + 1 : growth;
  buffer = AllocateHeapBuffer(capacity, false);
  stream.PointOutput(buffer.get(), capacity);
  for (;;) {
    const std::size_t in_before = stream.TotalIn();
    const std::size_t out_before = stream.TotalOut();
    const DecompressStep step = stream.Step();
    if (estimate && stream.TotalOut() > estimate) stream.Fail(DecompressFailure::kBeyondEstimate, 0);
    if (step == DecompressStep::kEnd) break;
    if (Stream::kEmptyFirstCallEndsStream && stream.TotalOut() == 0) break;
    if (stream.TotalIn() == in_before && stream.TotalOut() == out_before) {
      stream.Fail(DecompressFailure::kTruncated, 0);
    }
    if (stream.AvailOut() == 0) GrowStreamOutput(stream, buffer, capacity, growth);
  }
  return FitToStreamOutput(stream, buffer);
}

}  // namespace qbx
