// The server configuration file: golden files byte for byte, the encoding of
// each setting, the lines that come and go, control characters, the path it
// is written to and who may read it.
#include "config/server_file/server_config_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/source_folder.h"
#include "tests/support/temporary_folder.h"

namespace config {
namespace {

// The path starts at the source folder, so the result does not depend on the directory the test
// runs in. As the function returns a value it cannot use a fatal assertion; after a failed read
// the caller's comparison fails as well.
std::string Golden(const std::string& name) {
  const std::string path =
      (tvn::test_support::SourceFolder() / "tests/config/server_file/golden" / name).string();
  std::string contents;
  std::string error;
  EXPECT_TRUE(platform::ReadWholeFile(path, &contents, &error)) << error;
  return contents;
}

// The configuration of the worked example: "My Server", team death match,
// fixed rotation of two standard maps, LAN, no passwords, 1 to 16 players,
// the five default options on, 15 minutes, score 30, map default time of
// day, varied weather, rank 0.
std::unique_ptr<ConfigRecord> WorkedExample() {
  // Settings not named below keep the value of a fresh record. With both optional passwords empty,
  // the match password and admin pass lines are absent, which gives 23 lines, indexes 0 to 22.
  auto record = std::make_unique<ConfigRecord>();
  WriteFixedText(record->ServerName, "My Server");
  WriteFixedText(record->GameModeWord, "TeamDeathmatch");
  record->RotationType = 0;
  record->MapCount = record->MapCountCopy = 2;
  WriteFixedText(record->MapNames[0], "mp_01_dirtywork");
  WriteFixedText(record->MapNames[1], "mp_02_lastbastion");
  // The text of the cycle is stored here by hand, since ServerConfigText writes this field as it
  // stands and does not build it from MapNames.
  WriteFixedText(record->MapCycle, "mp_01_dirtywork;mp_02_lastbastion");
  record->NetworkType = 2;
  record->MinPlayers = 1;
  record->MaxPlayers = 16;
  record->TeamBalance = record->TeamSwap = record->FriendlyFire = 1;
  record->JoinInProgress = record->AllowVoting = 1;
  record->InRoundTime = 900;
  record->MaxScore = 30;
  record->WeatherType = 50;
  return record;
}

// Lines of text, each without its CR LF; fails when a line lacks it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "line without CR LF at byte " << start;
    // The check above only records the failure. Without this break, npos + 2 would wrap around to
    // 1 and the loop would start again near the beginning.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    // Skips the CR LF. For "a\r\nb\r\n" start ends at the text's length, so no empty line is added
    // after the last one.
    start = end + 2;
  }
  return lines;
}

TEST(ServerConfigFileTest, WorkedExampleMatchesItsGoldenFileByteForByte) {
  EXPECT_EQ(ServerConfigText(*WorkedExample()), Golden("worked_example.cfg"));
}

TEST(ServerConfigFileTest, EveryOptionalLineMatchesItsGoldenFile) {
  // Sets both optional passwords, so their lines appear, together with the name marker, random
  // rotation and -1 values. MapNames stays empty although MapCount is 2: the file takes its maps
  // from MapCycle alone.
  auto record = std::make_unique<ConfigRecord>();
  WriteFixedText(record->ServerName, "Velvet Arena");
  WriteFixedText(record->GameModeWord, "Ctf");
  record->RotationType = 1;
  record->MapCount = 2;
  WriteFixedText(record->MapCycle, "mp_03_pitbull;User Maps\\downloads\\canyon.tvnmap;mp_03_pitbull");
  record->NetworkType = 1;
  record->RankedMatch = 1;
  WriteFixedText(record->MatchPassword, "m4tch");
  record->MatchPbEnabled = record->HardcoreMode = 1;
  record->MinPlayers = 4;
  record->MaxPlayers = 12;
  record->InRoundTime = 2700;
  record->MaxScore = 200;
  record->DetectPublicAddress = 1;
  WriteFixedText(record->RemotePassword, "r3mote");
  record->TimeOfDay = -1;
  record->WeatherType = -1;
  record->StartRank = 19;
  WriteFixedText(record->AdminPass, "adm1n");
  EXPECT_EQ(ServerConfigText(*record), Golden("every_line.cfg"));
}

// The line index counts from 0 in the text after the change. A change that adds a line moves
// everything below it down by one.
struct EncodingCase {
  const char* name;
  std::function<void(ConfigRecord&)> change;  // applied to the worked example
  int line;                                   // index of the line it shows in
  std::string expected;                       // that line, without CR LF
};

