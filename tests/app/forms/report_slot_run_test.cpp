// The hourly job's report-slot run end to end: the statistics table sorted
// per slot, the report prepared and exported by the real report layer, and
// the uploads sent to a real FTP server on 127.0.0.1 (pyftpdlib). Failing
// uploads are noted in the log window and never stop the next slot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/console/log_document.h"
#include "app/console/supervisor.h"
#include "app/forms/report_slot_services.h"
#include "config/record/config_record.h"
#include "platform/files.h"
#include "report/built_in_report.h"
#include "report/report.h"
#include "tests/app/console/support/recording_player_statistics.h"
#include "tests/app/console/support/recording_player_tables.h"
#include "tests/app/console/test_support.h"
#include "tests/host/gui/test_application.h"
#include "tests/report/players_dataset.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/required_tool.h"
#include "tests/support/temporary_folder.h"

namespace app::forms {
namespace {

using report::testing::Player;
using tvn::test_support::ReadWholeFile;

// The two passwords differ so that the log can be searched for each of them separately.
constexpr const char* kUser = "reports";
constexpr const char* kPassword = "s3cret-Pa55";
constexpr const char* kWrongPassword = "wrong-Pa55";

// The statistics table as the report slots see it: an index name sorts the
// players ("By" + field + "Asc" or "Desc"), an empty one restores the
// table's own order.
class SortedPlayersTable : public app::RecordingPlayerTables {
 public:
  // The base class gets the address of a member, so the dataset lives exactly as long as this
  // object. Members are built in declaration order, which is why players_ has to stay declared
  // before dataset_.
  explicit SortedPlayersTable(std::vector<Player> players)
      : players_(std::move(players)), dataset_(players_) {
    table2_dataset = &dataset_;
  }

  void SetTable2IndexName(const std::string& index_name) override {
    // Lets the base class record the call, which is what the tests later read back through
    // Calls().
    app::RecordingPlayerTables::SetTable2IndexName(index_name);
    // Starts from the table's own order every time, not from the last sort, so an empty name
    // restores that order and ties do not depend on earlier slots.
    std::vector<Player> sorted = players_;
    if (!index_name.empty()) {
      const bool descending = index_name.ends_with("Desc");
      // Cuts off "By" and the direction: "ByWeeklyKDRatioAsc" has 18 characters, 18 - 2 - 3 = 13,
      // which leaves "WeeklyKDRatio". With "Desc" four are cut at the end.
      const std::string field = index_name.substr(2, index_name.size() - 2 - (descending ? 4 : 3));
      const std::function<bool(const Player&, const Player&)> less = Less(field);
      std::stable_sort(sorted.begin(), sorted.end(), [&](const Player& a, const Player& b) {
        // Swaps the arguments for a descending sort. Negating the comparison instead would call
        // equal players less than each other, which the sort does not allow.
        return descending ? less(b, a) : less(a, b);
      });
    }
    Refill(sorted);
  }

 private:
  static std::function<bool(const Player&, const Player&)> Less(const std::string& field) {
    if (field == "PlayerName") return [](const Player& a, const Player& b) { return a.name < b.name; };
    if (field == "WeeklyTotalKills") return [](const Player& a, const Player& b) { return a.kills < b.kills; };
    if (field == "WeeklyKDRatio") return [](const Player& a, const Player& b) { return a.ratio < b.ratio; };
    // A slot that asks for a field without a comparison here fails loudly instead of leaving the
    // table unsorted.
    throw std::runtime_error("no index for " + field);
  }
  // Empties and refills the same dataset, because the report was given its address in SetUp; a new
  // object would leave the report on the old one.
  void Refill(const std::vector<Player>& players) {
    dataset_.First();
    while (!dataset_.IsEmpty()) dataset_.Delete();
    for (const Player& player : players) {
      dataset_.Append();
      dataset_.FieldByName("PlayerName")->SetAsString(player.name);
      dataset_.FieldByName("WeeklyTotalKills")->SetAsInteger(player.kills);
      dataset_.FieldByName("WeeklyTotalDeaths")->SetAsInteger(player.deaths);
      dataset_.FieldByName("WeeklyKDRatio")->SetAsFloat(player.ratio);
      dataset_.FieldByName("WeeklyTotalSuicides")->SetAsInteger(player.suicides);
      dataset_.Post();
    }
    // Appending leaves the cursor on the last player, so it goes back to the first for the next
    // reader.
    dataset_.First();
  }

