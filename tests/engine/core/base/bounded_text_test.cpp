// Bounded narrow and wide texts read out of byte buffers: the first zero unit
// or the bound ends them, and wide units are read at any alignment.
#include "engine/core/base/bounded_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qbx {
namespace {

TEST(BoundedText, NarrowTextEndsAtItsTerminatorOrTheBound) {
  struct Case {
    std::string bytes;
    std::size_t bound;
    std::string text;
  };
  const Case cases[] = {
      {std::string("abc\0def", 7), 7, "abc"},  // terminator inside the bound
      {"abcdef", 4, "abcd"},                   // no terminator within the bound
      {"abcdef", 0, ""},
      {std::string("\0bc", 3), 3, ""},
      {"abc", kTerminatedText, "abc"},         // terminated, no bound
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoundedNarrowLength(c.bytes.c_str(), c.bound), c.text.size()) << c.text;
    EXPECT_EQ(BoundedNarrowText(c.bytes.c_str(), c.bound), c.text);
  }
}

TEST(BoundedText, WideTextIsReadAtEveryAlignment) {
  const std::u16string text = u"h\u00e9llo";
  for (std::size_t offset = 0; offset < 4; ++offset) {
    SCOPED_TRACE(offset);
    std::vector<std::uint8_t> buffer(offset + (text.size() + 1) * 2 + 3, 0xEE);
    std::memcpy(buffer.data() + offset, text.c_str(), (text.size() + 1) * 2);
    const std::uint8_t* at = buffer.data() + offset;
    EXPECT_EQ(BoundedWideText(at, kTerminatedText), text);
    EXPECT_EQ(BoundedWideText(at, 64), text);
    EXPECT_EQ(BoundedWideText(at, 6), u"h\u00e9l");  // cut by the bound, unterminated
    EXPECT_EQ(BoundedWideText(at, 7), u"h\u00e9l");  // an odd last byte is no unit
    EXPECT_EQ(BoundedWideUnits(at, 1), 0u);
  }
}

TEST(BoundedText, AWideCopyHoldsShortAndLongTexts) {
  for (const std::size_t units : {std::size_t{0}, std::size_t{5}, BoundedWideCopy::kInlineUnits,
                                  BoundedWideCopy::kInlineUnits + 1, std::size_t{500}}) {
    SCOPED_TRACE(units);
    std::u16string text(units, u'\u00e9');
    for (std::size_t i = 0; i < units; i += 7) text[i] = u'a';
    std::vector<std::uint8_t> buffer(1 + (units + 1) * 2, 0);  // odd offset: no alignment
    std::memcpy(buffer.data() + 1, text.c_str(), (units + 1) * 2);
    const BoundedWideCopy copy(buffer.data() + 1, kTerminatedText);
    EXPECT_EQ(copy.View(), text);
    const BoundedWideCopy bounded(buffer.data() + 1, 8);
    EXPECT_EQ(bounded.View(), text.substr(0, 4));
  }
}

TEST(BoundedText, AWideZeroNeedsBothBytes) {
  const std::uint8_t bytes[] = {'a', 0, 0, 'b', 0, 0, 'c', 0};
  EXPECT_EQ(BoundedWideUnits(bytes, sizeof bytes), 2u);  // u'a', u'\x6200'
  EXPECT_EQ(BoundedWideText(bytes, sizeof bytes), std::u16string(u"a\x6200"));
}

TEST(BoundedText, NegativeSizesMeanATerminatedText) {
  EXPECT_EQ(TextBound(-1), kTerminatedText);
  EXPECT_EQ(TextBound(0), 0u);
  EXPECT_EQ(TextBound(12), 12u);
}

}  // namespace
}  // namespace qbx
