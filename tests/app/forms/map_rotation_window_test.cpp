// The map rotation window: adding from the standard and custom lists, the
// selected list's popup actions, the label, and what reaches the record.
#include <gtest/gtest.h>

#include <QMenu>

#include <memory>

#include "app/forms/map_rotation_window.h"
#include "host/gui/button.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/label.h"
#include "host/gui/list_box.h"
#include "host/gui/radio_group.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "platform/files.h"
#include "tests/host/gui/test_application.h"
#include "tests/support/temporary_folder.h"

namespace app::forms {
namespace {

using config::ReadFixedText;

class MapRotationWindowTest : public ::testing::Test {
 protected:
  // Adds the way an operator does: select a row, then press the button. The map goes to the end of
  // the selected list.
  void AddStandard(int index) {
    form_.StandardMapsList->SetItemIndex(index);
    form_.AddStandardButton->click();
  }

  std::vector<std::string> Selected() const { return form_.SelectedMapsList->Items(); }

  // Triggers the selected list's popup action with this caption.
  void Popup(const char* caption) {
    // Looks the action up by its caption, so renaming a menu item breaks these tests. trigger runs
    // the handler before it returns, and its effect can be checked right away.
    for (QAction* action : form_.SelectedMapsList->PopupMenu()->actions()) {
      if (action->text() == caption) return action->trigger();
    }
    // Ends this helper only. The test is marked as failed but carries on with its next line.
    FAIL() << "no popup item " << caption;
  }

