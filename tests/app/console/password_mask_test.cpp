// Administrator passwords said in chat are kept for the parser but never
// shown in the log window or written to a log file.
#include "app/console/password_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/console/log_document.h"
#include "tests/app/console/test_support.h"
#include "tests/support/temporary_folder.h"

namespace app {
namespace {

constexpr char kStamp[] = "[09/09/01 01:46:40] ";

// The command must be the first word of the chat text and match whole: "hello sa-pass" and
// "sa-passx" stay as they are. Everything after it is replaced by eight asterisks, whatever its
// length, so "s3cret", a longer sentence and a password after two blanks all look the same. A
// command without a password is left alone.
TEST(PasswordMaskTest, OnlyTheLoginCommandsPasswordIsMasked) {
  const std::string s = kStamp;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {s + "Game message: Alpha (All): sa-pass s3cret", s + "Game message: Alpha (All): sa-pass ********"},
      {s + "Game message: Alpha (All): sa-pass s3cret and more words",
       s + "Game message: Alpha (All): sa-pass ********"},
      {s + "Game message: Alpha (All): sa-pass  twoblanks", s + "Game message: Alpha (All): sa-pass ********"},
      {s + "Game message: Alpha (All): sa-pass", s + "Game message: Alpha (All): sa-pass"},
      {s + "Game message: Alpha (All): hello sa-pass s3cret", s + "Game message: Alpha (All): hello sa-pass s3cret"},
      {s + "Game message: Alpha (All): sa-passx s3cret", s + "Game message: Alpha (All): sa-passx s3cret"},
      {s + "Game message: Alpha killed Beta.", s + "Game message: Alpha killed Beta."},
      {"", ""},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(MaskAdminPassword(line), shown) << line;
}

// Stands in for the log window and keeps the lines it would show.
class ShownLines : public LogDocumentObserver {
 public:
  void OnLineAppended(const std::string& line) override { lines.push_back(line); }
  void OnCleared() override { lines.clear(); }
  std::vector<std::string> lines;
};

TEST(PasswordMaskTest, LogKeepsThePasswordForTheParserButShowsAndSavesItMasked) {
  const std::string line = std::string(kStamp) + "Game message: Alpha (All): sa-pass s3cret";
  LogDocument log;
  ShownLines view;
  log.SetObserver(&view);
  log.AppendLine(line);
  // The stored line stays whole, since the parser reads the password from it; masking happens on
  // the way to the view and the file.
  EXPECT_EQ(log.Line(0), line);
  ASSERT_EQ(view.lines.size(), 1u);
  EXPECT_EQ(view.lines[0].find("s3cret"), std::string::npos);

  tvn::test_support::TemporaryFolder folder("tvn-mask");
  const std::string path = folder.Text() + "/1.log";
  std::string error;
  ASSERT_TRUE(log.SaveAsRtf(path, &error)) << error;
  const std::string saved = testing::ReadFile(path);
  EXPECT_EQ(saved.find("s3cret"), std::string::npos);
  // An empty file would pass the check above as well, so this one proves that the line was saved,
  // in its masked form.
  EXPECT_NE(saved.find("sa-pass ********"), std::string::npos);
}

}  // namespace
}  // namespace app
