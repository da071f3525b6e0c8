// Stored BLOB blocks checked by outside decoders: Python's zlib and bz2
// modules inflate each block on their own, and the block CRC equals zlib's
// crc32 through the identity CalcBlockCRC32(c, b) == ~crc32(~c, b).
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/base/crc32.h"
#include "tests/engine/support/blob_stream_support.h"
#include "tests/engine/support/codec_test_data.h"
#include "tests/support/required_tool.h"
#include "tests/support/temporary_folder.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using blob_testing::MakeDescriptor;
using blob_testing::StoredValue;
using blob_testing::WriteValue;

constexpr const char* kPython = "/usr/bin/python3";

// Each block's compressed bytes go to block<i>.bin; Python writes what it
// decodes to block<i>.out and the block's CRC, computed with its zlib, to
// block<i>.crc.
void CheckWithPython(std::uint8_t algorithm, std::uint8_t mode) {
  TVN_REQUIRE_TOOL(access(kPython, X_OK) == 0, kPython);
  const auto bytes = testing_data::TextBytes(70000, 41);
  // 70000 bytes at 30000 a block give blocks of 30000, 30000 and 10000, so a partly filled last
  // block is covered too.
  constexpr std::int32_t kBlock = 30000;
  StoredValue v = WriteValue(bytes, MakeDescriptor(algorithm, mode, kBlock));
  TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor);
  ASSERT_EQ(s.BlockCount(), 3);

  const tvn::test_support::TemporaryFolder folder("qbx_oracle");
  const fs::path& dir = folder.Path();
  for (std::int64_t i = 0; i < s.BlockCount(); ++i) {
    std::ofstream out(dir / ("block" + std::to_string(i) + ".bin"), std::ios::binary);
    // Skips the 20-byte block header, so the file holds only what the codec produced; Python's
    // decompress could not take the header bytes.
    out.write(reinterpret_cast<const char*>(v.data->Memory() + s.BlockStart(i) + 20), s.BlockHeader(i).CompressedSize);
  }
  const char* module = algorithm == caZLIB ? "zlib" : "bz2";
  std::ostringstream script;
  // zlib is imported for bzip2 blocks as well, because the checksum comes from it. Start value
  // 0xFFFFFFFF and the final xor form ~crc32(~0, raw), which by the identity above is
  // CalcBlockCRC32(0, raw).
  script << "import sys, zlib, " << module << "\n"
         << "d = sys.argv[1]\n"
         << "for i in range(" << s.BlockCount() << "):\n"
         << "    raw = " << module << ".decompress(open(f'{d}/block{i}.bin', 'rb').read())\n"
         << "    open(f'{d}/block{i}.out', 'wb').write(raw)\n"
         << "    open(f'{d}/block{i}.crc', 'w').write(str(zlib.crc32(raw, 0xFFFFFFFF) ^ 0xFFFFFFFF))\n";
  {
    // The temporary file object closes at the end of this statement, so the script is complete on
    // disk before Python is started.
    std::ofstream(dir / "check.py") << script.str();
  }
  const std::string command = std::string(kPython) + " " + (dir / "check.py").string() + " " + dir.string();
  // An exception in the script, such as a block that does not decode, gives a nonzero exit status
  // and ends the test before any output is read.
  ASSERT_EQ(std::system(command.c_str()), 0);

  for (std::int64_t i = 0; i < s.BlockCount(); ++i) {
    SCOPED_TRACE(i);
    std::ifstream in(dir / ("block" + std::to_string(i) + ".out"), std::ios::binary);
    const std::vector<std::uint8_t> decoded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every block before the last is full, so block i starts at i * 30000 in the source; the third
    // covers 60000 to 69999.
    const auto begin = bytes.begin() + i * kBlock;
    const std::vector<std::uint8_t> expected(begin, begin + s.BlockHeader(i).UncompressedSize);
    EXPECT_TRUE(decoded == expected);
    std::uint32_t pythonCrc = 0;
    std::ifstream(dir / ("block" + std::to_string(i) + ".crc")) >> pythonCrc;
    // The unary plus gives the macro a copied value instead of a reference to the header field.
    EXPECT_EQ(pythonCrc, +s.BlockHeader(i).CRC32);
  }
}

TEST(CompressedBLOBOracle, PythonZlibDecodesStoredZlibBlocks) { CheckWithPython(caZLIB, 6); }

TEST(CompressedBLOBOracle, PythonBz2DecodesStoredBzip2Blocks) { CheckWithPython(caBZIP, 1); }

TEST(CompressedBLOBOracle, BlockCrcIsZlibsCrcThroughTheInversionIdentity) {
  const auto bytes = testing_data::RandomBytes(5000, 42);
  for (std::uint32_t c : {0u, 0xFFFFFFFFu, 0x12345678u}) {
    // zlib inverts the running value on entry and on exit, so passing ~c and inverting the result
    // cancels both. The cast comes first because uLong may be 64 bits wide, and ~ would then set
    // its upper half.
    const std::uint32_t zlibCrc = static_cast<std::uint32_t>(crc32(~c, bytes.data(), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(CalcBlockCRC32(c, bytes.data(), static_cast<std::int64_t>(bytes.size())), ~zlibCrc);
  }
  StoredValue v = WriteValue(bytes, MakeDescriptor(caZLIB, 1, 2000));
  TQBXCompressedBLOBStream s(*v.data, false, false, v.descriptor);
  for (std::int64_t i = 0; i < s.BlockCount(); ++i) {
    // Each block's checksum starts afresh from 0, hence ~0 here, and covers its uncompressed
    // bytes. The blocks hold 2000, 2000 and 1000 bytes.
    const std::uint32_t zlibCrc = static_cast<std::uint32_t>(
        crc32(0xFFFFFFFFu, bytes.data() + i * 2000, static_cast<uInt>(s.BlockHeader(i).UncompressedSize)));
    EXPECT_EQ(+s.BlockHeader(i).CRC32, ~zlibCrc);
  }
}

}  // namespace
}  // namespace qbx
