// Start-up: the selector restored from "startup.xml" and kept up to date,
// and the selected configuration loaded once all windows exist.
#include <gtest/gtest.h>

#include "host/gui/file_open_edit.h"
#include "platform/files.h"
#include "tests/app/forms/manager_windows_fixture.h"

namespace app::forms {
namespace {

using StartupTest = testing::ManagerWindowsTest;

// Checks what start-up does with the selector's path kept in an XML file: it is restored,
// rewritten on change, and used to load the configuration if that file exists. The text built here
// serves both as input and as the expected output, so the comparison covers the whole file, layout
// included. Input files must be in place before Start(), which does the reading.
std::string StartupXml(const std::string& filename) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<properties>\n"
         "  <property component=\"LMDLabeledFileOpenEdit1\" name=\"Filename\">" +
         filename +
         "</property>\n"
         "</properties>\n";
}

// A failed read is not reported and yields an empty string, which then fails the comparison with
// the expected text.
std::string ReadFile(const std::string& path) {
  std::string contents;
  platform::ReadWholeFile(path, &contents, nullptr);
  return contents;
}

TEST_F(StartupTest, SelectorIsRestoredAndEveryChangeIsKept) {
  const std::string first = base_.File("First.scg");
  const std::string second = base_.File("Second.scg");
  ASSERT_TRUE(platform::WriteWholeFile(base_.File("startup.xml"), StartupXml(first), nullptr));
  Start();
  EXPECT_EQ(Main().SelectedConfigPath(), first);

  Main().LMDLabeledFileOpenEdit1->SetFilename(second);
  // The file is compared while the windows are still open, so the change must be written at once
  // and not only on closing.
  EXPECT_EQ(ReadFile(base_.File("startup.xml")), StartupXml(second));

  windows_.reset();
  Start();
  EXPECT_EQ(Main().SelectedConfigPath(), second);
}

TEST_F(StartupTest, WithoutStartupFileTheSelectorIsEmptyAndNothingIsLoaded) {
  Start();
  EXPECT_EQ(Main().SelectedConfigPath(), "");
  EXPECT_EQ(config::ReadFixedText(config::TheConfigRecord().ServerPath), "");
  EXPECT_TRUE(presenter_.messages.empty());
  // Starting up must not create the file by itself; it appears when the selector changes.
  EXPECT_FALSE(platform::FileExists(base_.File("startup.xml")));
}

TEST_F(StartupTest, SelectedConfigurationIsLoadedWhenItsFileExists) {
  config::ConfigRecord saved{};
  config::WriteFixedText(saved.ServerPath, "/opt/torvane/server");
  ASSERT_TRUE(config::SaveConfigFile(base_.File("Mine.scg"), saved, nullptr));
  ASSERT_TRUE(platform::WriteWholeFile(base_.File("startup.xml"), StartupXml(base_.File("Mine.scg")), nullptr));
  Start();
  EXPECT_EQ(config::ReadFixedText(config::TheConfigRecord().ServerPath), "/opt/torvane/server");
  EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(StartupTest, SelectedConfigurationThatIsMissingLoadsNothingSilently) {
  ASSERT_TRUE(platform::WriteWholeFile(base_.File("startup.xml"), StartupXml(base_.File("Gone.scg")), nullptr));
  Start();
  // The path stays selected although nothing could be loaded from it.
  EXPECT_EQ(Main().SelectedConfigPath(), base_.File("Gone.scg"));
  EXPECT_EQ(config::ReadFixedText(config::TheConfigRecord().ServerPath), "");
  EXPECT_TRUE(presenter_.messages.empty());
}

}  // namespace
}  // namespace app::forms
