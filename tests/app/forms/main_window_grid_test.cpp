// The main window's player grid on a real player database: the popup menu's
// actions on the selected player, the scheduler's pause while the menu is
// open, and the "Show Items" column chooser.
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/console/supervisor.h"
#include "app/forms/main_window.h"
#include "config/record/config_record.h"
#include "dataset_base/field.h"
#include "host/gui/button.h"
#include "host/gui/check_box.h"
#include "host/gui/check_list_combo_box.h"
#include "host/gui/check_list_drop_down.h"
#include "host/gui/dataset_table_model.h"
#include "host/gui/file_open_edit.h"
#include "host/gui/grid_view.h"
#include "host/gui/labeled_edit.h"
#include "platform/files.h"
#include "tests/app/forms/player_database_windows_fixture.h"
#include "tests/app/forms/simulator_command_log.h"
#include "tests/support/binary_folder.h"
#include "tests/support/required_tool.h"

namespace app::forms {
namespace {

enum MenuItem { kCaption, kKick, kBan, kWatch, kClearStats, kClearData };
constexpr std::int64_t kNow = 1000000000;  // the fixture's clock

// The fields neither clear touches, and the ones "Clear Player Data" resets;
// every other field is a statistic that "Clear Player Stats" resets.
const std::set<std::string> kKeptFields = {"ID",       "PlayerName",          "PlayerIP", "PlayerPing",
                                           "PlayerID", "PlayerAccountNumber", "Team"};
const std::set<std::string> kDataFields = {
    "TimesLoggedOn", "LastTimeLoggedOn", "CurrentMatchTeamKills", "TotalTeamKills", "WatchCounter",
    "CurrentMatchWarnings", "TotalWarnings", "TotalBans", "BanStatus", "BanReason", "PlayerPassword",
    "AdminLoggedIn", "AdminWarn", "AdminKick", "AdminBan", "AdminEnd", "AdminReStart", "AdminExtend",
    "AdminShuffle", "AdminCaptain", "AdminSkip", "AdminWatch", "AdminSpecial", "AdminWarnCnt",
    "AdminKickCnt", "AdminBanCnt"};

class MainWindowGridTest : public testing::PlayerDatabaseWindowsTest {
 protected:
  void SetUp() override {
    PlayerDatabaseWindowsTest::SetUp();
    AddPlayer("Rook");
    AddPlayer("Vale");
    // The statistics keep the grid's table filtered to the players online.
    Db().QBXTable1.SetFiltered(true);
    statistics_.online_filter_text = "PlayerName='Rook' OR PlayerName='Vale'";
  }
  void TearDown() override {
    PlayerDatabaseWindowsTest::TearDown();
    unsetenv("TVN_SIM_COMMAND_LOG");
    unsetenv("TVN_SIM_DEMO_PACE_MS");
  }

  TForm1& Main() { return windows_->Form1(); }

  // Starts the manager on the game-server simulator, which logs every
  // command it reads.
  void StartWithServer() {
    const std::string simulator = tvn::test_support::BinaryPath("tvn_server_sim");
    TVN_REQUIRE_TOOL(platform::FileExists(simulator), simulator);
    config::WriteFixedText(config::TheConfigRecord().ServerPath, simulator);
    command_log_ = base_.File("commands.log");
    setenv("TVN_SIM_COMMAND_LOG", command_log_.c_str(), 1);
    setenv("TVN_SIM_DEMO_PACE_MS", "600000", 1);
    Start();
    Main().LMDLabeledFileOpenEdit1->SetFilename(base_.File("Demo.scg"));
    Main().LMDButton7->click();
    ASSERT_TRUE(presenter_.messages.empty()) << presenter_.messages[0].text;
  }
  std::string CommandsLogged(std::size_t bytes) { return testing::CommandsLoggedAt(command_log_, bytes); }

