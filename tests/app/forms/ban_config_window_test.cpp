// The ban configuration window: its controls, and "Foulwords.txt" written
// each time it closes.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>

#include "app/forms/ban_config_window.h"
#include "host/gui/memo.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "platform/files.h"
#include "tests/host/gui/test_application.h"
#include "tests/support/temporary_folder.h"

namespace app::forms {
namespace {

// Builds TForm4 on a folder path and checks what it shows, what closing it writes to that folder,
// and that a failed write keeps it open. Written() returns the file with its line ends, which the
// expected texts spell out as \r\n. The presenter collects the messages the form would show, so a
// case can inspect them.
class BanConfigWindowTest : public ::testing::Test {
 protected:
  // Qt needs its application object before any widget is made; the forms are created in the test
  // bodies, which run after this.
  void SetUp() override { host::testing::TestApplication(); }

  std::string Written() {
    std::string contents;
    // For an empty memo the returned text alone could not tell a missing file from an empty one;
    // this check does.
    EXPECT_TRUE(platform::ReadWholeFile(base_.File("Foulwords.txt"), &contents, nullptr));
    return contents;
  }

  tvn::test_support::TemporaryFolder base_;
  host::RecordingMessagePresenter presenter_;
};

TEST_F(BanConfigWindowTest, HasTheBannedWordsAndNoControlsNothingReads) {
  TForm4 form(base_.Text());
  EXPECT_EQ(form.Caption(), "Ban Config");
  EXPECT_EQ(form.BannedWordsMemo->Lines(), (std::vector<std::string>{"fuck", "asshole", "cunt"}));
  // The moderation's limits are fixed: a switch or limit shown here would
  // promise a setting that does not exist.
  EXPECT_TRUE(form.findChildren<QCheckBox*>().isEmpty());
  EXPECT_TRUE(form.findChildren<QAbstractSpinBox*>().isEmpty());
}

TEST_F(BanConfigWindowTest, EveryCloseWritesTheMemoWithCrLfLineEnds) {
  const struct {
    const char* memo_text;
    const char* file;
  } cases[] = {
      {"darn\nheck", "darn\r\nheck\r\n"},
      {"darn\nheck\n", "darn\r\nheck\r\n"},
      {"", ""},
      {"one", "one\r\n"},
  };
  // One form and one file serve all cases, so the empty memo must also remove the 12 bytes the
  // case before it wrote.
  TForm4 form(base_.Text());
  for (const auto& c : cases) {
    form.Show();
    form.BannedWordsMemo->setPlainText(c.memo_text);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Written(), c.file) << c.memo_text;
  }
}

TEST_F(BanConfigWindowTest, AFileThatCannotBeWrittenIsShownAndTheWindowStaysOpen) {
  // This folder is never created, so the file cannot be opened for writing.
  TForm4 form(base_.File("missing-folder"));
  form.Show();
  form.close();
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(presenter_.messages.size(), 1u);
  EXPECT_NE(presenter_.messages[0].text.find("Foulwords.txt"), std::string::npos) << presenter_.messages[0].text;
}

}  // namespace
}  // namespace app::forms
