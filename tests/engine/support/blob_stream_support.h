// Helpers of the compressed BLOB stream tests: writing a value into a memory
// data stream, reading it back as a stored value, and checking engine codes.
//
// Descriptor and block-header fields are packed (possibly misaligned): the
// tests copy them with a unary + before GoogleTest binds references to them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/base/exception.h"
#include "engine/core/base/stream.h"
#include "engine/storage/blobs/compressed_blob_stream.h"

namespace qbx::blob_testing {


inline TQBXCompressedBLOBDescriptor MakeDescriptor(std::uint8_t algorithm, std::uint8_t mode,
                                                   std::int32_t blockSize, std::int64_t start = 0) {
  TQBXCompressedBLOBDescriptor d;
  d.BlockSize = blockSize;
  d.CompressionAlgorithm = algorithm;
  d.CompressionMode = mode;
  d.StartPosition = start;
  return d;
}

// A value as a table engine keeps it: the data stream and the descriptor read back.
struct StoredValue {
  std::unique_ptr<TQBXMemoryStream> data = std::make_unique<TQBXMemoryStream>();
  TQBXCompressedBLOBDescriptor descriptor;
};

inline StoredValue WriteValue(const std::vector<std::uint8_t>& bytes, TQBXCompressedBLOBDescriptor d,
                              std::size_t chunk = 0) {
  StoredValue v;
  TQBXCompressedBLOBStream s(*v.data, false, true, d);
  if (chunk == 0) chunk = std::max<std::size_t>(bytes.size(), 1);
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    const auto n = static_cast<std::int32_t>(std::min(chunk, bytes.size() - at));
    EXPECT_EQ(s.Write(bytes.data() + at, n), n);
  }
  v.descriptor = s.Descriptor();
  return v;
}

inline std::vector<std::uint8_t> ReadAll(TQBXCompressedBLOBStream& s) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(s.GetSize()));
  s.Seek(0, SeekOrigin::kBeginning);
  std::size_t got = 0;
  while (got < out.size()) {
    const auto n = s.Read(out.data() + got, static_cast<std::int32_t>(std::min<std::size_t>(out.size() - got, 1 << 20)));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

inline std::vector<std::uint8_t> ReadValue(StoredValue& v, bool allowShort = false) {
  TQBXCompressedBLOBStream s(*v.data, allowShort, false, v.descriptor);
  return ReadAll(s);
}

}  // namespace qbx::blob_testing
