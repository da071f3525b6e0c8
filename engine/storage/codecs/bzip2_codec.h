// Whole-buffer bzip2 compression and decompression (compression algorithm 2).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/storage/codecs/heap_buffer.h"

namespace qbx {

// Compresses n bytes with blocks of blockSize100k × 100 k into a new heap
// buffer of exactly compressedSize bytes. Raises EBZCompressionError for a
// negative bzip2 result (a block size outside 1 to 9 fails at initialisation).
void CompressBlockBzip2(const std::uint8_t* input, std::size_t n, HeapBuffer& out,
                        int blockSize100k, std::size_t& compressedSize);

// Decompresses n bytes into a new heap buffer of outSize bytes. estimate, when
// not 0, is the expected uncompressed size and also its cap. A stream that
// yields nothing in its first call gives size 0. Raises EBZDecompressionError
// for a negative bzip2 result, for input that ends before the stream does
// (-7), for output beyond the estimate (-8) and for a block or estimate larger
// than one bzip2 call takes (-2); out is then empty.
void DecompressBlockBzip2(const std::uint8_t* input, std::size_t n, std::size_t estimate,
                          std::size_t& outSize, HeapBuffer& out);

}  // namespace qbx