TEST(ServerConfigFileTest, EachSettingIsEncodedOnItsOwnLine) {
  // The marker 0x01 goes only before a name that starts with exactly "Ve": lower case, capitals or
  // a later position do not count. The match password appears at index 6, where the punkbuster
  // line stands otherwise, and the admin pass at 22, just before the closing line. A new setting
  // in the file shifts the indexes of all rows after it.
  const std::vector<EncodingCase> cases = {
      {"name starting Ve gets 0x01", [](ConfigRecord& r) { WriteFixedText(r.ServerName, "Velvet Arena"); }, 0,
       "SetSetting server_name \x01Velvet Arena"},
      {"ve in lower case is plain", [](ConfigRecord& r) { WriteFixedText(r.ServerName, "velvet"); }, 0,
       "SetSetting server_name velvet"},
      {"Ve further on is plain", [](ConfigRecord& r) { WriteFixedText(r.ServerName, "The Ve"); }, 0,
       "SetSetting server_name The Ve"},
      {"VE in capitals is plain", [](ConfigRecord& r) { WriteFixedText(r.ServerName, "VEX"); }, 0,
       "SetSetting server_name VEX"},
      {"game mode word as stored", [](ConfigRecord& r) { WriteFixedText(r.GameModeWord, "Uprising"); }, 1,
       "SetSetting gamemode Uprising"},
      {"random rotation limit is 15", [](ConfigRecord& r) { r.RotationType = 1; }, 2,
       "SetSetting map_cycle_limit 15"},
      {"fixed rotation limit is the map count",
       [](ConfigRecord& r) {
         // MapCountCopy keeps its 2 here, so the expected 0 shows that the limit is taken from
         // MapCount.
         r.MapCount = 0;
         r.MapCycle[0] = '\0';
       },
       2, "SetSetting map_cycle_limit 0"},
      {"no maps: map_cycle ends at the blank", [](ConfigRecord& r) { r.MapCycle[0] = '\0'; }, 3,
       "SetSetting map_cycle "},
      {"network type OnLine", [](ConfigRecord& r) { r.NetworkType = 1; }, 4, "SetSetting network_type 1"},
      {"ranked match on", [](ConfigRecord& r) { r.RankedMatch = 1; }, 5, "SetSetting ranked_match 1"},
      {"match password gets its line", [](ConfigRecord& r) { WriteFixedText(r.MatchPassword, "pw"); }, 6,
       "SetSetting matchPassword pw"},
      {"punkbuster on", [](ConfigRecord& r) { r.MatchPbEnabled = 1; }, 6, "SetSetting match_pb_enabled 1"},
      {"hardcore on", [](ConfigRecord& r) { r.HardcoreMode = 1; }, 7, "SetSetting hardcore_mode 1"},
      {"minimum players", [](ConfigRecord& r) { r.MinPlayers = 8; }, 8, "SetSetting minplayers 8"},
      {"maximum players", [](ConfigRecord& r) { r.MaxPlayers = 12; }, 9, "SetSetting maxplayers 12"},
      {"team balance off", [](ConfigRecord& r) { r.TeamBalance = 0; }, 10, "SetSetting teambalance 0"},
      {"match length 30 min", [](ConfigRecord& r) { r.InRoundTime = 1800; }, 15, "SetSetting inroundtime 1800"},
      {"no score limit", [](ConfigRecord& r) { r.MaxScore = 0; }, 16, "SetSetting max_score 0"},
      {"detect public address", [](ConfigRecord& r) { r.DetectPublicAddress = 1; }, 17,
       "SetSetting detectPublicAddress 1"},
      {"detect public address unselected", [](ConfigRecord& r) { r.DetectPublicAddress = -1; }, 17,
       "SetSetting detectPublicAddress -1"},
      {"remote password", [](ConfigRecord& r) { WriteFixedText(r.RemotePassword, "secret"); }, 18,
       "SetSetting remotePassword secret"},
      {"random time of day", [](ConfigRecord& r) { r.TimeOfDay = -1; }, 19, "SetSetting time_of_day -1"},
      {"dusk", [](ConfigRecord& r) { r.TimeOfDay = 21; }, 19, "SetSetting time_of_day 21"},
      {"random weather", [](ConfigRecord& r) { r.WeatherType = -1; }, 20, "SetSetting weather_type -1"},
      {"stormy", [](ConfigRecord& r) { r.WeatherType = 100; }, 20, "SetSetting weather_type 100"},
      {"starting rank", [](ConfigRecord& r) { r.StartRank = 7; }, 21, "SetSetting start_rank 7"},
      {"admin pass gets its line", [](ConfigRecord& r) { WriteFixedText(r.AdminPass, "boss"); }, 22,
       "SetSetting admin_pass boss"},
  };
  for (const EncodingCase& c : cases) {
    // A new example for each row, so that the changes do not add up.
    auto record = WorkedExample();
    c.change(*record);
    const std::vector<std::string> lines = Lines(ServerConfigText(*record));
    // A fatal check, because the next line indexes with this number.
    ASSERT_LT(c.line, static_cast<int>(lines.size())) << c.name;
    EXPECT_EQ(lines[static_cast<std::size_t>(c.line)], c.expected) << c.name;
    // The closing line must stay last whether or not a case adds a line before it.
    EXPECT_EQ(lines.back(), "SetSetting waitready 51") << c.name;
  }
}