  // Closes the chooser's list unchanged, which shows the ticked columns.
  void AcceptChooser() {
    Main().LMDLabeledCheckListComboBox1->DropDown()->showPopup();
    Main().LMDLabeledCheckListComboBox1->DropDown()->hidePopup();
  }
  // Selects the player's row as the operator clicks it (on a grid that shows
  // columns: the operator has accepted the chooser once).
  void SelectRow(const std::string& player) {
    host::GridView& grid = *Main().DBGrid1;
    if (grid.VisibleColumnCount() == 0) AcceptChooser();
    for (int row = 0; row < grid.Model()->rowCount(); ++row) {
      if (grid.Model()->index(row, 1).data().toString().toStdString() == player) {
        grid.selectRow(row);
        ASSERT_EQ(Db().QBXTable1.FieldByName("PlayerName")->AsString(), player);
        return;
      }
    }
    FAIL() << player << " is not in the grid";
  }
  // Opens the popup menu and chooses the item with Return, as Qt delivers
  // it: the menu closes, then the item's action runs.
  void Choose(MenuItem item) {
    QMenu* menu = Main().DBGrid1->PopupMenu();
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(menu->isVisible());
    menu->setActiveAction(menu->actions()[item]);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &enter);
    ASSERT_FALSE(menu->isVisible());
  }

  // Every field of the player as text, read afresh on the browser connection.
  std::map<std::string, std::string> Snapshot(const std::string& player) {
    qbx::TQBXTable& table = Db().QBXTable2;
    table.SetFiltered(false);
    table.Refresh();
    EXPECT_TRUE(table.Locate("PlayerName", {host::Variant(player)}, 0)) << player;
    std::map<std::string, std::string> fields;
    for (int index = 0; index < table.FieldCount(); ++index) {
      host::TField* field = table.Fields()[index];
      // The dataset stores an empty text as NULL; other types read 0 for it.
      const bool text = field->DataType() == host::ftString;
      fields[field->FieldName()] = field->IsNull() && !text ? "<null>" : field->AsString();
    }
    return fields;
  }
  // Gives every field but ID and PlayerName a value that no action sets.
  void FillEveryField(const std::string& player) {
    std::map<std::string, host::Variant> values;
    for (host::TField* field : FieldsOfTable()) {
      const std::string& name = field->FieldName();
      if (name == "ID" || name == "PlayerName") continue;
      switch (field->DataType()) {
        case host::ftString: values[name] = host::Variant("x7"); break;
        case host::ftBoolean: values[name] = host::Variant(true); break;
        case host::ftFloat: values[name] = host::Variant(2.5); break;
        case host::ftLargeint: values[name] = host::Variant(std::int64_t{1700000000}); break;
        default: values[name] = host::Variant(7); break;
      }
    }
    SetFields(player, values);
  }
  std::vector<host::TField*> FieldsOfTable() {
    std::vector<host::TField*> fields;
    for (int index = 0; index < Db().QBXTable2.FieldCount(); ++index) fields.push_back(Db().QBXTable2.Fields()[index]);
    return fields;
  }
  // What a cleared field reads as.
  static std::string ClearedText(host::TField& field) {
    if (field.FieldName() == "TimesLoggedOn") return "1";
    if (field.FieldName() == "LastTimeLoggedOn") return std::to_string(kNow);
    switch (field.DataType()) {
      case host::ftString: return "";
      case host::ftBoolean: return "False";
      default: return "0";
    }
  }

