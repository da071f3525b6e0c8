// The controls the windows are built from: the log window widget, the memo,
// the check-list combo box, the grid and the window base.
#include <QScrollBar>
#include <gtest/gtest.h>

#include "host/gui/check_list_combo_box.h"
#include "host/gui/check_list_drop_down.h"
#include "host/gui/exception.h"
#include "host/gui/form.h"
#include "host/gui/grid_view.h"
#include "host/gui/memo.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "host/gui/rich_edit.h"
#include "host/gui/spin_edit.h"
#include "platform/files.h"
#include "tests/host/gui/test_application.h"
#include "tests/support/temporary_folder.h"

namespace host {
namespace {

// Checks the text, list, grid and number controls through their public state, and the window base
// through show and close. Each test calls TestApplication before it builds a widget, as Qt
// requires. File tests work in a temporary folder, and the form test reads a failed close from a
// recording presenter.
TEST(RichEditTest, KeepsLinesInOrderAndClears) {
  testing::TestApplication();
  RichEdit edit(nullptr);
  EXPECT_TRUE(edit.isReadOnly());
  EXPECT_EQ(edit.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(edit.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  edit.AppendLine("");
  // The trailing carriage return must be dropped, and the tags in the next line must come back as
  // plain text.
  edit.AppendLine("Game message: a killed b.\r");
  edit.AppendLine("<b>not markup</b>");
  ASSERT_EQ(edit.LineCount(), 3);
  EXPECT_EQ(edit.LineAt(0), "");
  EXPECT_EQ(edit.LineAt(1), "Game message: a killed b.");
  EXPECT_EQ(edit.LineAt(2), "<b>not markup</b>");
  edit.ClearLines();
  EXPECT_EQ(edit.LineCount(), 0);
}

TEST(RichEditTest, FollowsAppendedLinesToTheEnd) {
  testing::TestApplication();
  RichEdit edit(nullptr);
  edit.resize(300, 120);
  // The edit is shown at a small fixed size so that 200 lines overflow it and the scroll bar gets
  // a real range.
  edit.show();
  for (int line = 0; line < 200; ++line) edit.AppendLine("line " + std::to_string(line));
  QScrollBar* bar = edit.verticalScrollBar();
  // Without a range above zero the next check would pass as 0 == 0 and prove nothing about
  // following.
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST(MemoTest, LoadsLinesWithOrWithoutCarriageReturns) {
  testing::TestApplication();
  tvn::test_support::TemporaryFolder dir;
  // Mixes both line endings, an empty line and a last line without an ending; the four resulting
  // lines replace the initial "design".
  ASSERT_TRUE(platform::WriteWholeFile(dir.File("words.txt"), "alpha\r\nbeta\n\ngamma", nullptr));
  Memo memo({"design"}, nullptr);
  EXPECT_EQ(memo.Lines(), std::vector<std::string>{"design"});
  memo.LoadFromFile(dir.File("words.txt"));
  EXPECT_EQ(memo.Lines(), (std::vector<std::string>{"alpha", "beta", "", "gamma"}));
}

TEST(MemoTest, UnreadableFileRaisesAndKeepsTheLines) {
  testing::TestApplication();
  tvn::test_support::TemporaryFolder dir;
  Memo memo({"design"}, nullptr);
  // The load must fail before it touches the lines, or the text already there would be lost.
  EXPECT_THROW(memo.LoadFromFile(dir.File("missing.txt")), Exception);
  EXPECT_EQ(memo.Lines(), std::vector<std::string>{"design"});
}

TEST(CheckListComboBoxTest, TicksItemsAndAcceptsOnClose) {
  testing::TestApplication();
  CheckListComboBox box("Show Items", {"A", "B", "C"}, nullptr);
  int accepted = 0;
  box.OnDropDownAccept = [&] { ++accepted; };
  EXPECT_EQ(box.Count(), 3);
  EXPECT_TRUE(box.CheckedIndexes().empty());
  // Ticked in the order 2, 0 on purpose: the indexes and the summary must follow item order,
  // giving {0, 2} and "A, C".
  box.SetChecked(2, true);
  box.SetChecked(0, true);
  EXPECT_EQ(box.CheckedIndexes(), (std::vector<int>{0, 2}));
  EXPECT_EQ(box.DropDown()->Summary().toStdString(), "A, C");
  // Closing the list is what accepts. A final count of 1 also shows that the two SetChecked calls
  // did not fire the handler.
  box.DropDown()->hidePopup();
  EXPECT_EQ(accepted, 1);
}

TEST(GridViewTest, HasItsPopupItemsAndNoVisibleColumns) {
  testing::TestApplication();
  GridView grid({"DONOT LEAVE OPEN", "Kick Player"}, nullptr);
  grid.HideAllColumns();
  EXPECT_EQ(grid.VisibleColumnCount(), 0);
  EXPECT_EQ(grid.PopupMenuItems(), (std::vector<std::string>{"DONOT LEAVE OPEN", "Kick Player"}));
  EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);
}

TEST(SpinEditTest, KeepsFractionsAndBringsValuesIntoRange) {
  testing::TestApplication();
  SpinEdit edit(2, 3600, 60, 0.1, 1, nullptr);
  EXPECT_DOUBLE_EQ(edit.Value(), 60);
  // 2.5 must survive unrounded. The values after it fall outside 2 to 3600 and are moved to the
  // nearer limit: 0 becomes 2 and 5000 becomes 3600.
  edit.SetValue(2.5);
  EXPECT_DOUBLE_EQ(edit.Value(), 2.5);
  edit.SetValue(0);
  EXPECT_DOUBLE_EQ(edit.Value(), 2);
  edit.SetValue(5000);
  EXPECT_DOUBLE_EQ(edit.Value(), 3600);
}

// Counts the show and close hooks and can make a close fail on demand.
class CountingForm : public Form {
 public:
  CountingForm() : Form("Counting") {}
  int shows = 0;
  int closes = 0;
  bool fail_close = true;

 protected:
  void FormShow() override { ++shows; }
  void FormClose() override {
    // Counted before the throw, so a refused close is still seen as an attempt.
    ++closes;
    if (fail_close) throw Exception("close failed");
  }
};

TEST(FormTest, ShowsWithoutBeingModalAndStaysOpenWhenItsCloseFails) {
  testing::TestApplication();
  // Has to exist before the close, since the exception's text is expected to arrive here as a
  // message.
  RecordingMessagePresenter presenter;
  CountingForm form;
  form.SetClientSize(200, 100);
  form.Show();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isModal());
  EXPECT_EQ(form.shows, 1);
  EXPECT_EQ(form.Caption(), "Counting");
  EXPECT_EQ(form.size(), QSize(200, 100));
  // The exception from FormClose must not escape close(); it becomes one message and the window
  // stays visible.
  form.close();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.closes, 1);
  ASSERT_EQ(presenter.messages.size(), 1u);
  EXPECT_EQ(presenter.messages[0].text, "close failed");
  form.fail_close = false;
  form.close();
  EXPECT_FALSE(form.isVisible());
  // A closed form can be shown again, and FormShow runs anew, which takes the count from 1 to 2.
  form.Show();
  EXPECT_EQ(form.shows, 2);
}

}  // namespace
}  // namespace host
