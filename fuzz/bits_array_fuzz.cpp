// Fuzz target: the stream form of a bit array, then the operations that
// trust its stored figures.
#include "engine/core/base/bits_array.h"
#include "fuzz/fuzz_support.h"

using namespace qbx;

// Loads a bit array from the input, queries it, edits its first and last bits, grows it and saves
// it. All of this runs in one guarded call, so an error at any step skips the rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TQBXMemoryStream stream;
  fuzzing::FillStream(stream, data, size);
  fuzzing::ReadRefusingDamage([&] {
    TQBXBitsArray bits;
    bits.LoadFromStream(stream);
    bits.CountSetBits();
    std::int32_t found = -1;
    bits.FindBit(false, &found);
    if (bits.BitCount() > 0) {
      bits.SetBit(0, !bits.GetBit(0));
      bits.SetBit(bits.BitCount() - 1, true);
    }
    // Nine is one more than a byte's eight bits: a count of 64 becomes 73.
    bits.SetBitCount(bits.BitCount() + 9);
    TQBXMemoryStream again;
    bits.SaveToStream(again);
  });
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  for (const std::int32_t count : {0, 1, 10, 64, 333}) {
    TQBXBitsArray bits;
    bits.SetBitCount(count);
    for (std::int32_t n = 0; n < count; n += 3) bits.SetBit(n, true);
    TQBXMemoryStream stream;
    bits.SaveToStream(stream);
    seeds.Add("bits_" + std::to_string(count), stream);
  }
}
