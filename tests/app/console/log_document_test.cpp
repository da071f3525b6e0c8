// The log window's content, its observer and its save as RTF.
#include "app/console/log_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/console/rtf_writer.h"
#include "tests/support/temporary_folder.h"

namespace app {
namespace {

TEST(RtfWriter, EscapesSpecialAndNonAsciiCharacters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text", "plain text"},
      {"a\\b{c}d", "a\\\\b\\{c\\}d"},
      {"tab\there", "tab\\tab here"},
      {"cr\r", "cr\\'0d"},
      {"caf\xC3\xA9", "caf\\u233?"},                    // U+00E9
      {"\xE2\x82\xAC", "\\u8364?"},                      // U+20AC
      {"\xEF\xBF\xBD", "\\u-3?"},                        // U+FFFD: signed 16-bit
      {"\xF0\x9F\x98\x80", "\\u-10179?\\u-8704?"},       // U+1F600 as a surrogate pair
      {"bad\xFF", "bad\\u-3?"},                           // invalid byte
      {"cut\xC3", "cut\\u-3?"},                           // incomplete sequence
  };
  for (const auto& [text, expected] : cases) {
    // Fresh for each case, since AppendRtfText adds to what is there.
    std::string rtf;
    AppendRtfText(text, &rtf);
    EXPECT_EQ(rtf, expected) << text;
  }
}

TEST(RtfWriter, DocumentHasOneParagraphPerLine) {
  std::string rtf = BuildRtfDocument({"one", "", "two"});
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // The empty line keeps a paragraph of its own, so the saved text has as many lines as the log.
  EXPECT_NE(rtf.find("one\\par\n\\par\ntwo\\par\n}"), std::string::npos) << rtf;
}

// Records what a view is told, in order.
class CountingObserver : public LogDocumentObserver {
 public:
  void OnLineAppended(const std::string& line) override { appended.push_back(line); }
  void OnCleared() override { ++cleared; }
  std::vector<std::string> appended;
  int cleared = 0;
};

TEST(LogDocument, AppendTextSplitsAtLineFeedsAndTellsTheView) {
  LogDocument log;
  CountingObserver view;
  log.SetObserver(&view);
  log.AppendText("TVNServerLauncher Froze.  Sun Sep 09 01:46:40 2001\n");
  // The closing line feed above adds no empty line, and "b" is a full line without one, so "c"
  // does not join it.
  log.AppendText("a\nb");
  log.AppendLine("c");
  EXPECT_EQ(view.appended, (std::vector<std::string>{"TVNServerLauncher Froze.  Sun Sep 09 01:46:40 2001",
                                                     "a", "b", "c"}));
  log.Clear();
  EXPECT_EQ(view.cleared, 1);
  EXPECT_EQ(log.LineCount(), 0u);
}

TEST(LogDocument, SaveAsRtfWritesTheFileOrSaysWhy) {
  LogDocument log;
  // The braces show that saving goes through the RTF escaping.
  log.AppendLine("hello {world}");
  tvn::test_support::TemporaryFolder folder("tvn-log");
  const std::filesystem::path path = folder.Path() / "saved.log";
  std::string error;
  ASSERT_TRUE(log.SaveAsRtf(path.string(), &error)) << error;
  std::ifstream in(path);
  std::stringstream contents;
  contents << in.rdbuf();
  EXPECT_NE(contents.str().find("hello \\{world\\}\\par"), std::string::npos);

  // A folder that does not exist makes the save answer false with a reason, not throw.
  EXPECT_FALSE(log.SaveAsRtf("/nonexistent-folder/x.log", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace app
