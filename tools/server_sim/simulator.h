// The simulated game-server console: prints lines on standard output, reads
// command lines from standard input and answers the three requests the
// manager makes ("net_GetCurrentMapName", "net_GetPlayerListByTeam",
// "net_GetGameScoreStats"); every other command is taken silently.
//
// Every console line it makes itself starts with a two-token stamp
// "[MM/DD/YY HH:MM:SS]", so the phrase tokens begin at token 2.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "script.h"

namespace sim {

class Simulator {
 public:
  // command_log_fd: where every command read is logged, one line each; -1 for none.
  explicit Simulator(int command_log_fd) : command_log_fd_(command_log_fd) {}

  // Carries out one directive. Returns the exit code when the simulator must
  // stop (crash, or standard input closed), nothing to go on.
  std::optional<int> Execute(const Directive& directive);

  // Prints "[stamp] " + text + "\n".
  void PrintEvent(std::string_view text);

  // Answers commands until the deadline. Returns false when standard input closed.
  bool Serve(std::chrono::steady_clock::time_point deadline);

 private:
  void Write(std::string_view bytes);
  void Listing(const Roster& roster, const char* label);
  void HandleCommand(const std::string& command);
  // Waits at most timeout_ms for input and handles the complete lines read.
  // Returns false when standard input closed.
  bool ReadCommands(int timeout_ms);
  [[noreturn]] void FreezeUntilInputCloses();

  int command_log_fd_;
  std::string input_;                          // bytes read but not yet a whole line
  std::string map_name_ = "Forest Outpost";    // answer to net_GetCurrentMapName
  Roster players_;                             // answer to net_GetPlayerListByTeam
  Roster scores_;                              // answer to net_GetGameScoreStats
  bool answer_map_ = true;                     // false after silent-map
  std::string awaited_;                        // the command wait-command waits for
  bool awaited_seen_ = false;
};

// Today's stamp, "[MM/DD/YY HH:MM:SS]": two blank-free tokens.
std::string Stamp();

}  // namespace sim
