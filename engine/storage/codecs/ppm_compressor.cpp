// PPM entry points: header word, model start, symbol loop and end of data.
#include "engine/storage/codecs/ppm_compressor.h"

#include <memory>
#include <new>

#include "engine/storage/codecs/ppm_model.h"
#include "engine/storage/codecs/ppm_range_coder.h"

namespace qbx {
namespace {

// Row index is mode - 1 and each row is order, then megabytes: mode 6 gives order 8 with 30 MB.
// Rows must stay within the limits PPMCompress checks, 16 and 256, because the header has no room
// for more.
constexpr PPMModeSettings kModeTable[9] = {
    {2, 2}, {3, 3}, {4, 7}, {5, 16}, {7, 30}, {8, 30}, {10, 45}, {13, 100}, {16, 100},
};

}  // namespace

bool PPMSettingsForMode(int mode, PPMModeSettings& settings) {
  if (mode < 1 || mode > 9) return false;
  settings = kModeTable[mode - 1];
  return true;
}

std::size_t PPMCompress(const std::uint8_t* input, std::size_t n, std::vector<std::uint8_t>& output,
                        int maxOrder, int memoryMB) {
  output.clear();
  if (maxOrder < 1 || maxOrder > 16 || memoryMB < 1 || memoryMB > 256) return 0;
  try {
    // Both settings are stored less one so that 16 fits in four bits and 256 in eight. Order 8
    // with 30 MB gives 7 + (29 << 4) + (6 << 12) = 0x61D7, written as D7 61 00 00.
    const std::uint32_t header = static_cast<std::uint32_t>(maxOrder - 1) |
                                 (static_cast<std::uint32_t>(memoryMB - 1) << 4) |
                                 (kPPMVariant << 12);
    // Only a starting guess; the vector still grows if the coded data turns out longer.
    output.reserve(n + n / 20 + 50);
    for (int i = 0; i < 4; ++i) output.push_back(static_cast<std::uint8_t>(header >> (8 * i)));
    auto model = std::make_unique<ppm::Model>();
    if (!model->Start(maxOrder, static_cast<std::uint32_t>(memoryMB))) {
      output.clear();
      return 0;
    }
    ppm::RangeEncoder rc(output);
    for (std::size_t i = 0; i < n; ++i) model->EncodeSymbol(rc, input[i]);
    // The stream stores no length, so this end mark is what stops the decoder; even empty input
    // codes it.
    model->EncodeSymbol(rc, -1);
    rc.Flush();
    return output.size();
  } catch (const ppm::ModelError&) {
  } catch (const std::bad_alloc&) {
  }
  // Both handled exceptions end here, so a partly written stream is dropped before 0 is returned.
  output.clear();
  return 0;
}

std::size_t PPMDecompress(const std::uint8_t* input, std::size_t n, std::uint8_t* output,
                          std::size_t outputCapacity) {
  if (n < 4) return 0;
  const std::uint32_t header = static_cast<std::uint32_t>(input[0]) |
                               (static_cast<std::uint32_t>(input[1]) << 8) |
                               (static_cast<std::uint32_t>(input[2]) << 16) |
                               (static_cast<std::uint32_t>(input[3]) << 24);
  // The shift keeps bits 16-31 too, so a header with anything set there is refused along with a
  // wrong variant.
  if ((header >> 12) != kPPMVariant) return 0;
  const int maxOrder = static_cast<int>(header & 15) + 1;
  const std::uint32_t memoryMB = ((header >> 4) & 255) + 1;
  try {
    auto model = std::make_unique<ppm::Model>();
    if (!model->Start(maxOrder, memoryMB)) return 0;
    ppm::RangeDecoder rc(input + 4, n - 4);
    std::size_t produced = 0;
    for (;;) {
      const int symbol = model->DecodeSymbol(rc);
      if (symbol < 0) return produced;
      if (produced == outputCapacity) return 0;  // longer than the block: damaged
      output[produced++] = static_cast<std::uint8_t>(symbol);
    }
  } catch (const ppm::ModelError&) {
  } catch (const std::bad_alloc&) {
  }
  // Output may already hold decoded bytes at this point; only the returned count tells the caller
  // to ignore them.
  return 0;
}

}  // namespace qbx
