// A report slot's settings turned into what the hourly job does: the sort
// index, the export and the FTP client's settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "config/record/config_record.h"
#include "config/reports/report_slot_export.h"
#include "config/reports/report_sort_choices.h"
#include "config/reports/slot_ftp_settings.h"
#include "report/built_in_report.h"
#include "report/report.h"
#include "tests/host/gui/test_application.h"
#include "tests/report/players_dataset.h"
#include "tests/support/ftp_test_server.h"
#include "tests/support/temporary_folder.h"

namespace config {
namespace {

using tvn::test_support::ReadWholeFile;

// The position in this list is the number stored in the record, so the order is part of the file
// format. Each column takes two places, ascending on the even number and descending on the odd
// one: 6 is ByTotalKillsAsc and 7 is ByTotalKillsDesc.
TEST(ReportSortChoices, EachChoiceNamesItsIndex) {
  const char* const names[kReportSortChoices] = {
      "ByPlayerNameAsc",          "ByPlayerNameDesc",          "ByTimesLoggedOnAsc",
      "ByTimesLoggedOnDesc",      "ByLastTimeLoggedOnAsc",     "ByLastTimeLoggedOnDesc",
      "ByTotalKillsAsc",          "ByTotalKillsDesc",          "ByTotalDeathsAsc",
      "ByTotalDeathsDesc",        "ByTotalSuicidesAsc",        "ByTotalSuicidesDesc",
      "ByTotalTeamKillsAsc",      "ByTotalTeamKillsDesc",      "ByTotalWarningsAsc",
      "ByTotalWarningsDesc",      "ByTotalBansAsc",            "ByTotalBansDesc",
      "ByBanStatusAsc",           "ByBanStatusDesc",           "ByAdminWarnAsc",
      "ByAdminWarnDesc",          "ByWeeklyKDRatioAsc",        "ByWeeklyKDRatioDesc",
      "ByWeeklyTotalKillsAsc",    "ByWeeklyTotalKillsDesc",    "ByWeeklyTotalDeathsAsc",
      "ByWeeklyTotalDeathsDesc",  "ByWeeklyTotalSuicidesAsc",  "ByWeeklyTotalSuicidesDesc",
      "ByWeeklyTotalMatchLeader_1Asc", "ByWeeklyTotalMatchLeader_1Desc",
      "ByWeeklyTotalTeamLeader_1Asc",  "ByWeeklyTotalTeamLeader_1Desc"};
  ConfigRecord record{};
  for (int choice = 0; choice < kReportSortChoices; ++choice) {
    // The choices wrap around the slots, which also shows that the function reads the slot it is
    // asked for and not a fixed one.
    record.ReportSortChoice[choice % kReportSlots] = choice;
    EXPECT_EQ(ReportSortIndexName(record, choice % kReportSlots), names[choice]) << choice;
  }
}

TEST(ReportSortChoices, AChoiceOutsideTheListKeepsTheDefaultOrder) {
  ConfigRecord record{};
  // Valid choices run from 0 to 33, so 34 is the first one past the end and -1 the last one before
  // the start. The empty name stands for no sort index.
  for (int choice : {-1, 34, 1000, INT32_MIN}) {
    record.ReportSortChoice[7] = choice;
    EXPECT_EQ(ReportSortIndexName(record, 7), "") << choice;
  }
}

// Prepares the built-in report once per test over three numbered players; the tests then only vary
// the type and the file name of slot 3.
class SlotExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::testing::TestApplication();
    report_.SetTemplate(report::BuiltInReport());
    report_.SetDataset(report::kBuiltInDatasetName, &players_);
    std::string error;
    // Prepare comes after the template and the dataset are set, and a fatal failure here keeps the
    // test body from running on an unprepared report.
    ASSERT_TRUE(report_.Prepare(&error)) << error;
  }

  // Slot 3 exports with type into name.
  bool Export(int type, const std::string& name, std::string* error) {
    // Both settings are written on every call, so a test may export several times without
    // leftovers from the call before.
    record_.ReportExportType[3] = type;
    WriteFixedText(record_.ReportFileName[3], name);
    return ExportSlotReport(record_, 3, report_, error);
  }

  tvn::test_support::TemporaryFolder folder_{"tvn-slot-export"};
  // Declared before report_, which is handed a pointer to it: members are destroyed in reverse
  // order, so the dataset outlives the report.
  report::testing::PlayersDataSet players_{report::testing::NumberedPlayers(3)};
  report::Report report_;
  ConfigRecord record_{};
};

