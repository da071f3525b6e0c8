// The content of a stored variable byte string: the bytes its length word
// counts, never more than the stored data holds.
#include "engine/core/values/var_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qbx {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The iterator pair carries the string's full size, so zero bytes inside it survive. The callers
// pass an explicit count for the same reason: a plain literal would end at its first NUL.
Bytes Stored(const std::string& bytes) { return Bytes(bytes.begin(), bytes.end()); }

TEST(VarBytesContentTest, GivesTheBytesTheLengthCounts) {
  struct Case {
    const char* name;
    Bytes stored;
    Bytes content;
  };
  // The first two bytes are the length, low byte first: 0x2c, 0x01 means 300, yet only three bytes
  // follow, so the content is those three. Bytes after the counted ones are dropped, as in "two of
  // six".
  const std::vector<Case> cases = {
      {"empty", Stored(std::string("\0\0\0\0\0\0\0\0", 8)), {}},
      {"two of six", Stored(std::string("\x02\0hi\0\0\0\0", 8)), {'h', 'i'}},
      {"NUL bytes kept", Stored(std::string("\x03\0\0a\0\0\0\0", 8)), {0, 'a', 0}},
      {"all it holds", Stored(std::string("\x06\0\1\2\3\4\5\6", 8)), {1, 2, 3, 4, 5, 6}},
      {"length past the data", Stored(std::string("\x09\0\1\2\3\4\5\6", 8)), {1, 2, 3, 4, 5, 6}},
      {"high length byte", Stored(std::string("\x01\x01xy", 4)), {'x', 'y'}},
      {"longer stored form", Bytes{0x2c, 0x01, 7, 7, 7}, {7, 7, 7}},
      {"length word only", Stored(std::string("\x05\0", 2)), {}},
      {"shorter than the length word", Bytes{1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VarBytesContent(c.stored.data(), static_cast<std::int32_t>(c.stored.size())),
              c.content);
  }
  // A null pointer gives empty content even when the size claims 8 bytes.
  EXPECT_EQ(VarBytesContent(nullptr, 8), Bytes{});
}

}  // namespace
}  // namespace qbx
