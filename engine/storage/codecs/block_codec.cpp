// One BLOB block through zlib, bzip2 or PPM; codec errors become false.
#include "engine/storage/codecs/block_codec.h"

#include <cstring>
#include <exception>
#include <limits>
#include <vector>

#include "engine/storage/codecs/bzip2_codec.h"
#include "engine/storage/codecs/ppm_compressor.h"
#include "engine/storage/codecs/zlib_codec.h"

namespace qbx {

// Picks the codec by algorithm number in both directions and hands back a bool, a heap buffer and
// a size. Output and reported size are cleared first, so a false result leaves no buffer and size
// 0. Compression reports its size in the block header; decompression reads the expected size and
// returns the real one through the same argument.
bool CompressBlock(std::uint8_t algorithm, std::uint8_t mode, const std::uint8_t* input,
                   TQBXCompressedStreamBlockHeader& header, HeapBuffer& output, std::size_t n) {
  header.CompressedSize = 0;
  output.reset();
  if (algorithm == caNone || n == 0) return false;
  std::size_t compressed = 0;
  try {
    switch (algorithm) {
      case caZLIB:
        CompressBlockZlib(input, n, output, mode, compressed);
        break;
      case caBZIP:
        CompressBlockBzip2(input, n, output, mode, compressed);
        break;
      case caPPM: {
        PPMModeSettings settings{};
        if (!PPMSettingsForMode(mode, settings)) return false;
        // The PPM output grows as far as the data needs, so a block that does
        // not compress is still stored.
        std::vector<std::uint8_t> packed;
        compressed = PPMCompress(input, n, packed, settings.maxOrder, settings.memoryMB);
        if (compressed == 0) return false;
        output = AllocateHeapBuffer(compressed, false);
        std::memcpy(output.get(), packed.data(), compressed);
        break;
      }
      default:
        return false;
    }
  } catch (const std::exception&) {
    output.reset();
    return false;
  }
  // The header holds a signed 32-bit size: 2147483647 still fits, while 2147483648 would turn
  // negative in the cast.
  if (compressed == 0 || compressed > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    output.reset();
    return false;
  }
  header.CompressedSize = static_cast<std::int32_t>(compressed);
  return true;
}

bool DecompressBlock(std::uint8_t algorithm, const std::uint8_t* input, std::size_t n,
                     std::size_t& expectedSize, HeapBuffer& output) {
  output.reset();
  // Saved before the reset below, because the codecs still need the caller's value.
  const std::size_t estimate = expectedSize;
  expectedSize = 0;
  if (algorithm == caNone || n == 0) return false;
  std::size_t size = 0;
  try {
    switch (algorithm) {
      case caZLIB:
        DecompressBlockZlib(input, n, estimate, size, output);
        break;
      case caBZIP:
        DecompressBlockBzip2(input, n, estimate, size, output);
        break;
      case caPPM:
        // PPM decodes into one fixed buffer of this size, so it needs the estimate; the bzip2 loop
        // can start from 0 and grow.
        if (estimate == 0) return false;
        output = AllocateHeapBuffer(estimate, true);
        size = PPMDecompress(input, n, output.get(), estimate);
        break;
      default:
        return false;
    }
  } catch (const std::exception&) {
    // PPM allocates its buffer before decoding, so a throw there would otherwise leave it with the
    // caller.
    output.reset();
    return false;
  }
  // A bzip2 stream that yields nothing arrives here with size 0 and no exception.
  if (size == 0) {
    output.reset();
    return false;
  }
  expectedSize = size;
  return true;
}

}  // namespace qbx
