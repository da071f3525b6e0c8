// Base64 and hexadecimal binary literals, with coreutils base64 as the
// outside oracle.
#include "engine/core/values/binary_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/support/required_tool.h"
#include "tests/support/temporary_folder.h"

namespace qbx {
namespace {

// The length is the block's size as the memory manager knows it, so comparing the result also
// catches a block with too many or too few bytes. A null block gives an empty string.
std::string Bytes(const QBXMemPtr& block) {
  if (!block) return {};
  return std::string(reinterpret_cast<const char*>(block.get()),
                     MemoryManager().GetMemSize(block.get()));
}

// coreutils base64 without line wrapping; empty when it cannot run.
std::string CoreutilsBase64(const std::string& bytes) {
  // The folder object has to live until the command has finished reading the input file.
  const tvn::test_support::TemporaryFolder folder("qbx_base64");
  const std::string path = folder.File("input.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Without -w0 the tool would break long output into lines, and the encodings of 64 and 100 bytes
  // (88 and 136 characters) would not match.
  std::string command = "base64 -w0 '" + path + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST(BinaryText, Base64MatchesCoreutils) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(11);
  // Lengths 1, 2 and 3 leave two, one and no padding characters; the longer ones repeat this over
  // several groups.
  for (int length : {1, 2, 3, 4, 5, 31, 64, 100}) {
    std::string bytes;
    for (int i = 0; i < length; ++i) bytes += static_cast<char>(random() & 0xFF);
    std::string expected = CoreutilsBase64(bytes);
    // No length is 0, so an empty answer can only mean that the tool did not run.
    TVN_REQUIRE_TOOL(!expected.empty(), "coreutils base64");
    std::string encoded = EncodeBase64(bytes.data(), length);
    EXPECT_EQ(encoded, expected) << length;
    EXPECT_EQ(Bytes(DecodeBase64(encoded)), bytes) << length;
  }
}

TEST(BinaryText, Base64DecodeSkipsForeignCharacters) {
  EXPECT_EQ(Bytes(DecodeBase64("TW\r\nFu")), "Man");
  EXPECT_EQ(Bytes(DecodeBase64("TWE=")), "Ma");
  EXPECT_EQ(EncodeBase64("", 0), "");
}

// A null block stands for an empty result, whether the text was empty or had no usable digit.
TEST(BinaryText, NothingDecodedGivesNoBlock) {
  EXPECT_FALSE(DecodeBase64(""));
  EXPECT_FALSE(DecodeBase64("=="));
  EXPECT_FALSE(DecodeHex(""));
  EXPECT_FALSE(DecodeHex("zz"));
}

TEST(BinaryText, HexDecodesEitherCaseAndSkipsOthers) {
  struct Case { const char* text; std::string bytes; };
  // Digits are taken in pairs and a lone last one is dropped, so "414" gives only "A". The 0 of
  // "0x" must go with its x: if only the x were skipped, "0x4142" would read as 04 14. The last
  // row gives its length because its first byte is zero.
  const Case cases[] = {
      {"414243", "ABC"},     {"4a4B", "JK"},   {"41 42-43", "ABC"},
      {"0x4142", "AB"},      {"$41", "A"},     {"414", "A"},
      {"00ff", std::string("\x00\xff", 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(Bytes(DecodeHex(c.text)), c.bytes) << c.text;
}

TEST(BinaryText, DecodedBlockHasExactlyTheBytesAsItsSize) {
  QBXMemPtr block = DecodeHex("010203");
  ASSERT_TRUE(block);
  EXPECT_EQ(MemoryManager().GetMemSize(block.get()), 3u);
}

}  // namespace
}  // namespace qbx