  std::string command_log_;
};

TEST_F(MainWindowGridTest, KickSendsTheSelectedPlayersNameAndChangesNothing) {
  StartWithServer();
  SelectRow("Vale");
  const auto before = Snapshot("Vale");
  Choose(kKick);
  EXPECT_EQ(CommandsLogged(20), "net_KickClient Vale\n");
  EXPECT_EQ(Snapshot("Vale"), before);
  EXPECT_EQ(statistics_.CountNamed("QueueBan"), 0u);
  EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(MainWindowGridTest, EachBanLastsSixHoursLongerAndIsQueuedWithTheAnnouncedReason) {
  struct Case {
    std::int32_t total_bans, ban_status;  // before the ban
    std::int32_t hours, total_bans_after;
  };
  const Case cases[] = {
      {0, 0, 2, 1}, {1, 0, 8, 2}, {2, 0, 14, 3},
      {1, 5, 8, 2},  // still banned: the new length replaces the hours left
  };
  Start();
  for (const Case& c : cases) {
    SetFields("Rook", {{"TotalBans", host::Variant(c.total_bans)}, {"BanStatus", host::Variant(c.ban_status)},
                       {"BanReason", host::Variant("Foul Langauge")}});
    Db().QBXTable1.Refresh();
    statistics_.ClearCalls();
    SelectRow("Rook");
    Choose(kBan);
    EXPECT_EQ(Integer("Rook", "BanStatus"), c.hours) << c.total_bans;
    EXPECT_EQ(Integer("Rook", "TotalBans"), c.total_bans_after) << c.total_bans;
    EXPECT_EQ(Snapshot("Rook")["BanReason"], "Local MisConduct");
    EXPECT_EQ(statistics_.Calls(),
              std::vector<std::string>{"QueueBan(Rook, Local Misconduct, " + std::to_string(c.hours) + ")"});
  }
  EXPECT_EQ(Integer("Vale", "TotalBans"), 0);
  EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(MainWindowGridTest, WatchRaisesTheCounterOfTheSelectedPlayerOnly) {
  Start();
  statistics_.ClearCalls();
  SelectRow("Vale");
  Choose(kWatch);
  Choose(kWatch);
  EXPECT_EQ(Integer("Vale", "WatchCounter"), 2);
  EXPECT_EQ(Integer("Rook", "WatchCounter"), 0);
  EXPECT_TRUE(statistics_.Calls().empty());
}

TEST_F(MainWindowGridTest, EachClearResetsItsOwnFieldsAndKeepsEveryOther) {
  struct Case {
    MenuItem item;
    bool resets_data;  // false: resets the statistics
  };
  Start();
  for (const Case c : {Case{kClearStats, false}, Case{kClearData, true}}) {
    FillEveryField("Rook");
    Db().QBXTable1.Refresh();
    const auto before = Snapshot("Rook");
    SelectRow("Rook");
    Choose(c.item);
    const auto after = Snapshot("Rook");
    int reset = 0;
    for (host::TField* field : FieldsOfTable()) {
      const std::string& name = field->FieldName();
      const bool resets = !kKeptFields.count(name) && kDataFields.count(name) == (c.resets_data ? 1u : 0u);
      if (resets) {
        EXPECT_EQ(after.at(name), ClearedText(*field)) << name;
        ++reset;
      } else {
        EXPECT_EQ(after.at(name), before.at(name)) << name;
      }
    }
    EXPECT_EQ(reset, c.resets_data ? 26 : 101);
  }
  EXPECT_TRUE(presenter_.messages.empty());
}

TEST_F(MainWindowGridTest, ClearDataLiftsTheBanAndTheRightsThatClearStatsKeeps) {
  Start();
  SetFields("Rook", {{"BanStatus", host::Variant(8)}, {"AdminLoggedIn", host::Variant(true)},
                     {"PlayerPassword", host::Variant("s3cret")}});
  Db().QBXTable1.Refresh();
  SelectRow("Rook");
  Choose(kClearStats);
  EXPECT_EQ(Integer("Rook", "BanStatus"), 8);
  EXPECT_EQ(Snapshot("Rook")["AdminLoggedIn"], "True");
  EXPECT_EQ(Snapshot("Rook")["PlayerPassword"], "s3cret");
  Choose(kClearData);
  EXPECT_EQ(Integer("Rook", "BanStatus"), 0);
  EXPECT_EQ(Snapshot("Rook")["AdminLoggedIn"], "False");
  EXPECT_EQ(Snapshot("Rook")["PlayerPassword"], "");
}

TEST_F(MainWindowGridTest, OnAnEmptyGridNoActionInsertsChangesOrSendsAnything) {
  statistics_.online_filter_text = "PlayerName='XYMN22GHQIYUSTGERD'";  // nobody online
  StartWithServer();
  ASSERT_EQ(Main().DBGrid1->Model()->rowCount(), 0);
  const auto rook = Snapshot("Rook");
  statistics_.ClearCalls();
  for (MenuItem item : {kKick, kBan, kWatch, kClearStats, kClearData}) Choose(item);

  EXPECT_EQ(Db().QBXTable1.State(), host::dsBrowse);
  Db().QBXTable2.Refresh();
  EXPECT_EQ(Db().QBXTable2.RecordCount(), 2);
  EXPECT_EQ(Snapshot("Rook"), rook);
  EXPECT_EQ(statistics_.CountNamed("QueueBan"), 0u);
  EXPECT_TRUE(presenter_.messages.empty());
  // Nothing was written before the operator's own line.
  Main().LMDLabeledEdit1->SetText("say marker");
  Main().LMDButton8->click();
  EXPECT_EQ(CommandsLogged(11), "say marker\n");
}

TEST_F(MainWindowGridTest, AFailedEditIsShownAndQueuesNoBan) {
  Start();
  SelectRow("Rook");
  // The browser connection holds Rook's record, so the grid's edit is refused.
  Db().QBXTable2.Refresh();
  ASSERT_TRUE(Db().QBXTable2.Locate("PlayerName", {host::Variant("Rook")}, 0));
  Db().QBXTable2.Edit();
  Choose(kBan);
  Db().QBXTable2.Cancel();

  ASSERT_EQ(presenter_.messages.size(), 1u);
  EXPECT_EQ(presenter_.messages[0].text.rfind("Error editing record", 0), 0u) << presenter_.messages[0].text;
  EXPECT_EQ(Db().QBXTable1.State(), host::dsBrowse);
  EXPECT_EQ(statistics_.CountNamed("QueueBan"), 0u);
  EXPECT_EQ(Integer("Rook", "TotalBans"), 0);
  // The record is free again: the next ban goes through.
  Choose(kBan);
  EXPECT_EQ(Integer("Rook", "TotalBans"), 1);
  EXPECT_EQ(statistics_.CountNamed("QueueBan"), 1u);
}

TEST_F(MainWindowGridTest, TheMenuPausesTheSchedulerAndGivesBackItsState) {
  Start();
  TForm1& form = Main();
  QMenu* menu = form.DBGrid1->PopupMenu();
  // No server: the scheduler is off and stays off after the menu.
  ASSERT_FALSE(form.Timer2.Enabled());
  menu->popup(QPoint(0, 0));
  EXPECT_FALSE(form.Timer2.Enabled());
  menu->hide();
  EXPECT_FALSE(form.Timer2.Enabled());

  // A running server: the scheduler pauses while the menu is open.
  form.LMDButton7->click();  // no configuration: fails to start but runs on
  presenter_.messages.clear();
  ASSERT_TRUE(form.Timer2.Enabled());
  menu->popup(QPoint(0, 0));
  EXPECT_FALSE(form.Timer2.Enabled());
  menu->hide();
  EXPECT_TRUE(form.Timer2.Enabled());

  // The caption item does nothing.
  SelectRow("Rook");
  const auto before = Snapshot("Rook");
  Choose(kCaption);
  EXPECT_EQ(Snapshot("Rook"), before);
  EXPECT_TRUE(form.Timer2.Enabled());
  EXPECT_TRUE(presenter_.messages.empty());
}

class MainWindowChooserTest : public MainWindowGridTest {
 protected:
  host::CheckListComboBox& Chooser() { return *Main().LMDLabeledCheckListComboBox1; }
  // Ticks exactly the items and closes the open list, as the operator does.
  void Accept(const std::vector<int>& items) {
    for (int item = 0; item < Chooser().Count(); ++item) Chooser().SetChecked(item, false);
    for (int item : items) Chooser().SetChecked(item, true);
    Chooser().DropDown()->showPopup();
    Chooser().DropDown()->hidePopup();
  }
  // The field names of the visible columns, in column order.
  std::vector<std::string> ShownFields() {
    std::vector<std::string> shown;
    host::GridView& grid = *Main().DBGrid1;
    for (int column = 0; column < grid.Model()->columnCount(); ++column) {
      if (!grid.isColumnHidden(column)) shown.push_back(Db().QBXTable1.Fields()[column]->FieldName());
    }
    return shown;
  }
};

TEST_F(MainWindowChooserTest, EachItemShowsTheColumnOfTheFieldItNames) {
  Start();
  for (int item = 0; item < Chooser().Count(); ++item) {
    Accept({item});
    const std::string text = Chooser().Item(item);
    EXPECT_EQ(ShownFields(), std::vector<std::string>{text == "ID (Auto)" ? "ID" : text}) << text;
  }
  Accept({26});  // "TotalBans"
  EXPECT_TRUE(Main().DBGrid1->ColumnVisible(34));
  EXPECT_EQ(Main().DBGrid1->VisibleColumnCount(), 1);
}

TEST_F(MainWindowChooserTest, StartTicksShowFromTheFirstAcceptAndColumnsWithoutItemStayAsTheyAre) {
  Start();
  EXPECT_TRUE(ShownFields().empty());
  AcceptChooser();
  EXPECT_EQ(ShownFields(), (std::vector<std::string>{"PlayerName", "Team", "TimesLoggedOn", "CurrentSessionKills",
                                                     "CurrentSessionDeaths", "WatchCounter",
                                                     "CurrentMatchWarnings"}));

  const int ban_status = Db().QBXTable1.FieldByName("BanStatus")->Index();
  Main().DBGrid1->SetColumnVisible(ban_status, true);
  Accept({});
  EXPECT_EQ(ShownFields(), std::vector<std::string>{"BanStatus"});
}

}  // namespace
}  // namespace app::forms
