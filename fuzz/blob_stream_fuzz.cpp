// Fuzz target: a stored BLOB value as a table engine hands it over. Input:
// one flag byte (bit 0: accept a short value), the 32-byte descriptor, then
// the data stream. The value is read whole, then appended to and cut.
#include <cstring>
#include <vector>

#include "engine/storage/blobs/compressed_blob_stream.h"
#include "fuzz/fuzz_support.h"
#include "tests/engine/support/codec_test_data.h"

using namespace qbx;

namespace {

constexpr std::size_t kPrefixSize = 1 + sizeof(TQBXCompressedBLOBDescriptor);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kPrefixSize) return 0;
  TQBXCompressedBLOBDescriptor descriptor;
  std::memcpy(&descriptor, data + 1, sizeof descriptor);
  const bool allow_short = (data[0] & 1) != 0;
  TQBXMemoryStream stored;
  fuzzing::FillStream(stored, data + kPrefixSize, size - kPrefixSize);
  fuzzing::ReadRefusingDamage([&] {
    TQBXCompressedBLOBStream value(stored, allow_short, false, descriptor);
    std::vector<std::uint8_t> chunk(4096);
    while (value.Read(chunk.data(), static_cast<std::int32_t>(chunk.size())) > 0) {
    }
    value.Seek(0, SeekOrigin::kEnd);
    value.Write("appended", 8);
    value.SetSize(value.GetSize() / 2);
  });
  return 0;
}

void WriteFuzzSeeds(fuzzing::FuzzSeeds& seeds) {
  const std::vector<std::uint8_t> text = testing_data::TextBytes(2500, 11);
  const std::pair<std::uint8_t, std::uint8_t> kinds[] = {{caNone, 0}, {caZLIB, 6}, {caBZIP, 1}, {caPPM, 2}};
  for (const auto& [algorithm, mode] : kinds) {
    TQBXMemoryStream stored;
    TQBXCompressedBLOBDescriptor descriptor;
    descriptor.BlockSize = 1000;
    descriptor.CompressionAlgorithm = algorithm;
    descriptor.CompressionMode = mode;
    {
      TQBXCompressedBLOBStream value(stored, false, true, descriptor);
      value.Write(text.data(), static_cast<std::int32_t>(text.size()));
      descriptor = value.Descriptor();
    }
    std::vector<std::uint8_t> bytes(kPrefixSize);
    std::memcpy(bytes.data() + 1, &descriptor, sizeof descriptor);
    bytes.insert(bytes.end(), stored.Memory(), stored.Memory() + stored.GetSize());
    seeds.Add("blob_algorithm_" + std::to_string(algorithm), bytes);
  }
}