TEST(ServerConfigFileTest, ARotationTypeOtherThanFixedOrRandomHasNoLimitLine) {
  auto record = WorkedExample();
  record->RotationType = 2;
  const std::vector<std::string> lines = Lines(ServerConfigText(*record));
  // One line fewer than the 23 of the example, so map_cycle moves up from index 3 to 2.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[2], "SetSetting map_cycle mp_01_dirtywork;mp_02_lastbastion");
}

TEST(ServerConfigFileTest, ControlCharactersInTextsCannotEndALineOrStartASetting) {
  auto record = WorkedExample();
  // The characters are removed and not replaced, so the words around them join: the second
  // "SetSetting" ends up inside the value of the first line, where it starts nothing.
  WriteFixedText(record->ServerName, "Evil\r\nSetSetting admin_pass x\x01");
  WriteFixedText(record->RemotePassword, "pa\nss\x7f");
  WriteFixedText(record->MapCycle, "mp_01_dirtywork\r\nSetSetting maxplayers 99");
  // Whether the line appears depends on the stored text, which is not empty here; only afterwards
  // does cleaning remove the tab. This extra line is why the remote password is at index 19 and
  // not 18.
  WriteFixedText(record->MatchPassword, "\t");
  const std::vector<std::string> lines = Lines(ServerConfigText(*record));
  ASSERT_EQ(lines.size(), 24u);  // the tab-only match password still gets its line, emptied
  EXPECT_EQ(lines[0], "SetSetting server_name EvilSetSetting admin_pass x");
  EXPECT_EQ(lines[3], "SetSetting map_cycle mp_01_dirtyworkSetSetting maxplayers 99");
  EXPECT_EQ(lines[6], "SetSetting matchPassword ");
  EXPECT_EQ(lines[19], "SetSetting remotePassword pass");
  // rfind with position 0 only looks at the start of the line, so this checks the prefix without
  // searching further.
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("SetSetting ", 0), 0u) << line;
}

TEST(ServerConfigFileTest, ANameThatStartsVeOnlyAfterCleaningStillGetsItsMarker) {
  auto record = WorkedExample();
  WriteFixedText(record->ServerName, "\x01Velvet");  // as a file written by the old manager may hold it
  // Cleaning drops the stored 0x01, then the name is seen to start with "Ve" and gets the marker
  // again. The result has exactly one, however the name was stored.
  EXPECT_EQ(Lines(ServerConfigText(*record))[0], "SetSetting server_name \x01Velvet");
}

class ServerConfigWriteTest : public ::testing::Test {
 protected:
  tvn::test_support::TemporaryFolder folder_{"tvn-cfg"};
  // Initialised from folder_, so it must stay declared after it.
  std::string dir_ = folder_.Text();
};

TEST_F(ServerConfigWriteTest, WritesThePathItIsGivenRecordsItAndKeepsItPrivate) {
  auto record = WorkedExample();
  // The path is used exactly as given, double ending included; nothing is added or replaced.
  const std::string path = dir_ + "/NewConfig.scg.cfg";
  std::string error;
  // An existing file with other contents, so the test shows that the write replaces it and sets
  // the mode even when it is not creating a new name.
  ASSERT_TRUE(platform::WriteWholeFile(path, "old", &error)) << error;
  ASSERT_TRUE(WriteServerCfg(path, *record, &error)) << error;
  std::string contents;
  ASSERT_TRUE(platform::ReadWholeFile(path, &contents, &error)) << error;
  EXPECT_EQ(contents, Golden("worked_example.cfg"));
  // Writing changes the record too: the path is kept in LastCfgPath, which is why the function
  // takes a record it may modify.
  EXPECT_EQ(ReadFixedText(record->LastCfgPath), path);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // Owner only, as the file can contain the match, remote and admin passwords as plain text.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The path is recorded even though the folder is missing and nothing was written, so LastCfgPath
// tells where the last attempt went and does not prove that a file exists there. Callers have to
// go by the returned value.
TEST_F(ServerConfigWriteTest, AFailedWriteIsReportedAndStillRecordsThePath) {
  auto record = WorkedExample();
  const std::string path = dir_ + "/missing/x.cfg";
  std::string error;
  EXPECT_FALSE(WriteServerCfg(path, *record, &error));
  EXPECT_NE(error.find("missing/x.cfg"), std::string::npos) << error;
  EXPECT_EQ(ReadFixedText(record->LastCfgPath), path);
}

}  // namespace
}  // namespace config
