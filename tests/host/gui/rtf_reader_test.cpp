// The RTF reader against the documents the log window saves and a few other
// writers' habits.
#include "host/gui/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

struct Case {
  const char* name;
  std::string rtf;
  std::vector<std::string> lines;
};

TEST(RtfReaderTest, ReadsTheTextOfEachParagraph) {
  const std::string head = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fmodern Courier New;}}\n\\f0\\fs20 ";
  const std::vector<Case> cases = {
      {"lines", head + "first\\par\nsecond\\par\n}", {"first", "second"}},
      {"empty line kept", head + "a\\par\n\\par\nb\\par\n}", {"a", "", "b"}},
      {"escapes", head + "\\\\x \\{y\\}\\tab z\\par\n}", {"\\x {y}\tz"}},
      {"windows-1252 byte", head + "caf\\'e9 \\'80\\par\n}", {"caf\xC3\xA9 \xE2\x82\xAC"}},
      {"unicode with fallback", head + "\\u8364?5\\par\n}", {"\xE2\x82\xAC" "5"}},
      {"negative unit", head + "\\u-3?\\par\n}", {"\xEF\xBF\xBD"}},
      {"surrogate pair", head + "\\u-10179?\\u-8704?\\par\n}", {"\xF0\x9F\x98\x80"}},
      {"two-character fallback", "{\\rtf1\\uc2 x\\u233\\'65\\'27y\\par}", {"x\xC3\xA9y"}},
      {"starred destination", "{\\rtf1{\\*\\generator Pad;}text\\par}", {"text"}},
      {"colour and style tables", "{\\rtf1{\\colortbl;\\red255;}{\\stylesheet{Normal;}}\\b bold\\b0\\line next}",
       {"bold", "next"}},
      {"no final paragraph mark", "{\\rtf1 last}", {"last"}},
  };
  for (const Case& sample : cases) {
    EXPECT_EQ(RtfTextLines(sample.rtf), sample.lines) << sample.name;
  }
}

// The signature counts only at the very start of the text.
TEST(RtfReaderTest, TellsRtfFromPlainText) {
  EXPECT_TRUE(LooksLikeRtf("{\\rtf1 x}"));
  EXPECT_FALSE(LooksLikeRtf("plain {\\rtf1 later}"));
  EXPECT_FALSE(LooksLikeRtf(""));
}

}  // namespace
}  // namespace host
