// The list box, the radio group, and the file-name edit's chooser answered
// through the file dialog presenter.
#include <QMenu>
#include <QToolButton>
#include <gtest/gtest.h>

#include "host/gui/file_open_edit.h"
#include "host/gui/list_box.h"
#include "host/gui/radio_group.h"
#include "tests/host/gui/scripted_file_dialog_presenter.h"
#include "tests/host/gui/test_application.h"

namespace host {
namespace {

// Drives the choice controls through their public calls and Qt signals, then checks contents,
// selection and the order in which handlers ran. Each test calls TestApplication first, because Qt
// widgets need an application object. The browse test queues its answers before clicking, so no
// real dialog has to be operated.
TEST(ListBoxTest, AddsDeletesAndExchangesKeepingTheMovedEntrySelected) {
  testing::TestApplication();
  ListBox list({"a", "b", "c"}, nullptr);
  EXPECT_EQ(list.ItemIndex(), -1);
  list.Add("d");
  list.Delete(0);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"b", "c", "d"}));
  list.SetItemIndex(0);
  list.Exchange(0, 1);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"c", "b", "d"}));
  EXPECT_EQ(list.ItemIndex(), 1);
  list.SetItems({});
  EXPECT_EQ(list.Count(), 0);
}

TEST(ListBoxTest, SelectionDoubleClickAndPopupItemsReachTheirHandlers) {
  testing::TestApplication();
  ListBox list({"a", "b"}, nullptr);
  std::vector<std::string> calls;
  // The handler reads ItemIndex itself, so the expected "selection 1" also shows that the new
  // index is in place before the handler runs.
  list.OnSelectionChange = [&] { calls.push_back("selection " + std::to_string(list.ItemIndex())); };
  list.OnDblClick = [&] { calls.push_back("double"); };
  list.AddPopupItem("Delete", [&] { calls.push_back("delete"); });
  list.SetItemIndex(1);
  // Emitting the signal stands in for a mouse double-click, so the list need not be shown.
  emit list.itemDoubleClicked(list.item(1));
  ASSERT_NE(list.PopupMenu(), nullptr);
  ASSERT_EQ(list.PopupMenu()->actions().size(), 1);
  EXPECT_EQ(list.PopupMenu()->actions()[0]->text().toStdString(), "Delete");
  list.PopupMenu()->actions()[0]->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"selection 1", "double", "delete"}));
}

TEST(RadioGroupTest, ChoosesOneItemOrNone) {
  testing::TestApplication();
  RadioGroup group("Rotaion Type", {"Fixed Rotation", "Random"}, 0, nullptr);
  EXPECT_EQ(group.Count(), 2);
  EXPECT_EQ(group.ItemIndex(), 0);
  group.SetItemIndex(1);
  EXPECT_EQ(group.ItemIndex(), 1);
  // With two items, 5 is out of range and clears the choice instead of keeping item 1. Choosing 0
  // afterwards shows that the group recovers from having none.
  group.SetItemIndex(5);
  EXPECT_EQ(group.ItemIndex(), -1);
  group.SetItemIndex(0);
  EXPECT_EQ(group.ItemIndex(), 0);
  EXPECT_EQ(group.Item(1), "Random");
}

TEST(FileOpenEditTest, BrowseAsksThePresenterForAFileOrAFolder) {
  testing::TestApplication();
  ScriptedFileDialogPresenter dialogs;
  FileOpenEdit file("Server Path (exe)", "All files (*)", nullptr);
  FileOpenEdit folder("Custom Map Folder", "", nullptr, FileOpenEdit::Browses::kFolder);
  int changes = 0;
  folder.OnChange = [&] { ++changes; };
  file.SetFilename("/opt/old/server");
  // Answers are used up in click order: the first goes to the file edit, the second to the folder
  // edit, and the empty one is the cancelled browse.
  dialogs.Answer("/opt/new/server");
  dialogs.Answer("/maps");
  dialogs.Answer(std::nullopt);
  file.findChild<QToolButton*>()->click();
  folder.findChild<QToolButton*>()->click();
  folder.findChild<QToolButton*>()->click();  // cancelled: unchanged
  ASSERT_EQ(dialogs.requests.size(), 3u);
  EXPECT_EQ(dialogs.requests[0].kind, FileDialogRequest::Kind::kOpenFile);
  // A file edit starts browsing in the folder part of its name, so "/opt/old/server" gives
  // "/opt/old". A folder edit starts in its own value, "/maps", as the third request shows.
  EXPECT_EQ(dialogs.requests[0].start_folder, "/opt/old");
  EXPECT_EQ(dialogs.requests[1].kind, FileDialogRequest::Kind::kFolder);
  EXPECT_EQ(dialogs.requests[2].start_folder, "/maps");
  EXPECT_EQ(file.Filename(), "/opt/new/server");
  EXPECT_EQ(folder.Filename(), "/maps");
  // Only the folder edit has a handler; its accepted answer counts once and the cancelled one not
  // at all.
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace host
