// Random sequences of write, seek, read and set-size on a compressed BLOB
// value, checked step by step against a plain byte vector, for every
// algorithm; the value is reopened from its stored bytes now and then.
#include <gtest/gtest.h>

#include <random>

#include "tests/engine/support/blob_stream_support.h"
#include "tests/engine/support/codec_test_data.h"
#include "tests/engine/support/raised_error.h"

namespace qbx {
namespace {

using blob_testing::MakeDescriptor;
using blob_testing::ReadAll;
using testing_support::RaisedCode;

class BLOBStreamModel : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(BLOBStreamModel, MatchesAByteVectorUnderRandomOperations) {
  const auto [algorithm, mode] = GetParam();
  constexpr std::int32_t kBlock = 700;
  const bool compressed = algorithm != caNone;
  // A fixed seed makes a failing step repeatable. The two runs with algorithm 3 share a seed and
  // therefore perform the same operations, differing only in mode.
  std::mt19937 rng(1234 + algorithm);
  const auto pool = testing_data::TextBytes(8000, 77);
  const auto noise = testing_data::RandomBytes(8000, 78);

  // Declared before the stream that uses it, so it is destroyed after it.
  TQBXMemoryStream data;
  auto descriptor = MakeDescriptor(static_cast<std::uint8_t>(algorithm), static_cast<std::uint8_t>(mode), kBlock);
  auto stream = std::make_unique<TQBXCompressedBLOBStream>(data, false, true, descriptor);
  std::vector<std::uint8_t> model;
  std::int64_t pos = 0;

  // Takes n bytes from text two times in three and from noise otherwise, so both well and badly
  // compressible blocks occur. n must be smaller than the 8000 bytes of a pool, or the modulo
  // below fails; callers ask for at most 2000.
  auto pick = [&](std::size_t n) {
    const auto& src = rng() % 3 ? pool : noise;
    const std::size_t at = rng() % (src.size() - n);
    return std::vector<std::uint8_t>(src.begin() + static_cast<std::ptrdiff_t>(at),
                                     src.begin() + static_cast<std::ptrdiff_t>(at + n));
  };

  for (int step = 0; step < 250; ++step) {
    SCOPED_TRACE(step);
    switch (rng() % 6) {
      case 0:
      case 1: {  // write: mostly at the end, sometimes past it or inside
        // 0 picks a place inside the value, 1 a place up to 1499 bytes past its end, and 2 or 3
        // the end itself. On an empty value 0 leaves pos where it is.
        const std::uint32_t where = rng() % 4;
        if (where == 0 && !model.empty()) pos = rng() % model.size();
        if (where == 1) pos = static_cast<std::int64_t>(model.size() + rng() % 1500);
        if (where >= 2) pos = static_cast<std::int64_t>(model.size());
        ASSERT_EQ(stream->Seek(pos, SeekOrigin::kBeginning), pos);
        const auto bytes = pick(1 + rng() % 2000);
        // A compressed value can only be extended, so a write below its end must raise 10084. The
        // model is left alone, and the size checks after the switch confirm that the stream did
        // not change either.
        if (compressed && pos < static_cast<std::int64_t>(model.size())) {
          EXPECT_EQ(RaisedCode([&] { stream->Write(bytes.data(), static_cast<std::int32_t>(bytes.size())); }),
                    10084);
          break;
        }
        ASSERT_EQ(stream->Write(bytes.data(), static_cast<std::int32_t>(bytes.size())),
                  static_cast<std::int32_t>(bytes.size()));
        // Resizing fills a gap with zeros: with 100 bytes and a write of 10 at 150, bytes 100 to
        // 149 become zero and the size 160. An overwrite inside a plain value needs no resize.
        if (model.size() < pos + bytes.size()) model.resize(pos + bytes.size(), 0);
        std::copy(bytes.begin(), bytes.end(), model.begin() + pos);
        pos += static_cast<std::int64_t>(bytes.size());
        break;
      }
      case 2:
      case 3: {  // seek and read
        pos = model.empty() ? 0 : rng() % (model.size() + 50);
        stream->Seek(pos, SeekOrigin::kBeginning);
        std::vector<std::uint8_t> out(1 + rng() % 2500);
        const std::int32_t got = stream->Read(out.data(), static_cast<std::int32_t>(out.size()));
        // Starting past the end makes the difference negative, for instance 100 - 130 = -30, and
        // the outer max turns it into the 0 bytes a read must return.
        const std::int64_t expected =
            std::max<std::int64_t>(0, std::min<std::int64_t>(out.size(), model.size() - pos));
        ASSERT_EQ(got, expected);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, model.begin() + pos));
        pos += got;
        break;
      }
      case 4: {  // set size
        // Half the time shrinks to anything from 0 to the present size, otherwise grows by up to
        // 2999 zeros.
        const std::size_t n = rng() % 2 ? rng() % (model.size() + 1) : model.size() + rng() % 3000;
        stream->SetSize(static_cast<std::int64_t>(n));
        model.resize(n, 0);
        // Shrinking pulls a position beyond the new end back to it.
        pos = std::min<std::int64_t>(pos, static_cast<std::int64_t>(n));
        break;
      }
      case 5: {  // reopen from the stored bytes and the descriptor read back
        descriptor = stream->Descriptor();
        // Opened as an existing value, so the block headers are read back from data. This checks
        // that the descriptor and the stored bytes are kept complete after each operation, not
        // just on closing.
        stream = std::make_unique<TQBXCompressedBLOBStream>(data, false, false, descriptor);
        pos = 0;
        break;
      }
    }
    // Checked after each step, refused writes included, so a mismatch is caught at the operation
    // that caused it and not in the final comparison.
    ASSERT_EQ(stream->GetSize(), static_cast<std::int64_t>(model.size()));
    ASSERT_EQ(+stream->Descriptor().UncompressedSize, static_cast<std::int64_t>(model.size()));
  }
  EXPECT_TRUE(ReadAll(*stream) == model);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, BLOBStreamModel,
                         ::testing::Values(std::pair{0, 0}, std::pair{1, 6}, std::pair{2, 1},
                                           std::pair{3, 1}, std::pair{3, 6}));

}  // namespace
}  // namespace qbx
