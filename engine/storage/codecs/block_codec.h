// Dispatch of one BLOB block to its compression algorithm: none, zlib,
// bzip2 or PPM (TCompressionAlgorithm).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/base/compressed_block_headers_array.h"
#include "engine/storage/codecs/heap_buffer.h"

namespace qbx {

enum TCompressionAlgorithm : std::uint8_t { caNone = 0, caZLIB = 1, caBZIP = 2, caPPM = 3 };

// Compresses n bytes with the algorithm and mode (zlib level, bzip2 block
// size in 100 k, PPM mode 1 to 9) into a new heap buffer; sets the header's
// compressed size. True only when the input was compressed: algorithm 0,
// n = 0, an unknown algorithm or mode and every codec error give false.
bool CompressBlock(std::uint8_t algorithm, std::uint8_t mode, const std::uint8_t* input,
                   TQBXCompressedStreamBlockHeader& header, HeapBuffer& output, std::size_t n);

// Decompresses n bytes into a new heap buffer. expectedSize is the known
// uncompressed size on entry (the output never grows past it) and the real
// size on exit. True when the output holds more than 0 bytes; every codec
// error gives false.
bool DecompressBlock(std::uint8_t algorithm, const std::uint8_t* input, std::size_t n,
                     std::size_t& expectedSize, HeapBuffer& output);

}  // namespace qbx
