// The recording stand-in of the player statistics.
#include "tests/app/console/support/recording_player_statistics.h"

namespace app {

void RecordingPlayerStatistics::OpenPlayerDatabase(const std::string& stem) {
  Record("OpenPlayerDatabase", {stem});
}
void RecordingPlayerStatistics::CreatePlayerDatabase(const std::string& stem) {
  Record("CreatePlayerDatabase", {stem});
}
void RecordingPlayerStatistics::ClearOnlineList() { Record("ClearOnlineList"); }
void RecordingPlayerStatistics::ClearQueues() { Record("ClearQueues"); }
void RecordingPlayerStatistics::ProcessWelcomeQueue() { Record("ProcessWelcomeQueue"); }
void RecordingPlayerStatistics::ProcessBanQueue() { Record("ProcessBanQueue"); }
void RecordingPlayerStatistics::OnPlayerConnected(const std::string& player_name) {
  Record("OnPlayerConnected", {player_name});
}
void RecordingPlayerStatistics::OnPlayerDisconnected(const std::string& player_name) {
  Record("OnPlayerDisconnected", {player_name});
}
void RecordingPlayerStatistics::OnPlayerKilled(const std::string& killer_name,
                                               const std::string& victim_name) {
  Record("OnPlayerKilled", {killer_name, victim_name});
}
void RecordingPlayerStatistics::OnPlayerSuicide(const std::string& player_name) {
  Record("OnPlayerSuicide", {player_name});
}
void RecordingPlayerStatistics::CheckFoulLanguage(const std::string& player_name, int first_token) {
  Record("CheckFoulLanguage", {player_name, std::to_string(first_token)});
}
void RecordingPlayerStatistics::HandleAdminCommand(const std::string& player_name, int first_token) {
  Record("HandleAdminCommand", {player_name, std::to_string(first_token)});
}
void RecordingPlayerStatistics::HandlePlayerCommand(const std::string& player_name,
                                                    int first_token) {
  Record("HandlePlayerCommand", {player_name, std::to_string(first_token)});
}
void RecordingPlayerStatistics::ResetMatchCounters() { Record("ResetMatchCounters"); }
void RecordingPlayerStatistics::SetPlayerTeam(const std::string& player_name,
                                              const std::string& faction_tag) {
  Record("SetPlayerTeam", {player_name, faction_tag});
}
void RecordingPlayerStatistics::ClearScoreList() { Record("ClearScoreList"); }
void RecordingPlayerStatistics::AddScoreEntry(const std::string& player_name,
                                              const std::string& faction_tag,
                                              const std::string& score_token) {
  Record("AddScoreEntry", {player_name, faction_tag, score_token});
}
void RecordingPlayerStatistics::AwardLeaders() { Record("AwardLeaders"); }
void RecordingPlayerStatistics::CountDownBans() { Record("CountDownBans"); }
void RecordingPlayerStatistics::BuildRankLists() { Record("BuildRankLists"); }
void RecordingPlayerStatistics::RecomputeWeeklyTotals() { Record("RecomputeWeeklyTotals"); }
void RecordingPlayerStatistics::RollWeeklyStats() { Record("RollWeeklyStats"); }

}  // namespace app
