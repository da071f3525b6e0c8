// A stand-in for the player statistics that records every call, so tests see
// what the supervision asked of them.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "app/console/services/player_statistics.h"
#include "tests/app/console/support/call_recorder.h"

namespace app {

class RecordingPlayerStatistics : public PlayerStatistics, public CallRecorder {
 public:
  // What OnlineFilterText answers.
  std::string online_filter_text = "PlayerName = ''";
  // The call (by name, "OnPlayerKilled") that raises "<name> failed" each
  // time, after it is recorded. Empty: none raises.
  std::string failing_call;
  // Slices each walk takes; its whole job's call ("CountDownBans()") is
  // recorded (and raises when it is the failing call) at its last slice.
  int walk_slices = 1;
  // Slices run so far, of every walk together.
  int slices_run = 0;

  void OpenPlayerDatabase(const std::string& stem) override;
  void CreatePlayerDatabase(const std::string& stem) override;
  void ClearOnlineList() override;
  std::string OnlineFilterText() const override { return online_filter_text; }
  void ClearQueues() override;
  void QueueBan(const std::string& player_name, const std::string& reason, std::int32_t hours) override;
  void ProcessWelcomeQueue() override;
  void ProcessBanQueue() override;
  void OnPlayerConnected(const std::string& player_name) override;
  void OnPlayerDisconnected(const std::string& player_name) override;
  void OnPlayerKilled(const std::string& killer_name, const std::string& victim_name) override;
  void OnPlayerSuicide(const std::string& player_name) override;
  void CheckFoulLanguage(const std::string& player_name, int first_token) override;
  void HandleAdminCommand(const std::string& player_name, int first_token) override;
  void HandlePlayerCommand(const std::string& player_name, int first_token) override;
  void ResetMatchCounters() override;
  void SetPlayerTeam(const std::string& player_name, const std::string& faction_tag) override;
  void ClearScoreList() override;
  void AddScoreEntry(const std::string& player_name, const std::string& faction_tag,
                     const std::string& score_token) override;
  void AwardLeaders() override;
  void CountDownBans() override;
  void BuildRankLists() override;
  void RecomputeWeeklyTotals() override;
  void RollWeeklyStats() override;
  void StartWalk(PlayerWalk walk) override;
  bool ContinueWalk(PlayerWalk walk, const OutOfTime& out_of_time) override;

 private:
  std::array<int, kPlayerWalkCount> walk_place_{};  // slices done of each walk
  void RecordOrFail(std::string_view name, std::initializer_list<std::string_view> arguments = {});
};

}  // namespace app
