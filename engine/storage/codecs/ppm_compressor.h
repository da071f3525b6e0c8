// PPM compression (compression algorithm 3): the two entry points, the
// stream header and the model order and memory of each compression mode.
//
// Compressed stream:
//   offset 0  uint32 LE  header word W: bits 0-3 maximum order - 1,
//                        bits 4-11 model memory in MB - 1,
//                        bits 12-15 variant 6, bits 16-31 zero
//   offset 4  ...        range coder output, ending with the four bytes
//                        flushed after the end-of-data escape
//
// Every call builds its own model, so calls may run on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qbx {

constexpr std::uint32_t kPPMVariant = 6;

struct PPMModeSettings {
  int maxOrder;
  int memoryMB;
};

// Order and memory of compression mode 1 to 9; false for any other mode.
bool PPMSettingsForMode(int mode, PPMModeSettings& settings);

// Compresses n bytes into output (replaced; it grows as far as the data
// needs, so incompressible input is never refused for size). Returns the
// number of bytes written, header included; 0 when the order (1 to 16) or
// memory (1 to 256 MB) is out of range, the model memory cannot be had or
// the model cannot code the data.
std::size_t PPMCompress(const std::uint8_t* input, std::size_t n, std::vector<std::uint8_t>& output,
                        int maxOrder, int memoryMB);

// Decodes a stream into output, which holds outputCapacity bytes. Returns the
// number of bytes decoded; 0 for a header whose variant is not 6, when the
// model memory cannot be had, or for a stream that would decode past
// outputCapacity or that no encoder could have produced.
std::size_t PPMDecompress(const std::uint8_t* input, std::size_t n, std::uint8_t* output,
                          std::size_t outputCapacity);

}  // namespace qbx
