// Compressed BLOB streams over data streams that fail or that are not plain
// memory: short writes and reads surface as the stream's own engine codes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/support/blob_stream_support.h"
#include "tests/engine/support/codec_test_data.h"
#include "tests/engine/support/raised_error.h"
#include "tests/engine/support/write_budget_stream.h"

namespace qbx {
namespace {

using blob_testing::MakeDescriptor;
using blob_testing::ReadAll;
using testing_support::ExpectRaises;
using testing_support::WriteBudgetStream;

TEST(CompressedBLOBStreamIO, ShortWritesOfABlockRaiseTheirCodes) {
  const auto bytes = testing_data::TextBytes(3000, 61);
  // The budget is how many bytes the data stream still takes. A block goes out as a 20-byte header
  // and then its compressed bytes: 0 and 19 cut the header short and give 10100, while 20 and 25
  // let it through and fail in the body with 10101.
  const std::pair<std::int64_t, std::int32_t> cases[] = {{0, 10100}, {19, 10100}, {20, 10101}, {25, 10101}};
  for (auto [budget, code] : cases) {
    SCOPED_TRACE(budget);
    WriteBudgetStream data;
    data.budget = budget;
    TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caZLIB, 6, 1000));
    ExpectRaises(code, [&] { s.Write(bytes.data(), 3000); });
  }
}

TEST(CompressedBLOBStreamIO, ShortWritesWhileShrinkingRaiseTheirCodes) {
  const auto bytes = testing_data::TextBytes(3000, 62);
  for (auto [budget, code] : {std::pair<std::int64_t, std::int32_t>{5, 10095}, {20, 10096}}) {
    WriteBudgetStream data;
    TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caBZIP, 1, 1000));
    s.Write(bytes.data(), 3000);
    // Lowered only now, so that the first write succeeds. Shrinking to 1500 cuts the second block
    // to 500 bytes, which must be stored again: 5 bytes end inside its header, 20 right after it.
    data.budget = budget;
    ExpectRaises(code, [&] { s.SetSize(1500); });
  }
}

TEST(CompressedBLOBStreamIO, ADataStreamCutAfterOpeningGivesAShortBlockRead) {
  const auto bytes = testing_data::TextBytes(3000, 63);
  TQBXMemoryStream data;
  TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caZLIB, 6, 1000));
  s.Write(bytes.data(), 3000);
  // Leaves the third block its 20-byte header and 5 compressed bytes. The stream already knows its
  // blocks, so the loss surfaces only when position 2500, inside that block, is read.
  data.SetSize(s.BlockStart(2) + 25);
  s.Seek(2500, SeekOrigin::kBeginning);
  char b;
  ExpectRaises(10086, [&] { s.Read(&b, 1); });
}

TEST(CompressedBLOBStreamIO, WorksOverATemporaryStreamAsTheEnginesUseIt) {
  const auto bytes = testing_data::TextBytes(50000, 64);
  TQBXTemporaryStream data(4000);  // spills to its file part way through
  TQBXCompressedBLOBDescriptor d;
  {
    TQBXCompressedBLOBStream s(data, false, true, MakeDescriptor(caPPM, 2, 4096));
    // Pieces of 3000 do not line up with blocks of 4096, so appends keep landing in partly filled
    // blocks. The last piece is 50000 - 48000 = 2000 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += 3000)
      s.Write(bytes.data() + at, static_cast<std::int32_t>(std::min<std::size_t>(3000, bytes.size() - at)));
    d = s.Descriptor();
  }
  EXPECT_FALSE(data.InMemory());
  // Reopened from the descriptor and the data alone, after the writing stream is gone, so nothing
  // the writer held in memory can help.
  TQBXCompressedBLOBStream s(data, false, false, d);
  EXPECT_TRUE(ReadAll(s) == bytes);
}

}  // namespace
}  // namespace qbx