  // Made before the windows below, which need it.
  host::Application& application_ = host::testing::TestApplication();
  // Captures the message boxes, so a refused action can be counted instead of waiting for someone
  // to close a box.
  host::RecordingMessagePresenter presenter_;
  std::unique_ptr<config::ConfigRecord> record_ = std::make_unique<config::ConfigRecord>();
  TForm8 form_{*record_};
};

TEST_F(MapRotationWindowTest, ShowsTheFourteenStandardMapsAndFixedRotation) {
  EXPECT_EQ(form_.Caption(), "Map Rotation Setup");
  ASSERT_EQ(form_.StandardMapsList->Count(), 14);
  EXPECT_EQ(form_.StandardMapsList->Item(0), "mp_01_dirtywork");
  EXPECT_EQ(form_.StandardMapsList->Item(13), "mp_14_sandblasted");
  EXPECT_EQ(form_.RotationTypeGroup->title().toStdString(), "Rotaion Type");
  EXPECT_EQ(form_.RotationTypeGroup->ItemIndex(), 0);
  // The number in brackets is the index of the selected row, not the number of maps; -1 means
  // nothing is selected.
  EXPECT_EQ(form_.SelectedMapsLabel->Caption(), "Selected Maps (-1)");
}

TEST_F(MapRotationWindowTest, AddsTheSelectedMapsAtTheEndEvenTwice) {
  AddStandard(2);
  AddStandard(0);
  form_.StandardMapsList->SetItemIndex(2);
  // Emits the list's double-click signal directly, so no mouse event is needed. It adds the map
  // just as the button does, and a map already in the list is added again.
  emit form_.StandardMapsList->itemDoubleClicked(form_.StandardMapsList->item(2));
  EXPECT_EQ(Selected(), (std::vector<std::string>{"mp_03_pitbull", "mp_01_dirtywork", "mp_03_pitbull"}));
  EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(MapRotationWindowTest, EveryActionWithoutASelectionSaysNoMapSelected) {
  // One map is in the list, so an action that went ahead without a selection would show up in the
  // final check.
  AddStandard(0);
  form_.StandardMapsList->SetItemIndex(-1);
  form_.SelectedMapsList->SetItemIndex(-1);
  form_.AddStandardButton->click();
  form_.AddCustomButton->click();
  Popup("Move Up");
  Popup("Move Down");
  Popup("Delete");
  // One box for each of the two add buttons and the three popup actions.
  ASSERT_EQ(presenter_.messages.size(), 5u);
  for (const host::ShownMessage& message : presenter_.messages) {
    EXPECT_EQ(message.text, "No Map Selected");
    EXPECT_EQ(message.caption, "Selection");
  }
  EXPECT_EQ(Selected(), (std::vector<std::string>{"mp_01_dirtywork"}));
}

TEST_F(MapRotationWindowTest, MoveUpMoveDownAndDeleteKeepTheirEnds) {
  AddStandard(0);
  AddStandard(1);
  AddStandard(2);
  form_.SelectedMapsList->SetItemIndex(0);
  Popup("Move Up");  // the first stays first
  EXPECT_EQ(Selected(), (std::vector<std::string>{"mp_01_dirtywork", "mp_02_lastbastion", "mp_03_pitbull"}));
  Popup("Move Down");
  EXPECT_EQ(Selected(), (std::vector<std::string>{"mp_02_lastbastion", "mp_01_dirtywork", "mp_03_pitbull"}));
  // The selection moves with the map, from row 0 to row 1, and the label follows it.
  EXPECT_EQ(form_.SelectedMapsList->ItemIndex(), 1);
  EXPECT_EQ(form_.SelectedMapsLabel->Caption(), "Selected Maps (1)");
  form_.SelectedMapsList->SetItemIndex(2);
  Popup("Move Down");  // the last stays last
  EXPECT_EQ(Selected(), (std::vector<std::string>{"mp_02_lastbastion", "mp_01_dirtywork", "mp_03_pitbull"}));
  Popup("Move Up");
  EXPECT_EQ(Selected(), (std::vector<std::string>{"mp_02_lastbastion", "mp_03_pitbull", "mp_01_dirtywork"}));
  // After "Move Up" the selection is on row 1 with mp_03_pitbull, so that map goes. Had the
  // selection stayed on row 2, mp_01_dirtywork would have been deleted instead.
  Popup("Delete");
  EXPECT_EQ(Selected(), (std::vector<std::string>{"mp_02_lastbastion", "mp_01_dirtywork"}));
}

TEST_F(MapRotationWindowTest, OkAndEveryCloseCopyTheListIntoTheRecord) {
  form_.Show();
  EXPECT_TRUE(form_.LabelTimer.Enabled());
  AddStandard(4);
  AddStandard(5);
  form_.OKButton->click();
  EXPECT_FALSE(form_.isVisible());
  // The label's timer runs only while the window is shown: Show starts it and hiding stops it.
  EXPECT_FALSE(form_.LabelTimer.Enabled());
  EXPECT_EQ(record_->MapCount, 2);
  EXPECT_EQ(record_->MapCountCopy, 2);
  EXPECT_EQ(ReadFixedText(record_->MapNames[1]), "mp_06_cutbait");
  EXPECT_EQ(record_->MapCycle[0], '\0');  // rebuilt only by Save

  // Deleting everything and closing sets the count to 0, the names stay.
  form_.Show();
  for (int i = 0; i < 2; ++i) {
    // Each deletion moves the remaining map up to row 0, so the same index is selected both times.
    form_.SelectedMapsList->SetItemIndex(0);
    Popup("Delete");
  }
  // Closing without "OK" stores the list here as well.
  form_.close();
  EXPECT_EQ(record_->MapCount, 0);
  // Only the count says how many names are valid; entries at or past it can hold old maps.
  EXPECT_EQ(ReadFixedText(record_->MapNames[0]), "mp_05_mudmaze");
}

TEST_F(MapRotationWindowTest, FillSelectedMapsShowsTheRecordsMaps) {
  record_->MapCount = 2;
  config::WriteFixedText(record_->MapNames[0], "canyon.tvnmap");
  config::WriteFixedText(record_->MapNames[1], "mp_13_clearcut");
  // Lies past the count of 2 and must not be listed.
  config::WriteFixedText(record_->MapNames[2], "beyond the count");
  AddStandard(0);
  // Replaces the list instead of adding to it, so the map added just before is gone.
  form_.FillSelectedMaps();
  EXPECT_EQ(Selected(), (std::vector<std::string>{"canyon.tvnmap", "mp_13_clearcut"}));
}

TEST_F(MapRotationWindowTest, ACustomMapFolderListsItsMapFiles) {
  tvn::test_support::TemporaryFolder folder;
  // The files are made out of order to show that the list is sorted. "notes.txt" has the wrong
  // ending, and "c.TVNMAP" is left out because the ending is matched with its case.
  for (const char* name : {"b.tvnmap", "a.tvnmap", "notes.txt", "c.TVNMAP"}) {
    ASSERT_TRUE(platform::WriteWholeFile(folder.File(name), "map", nullptr));
  }
  // Setting the folder is enough to fill the custom list; no button is pressed.
  form_.CustomMapFolder->SetFilename(folder.Text());
  EXPECT_EQ(form_.CustomMapsList->Items(), (std::vector<std::string>{"a.tvnmap", "b.tvnmap"}));
  form_.CustomMapsList->SetItemIndex(1);
  form_.AddCustomButton->click();
  EXPECT_EQ(Selected(), (std::vector<std::string>{"b.tvnmap"}));
}

TEST_F(MapRotationWindowTest, TheListStopsAtTheRecordsSizeAndNameLength) {
  // Runs through the 14 standard maps again and again until the list is exactly full, which must
  // not bring up a message.
  for (int i = 0; i < config::kMaxMaps; ++i) AddStandard(i % 14);
  EXPECT_TRUE(presenter_.messages.empty());
  AddStandard(0);
  EXPECT_EQ(form_.SelectedMapsList->Count(), config::kMaxMaps);
  ASSERT_EQ(presenter_.messages.size(), 1u);
  EXPECT_EQ(presenter_.messages[0].caption, "Selection");

  // Empties the list, so the next refusal can only be due to the name's length and not to a full
  // list.
  form_.SelectedMapsList->clear();
  // 128 letters and the 7 characters of the ending make 135, too long for a map name in the
  // record. The map is refused with a message rather than cut short.
  form_.CustomMapsList->Add(std::string(128, 'x') + ".tvnmap");
  form_.CustomMapsList->SetItemIndex(0);
  form_.AddCustomButton->click();
  EXPECT_EQ(form_.SelectedMapsList->Count(), 0);
  EXPECT_EQ(presenter_.messages.size(), 2u);
}

}  // namespace
}  // namespace app::forms