  std::vector<Player> players_;               // in the table's own order
  report::testing::PlayersDataSet dataset_;  // QBXTable2
};

// The players named on the data lines ("<line>;<name>;...") of a CSV export.
std::vector<std::string> CsvPlayers(const std::string& csv) {
  std::vector<std::string> names;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find(';');
    // Keeps a line only if it has nothing but digits before the first semicolon and a name
    // starting with "Player" after it. Headings, totals and lines with an empty first cell drop
    // out.
    if (first == std::string::npos || first == 0 ||
        line.find_first_not_of("0123456789") != first || line.compare(first + 1, 6, "Player") != 0) {
      continue;
    }
    // For "1;Player3;12" the semicolons are at 1 and 9, so 9 - 1 - 1 = 7 characters are taken:
    // "Player3". Without a second semicolon the length is huge and substr stops at the end of the
    // line.
    names.push_back(line.substr(first + 1, line.find(';', first + 1) - first - 1));
  }
  return names;
}

class ReportSlotRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TVN_REQUIRE_TOOL(access(tvn::test_support::kPython, X_OK) == 0, tvn::test_support::kPython);
    ASSERT_GT(server_.Port(), 0) << "the FTP server did not start (python3-pyftpdlib)";
    // Slots name their files without a folder: they land in the current directory.
    previous_directory_ = std::filesystem::current_path();
    std::filesystem::current_path(work_.Path());
    // The unnamed stream closes at the end of the statement, so the template is completely on disk
    // before a slot reads it.
    std::ofstream("top.fr4") << report::BuiltInReportText();
    services_.BindReport(&report_);
    // Binds the dataset under the name the built-in template looks for; its bands get their
    // players from here.
    report_.SetDataset(report::kBuiltInDatasetName, tables_.Table2Dataset());
    supervisor_ = std::make_unique<app::Supervisor>(ui_, log_, stats_, services_, tables_, clock_,
                                                    std::make_unique<app::testing::ScriptedProcess>());
  }
  void TearDown() override {
    supervisor_.reset();
    // Still empty when SetUp gave up before changing the directory. Otherwise the process leaves
    // the scratch folder here, before the folder's own object is destroyed.
    if (!previous_directory_.empty()) std::filesystem::current_path(previous_directory_);
  }

  // An enabled slot exporting a CSV file, uploading it to the test server
  // when host_file_name is not empty.
  void Slot(int slot, int sort_choice, const std::string& file_name, const std::string& host_file_name = "") {
    record_.ReportEnabled[slot] = 1;
    record_.ReportSortChoice[slot] = sort_choice;
    record_.ReportExportType[slot] = 7;
    config::WriteFixedText(record_.ReportTemplatePath[slot], "top.fr4");
    config::WriteFixedText(record_.ReportFileName[slot], file_name);
    if (host_file_name.empty()) return;
    record_.ReportFtpUpload[slot] = 1;
    config::WriteFixedText(record_.FtpHostName[slot], "127.0.0.1");
    // Filled in on purpose: the first test checks that no CWD reaches the server even though a
    // folder is given.
    config::WriteFixedText(record_.FtpHostFolder[slot], "/not/used");
    config::WriteFixedText(record_.FtpHostFileName[slot], host_file_name);
    config::WriteFixedText(record_.FtpLocalFileName[slot], file_name);
    config::WriteFixedText(record_.FtpUserName[slot], kUser);
    config::WriteFixedText(record_.FtpPassword[slot], kPassword);
  }
  void RunHourlyJob() { app::testing::RunHourlyJob(*supervisor_); }
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < log_.LineCount(); ++i) lines.push_back(log_.Line(i));
    return lines;
  }
  std::string Uploaded(const std::string& name) const { return ReadWholeFile(server_.Home() + "/" + name); }

  // Comes first among the members so that the application exists before the others are built.
  host::Application& application_ = host::testing::TestApplication();
  tvn::test_support::TemporaryFolder folder_{"tvn-slot-run"};
  tvn::test_support::TemporaryFolder work_{"tvn-slot-work"};
  tvn::test_support::FtpTestServer server_{folder_, kUser, kPassword};
  std::unique_ptr<config::ConfigRecord> record_holder_ = std::make_unique<config::ConfigRecord>();
  config::ConfigRecord& record_ = *record_holder_;
  // Reads the port of the running server, so server_ has to be declared before it.
  ReportSlotServices services_{record_, server_.Port()};
  report::Report report_;
  // Kills and ratio fall with the number; the table's own order is mixed.
  SortedPlayersTable tables_{[] {
    std::vector<Player> players = report::testing::NumberedPlayers(5);
    return std::vector<Player>{players[2], players[0], players[4], players[1], players[3]};
  }()};
  app::testing::RecordingUi ui_;
  app::LogDocument log_;
  app::RecordingPlayerStatistics stats_;
  app::testing::FakeClock clock_;
  std::unique_ptr<app::Supervisor> supervisor_;
  std::filesystem::path previous_directory_;
};

