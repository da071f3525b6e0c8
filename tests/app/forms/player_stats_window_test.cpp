// The statistics browser on a real player database: the grid over the
// browser connection's table, the column choosers, sorting by column title
// and the record count taken at show time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/column_chooser_items.h"
#include "app/forms/main_window.h"
#include "app/forms/manager_windows.h"
#include "app/forms/player_stats_window.h"
#include "app/stats_wiring/database_player_tables.h"
#include "config/record/config_record.h"
#include "dataset_base/data_source.h"
#include "host/gui/dataset_table_model.h"
#include "host/gui/button.h"
#include "host/gui/check_list_combo_box.h"
#include "host/gui/grid_view.h"
#include "host/gui/label.h"
#include "tests/host/gui/recording_message_presenter.h"
#include "platform/files.h"
#include "tests/app/console/support/recording_configuration_services.h"
#include "tests/app/console/support/recording_player_statistics.h"
#include "tests/app/forms/player_database_windows_fixture.h"
#include "tests/host/gui/test_application.h"
#include "tests/stats/player_database_test_support.h"
#include "tests/support/temporary_folder.h"

namespace app::forms {
namespace {

// Equals the sum of the six choosers' item counts checked below: 25 + 16 + 23 + 10 + 24 + 36 =
// 134. A field added to the table changes this number and one of those counts together.
constexpr int kPlayerFieldCount = 134;

// Works on three players whose kills (7, 30, 12) and deaths (1, 9, 4) are all different, so a sort
// by either field has one possible order. Rook has the fewest kills and Vale the most, which the
// sorting test relies on.
class PlayerStatsWindowTest : public testing::PlayerDatabaseWindowsTest {
 protected:
  void SetUp() override {
    PlayerDatabaseWindowsTest::SetUp();
    AddPlayer("Rook", {{"TotalKills", host::Variant(7)}, {"TotalDeaths", host::Variant(1)}});
    AddPlayer("Vale", {{"TotalKills", host::Variant(30)}, {"TotalDeaths", host::Variant(9)}});
    AddPlayer("Mira", {{"TotalKills", host::Variant(12)}, {"TotalDeaths", host::Variant(4)}});
    // The players go in on the console's connection, so the browser's table has to read afresh
    // before the windows are built on it. Without this the first row count could miss them.
    Db().QBXTable2.Refresh();
    Start();
  }

