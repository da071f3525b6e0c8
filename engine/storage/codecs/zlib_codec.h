// Whole-buffer zlib compression and decompression (compression algorithm 1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/storage/codecs/heap_buffer.h"

namespace qbx {

// Compresses n bytes with the zlib level into a new heap buffer of exactly
// compressedSize bytes. Raises ECompressionError for a negative zlib result
// (a level zlib does not accept fails at initialisation).
void CompressBlockZlib(const std::uint8_t* input, std::size_t n, HeapBuffer& out, int level,
                       std::size_t& compressedSize);

// Inflates n bytes into a new heap buffer of outSize bytes. estimate, when not
// 0, is the expected uncompressed size and also its cap: a stream that would
// inflate beyond it is treated as damaged. Never raises for bad data: any
// failure leaves out empty and outSize 0. Raises ECompressionError (-5) for a
// block or estimate larger than one zlib call takes.
void DecompressBlockZlib(const std::uint8_t* input, std::size_t n, std::size_t estimate,
                         std::size_t& outSize, HeapBuffer& out);

}  // namespace qbx