TEST_F(ReportSlotRunTest, EnabledSlotsAreSortedExportedAndUploadedInOrder) {
  Slot(0, 25, "kills.csv", "kills-up.csv");  // ByWeeklyTotalKillsDesc
  Slot(1, 0, "off.csv", "off-up.csv");
  // The slot is filled in completely, upload included, and then switched off, so that flag is the
  // one thing keeping it from running. It has to follow the call, which sets it to 1.
  record_.ReportEnabled[1] = 0;              // uploads nothing while not enabled
  Slot(2, 0, "names.csv");                   // ByPlayerNameAsc
  Slot(4, 22, "ratio.csv", "ratio-up.csv");  // ByWeeklyKDRatioAsc
  Slot(6, 34, "table.csv");                  // no such choice: the table's own order
  RunHourlyJob();

  EXPECT_EQ(LogLines(), std::vector<std::string>{});
  // Five slots were filled in but four index names are set: the disabled slot does not touch the
  // table. Slot 6 sets an empty name, or it would inherit the ratio order of slot 4.
  EXPECT_EQ(tables_.Calls(),
            (std::vector<std::string>{"SetTable2IndexName(ByWeeklyTotalKillsDesc)",
                                      "SetTable2IndexName(ByPlayerNameAsc)",
                                      "SetTable2IndexName(ByWeeklyKDRatioAsc)", "SetTable2IndexName()"}));
  // Kills fall as the number rises, so most kills first gives 1 to 5, the same as names ascending.
  // The lowest ratio belongs to Player5, so ratio ascending gives the reverse.
  const std::vector<std::string> by_number = {"Player1", "Player2", "Player3", "Player4", "Player5"};
  const std::vector<std::string> reversed(by_number.rbegin(), by_number.rend());
  EXPECT_EQ(CsvPlayers(ReadWholeFile("kills.csv")), by_number);
  EXPECT_EQ(CsvPlayers(ReadWholeFile("names.csv")), by_number);
  EXPECT_EQ(CsvPlayers(ReadWholeFile("ratio.csv")), reversed);
  EXPECT_EQ(CsvPlayers(ReadWholeFile("table.csv")),
            (std::vector<std::string>{"Player3", "Player1", "Player5", "Player2", "Player4"}));
  EXPECT_FALSE(std::filesystem::exists("off.csv"));

  // Two empty texts would compare equal, so the local file must have content before the uploaded
  // copy is compared with it.
  ASSERT_FALSE(ReadWholeFile("kills.csv").empty());
  EXPECT_EQ(Uploaded("kills-up.csv"), ReadWholeFile("kills.csv"));
  EXPECT_EQ(Uploaded("ratio-up.csv"), ReadWholeFile("ratio.csv"));
  EXPECT_FALSE(std::filesystem::exists(server_.Home() + "/off-up.csv"));
  const std::string commands = server_.Commands();
  EXPECT_NE(commands.find("TYPE I\n"), std::string::npos) << commands;
  EXPECT_EQ(commands.find("CWD"), std::string::npos) << "the host folder is not used\n" << commands;
  EXPECT_TRUE(ui_.timer2_switches.empty()) << "Timer2 keeps ticking through the reports";
}

