// The log viewer: a log the log window saved, chosen in the edit's dialog,
// shows line for line; a file that cannot be read is reported and leaves
// the view empty.
#include "app/forms/log_viewer_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <memory>
#include <string>
#include <vector>

#include "app/console/rtf_writer.h"
#include "host/gui/file_open_edit.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "host/gui/rich_edit.h"
#include "tests/host/gui/scripted_file_dialog_presenter.h"
#include "platform/files.h"
#include "tests/host/gui/test_application.h"
#include "tests/support/temporary_folder.h"

namespace app::forms {
namespace {

// Saves small logs to a temporary folder with BuildRtfDocument, opens them in TForm7 and compares
// the lines it shows with the lines that went in. Choose() goes through the browse dialog, whose
// answer is scripted; other cases type the path into the edit. Messages are recorded, so a case
// can check that a failure was reported or that nothing was.
class LogViewerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::testing::TestApplication();
    // Made here and not as a plain member, because the application object has to exist before the
    // first widget.
    viewer_ = std::make_unique<TForm7>();
  }

  // Picks path in the edit's browse dialog, as the operator does.
  void Choose(const std::string& path) {
    // The answer must be waiting before the click, since the dialog asks for it while the click is
    // being handled.
    dialogs_.Answer(path);
    viewer_->LMDLabeledFileOpenEdit1->findChild<QToolButton*>()->click();
  }
  std::vector<std::string> Shown() {
    std::vector<std::string> lines;
    for (int index = 0; index < viewer_->LMDRichEdit1->LineCount(); ++index) {
      lines.push_back(viewer_->LMDRichEdit1->LineAt(index));
    }
    return lines;
  }
  std::string Write(const std::string& name, const std::string& contents) {
    const std::string path = platform::JoinPath(folder_.Text(), name);
    std::string error;
    EXPECT_TRUE(platform::WriteWholeFile(path, contents, &error)) << error;
    return path;
  }

  tvn::test_support::TemporaryFolder folder_;
  host::RecordingMessagePresenter messages_;
  host::ScriptedFileDialogPresenter dialogs_;
  // Declared last and so destroyed first, while the folder and both presenters still exist.
  std::unique_ptr<TForm7> viewer_;
};

TEST_F(LogViewerWindowTest, ShowsASavedLogLineForLine) {
  EXPECT_EQ(viewer_->LMDLabeledFileOpenEdit1->LabelCaption(), "Open Log File");
  // Braces and backslashes are control characters in RTF, and the euro sign lies outside ASCII, so
  // these lines come back unchanged only if writer and reader agree on the escapes. The empty line
  // must keep its place as well.
  const std::vector<std::string> log = {"Log Window", "Server started {ok}", "", "Rook: gg \xE2\x82\xAC \\o/"};
  Choose(Write("old.rtf", BuildRtfDocument(log)));

  EXPECT_EQ(Shown(), log);
  EXPECT_TRUE(messages_.messages.empty());

  // Another log replaces the first.
  Choose(Write("older.rtf", BuildRtfDocument({"only line"})));
  // The exact comparison also fails if the second log was appended to the first.
  EXPECT_EQ(Shown(), std::vector<std::string>{"only line"});
}

TEST_F(LogViewerWindowTest, TheDialogOffersTheSavedLogsAndATypedPathOpensOnEnter) {
  const std::string saved = Write("1000000000.log", BuildRtfDocument({"saved by the log window"}));
  Choose(saved);
  ASSERT_EQ(dialogs_.requests.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix; other filters
  // may follow.
  EXPECT_EQ(dialogs_.requests[0].filter.rfind("Log (*.log)", 0), 0u) << dialogs_.requests[0].filter;
  EXPECT_EQ(Shown(), std::vector<std::string>{"saved by the log window"});

  viewer_->LMDLabeledFileOpenEdit1->SetFilename(Write("1000000001.log", BuildRtfDocument({"typed"})));
  EXPECT_EQ(Shown(), std::vector<std::string>{"saved by the log window"}) << "typing alone opens nothing";
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers the key before it returns and does not take ownership, so the event can
  // live on the stack and the view can be read right after.
  QCoreApplication::sendEvent(viewer_->LMDLabeledFileOpenEdit1->Edit(), &enter);
  EXPECT_EQ(Shown(), std::vector<std::string>{"typed"});
  EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(LogViewerWindowTest, AFileThatCannotBeReadIsReportedAndLeavesTheViewEmpty) {
  // A log has to be on view first; otherwise the empty view below would not show that the failed
  // read cleared it.
  Choose(Write("old.rtf", BuildRtfDocument({"earlier"})));
  ASSERT_EQ(Shown(), std::vector<std::string>{"earlier"});

  const std::string missing = platform::JoinPath(folder_.Text(), "gone.rtf");
  Choose(missing);

  EXPECT_TRUE(Shown().empty());
  ASSERT_EQ(messages_.messages.size(), 1u);
  EXPECT_NE(messages_.messages[0].text.find("gone.rtf"), std::string::npos) << messages_.messages[0].text;
}

TEST_F(LogViewerWindowTest, TypingAFileNameLoadsNothing) {
  viewer_->LMDLabeledFileOpenEdit1->SetFilename(Write("typed.rtf", BuildRtfDocument({"typed"})));
  EXPECT_TRUE(Shown().empty());
}

}  // namespace
}  // namespace app::forms