TEST_F(SlotExportTest, WritesTheSlotsFormatIntoItsFile) {
  const std::string path = folder_.File("TopPlayer.csv");
  std::string error;
  ASSERT_TRUE(Export(7, path, &error)) << error;
  const std::string csv = ReadWholeFile(path);
  // Type 7 gives lines with semicolons and CR LF. In both lines the fifth value is the third
  // divided by the fourth: 2 / 1 = 2.00 and 0 / 3 = 0.00. Only these lines are searched for, so
  // the rest of the file is left open.
  EXPECT_NE(csv.find("1;Player1;2;1;2.00;1\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("3;Player3;0;3;0.00;3\r\n"), std::string::npos) << csv;
}

TEST_F(SlotExportTest, TypesOutsideTheNineFormatsWriteNothing) {
  const std::string path = folder_.File("TopPlayer.jpg");
  // The formats are numbered 0 to 8. Any other number means there is nothing to export, which is a
  // success without a file and not an error.
  for (int type : {9, -1, 10}) {
    std::string error;
    EXPECT_TRUE(Export(type, path, &error)) << type << ": " << error;
    EXPECT_FALSE(std::filesystem::exists(path)) << type;
  }
}

TEST_F(SlotExportTest, AFailedExportSaysWhyAndKeepsTheOldFile) {
  std::string error;
  EXPECT_FALSE(Export(7, "", &error));
  EXPECT_NE(error.find("\"Base File Name\" is empty"), std::string::npos) << error;

  const std::string missing = folder_.File("no-such-folder/TopPlayer.csv");
  EXPECT_FALSE(Export(7, missing, &error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;

  // A file in the way of the temporary name's rename: a folder of that name.
  const std::string taken = folder_.File("taken.csv");
  // A file cannot be renamed onto an existing folder, so the export gets as far as its last step
  // and fails there.
  std::filesystem::create_directory(taken);
  EXPECT_FALSE(Export(7, taken, &error));
  EXPECT_TRUE(std::filesystem::is_directory(taken));
  // The one entry is the folder created above. A temporary file that had not been removed would
  // make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path()), {}), 1)
      << "no temporary file is left behind";
}

TEST_F(SlotExportTest, AFileNamedForAnotherFormatIsNotWritten) {
  const struct {
    int type;
    const char* name;
    bool written;
  } cases[] = {
      {0, "TopPlayer.csv", false},  {7, "TopPlayer.jpg", false}, {7, "TopPlayer.XLSX", false},
      {0, "TopPlayer.JPEG", true},  {0, "TopPlayer.jpg", true},  {7, "TopPlayer.csv", true},
      {7, "TopPlayer", true},       {7, "TopPlayer.txt", true},  {8, "TopPlayer.xls", true},
      {3, "TopPlayer.tif", true},   {5, "TopPlayer.htm", true},  {7, "dir.pdf/TopPlayer", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.name);
    const std::filesystem::path path = folder_.Path() / c.name;
    // Needed for the row whose name contains a folder of its own; for the others the folder
    // already exists.
    std::filesystem::create_directories(path.parent_path());
    // Names occur in several rows, so a file from an earlier row must go, or the existence check
    // would see that one.
    std::filesystem::remove(path);
    std::string error;
    EXPECT_EQ(Export(c.type, path.string(), &error), c.written) << error;
    EXPECT_EQ(std::filesystem::exists(path), c.written);
    if (!c.written) {
      EXPECT_NE(error.find("\"" + path.string() + "\" is named as a "), std::string::npos) << error;
      EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;
    }
  }
}

TEST(SlotFtpSettings, TheClientTakesTheSlotsEntriesAndKeepsItsPortAndTimeOut) {
  ConfigRecord record{};
  WriteFixedText(record.FtpHostName[5], "ftp.example.net");
  WriteFixedText(record.FtpHostFolder[5], "/stats");
  WriteFixedText(record.FtpHostFileName[5], "TopPlayer.1.jpg");
  WriteFixedText(record.FtpLocalFileName[5], "Local.jpg");
  WriteFixedText(record.FtpUserName[5], "reports");
  WriteFixedText(record.FtpPassword[5], "pa55");
  // A neighbouring slot with another host: picking the wrong index would bring up this name.
  WriteFixedText(record.FtpHostName[4], "other.example.net");
  platform::FtpUploadSettings client;
  // Port and time-out are set beforehand to recognisable values, because the record's slot does
  // not supply them and the call must leave them as they are.
  client.port = 2121;
  client.timeout_seconds = 7;
  ApplySlotFtpSettings(record, 5, client);
  EXPECT_EQ(client.host, "ftp.example.net");
  EXPECT_EQ(client.host_file_name, "TopPlayer.1.jpg");
  EXPECT_EQ(client.local_file, "Local.jpg");
  EXPECT_EQ(client.user, "reports");
  EXPECT_EQ(client.password, "pa55");
  EXPECT_EQ(client.port, 2121);
  EXPECT_EQ(client.timeout_seconds, 7);
}

}  // namespace
}  // namespace config