// Gives four slots a different cause of failure each and ends with a slot that works, so its
// upload proves that none of the failures stopped the run.
TEST_F(ReportSlotRunTest, FailedUploadsAreNotedWithTheirCauseAndTheNextSlotStillRuns) {
  Slot(0, 25, "kills.csv", "refused.csv");
  config::WriteFixedText(record_.FtpPassword[0], kWrongPassword);
  Slot(1, 25, "kills.csv", "unreachable.csv");
  config::WriteFixedText(record_.FtpHostName[1], "127.0.0.2");  // nobody listens there
  // In FTP a line break ends a command, so this name would send DELE as a command of its own. The
  // name has to be refused before anything is sent.
  Slot(3, 25, "kills.csv", "x.csv\r\nDELE kills-up.csv");
  Slot(5, 25, "kills.csv", "nothing-here.csv");
  // The upload takes its own local file name, not the name of the export. The export to kills.csv
  // succeeds and only the upload finds no file.
  config::WriteFixedText(record_.FtpLocalFileName[5], "missing.csv");
  Slot(7, 25, "kills.csv", "kills-up.csv");
  RunHourlyJob();

  const std::vector<std::string> lines = LogLines();
  // Five slots ran and the last one writes no line. The size is asserted because the loop below
  // indexes the lines.
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  // Pairs the start of a line with a piece of its cause. The causes are matched in part, as their
  // full wording can come from the server or the system; 530 is FTP's reply to a refused login.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Report 1: FTP upload of \"kills.csv\" to 127.0.0.1:", "530"},
      {"Report 2: FTP upload of \"kills.csv\" to 127.0.0.2:", "connect"},
      {"Report 4: FTP upload of \"kills.csv\"", "the host file name holds control characters"},
      {"Report 6: FTP upload of \"missing.csv\"", "cannot open the local file"},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Searching backwards from position 0 can only match at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(lines[i].rfind(expected[i].first, 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(expected[i].second), std::string::npos) << lines[i];
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(kWrongPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
  }
  EXPECT_EQ(Uploaded("kills-up.csv"), ReadWholeFile("kills.csv")) << "the last slot ran";
  EXPECT_EQ(server_.Commands().find("DELE"), std::string::npos) << "a name cannot add commands";
}

TEST_F(ReportSlotRunTest, AFailedExportIsNotedAndLeavesNoHalfFile) {
  Slot(0, 25, "kills.csv");
  Slot(1, 0, "no-folder/names.csv");
  // A template that does not parse: nothing is exported, the old file stays.
  std::ofstream("broken.fr4") << "this is not a template\n";
  // Written under the name slot 2 exports to, so that a failed run which truncated its target
  // first would be noticed.
  std::ofstream("old.csv") << "the last good report";
  Slot(2, 0, "old.csv");
  config::WriteFixedText(record_.ReportTemplatePath[2], "broken.fr4");
  // A missing template exports an empty report, as the operator asked for,
  // and says so.
  Slot(3, 0, "empty.csv", "empty-up.csv");
  config::WriteFixedText(record_.ReportTemplatePath[3], "missing.fr4");
  // A CSV export into a file named as a JPEG is not written.
  Slot(4, 0, "names.jpg");
  RunHourlyJob();

  const std::vector<std::string> lines = LogLines();
  // Slot 0 exports without a word; each of the other four leaves one line, in slot order.
  ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind("Report 2: CSV export to \"no-folder/names.csv\" failed: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Report 3: not exported: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Report 4: empty report: the template \"missing.fr4\" does not exist");
  EXPECT_EQ(lines[3], "Report 5: \"names.jpg\" is named as a JPEG file but the slot exports CSV: nothing was written");
  EXPECT_EQ(ReadWholeFile("old.csv"), "the last good report");
  EXPECT_TRUE(std::filesystem::exists("kills.csv"));
  EXPECT_TRUE(std::filesystem::exists("empty.csv"));
  // The file exists but names no player, and it is still uploaded: an empty report counts as a
  // finished export, not as a failure.
  EXPECT_TRUE(CsvPlayers(ReadWholeFile("empty.csv")).empty());
  EXPECT_EQ(Uploaded("empty-up.csv"), ReadWholeFile("empty.csv"));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted before the comparison.
  // The exact list also shows that names.jpg was not created.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"broken.fr4", "empty.csv", "kills.csv", "old.csv", "top.fr4"}))
      << "no temporary file is left behind";
}

// Calls the services directly, in the order load, start, continue, and reads the cause once the
// report is done. No supervisor or server is involved.
TEST(ReportSlotServicesTest, AnEmptyReportSaysWhy) {
  host::testing::TestApplication();
  tvn::test_support::TemporaryFolder folder("tvn-slot-empty");
  const std::string template_path = folder.File("top.fr4");
  std::ofstream(template_path) << report::BuiltInReportText();
  config::ConfigRecord record{};
  ReportSlotServices services(record);
  report::Report report;
  services.BindReport(&report);
  // An empty cause means that the report did list players. The other two tell an empty table from
  // a lacking template, which would otherwise give the same blank report.
  const struct {
    const char* name;
    int players;
    std::string template_path;
    std::string cause;
  } cases[] = {
      {"players listed", 3, template_path, ""},
      {"no players", 0, template_path, "its data bands printed no line"},
      {"no template", 3, folder.File("gone.fr4"), "the template \"" + folder.File("gone.fr4") + "\" does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    report::testing::PlayersDataSet players(report::testing::NumberedPlayers(c.players));
    // Binds this pass's dataset before preparing; the one from the pass before has already gone
    // out of scope.
    report.SetDataset(report::kBuiltInDatasetName, &players);
    std::string error;
    // Succeeds for the missing template as well, so an operator learns of that case from the cause
    // and not from an error.
    ASSERT_TRUE(services.LoadReportTemplate(c.template_path, &error)) << error;
    ASSERT_TRUE(services.StartPreparingReport(&error)) << error;
    // With a time limit that never runs out, one call has to finish the whole preparation; a slice
    // that stopped early would not return kDone.
    ASSERT_EQ(services.ContinuePreparingReport(platform::NeverOutOfTime, &error), platform::SliceProgress::kDone)
        << error;
    EXPECT_EQ(services.EmptyReportCause(), c.cause);
  }
}

}  // namespace
}  // namespace app::forms
