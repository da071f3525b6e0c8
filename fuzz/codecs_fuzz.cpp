// Fuzz target: the decompressors of stored blocks. Input: one byte picking
// the decoder, the expected uncompressed size (uint32, taken modulo 1 MB,
// at least 1) and the compressed bytes.
#include <cstring>
#include <vector>

#include "engine/storage/codecs/block_codec.h"
#include "engine/storage/codecs/bzip2_codec.h"
#include "engine/storage/codecs/ppm_compressor.h"
#include "engine/storage/codecs/zlib_codec.h"
#include "fuzz/fuzz_support.h"
#include "tests/engine/support/codec_test_data.h"

using namespace qbx;

namespace {

// Turns each input into one decoder call: the first byte, modulo the six decoders, picks either a
// codec's own function or DecompressBlock with an algorithm code. The next four bytes give the
// expected size and the rest is the packed data. AddSeed writes the same layout, so the enum's
// order is part of the input format, and reordering it would send existing inputs to other
// decoders.
enum Decoder : std::uint8_t { kZlib, kBzip2, kPPM, kBlockZlib, kBlockBzip2, kBlockPPM, kDecoderCount };
constexpr std::size_t kPrefixSize = 5;
constexpr std::uint32_t kLargestBlock = 1 << 20;

void AddSeed(fuzzing::FuzzSeeds& seeds, const std::string& name, Decoder decoder, std::uint32_t size,
             const std::uint8_t* packed, std::size_t packed_size) {
  std::vector<std::uint8_t> bytes(kPrefixSize);
  bytes[0] = decoder;
  // The size is copied in the machine's own byte order, which is also how the target reads it
  // back.
  std::memcpy(bytes.data() + 1, &size, 4);
  bytes.insert(bytes.end(), packed, packed + packed_size);
  seeds.Add(name, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kPrefixSize) return 0;
  std::uint32_t expected = 0;
  std::memcpy(&expected, data + 1, 4);
  // Keeps the size between 1 and 1048576, so no decoder is asked for an empty or huge result: 0
  // gives 1, 1048575 gives 1048576, and 1048576 wraps round to 1.
  expected = expected % kLargestBlock + 1;
  const std::uint8_t* packed = data + kPrefixSize;
  const std::size_t n = size - kPrefixSize;
  fuzzing::ReadRefusingDamage([&] {
    HeapBuffer out;
    std::size_t out_size = expected;
    switch (data[0] % kDecoderCount) {
      case kZlib: DecompressBlockZlib(packed, n, expected, out_size, out); break;
      case kBzip2: DecompressBlockBzip2(packed, n, expected, out_size, out); break;
      case kPPM: {
        // This decoder writes into a buffer the caller supplies, so the full expected size is
        // allocated first.
        std::vector<std::uint8_t> decoded(expected);
        PPMDecompress(packed, n, decoded.data(), decoded.size());
        break;
      }
      case kBlockZlib: DecompressBlock(caZLIB, packed, n, out_size, out); break;
      case kBlockBzip2: DecompressBlock(caBZIP, packed, n, out_size, out); break;
      // The remainder is at most 5, so only kBlockPPM arrives here.
      default: DecompressBlock(caPPM, packed, n, out_size, out); break;
    }
  });
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  for (const std::size_t length : {1u, 300u, 5000u}) {
    const std::vector<std::uint8_t> text = testing_data::TextBytes(length, 7);
    const auto size = static_cast<std::uint32_t>(text.size());
    const std::string suffix = "_" + std::to_string(length);
    HeapBuffer out;
    std::size_t packed_size = 0;
    CompressBlockZlib(text.data(), text.size(), out, 6, packed_size);
    // The same packed bytes seed both the direct decoder and the DecompressBlock route, and must
    // be added before the next compression reuses out and packed_size.
    AddSeed(seeds, "zlib" + suffix, kZlib, size, out.get(), packed_size);
    AddSeed(seeds, "block_zlib" + suffix, kBlockZlib, size, out.get(), packed_size);
    CompressBlockBzip2(text.data(), text.size(), out, 1, packed_size);
    AddSeed(seeds, "bzip2" + suffix, kBzip2, size, out.get(), packed_size);
    AddSeed(seeds, "block_bzip2" + suffix, kBlockBzip2, size, out.get(), packed_size);
    std::vector<std::uint8_t> ppm;
    const std::size_t ppm_size = PPMCompress(text.data(), text.size(), ppm, 4, 1);
    AddSeed(seeds, "ppm" + suffix, kPPM, size, ppm.data(), ppm_size);
    TQBXCompressedStreamBlockHeader header;
    // The packed length comes back in the header here, and a seed is added only when CompressBlock
    // reports success.
    if (CompressBlock(caPPM, 3, text.data(), header, out, text.size())) {
      AddSeed(seeds, "block_ppm" + suffix, kBlockPPM, size, out.get(), header.CompressedSize);
    }
  }
}
