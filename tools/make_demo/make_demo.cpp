// tvn_make_demo <workdir> <simulator path>
//
// Writes a demo working folder for the manager:
//   <workdir>/Demo.scg      a manager configuration whose server is the simulator
//   <workdir>/Demo.scg.cfg  the server configuration file it names
//   <workdir>/startup.xml   selects Demo.scg in the main window
#include <climits>
#include <iterator>
#include <memory>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/maps/map_rotation.h"
#include "config/record/config_record.h"
#include "config/server_file/server_config_file.h"
#include "platform/files.h"

namespace {

std::string Absolute(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  if (!path.empty() && path.front() == '/') return path;
  return platform::JoinPath(platform::CurrentDirectory(), path);
}

std::string XmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&apos;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "tvn_make_demo: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tvn_make_demo <workdir> <simulator path>\n");
    return 2;
  }
  std::string error;
  const std::string workdir = Absolute(argv[1]);
  if (!platform::EnsureDirectory(workdir, &error)) return Fail(error);
  const std::string scg_path = platform::JoinPath(workdir, "Demo.scg");
  const std::string cfg_path = scg_path + ".cfg";

  // 34 KB: kept off the stack.
  auto record = std::make_unique<config::ConfigRecord>();
  const std::string simulator = Absolute(argv[2]);
  if (!config::WriteFixedText(record->ServerPath, simulator)) {
    return Fail("the simulator path is longer than the configuration can hold: " + simulator);
  }
  config::WriteFixedText(record->InstallPath, workdir);
  config::WriteFixedText(record->ServerName, "Torvane Demo Server");
  config::WriteFixedText(record->GameModeWord, "TeamDeathmatch");
  // Maps of the game's own list, the ones the simulator's demo plays.
  const char* const maps[] = {"mp_01_dirtywork", "mp_02_lastbastion", "mp_07_riotcontrol", "mp_11_torvane"};
  record->RotationType = config::kFixedRotation;
  record->MapCount = record->MapCountCopy = static_cast<std::int32_t>(std::size(maps));
  for (std::size_t i = 0; i < std::size(maps); ++i) config::WriteFixedText(record->MapNames[i], maps[i]);
  std::mt19937 unused_for_a_fixed_rotation;
  config::BuildMapCycle(*record, unused_for_a_fixed_rotation);
  record->NetworkType = 1;
  record->MinPlayers = 1;
  record->MaxPlayers = 16;
  record->TeamBalance = 1;
  record->JoinInProgress = 1;
  record->AllowVoting = 1;
  record->InRoundTime = 900;
  record->RestartSeconds = 60;
  record->RestartEvents[0] = 1;  // "Server Crash"
  // The texts go straight after a player's name, a rank or the hours, as
  // the manager's defaults do, so they carry their own blanks:
  // "<name>, welcome...", "<name> #3 is your...", "<name> has been banned
  // for <reason>", "The ban lasts <hours> hours. Play fair."
  config::WriteFixedText(record->WelcomeText, ", welcome to the Torvane demo server!");
  config::WriteFixedText(record->RankText, " is your weekly rank.");
  config::WriteFixedText(record->MatchEndText, "GG! The next match starts soon.");
  config::WriteFixedText(record->BanText1, " has been banned for ");
  config::WriteFixedText(record->BanText2, "The ban lasts ");
  config::WriteFixedText(record->BanText3, " hours. Play fair.");
  config::WriteFixedText(record->TeamKillText, ", watch your fire, that was a team mate!");
  config::WriteFixedText(record->FoulLanguageText, ", mind your language.");
  record->AutoMessageSeconds[0] = 120;
  config::WriteFixedText(record->AutoMessageTexts[0], "Type pc-wkill in chat for your weekly stats.");
  // The configuration file first: its path goes into the record, as a save
  // from the server configuration dialog does it.
  if (!config::WriteServerCfg(cfg_path, *record, &error)) return Fail(error);
  if (!config::SaveConfigFile(scg_path, *record, &error)) return Fail(error);

  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<properties>\n"
      "  <property component=\"LMDLabeledFileOpenEdit1\" name=\"Filename\">" + XmlEscape(scg_path) +
      "</property>\n"
      "</properties>\n";
  if (!platform::WriteWholeFile(platform::JoinPath(workdir, "startup.xml"), xml, &error)) return Fail(error);
  std::printf("Demo configuration written to %s\n", workdir.c_str());
  return 0;
}