  TForm6& Browser() { return windows_->Form6(); }
  host::GridView& Grid() { return *Browser().DBGrid1; }
  host::CheckListComboBox& Chooser(int index) { return *Browser().LMDLabeledCheckListComboBoxes[index]; }
  // Uses the field's index as the column number, which holds as long as the grid has one column
  // per field in the table's order.
  bool ColumnShown(const std::string& field) {
    return Grid().ColumnVisible(Db().QBXTable2.FieldByName(field)->Index());
  }
  // Clicks the title of the field's column as the operator does.
  void ClickTitle(const std::string& field) {
    // Emits the header's own signal instead of sending a mouse press, so the test needs no shown
    // window and no pixel position.
    emit Grid().horizontalHeader()->sectionClicked(Db().QBXTable2.FieldByName(field)->Index());
  }
  // Reads the record the table's cursor stands on, not a cell of the grid, so it tells where a
  // sort has left the cursor.
  std::string CurrentPlayer() { return Db().QBXTable2.FieldByName("PlayerName")->AsString(); }
  // The rows the grid shows once the data events of this turn have reached it.
  int GridRows() {
    // The model learns of data changes through queued events; counting before they are handled
    // could give the old number of rows.
    QCoreApplication::processEvents();
    return Grid().Model()->rowCount();
  }
};

// Follows the chain in two steps, grid to the main window's DataSource2 and from there to the
// table, then checks that the model has the size of that table: 134 columns and the three players
// of SetUp.
TEST_F(PlayerStatsWindowTest, GridAndNavigatorShowTheBrowserTableThroughTheMainWindowsSource) {
  EXPECT_EQ(Browser().DBGrid1->DataSource(), windows_->Form1().DataSource2.get());
  EXPECT_EQ(windows_->Form1().DataSource2->DataSet(), &Db().QBXTable2);
  EXPECT_EQ(Grid().Model()->columnCount(), kPlayerFieldCount);
  EXPECT_EQ(Grid().Model()->rowCount(), 3);
}

TEST_F(PlayerStatsWindowTest, EveryColumnIsAtLeastAsWideAsItsTitle) {
  Browser().Show();
  QHeaderView& header = *Grid().horizontalHeader();
  for (int column = 0; column < kPlayerFieldCount; ++column) {
    SCOPED_TRACE(Db().QBXTable2.Fields()[column]->FieldName());
    // The size hint is the width the header needs for the title in the current font, so the check
    // holds on machines with other fonts where a fixed pixel width would not.
    EXPECT_GE(Grid().columnWidth(column), header.sectionSizeHint(column));
  }
  // A width the operator chose is kept when the table is read afresh.
  const int time_column = Db().QBXTable2.FieldByName("TimesLoggedOn")->Index();
  Grid().setColumnWidth(time_column, 400);
  // The extra player proves that the tick did read the table again: 3 + 1 = 4 rows. Otherwise the
  // width could stay at 400 merely because nothing had happened.
  AddPlayer("Quill");
  Browser().RecordsTimer.Tick();
  EXPECT_EQ(GridRows(), 4);
  EXPECT_EQ(Grid().columnWidth(time_column), 400);
}

TEST_F(PlayerStatsWindowTest, ChooserCaptionsShowWholeAndAsWritten) {
  Browser().Show();
  // Lets the layout settle first, since a label's width means nothing until the pending layout
  // events have run.
  QCoreApplication::processEvents();
  for (int index = 0; index < TForm6::kChooserCount; ++index) {
    const QLabel* label = Chooser(index).findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    SCOPED_TRACE(Chooser(index).LabelCaption());
    EXPECT_GE(label->width(), label->sizeHint().width()) << "the caption is cut";
    // A label with a buddy shows "&&" as one "&" and takes a single one as a shortcut mark.
    EXPECT_EQ(label->text().toStdString(),
              QString::fromStdString(Chooser(index).LabelCaption()).replace('&', "&&").toStdString());
  }
  // Makes sure that one of the captions in the loop does hold an ampersand; without it the
  // doubling to "&&" would go untested.
  EXPECT_EQ(Chooser(2).LabelCaption(), "Show Leader & Weekly Items");
}

TEST_F(PlayerStatsWindowTest, ChoosersHoldOneItemPerFieldWithTheirCaptions) {
  const std::vector<std::pair<std::string, int>> expected = {
      {"Show Main Items", 25},        {"Show Admin Items", 16},       {"Show Leader & Weekly Items", 23},
      {"Show Custom Items", 10},      {"Show Weekly Main Items", 24}, {"Show Weekly Leader Items", 36}};
  std::vector<std::string> fields;
  for (int index = 0; index < TForm6::kChooserCount; ++index) {
    EXPECT_EQ(Chooser(index).LabelCaption(), expected[index].first);
    EXPECT_EQ(Chooser(index).Count(), expected[index].second) << expected[index].first;
    for (int item = 0; item < Chooser(index).Count(); ++item) {
      // Turns the item's text into a field name, because the two can differ: the item
      // "WeeklyRevives" stands for the field "WeeklyTotalRevives".
      fields.push_back(ColumnChooserField(Chooser(index).Item(item)));
    }
  }
  // Every field of the table has exactly one item.
  ASSERT_EQ(static_cast<int>(fields.size()), kPlayerFieldCount);
  std::vector<std::string> table_fields;
  for (int index = 0; index < kPlayerFieldCount; ++index) {
    table_fields.push_back(Db().QBXTable2.Fields()[index]->FieldName());
  }
  // The choosers group the fields in another order than the table, so both lists are sorted before
  // they are compared. As the sizes are equal, a field listed twice would show up as another one
  // lacking.
  std::sort(fields.begin(), fields.end());
  std::sort(table_fields.begin(), table_fields.end());
  EXPECT_EQ(fields, table_fields);
  // The tests below tick items by position, so a few positions are pinned here. The item reads
  // "AdminRestart" while the field is spelled "AdminReStart".
  EXPECT_EQ(Chooser(1).Item(6), "AdminRestart");
  EXPECT_EQ(Chooser(4).Item(6), "Week1Deaths");
  EXPECT_EQ(Chooser(5).Item(35), "Week6TeamLeader_3");
  EXPECT_EQ(Chooser(0).CheckedIndexes(), std::vector<int>{1});  // "PlayerName" alone
  for (int index = 1; index < TForm6::kChooserCount; ++index) EXPECT_TRUE(Chooser(index).CheckedIndexes().empty());
}

TEST_F(PlayerStatsWindowTest, AcceptingMainItemsUnchangedHidesOnlyItsOtherColumns) {
  Browser().Show();
  EXPECT_EQ(Grid().VisibleColumnCount(), kPlayerFieldCount);

  // Calls the accept handler directly, as if the operator had opened the list and confirmed it
  // without a change. Only "PlayerName" is ticked at that point.
  Chooser(0).OnDropDownAccept();

  // 25 main items less the one ticked leaves 24 hidden, so 134 - 24 = 110 columns stay.
  EXPECT_EQ(Grid().VisibleColumnCount(), kPlayerFieldCount - 24);
  EXPECT_TRUE(ColumnShown("PlayerName"));
  for (const char* hidden : {"ID", "PlayerIP", "TotalKills", "BanReason"}) EXPECT_FALSE(ColumnShown(hidden)) << hidden;
  for (const char* shown : {"PlayerPassword", "AdminBanCnt", "WeeklyTotalRevives", "CustomFloat_4", "Week6Revives"}) {
    EXPECT_TRUE(ColumnShown(shown)) << shown;
  }
}

TEST_F(PlayerStatsWindowTest, TickingOneAdminItemShowsItsColumnAndHidesTheOtherFifteen) {
  Chooser(1).SetChecked(15, true);  // "AdminBanCnt"
  Chooser(1).OnDropDownAccept();

  EXPECT_TRUE(ColumnShown("AdminBanCnt"));
  for (const char* hidden : {"PlayerPassword", "AdminReStart", "AdminKickCnt"}) EXPECT_FALSE(ColumnShown(hidden)) << hidden;
  // The chooser has 16 items and one is ticked: 16 - 1 = 15 columns go and 119 stay.
  EXPECT_EQ(Grid().VisibleColumnCount(), kPlayerFieldCount - 15);
  // "ID" is unticked in the main chooser too, yet its column is still there: a chooser's ticks
  // take effect when that chooser is accepted, and this one was not.
  EXPECT_TRUE(ColumnShown("ID"));  // the main items stay as they were
}

TEST_F(PlayerStatsWindowTest, RenamedItemsControlTheirFieldsColumns) {
  // The item's text is not the field's name, so hiding or showing by the raw text would not find
  // this column.
  Chooser(2).SetChecked(16, true);  // "WeeklyRevives"
  Chooser(2).OnDropDownAccept();
  EXPECT_TRUE(ColumnShown("WeeklyTotalRevives"));
  EXPECT_FALSE(ColumnShown("WeeklyTotalMatchLeader_1"));
  EXPECT_FALSE(ColumnShown("WeeklyTotalTeamLeader_3"));
}

// The sort direction belongs to one toggle shared by the whole grid, not to a column. Kills
// followed by deaths therefore gives descending, then ascending, although deaths was never clicked
// before.
TEST_F(PlayerStatsWindowTest, TitleClicksAlternateTheSortOrderAcrossColumnsAndGoToTheFirstRecord) {
  struct Case {
    std::vector<std::string> clicks;
    std::vector<std::string> indexes;
  };
  // The last case shows that "ID" does not follow the "By" + field pattern: its index is named
  // after the primary key.
  const std::vector<Case> cases = {
      {{"TotalKills", "TotalKills"}, {"ByTotalKillsDesc", "ByTotalKillsAsc"}},
      {{"TotalKills", "TotalDeaths"}, {"ByTotalKillsDesc", "ByTotalDeathsAsc"}},
      {{"ID"}, {"ByPrimaryKeyDesc"}},
  };
  for (const Case& sample : cases) {
    // The toggle is a global and outlives a case, so each one starts from 0, which makes the first
    // click sort descending.
    TitleSortToggle = 0;
    for (std::size_t click = 0; click < sample.clicks.size(); ++click) {
      // Moves off the first record, so that Bof after the click can only come from the click
      // itself.
      Db().QBXTable2.Last();
      ClickTitle(sample.clicks[click]);
      EXPECT_EQ(Db().QBXTable2.IndexName(), sample.indexes[click]);
      EXPECT_TRUE(Db().QBXTable2.Bof()) << sample.indexes[click];
    }
  }
  EXPECT_TRUE(presenter_.messages.empty());

  // Needed because the "ID" case made a single click and left the toggle flipped; the next click
  // would sort ascending and find Rook instead of Vale.
  TitleSortToggle = 0;
  ClickTitle("TotalKills");
  EXPECT_EQ(CurrentPlayer(), "Vale");
  ClickTitle("TotalKills");
  EXPECT_EQ(CurrentPlayer(), "Rook");
}

TEST_F(PlayerStatsWindowTest, CreationStartsTheSortToggleDescending) {
  TitleSortToggle = 1;
  // Destroys the old windows before new ones are built. Start alone would construct the new set
  // first and drop the old one only on assignment, leaving two alive for a while.
  windows_.reset();
  Start();
  EXPECT_EQ(TitleSortToggle, 0);
}

TEST_F(PlayerStatsWindowTest, PlayersAddedByTheConsoleAppearWithTheirCount) {
  // Added on the console's connection after the browser's table was read.
  AddPlayer("Quill");
  AddPlayer("Sable");
  Browser().Show();
  EXPECT_TRUE(Browser().RecordsTimer.Enabled());
  // Three players from SetUp and two added since. Showing the window is enough to bring them in;
  // no tick has been made yet.
  EXPECT_EQ(GridRows(), 5);
  EXPECT_EQ(Browser().RecordCountLabel->Caption(), "Total Number of Records: 5");

  AddPlayer("Tarn");
  // Fires the timer by hand, so the test neither waits for the interval nor depends on it.
  Browser().RecordsTimer.Tick();
  EXPECT_EQ(GridRows(), 6);
  EXPECT_EQ(Browser().RecordCountLabel->Caption(), "Total Number of Records: 6");

  // A record the operator is editing is left alone until the edit ends.
  Db().QBXTable2.First();
  Db().QBXTable2.Edit();
  AddPlayer("Umber");
  Browser().RecordsTimer.Tick();
  EXPECT_EQ(Db().QBXTable2.State(), host::dsEdit);
  // The database now holds seven players, but reading it during the edit would disturb the open
  // record, so the grid stays at six until Cancel returns the table to browsing.
  EXPECT_EQ(GridRows(), 6);
  Db().QBXTable2.Cancel();
  Browser().RecordsTimer.Tick();
  EXPECT_EQ(GridRows(), 7);
  EXPECT_EQ(Browser().RecordCountLabel->Caption(), "Total Number of Records: 7");

  Browser().Hide();
  EXPECT_FALSE(Browser().RecordsTimer.Enabled());
}

TEST_F(PlayerStatsWindowTest, MaskedPasswordSurvivesAnEditorClosedUnchanged) {
  for (const char* player : {"Rook", "Vale", "Mira"}) {
    // All three players get the same password, so the test does not depend on which of them is the
    // first record.
    SetFields(player, {{"PlayerPassword", host::Variant(std::string("hunter2"))}});
  }
  // The statistics give the field this mask whenever they open the table.
  Db().QBXTable2.FieldByName("PlayerPassword")->OnGetText = [](const host::TField&, std::string& text) {
    // An empty password stays empty on screen; masking it would make it look as if one had been
    // set.
    if (!text.empty()) text = "********";
  };
  Db().QBXTable2.First();
  const std::string first_player = CurrentPlayer();
  const QModelIndex cell = Grid().Model()->index(0, Db().QBXTable2.FieldByName("PlayerPassword")->Index());
  EXPECT_EQ(Grid().Model()->data(cell, Qt::DisplayRole).toString().toStdString(), "********");

  // An editor closed without a change hands the shown text back.
  Grid().SetReadOnly(false);
  // Feeds the model the very text it gave out for editing. If that were the mask and the model
  // stored it, the real password would be replaced by asterisks.
  Grid().Model()->setData(cell, Grid().Model()->data(cell, Qt::EditRole), Qt::EditRole);
  // Post belongs to a table in an editing state. The model may ignore the unchanged text or start
  // an edit; posting in the second case lets a wrongly written mask reach the database, where the
  // check below finds it.
  if (Db().QBXTable2.State() != host::dsBrowse) Db().QBXTable2.Post();

  qbx::TQBXTable& table = Db().QBXTable2;
  table.Refresh();
  // Finds the edited player by name, as the cursor's place after a refresh is not relied on. It
  // must succeed: the others hold the same password and would pass the check in that player's
  // stead.
  ASSERT_TRUE(table.Locate("PlayerName", {host::Variant(first_player)}, 0));
  EXPECT_EQ(table.FieldByName("PlayerPassword")->AsString(), "hunter2");
}

TEST_F(PlayerStatsWindowTest, ShowReportExportsTheWeeklyTopKillersAsJpeg) {
  EXPECT_EQ(Browser().JpegExportFileName, "Top40.jpg");
  // Asks whether the button would be visible if the window were shown, since the window itself is
  // hidden here. A click made in code still works on a hidden button that is enabled.
  EXPECT_FALSE(Browser().ShowReportButton->isVisibleTo(&Browser()));
  // The default name has no folder and would write into the current directory, so the export is
  // sent to the scratch folder.
  Browser().JpegExportFileName = base_.Text() + "/Top40.jpg";

  Browser().ShowReportButton->click();

  EXPECT_TRUE(presenter_.messages.empty());
  EXPECT_EQ(Db().QBXTable2.IndexName(), "ByWeeklyTotalKillsDesc");
  std::string contents;
  std::string error;
  ASSERT_TRUE(platform::ReadWholeFile(Browser().JpegExportFileName, &contents, &error)) << error;
  ASSERT_GE(contents.size(), 3u);
  EXPECT_EQ(contents.substr(0, 3), "\xFF\xD8\xFF");  // a JPEG's start-of-image marker
}

}  // namespace
}  // namespace app::forms
