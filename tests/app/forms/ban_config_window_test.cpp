// The ban configuration window: its controls, and "Foulwords.txt" written
// each time it closes.
#include <gtest/gtest.h>

#include "app/forms/ban_config_window.h"
#include "host/gui/check_box.h"
#include "host/gui/memo.h"
#include "host/gui/recording_message_presenter.h"
#include "host/gui/spin_edit.h"
#include "platform/files.h"
#include "tests/host/gui/temp_directory.h"
#include "tests/host/gui/test_application.h"

namespace app::forms {
namespace {

class BanConfigWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { host::testing::TestApplication(); }

  std::string Written() {
    std::string contents;
    EXPECT_TRUE(platform::ReadWholeFile(base_.File("Foulwords.txt"), &contents, nullptr));
    return contents;
  }

  host::testing::TempDirectory base_;
  host::RecordingMessagePresenter presenter_;
};

TEST_F(BanConfigWindowTest, HasTheBanSettings) {
  TForm4 form(base_.Path());
  EXPECT_EQ(form.Caption(), "Ban Config");
  EXPECT_EQ(form.BannedWordsMemo->Lines(), (std::vector<std::string>{"fuck", "asshole", "cunt"}));
  EXPECT_EQ(form.TeamKillBanBox->text().toStdString(), "Ban for Team Killing");
  EXPECT_EQ(form.FoulLanguageBanBox->text().toStdString(), "Ban for Foul Language");
  EXPECT_EQ(form.MaxTotalWarningsEdit->maximum(), 100);
  EXPECT_EQ(form.MaxMatchWarningsEdit->minimum(), 0);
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
  TForm4 form(base_.Path());
  for (const auto& c : cases) {
    form.Show();
    form.BannedWordsMemo->setPlainText(c.memo_text);
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Written(), c.file) << c.memo_text;
  }
}

TEST_F(BanConfigWindowTest, AFileThatCannotBeWrittenIsShownAndTheWindowStaysOpen) {
  TForm4 form(base_.File("missing-folder"));
  form.Show();
  form.close();
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(presenter_.messages.size(), 1u);
  EXPECT_NE(presenter_.messages[0].text.find("Foulwords.txt"), std::string::npos) << presenter_.messages[0].text;
}

}  // namespace
}  // namespace app::forms
