// What the server supervision calls of the player statistics: database setup,
// the online list and its filter, the ban and welcome queues, one handler per
// console event and the periodic jobs.
//
// The statistics read the parsed line's tokens and the last connection values
// from the supervisor's ConsoleState and send their commands through its
// ServerHost (see Supervisor::State() and Supervisor::Host()).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/time_slice.h"

namespace app {

class PlayerStatistics {
 public:
  virtual ~PlayerStatistics() = default;

  // Opens the player database BaseDirectory/<stem>.qbd on the three connections.
  virtual void OpenPlayerDatabase(const std::string& stem) = 0;
  // Creates and opens BaseDirectory/<stem>.qbd; refuses an existing file.
  virtual void CreatePlayerDatabase(const std::string& stem) = 0;

  virtual void ClearOnlineList() = 0;
  // The filter text that selects the online players (none when the list is empty).
  virtual std::string OnlineFilterText() const = 0;
  virtual void ClearQueues() = 0;
  // Queues a ban's announcement and kick (the main window's ban action).
  virtual void QueueBan(const std::string& player_name, const std::string& reason, std::int32_t hours) = 0;
  virtual void ProcessWelcomeQueue() = 0;
  virtual void ProcessBanQueue() = 0;

  // Console events. REQUIRES for OnPlayerConnected: LastPlayerIp, LastPeerId
  // and LastAccountNumber of the state are set.
  virtual void OnPlayerConnected(const std::string& player_name) = 0;
  virtual void OnPlayerDisconnected(const std::string& player_name) = 0;
  virtual void OnPlayerKilled(const std::string& killer_name, const std::string& victim_name) = 0;
  virtual void OnPlayerSuicide(const std::string& player_name) = 0;
  // Chat handlers; first_token is the index of the first chat token (6).
  virtual void CheckFoulLanguage(const std::string& player_name, int first_token) = 0;
  virtual void HandleAdminCommand(const std::string& player_name, int first_token) = 0;
  virtual void HandlePlayerCommand(const std::string& player_name, int first_token) = 0;
  virtual void ResetMatchCounters() = 0;
  // faction_tag is "APR" or "UFLL".
  virtual void SetPlayerTeam(const std::string& player_name, const std::string& faction_tag) = 0;
  virtual void ClearScoreList() = 0;
  // REQUIRES: fewer than 16 entries since ClearScoreList.
  virtual void AddScoreEntry(const std::string& player_name, const std::string& faction_tag,
                             const std::string& score_token) = 0;
  virtual void AwardLeaders() = 0;

  // Periodic jobs, each run whole.
  virtual void CountDownBans() = 0;
  virtual void BuildRankLists() = 0;
  virtual void RecomputeWeeklyTotals() = 0;
  virtual void RollWeeklyStats() = 0;

  // Answers whether work expected to take `next` would end past the tick's
  // time for jobs.
  using OutOfTime = platform::OutOfTime;

  // The walks of CountDownBans, RecomputeWeeklyTotals and RollWeeklyStats
  // cut into slices, so that the window answers between them. StartWalk
  // places a walk before its first record; ContinueWalk edits and posts
  // records from where that walk stopped until out_of_time() answers that
  // the next record would not fit (asked after each record with the
  // slice's longest record; at least one record a slice) and answers true
  // once every record is done.
  enum class PlayerWalk { kCountDownBans, kRecomputeWeeklyTotals, kRollWeeklyStats };
  static constexpr int kPlayerWalkCount = 3;
  virtual void StartWalk(PlayerWalk walk) = 0;
  virtual bool ContinueWalk(PlayerWalk walk, const OutOfTime& out_of_time) = 0;
};

}  // namespace app
