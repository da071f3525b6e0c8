// Player statistics that keep nothing, for running the supervision alone
// (its benchmark): no database is kept, every console event is ignored, and
// the online list stays empty, so its filter selects no player.
#pragma once

#include <string>

#include "app/console/services/player_statistics.h"

namespace app {

class InertPlayerStatistics : public PlayerStatistics {
 public:
  void OpenPlayerDatabase(const std::string&) override {}
  void CreatePlayerDatabase(const std::string&) override {}
  void ClearOnlineList() override {}
  std::string OnlineFilterText() const override { return "PlayerName = ''"; }
  void ClearQueues() override {}
  void QueueBan(const std::string&, const std::string&, std::int32_t) override {}
  void ProcessWelcomeQueue() override {}
  void ProcessBanQueue() override {}
  void OnPlayerConnected(const std::string&) override {}
  void OnPlayerDisconnected(const std::string&) override {}
  void OnPlayerKilled(const std::string&, const std::string&) override {}
  void OnPlayerSuicide(const std::string&) override {}
  void CheckFoulLanguage(const std::string&, int) override {}
  void HandleAdminCommand(const std::string&, int) override {}
  void HandlePlayerCommand(const std::string&, int) override {}
  void ResetMatchCounters() override {}
  void SetPlayerTeam(const std::string&, const std::string&) override {}
  void ClearScoreList() override {}
  void AddScoreEntry(const std::string&, const std::string&, const std::string&) override {}
  void AwardLeaders() override {}
  void CountDownBans() override {}
  void BuildRankLists() override {}
  void RecomputeWeeklyTotals() override {}
  void RollWeeklyStats() override {}
  void StartWalk(PlayerWalk) override {}
  bool ContinueWalk(PlayerWalk, const OutOfTime&) override { return true; }
};

}  // namespace app
