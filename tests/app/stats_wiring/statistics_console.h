// The server supervision over the real player statistics: a scripted server
// process, the real console parser and a player database in a folder of
// its own, so tests feed console lines in and read records and the
// server's commands out.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/console/log_document.h"
#include "app/console/supervisor.h"
#include "app/stats_wiring/database_player_statistics.h"
#include "app/stats_wiring/database_player_tables.h"
#include "config/maps/map_rotation.h"
#include "config/record/config_record.h"
#include "engine/dataset/components/engine_startup.h"
#include "tests/app/console/support/recording_configuration_services.h"
#include "tests/app/console/test_support.h"
#include "tests/support/temporary_folder.h"

namespace app::testing {

// One record as text, field name to value.
using RecordText = std::map<std::string, std::string>;
// Every record by player name.
using PlayerRecords = std::map<std::string, RecordText>;

// The in-game texts the tests' configuration holds.
struct GameTexts {
  static constexpr const char* kWelcome = " welcome back";
  static constexpr const char* kRank = " in the weekly ranking";
  static constexpr const char* kTeamKill = " watch your fire";
  static constexpr const char* kFoulLanguage = " mind your language";
  static constexpr const char* kBan1 = " is banned for ";
  static constexpr const char* kBan2 = "Ban: ";
  static constexpr const char* kBan3 = " hours";
};

// The game server the supervision launches.
enum class GameServer {
  kScripted,   // ScriptedProcess: the test appends the console lines itself
  kSimulator,  // tvn_server_sim as a child process, playing $TVN_SIM_SCENARIO
};

class StatisticsConsole {
 public:
  // A fresh folder unless base_directory names one (a second run there).
  // Opens or creates the player database and launches the server.
  explicit StatisticsConsole(const std::string& base_directory = "",
                             GameServer server = GameServer::kScripted);
  ~StatisticsConsole();

  // One second of a running manager: the output poll a few times, then
  // the scheduler's tick with the clock a second on.
  void SchedulerTick();
  // True when a log-window line holds part.
  bool LogHas(const std::string& part) const;

  // Appends the lines (stamped as the server stamps them) and runs ticks
  // of parsing and queues.
  void Feed(const std::vector<std::string>& lines, int ticks = 1);
  // One tick: parse, the welcome queue, the ban queue.
  void Tick();
  // The commands the scripted server received since the last call.
  std::vector<std::string> TakeCommands();
  // Every record, read on the second connection.
  PlayerRecords Records();
  // The names the main grid's table shows.
  std::vector<std::string> GridNames();
  // Sets fields of a player's record directly, as the operator's tools would.
  void Store(const std::string& player_name, const RecordText& values);

  const std::string& BaseDirectory() const { return base_directory_; }
  Supervisor& Supervision() { return *supervisor_; }
  DatabasePlayerStatistics& Statistics() { return *statistics_; }
  RecordingUi& Ui() { return ui_; }
  // The configuration the manager reads (rotation type, maps, texts).
  config::ConfigRecord& Record() { return record_; }
  // The rotation the administrators' map commands steer; its next map goes
  // to the server as the windows send it.
  config::MapRotation& Rotation() { return rotation_; }
  LogDocument& Log() { return log_; }
  std::vector<std::string>& BannedWords() { return banned_words_; }
  std::vector<std::string>& Messages() { return messages_; }

 private:
  // The rotation's commands go to the server at once.
  class SupervisorMapCommands : public config::MapCommandSink {
   public:
    explicit SupervisorMapCommands(StatisticsConsole& console) : console_(console) {}
    void SendServerCommand(const std::string& text) override { console_.supervisor_->SendServerCommand(text); }
    void Wait(std::chrono::milliseconds) override {}

   private:
    StatisticsConsole& console_;
  };

  std::unique_ptr<tvn::test_support::TemporaryFolder> folder_;
  std::string base_directory_;
  config::ConfigRecord record_{};
  RecordingUi ui_;
  LogDocument log_;
  FakeClock clock_;
  RecordingConfigurationServices config_{record_};
  std::vector<std::string> banned_words_;
  std::vector<std::string> messages_;  // "caption: text" of message boxes
  config::MapRotation rotation_;
  std::mt19937 random_{7};
  SupervisorMapCommands map_commands_{*this};
  std::unique_ptr<DatabasePlayerStatistics> statistics_;
  std::unique_ptr<DatabasePlayerTables> tables_;
  ScriptedProcess* process_ = nullptr;  // owned by the supervisor
  std::unique_ptr<Supervisor> supervisor_;
  GameServer server_;
};

// The console line of a player's connect, and a public chat line.
std::string ConnectedLine(const std::string& player_name);
std::string ChatLine(const std::string& speaker, const std::string& words);

// The fields of after that differ from before; a record new in after is
// compared with a new player's record of an empty name.
PlayerRecords ChangedFields(const PlayerRecords& before, const PlayerRecords& after);

}  // namespace app::testing
